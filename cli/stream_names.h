#pragma once

#include <string>

#include "cli/options.h"

namespace vantelo::cli {

// A list named by a path that leads to standard output (/dev/stdout,
// /dev/fd/1, or the file or pipe standard output was redirected to) is
// standard output, as "-" is: the two are compared by the file they open,
// not by name, so that the rules of what may share standard output hold for
// every spelling. A character device (a terminal, /dev/null) is left as it
// is named: nothing reads back what it is given as one stream.
void nameStandardOutputByIdentity(Options& options);

// What is wrong with the lists' and outputs' names once standard output
// is named by identity: two things on standard output, or --clicks and
// --labels naming one file under any names. Empty when nothing is.
[[nodiscard]] std::string outputNameConflict(const Options& options);

}  // namespace vantelo::cli
