#pragma once

#include <string>

// The window's options in the settings file, section "Options". Each is
// written as soon as the user changes it, so that a later failure of the
// close loses none of them; a file written before an option existed reads
// as that option off.
namespace vantelo {

inline constexpr char kOptionsSection[] = "Options";
// Whether files with other chunks before the data chunk are processed (the
// chunk walk of HeaderLayout::AnyChunks).
inline constexpr char kAnyLayoutKey[] = "AnyLayout";
// Whether the passes run in the wide repair mode.
inline constexpr char kWideModeKey[] = "WideMode";

// The option as stored: on only for the value "1"; a missing file, section
// or key, or any other value, is off.
[[nodiscard]] bool readAnyLayout(const std::string& homeDir);

// Writes "1" or "0", leaving the rest of the file as it was. False when the
// file cannot be written (settingsWriteErrorText tells the user).
[[nodiscard]] bool saveAnyLayout(const std::string& homeDir, bool on);

// Whether the wide repair mode was on at the last close: only a value of
// "1" turns it on, so a file written before the option existed (no section,
// no key) reads as off.
[[nodiscard]] bool readWideMode(const std::string& homeDir);

// Writes "WideMode" in section "Options" at the window's close, leaving the
// rest of the file as it was. An off mode is written only over a key the
// file already holds: a user who never turned the mode on keeps a file
// without it, as older versions wrote. False when a write failed.
[[nodiscard]] bool saveWideMode(const std::string& homeDir, bool on);

}  // namespace vantelo
