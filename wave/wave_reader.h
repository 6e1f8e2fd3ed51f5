#pragma once

#include <string>

#include "platform/file.h"
#include "platform/message_box.h"
#include "wave/wave_info.h"

namespace vantelo {

// The name test: the (at most) four characters from the last "." of the
// whole path must read ".wav", ignoring case. Opens nothing.
[[nodiscard]] bool isWaveFileName(const std::string& path);

// The one way the input is opened: an existing file, read-only, exclusive.
// On failure shows "ファイルのオープンに失敗しました。" and returns a
// negative handle. Never creates a file.
[[nodiscard]] FileHandle openInputFile(const std::string& path, Messenger& messenger);

// Opens the input through openInputFile, reads and validates its header,
// fills info and closes the file again. True when the file can be processed.
[[nodiscard]] bool readWaveInfo(const std::string& path, WaveInfo& info, Messenger& messenger);

}  // namespace vantelo
