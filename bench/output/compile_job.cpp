// The reference job as a whole process, for comparing with other programs on the same clips:
//   compile_job make DIR [SECONDS]   writes the two clips (SECONDS long each, 10 by default) and
//                                    DIR/job.tle, the timeline over them;
//   compile_job run DIR OUT.avi      loads DIR/job.tle and compiles the whole timeline to OUT.avi.
// Exit status 0 on success; what failed goes to the standard error.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/output/reference_job.h"
#include "model/app_state.h"
#include "model/test_doc.h"
#include "model/tle_file.h"
#include "platform/win/files.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: compile_job make DIR [SECONDS] | compile_job run DIR OUT.avi\n");
  return 2;
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "compile_job: %s\n", what.c_str());
  return 1;
}

int Make(const std::string& dir, LONG seconds) {
  if (seconds < 1 || seconds > 600) return Fail("SECONDS must lie between 1 and 600");
  const LONG clipMs = seconds * 1000;
  std::string failed = refjob::WriteClips(dir, clipMs);
  if (!failed.empty()) return Fail(failed);
  CTestDoc doc;
  failed = refjob::BuildTimeline(&doc, dir, clipMs);
  if (!failed.empty()) return Fail(failed);
  if (SaveTimelineFile(dir + "/job.tle", &doc) != 1) return Fail("cannot save " + dir + "/job.tle");
  return 0;
}

int Run(const std::string& dir, const std::string& out) {
  const std::string path = dir + "/job.tle";
  const HFILE file = _lopen(path.c_str(), OF_READ);
  if (file == HFILE_ERROR) return Fail("cannot open " + path);
  CTestDoc doc;
  const int loaded = LoadTimelineFile(file, &doc);
  _lclose(file);
  if (loaded != 1) return Fail("cannot load " + path);
  refjob::SetOutputSettings(App().makeMovie, true);
  refjob::UseDocument(&doc);
  const int result = refjob::Compile(doc, out);
  refjob::UseDocument(nullptr);
  return result == 1 ? 0 : Fail("the compile failed");
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (argc < 3) return Usage();
  const std::string verb = argv[1];
  QApplication app(argc, argv);
  ScopedAppState state;
  if (verb == "make" && argc <= 4) return Make(argv[2], argc == 4 ? std::atol(argv[3]) : 10);
  if (verb == "run" && argc == 4) return Run(argv[2], argv[3]);
  return Usage();
}
