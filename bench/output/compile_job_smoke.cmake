# A one-second reference job made and compiled by compile_job: the movie must come out whole.
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")
execute_process(COMMAND "${JOB}" make "${DIR}" 1 RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "compile_job make failed: ${made}")
endif()
execute_process(COMMAND "${JOB}" run "${DIR}" "${DIR}/out.avi" RESULT_VARIABLE ran)
if(NOT ran EQUAL 0)
  message(FATAL_ERROR "compile_job run failed: ${ran}")
endif()
find_program(FFPROBE ffprobe)
if(FFPROBE)
  execute_process(COMMAND "${FFPROBE}" -v error -count_frames -show_entries stream=codec_name,nb_read_frames
                          -of csv=p=0 "${DIR}/out.avi"
                  OUTPUT_VARIABLE streams RESULT_VARIABLE probed)
  # 1.5 s at 25 fps, and the audio.
  if(NOT probed EQUAL 0 OR NOT streams MATCHES "mjpeg,38" OR NOT streams MATCHES "pcm_s16le")
    message(FATAL_ERROR "unexpected movie: ${streams}")
  endif()
elseif(NOT EXISTS "${DIR}/out.avi")
  message(FATAL_ERROR "no movie written")
endif()
file(REMOVE_RECURSE "${DIR}")
