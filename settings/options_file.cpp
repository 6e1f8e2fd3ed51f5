/*
 * Stores two switches as "1" or "0" in one section of the settings file, uncached; stored text
 * other than "1" reads as off.
 */
#include "settings/options_file.h"

#include "platform/ini.h"
#include "settings/settings_file.h"

namespace vantelo {

bool readAnyLayout(const std::string& homeDir) {
  return readProfileString(settingsPath(homeDir), kOptionsSection, kAnyLayoutKey, "0") == "1";
}

bool saveAnyLayout(const std::string& homeDir, bool on) {
  return writeProfileString(settingsPath(homeDir), kOptionsSection, kAnyLayoutKey, on ? "1" : "0");
}

bool readWideMode(const std::string& homeDir) {
  return readProfileString(settingsPath(homeDir), kOptionsSection, kWideModeKey, kNoSetting) == "1";
}

bool saveWideMode(const std::string& homeDir, bool on) {
  const std::string path = settingsPath(homeDir);
  // With no entry to turn off, or a file that cannot be read, this succeeds without creating or
  // changing the file.
  if (!on && readProfileString(path, kOptionsSection, kWideModeKey, kNoSetting) == kNoSetting) return true;
  return writeProfileString(path, kOptionsSection, kWideModeKey, on ? "1" : "0");
}

}  // namespace vantelo
