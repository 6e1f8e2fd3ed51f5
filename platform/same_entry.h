#pragma once

#include <string>

namespace vantelo {

// Whether the file system takes path other for the directory entry that
// path names, through a spelling of its own: where letter case is ignored
// (exFAT, FAT, CIFS shares, ext4 folders with casefold) "m/TAKE.WAV" is the
// entry "m/take.wav". Inode numbers cannot tell this: exFAT through FUSE
// gives each spelling its own. False when either does not exist, or when
// both are spelled alike (one file under one name, or a hard link: the
// callers' own comparison by device and inode sees those).
//
// Costs nothing but two stats unless both exist on one device as different
// files whose real paths differ in letter case alone; then the folders
// where the spellings part are listed.
[[nodiscard]] bool sameEntryOtherSpelling(const std::string& path, const std::string& other);

}  // namespace vantelo
