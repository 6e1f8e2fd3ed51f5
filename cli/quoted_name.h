#pragma once

#include <string>

namespace vantelo::cli {

// A file name as messages and count lines show it. A name with a control
// character (a newline would split a record, an escape sequence recolour
// the terminal) is quoted as `ls --quoting-style=shell-escape` does, which a
// shell reads back as the same bytes: 'a'$'\n''b.wav'. Any other name, odd
// bytes and spaces included, stays as it is.
[[nodiscard]] std::string quotedName(const std::string& name);

}  // namespace vantelo::cli
