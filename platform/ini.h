#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_ops.h"

// Settings files in the INI form: "[Section]" headers and "Key=Value"
// entries. Section and key names match without regard to ASCII case; a value
// is the text after the first "=", with surrounding blanks removed. Every
// call opens the file and closes it again before it returns.
namespace vantelo {

// A value read is cut to this many bytes (never inside a UTF-8 character).
inline constexpr std::size_t kProfileValueRoom = 2047;

// The value of key in section, or defaultValue when the file, the section or
// the key is missing or the file cannot be read. The first section and the
// first key of a name win.
[[nodiscard]] std::string readProfileString(const std::string& path, std::string_view section,
                                            std::string_view key,
                                            const std::string& defaultValue);

// Sets key in section to value: replaces the key's line, or adds it at the
// end of its section, or adds the section at the end of the file; every
// other line stays as it was, and the file is created when missing. False
// when the file cannot be read, created or written (the file is then left
// as it was), or when section or key is empty. The file is read and
// written through files.
[[nodiscard]] bool writeProfileString(const std::string& path, std::string_view section,
                                      std::string_view key, std::string_view value,
                                      FileOps& files = systemFileOps());

// The text-level halves of the two calls above, for whole file contents.
[[nodiscard]] std::optional<std::string> findProfileValue(std::string_view text,
                                                          std::string_view section,
                                                          std::string_view key);
[[nodiscard]] std::string setProfileValue(std::string_view text, std::string_view section,
                                          std::string_view key, std::string_view value);

}  // namespace vantelo
