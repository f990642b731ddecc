// The settings folder and the profile (.ini) files in it.
//
// The folder is $QNWIN_HOME when set, else $XDG_CONFIG_HOME/qnwin, else ~/.config/qnwin. It also
// stands for the Windows directory and for the root of drive c:, and is created on first write.
// A profile file named without a folder lives in the settings folder.
#pragma once

#include <string>

#include "platform/win/win_types.h"

// The program's own settings file.
constexpr const char* kProgramIniName = "qnwin.ini";

std::string SettingsFolder();
// Creates the settings folder when it is missing; false when it cannot be made.
bool EnsureSettingsFolder();
// The program's cache folder (waveform caches): $QNWIN_HOME/cache when QNWIN_HOME is set, else
// $XDG_CACHE_HOME/qnwin, else ~/.cache/qnwin.
std::string CacheFolder();
// Creates the cache folder (mode 0700) when it is missing; false when it cannot be made.
bool EnsureCacheFolder();
// A file name in the settings folder (names with a '/' are returned as they are).
std::string SettingsPath(const std::string& name);

// Profile calls with the Windows semantics: sections and keys without regard to case, the
// default when the key or the file is missing, leading and trailing blanks of a value dropped and
// one pair of enclosing double quotes removed. With a null key, the section's keys, each ended by
// a zero, the list ended by a second zero. Returns the length copied (without the zero).
DWORD GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                              DWORD bufferSize, const char* fileName);
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, const std::string& fileName);
// The value's leading decimal digits (with a sign) as a number (0 when it has none); the default
// when the key or the file is missing.
UINT GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* fileName);
// Writes a value: a null value deletes the key, a null key the section. The file and the folder
// are created on the first write, every other line is kept, and the file is replaced only when
// the new text is complete.
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* fileName);

// The same on the program's settings file, as the framework's profile calls.
std::string GetProfileText(const std::string& section, const std::string& key, const std::string& defaultValue = "");
int GetProfileNumber(const std::string& section, const std::string& key, int defaultValue);
bool WriteProfileText(const std::string& section, const std::string& key, const std::string& value);
bool WriteProfileNumber(const std::string& section, const std::string& key, int value);

// A small registry store in the settings folder: one text value for each key path.
constexpr const char* HKEY_CLASSES_ROOT = "HKEY_CLASSES_ROOT";
bool RegistrySetValue(const std::string& root, const std::string& keyPath, const std::string& value);
bool RegistryGetValue(const std::string& root, const std::string& keyPath, std::string& value);
