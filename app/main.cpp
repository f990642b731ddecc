#include <QApplication>
#include <QMainWindow>

#include "platform/win/message_box.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle(QString::fromStdString(ProgramName()));
  window.resize(1024, 700);
  window.showMaximized();
  return app.exec();
}
