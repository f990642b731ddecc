#include <QApplication>

#include "app/editor_app.h"

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  // The program's one application object. It lives in main rather than as a static, so that it
  // goes before the framework's own tables do.
  CEditorApp app;
  return RunApplication(app);
}
