/*
 * Asks the session bus for an inhibit and hands the cookie back on release. A ScreenSaverInhibit
 * picks its service once, when it is built, and releases through that same pointer, so a service
 * installed meanwhile never gets a foreign cookie. An installed service must therefore outlive the
 * inhibits taken from it.
 */
#include "platform/framework/screen_saver.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QString>

#include "platform/win/message_box.h"

namespace {

const char* const kService = "org.freedesktop.ScreenSaver";
const char* const kPath = "/org/freedesktop/ScreenSaver";
const char* const kInterface = "org.freedesktop.ScreenSaver";

class DesktopScreenSaver : public ScreenSaverService {
 public:
  unsigned Inhibit(const std::string& reason) override {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr || !bus.interface()->isServiceRegistered(kService)) return 0;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Inhibit");
    call << QString::fromStdString(ProgramName()) << QString::fromStdString(reason);
    // Blocks the caller for at most 2000 ms; an error or a timeout gives an invalid reply and so
    // cookie 0, which Release ignores.
    const QDBusReply<unsigned> reply = bus.call(call, QDBus::Block, 2000);
    return reply.isValid() ? reply.value() : 0;
  }
  void Release(unsigned cookie) override {
    if (cookie == 0) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "UnInhibit");
    call << cookie;
    bus.call(call, QDBus::Block, 2000);
  }
};

ScreenSaverService*& current() {
  static ScreenSaverService* s = nullptr;
  return s;
}

}  // namespace

// Stores the pointer without owning it; passing the returned value back restores the earlier
// state, nullptr included.
ScreenSaverService* SetScreenSaverService(ScreenSaverService* service) {
  ScreenSaverService* old = current();
  current() = service;
  return old;
}

ScreenSaverService* GetScreenSaverService() {
  static DesktopScreenSaver desktop;
  return current() != nullptr ? current() : &desktop;
}

ScreenSaverInhibit::ScreenSaverInhibit(const std::string& reason)
    : service_(GetScreenSaverService()), cookie_(service_->Inhibit(reason)) {}

ScreenSaverInhibit::~ScreenSaverInhibit() { service_->Release(cookie_); }
