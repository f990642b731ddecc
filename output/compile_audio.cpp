// The audio of an AVI compile: its stream beside the video stream, the audio pass after the
// frames, and the interleaving of the finished temporary movie into the output file.
#include "output/movie_audio.h"
#include "output/normal_compile.h"

CompileOutputs MovieAudioOutputs() {
  CompileOutputs o;
  o.openAudioStream = [](NormalCompile& c) {
    return CreateMovieAudioStream(c.aviFile, *c.settings, &c.audioStream) == 0;
  };
  // ESC stops the pass and the movie keeps the audio mixed so far; only a failure ends the compile.
  o.writeAudio = [](NormalCompile& c, LONG until) {
    return RunMovieAudioPass(c.dlg, c.audioStream, c.listHead, *c.settings, until) != -1;
  };
  o.interleave = [](NormalCompile& c) {
    return InterleaveMovie(&c.dlg, c.tempAviPath, c.dlg.OutputPath, *c.settings,
                           NormalCompile::Renderer().interleaveReadsStreamInfo) == 0;
  };
  return o;
}
