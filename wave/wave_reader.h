#pragma once

#include <functional>
#include <string>

#include "platform/file.h"
#include "platform/file_ops.h"
#include "platform/message_box.h"
#include "wave/wave_header.h"
#include "wave/wave_info.h"

namespace vantelo {

// The name test: the (at most) four characters from the last "." of the
// whole path must read ".wav", ignoring case. Opens nothing.
[[nodiscard]] bool isWaveFileName(const std::string& path);

// The one way the input is opened: an existing file, read-only, exclusive.
// On failure shows "ファイルのオープンに失敗しました。" (about this path, with
// the system's error) and returns a negative handle, with that error number
// in *error when given. Never creates a file.
[[nodiscard]] FileHandle openInputFile(const std::string& path, Messenger& messenger, int* error = nullptr);

// Opens the input through openInputFile, reads and validates its header by
// the given layout rule, fills info and closes the file again. True when the
// file can be processed; on a refusal of a file that could be opened,
// *reason (when given) says what was found. A walk of the chunk list asks
// stopRequested (when given) as it goes and is refused once it says true.
// The header is read through files.
[[nodiscard]] bool readWaveInfo(const std::string& path, WaveInfo& info, Messenger& messenger,
                                HeaderLayout layout = HeaderLayout::Searched, std::string* reason = nullptr,
                                const std::function<bool()>& stopRequested = {}, FileOps& files = systemFileOps());

// The same for a file that is open already (a copy of standard input, which
// has no name): reads its header without opening anything.
[[nodiscard]] bool readWaveInfoFrom(FileHandle file, WaveInfo& info, HeaderLayout layout, std::string* reason,
                                    const std::function<bool()>& stopRequested = {},
                                    FileOps& files = systemFileOps());

}  // namespace vantelo
