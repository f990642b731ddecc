#include <QApplication>

#include "app/editor_app.h"

namespace {
// The program's one application object.
CEditorApp theApp;
}  // namespace

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  return RunApplication(theApp);
}
