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

// The option as stored: on only for the value "1"; a missing file, section
// or key, or any other value, is off.
[[nodiscard]] bool readAnyLayout(const std::string& homeDir);

// Writes "1" or "0", leaving the rest of the file as it was. False when the
// file cannot be written (settingsWriteErrorText tells the user).
[[nodiscard]] bool saveAnyLayout(const std::string& homeDir, bool on);

}  // namespace vantelo
