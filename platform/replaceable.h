#pragma once

#include <string>

namespace vantelo {

// Whether a finished output could take the name path, asked before anything
// is written or any question asked: false, with errno set, when something is
// there that it could never replace: no ordinary file (EISDIR for a folder,
// EINVAL otherwise, such as /dev/null), or a file of another user in a
// folder with the sticky bit (/tmp), which only its owner, the folder's
// owner or root may replace (EPERM). A link is judged by the file it leads
// to, which is what gets replaced. True when nothing is there.
[[nodiscard]] bool canTakeTheName(const std::string& path);

}  // namespace vantelo
