// Keeping the desktop's screen saver away while a long job runs in front of the user. The
// desktop's own inhibit (the ScreenSaver interface on the user's session bus) is asked when the
// desktop offers it; otherwise nothing happens. Nothing changes a desktop setting for good: the
// inhibit ends with the object that holds it. Tests install a service of their own.
#pragma once

#include <memory>
#include <string>

class ScreenSaverService {
 public:
  virtual ~ScreenSaverService() = default;
  // A cookie for the inhibit, 0 when none was given.
  virtual unsigned Inhibit(const std::string& reason) = 0;
  virtual void Release(unsigned cookie) = 0;
};

// Installs a service (nullptr: the desktop's); returns the one it replaces.
ScreenSaverService* SetScreenSaverService(ScreenSaverService* service);
ScreenSaverService* GetScreenSaverService();

// Holds the inhibit while it lives.
class ScreenSaverInhibit {
 public:
  explicit ScreenSaverInhibit(const std::string& reason);
  ~ScreenSaverInhibit();
  ScreenSaverInhibit(const ScreenSaverInhibit&) = delete;
  ScreenSaverInhibit& operator=(const ScreenSaverInhibit&) = delete;

 private:
  ScreenSaverService* service_;
  unsigned cookie_;
};
