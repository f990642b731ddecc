/*
 * Builds the inputs of the audio tests and runs the work they check. WAV files are assembled byte
 * by byte in memory and then written to the temporary directory; clips point at such files and get
 * their header and left envelope here. Shell commands run through popen. Two helpers run a body
 * under a file-size limit in a child process, so the limit never touches the test process itself,
 * and only the exit status comes back.
 */
#include "tests/output/audio_fixtures.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace std::string_literals;

#include "model/clip_operations.h"
#include "model/event_store.h"
#include "platform/maker/brlavi.h"
#include "platform/win/bytes.h"
#include "tests/model/event_chain_check.h"

std::string WriteTestWav(const TempDir& dir, const std::string& name, DWORD rate, int bits, int channels,
                         const std::vector<int>& samples, WavLayout layout) {
  ByteWriter data;
  for (int s : samples) {
    if (bits == 8) data.u8(static_cast<std::uint8_t>(s));
    else data.i16(static_cast<std::int16_t>(s));
  }
  ByteWriter w;
  const std::uint32_t fmtSize = layout == WavLayout::LongFormatChunk ? 18 : 16;
  // The s suffix keeps the embedded zero bytes, where a plain literal would end at the first one.
  // The chunk size 0x0e is 14: INFO, Isft and the inner size take 4 bytes each, the text 2.
  const std::string list = "LIST\x0e\0\0\0INFOIsft\x02\0\0\0q\0"s;
  w.bytes("RIFF", 4);
  w.u32(0);  // patched below
  w.bytes("WAVEfmt ", 8);
  w.u32(fmtSize);
  w.u16(1);
  w.u16(static_cast<std::uint16_t>(channels));
  w.u32(rate);
  w.u32(rate * channels * bits / 8);
  w.u16(static_cast<std::uint16_t>(channels * bits / 8));
  w.u16(static_cast<std::uint16_t>(bits));
  // The two extra bytes are the extension size, zero for PCM.
  if (fmtSize == 18) w.u16(0);
  if (layout == WavLayout::ListBeforeData) w.bytes(list.data(), list.size());
  w.bytes("data", 4);
  w.u32(static_cast<std::uint32_t>(data.size()));
  w.bytes(data.data().data(), data.size());
  // The RIFF size leaves out the first 8 bytes: 800 data bytes after a 44-byte header give 836.
  w.patch_u32(4, static_cast<std::uint32_t>(w.size() - 8));
  return dir.write(name, std::string(w.data().begin(), w.data().end()));
}

std::string WavData(const std::string& path) {
  WaveFileInfo info;
  // An unreadable file gives the same empty string as a file without samples.
  if (!ReadWaveFile(path, &info)) return {};
  return ReadFileBytes(path).substr(info.dataOffset, info.dataSize);
}

bool HaveTool(const char* name) {
  return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// The redirection binds to the last command of the line, so in a pipeline the earlier programs'
// error output is not captured.
std::string RunCommand(const std::string& command) { return RunStdout(command + " 2>&1"); }

std::string RunStdout(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

TimelineEvent* AddAudioClip(TimelineEvent* list, int track, std::int32_t start, std::int32_t end,
                            const std::string& path, std::int32_t playIn, std::int32_t playOut, std::int16_t speed) {
  TimelineEvent* clip = AddTestClip(list, track, start, end, path.c_str());
  if (clip == nullptr) return nullptr;
  clip->playIn = playIn;
  clip->playOut = playOut;
  clip->speed = speed;
  LoadMediaHeader(clip);
  clip->leftVolume = NewDefaultEnvelope();
  return clip;
}

// Only the returned bool crosses back. A gtest failure recorded inside body stays in the child's
// copy of the test state, so body must return false for it.
bool InChildWithFileLimit(long limit, const std::function<bool()>& body) {
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // By default this signal ends the process; ignored, the write fails with EFBIG and the code
    // under test sees an error.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit r{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    ::setrlimit(RLIMIT_FSIZE, &r);
    // Skips exit handlers and the flushing of stdio buffers, which the child inherited and would
    // otherwise write a second time.
    std::_Exit(body() ? 0 : 1);
  }
  int status = 0;
  // A child killed by a signal counts as failed too.
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool InFreshProcessWithFileLimit(long limit, const std::function<bool()>& body) {
  constexpr const char* kChildMark = "QNWIN_FILE_LIMIT_CHILD";
  // The restarted test runs from its beginning and arrives here again, so whatever precedes this
  // call happens in both processes. Without the mark it would start children endlessly.
  if (std::getenv(kChildMark) != nullptr) return body();
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (test == nullptr) return false;
  // Built before the fork, because allocating memory is not async-signal-safe.
  const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // Only async-signal-safe calls until the exec.
    std::signal(SIGXFSZ, SIG_IGN);
    // The limit and the ignored signal both survive the exec, so the new program starts with them.
    rlimit r{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    ::setrlimit(RLIMIT_FSIZE, &r);
    ::setenv(kChildMark, "1", 1);
    char* const args[] = {const_cast<char*>("child"), const_cast<char*>(filter.c_str()), nullptr};
    ::execv("/proc/self/exe", args);
    // Reached only when execv fails; the nonzero status makes the parent return false.
    std::_Exit(127);
  }
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int CompileToWav(TimelineEvent* list, const std::string& path, int bits, int channels, DWORD rate, LONG start,
                 LONG end, AudioPassHost& host) {
  WavOutput wav;
  // The header must be in place before the pass adds samples. If it cannot be written, the pass
  // does not run and the result is -2.
  if (wav.WriteWavHeader(0, 0, rate, static_cast<WORD>(channels), static_cast<WORD>(bits), path) != 1) return -2;
  return CompileAudio(true, nullptr, list, bits, channels, rate, 25.0, 1, start, end, host, &wav);
}
