#pragma once

#include <optional>
#include <string>

// The settings file "VanteloC.ini" in the start-up directory: the drive and
// the folder the main window's lists showed when it last closed. Loaded once
// when the window is created and saved when it closes; the file is opened
// and closed for each step.
namespace vantelo {

inline constexpr char kSettingsFileName[] = "VanteloC.ini";
inline constexpr char kPathSection[] = "Path";
inline constexpr char kDriveKey[] = "Drive";
inline constexpr char kFolderKey[] = "Folder";
// What a read gives for a missing file, section or key.
inline constexpr char kNoSetting[] = "None";

// homeDir followed by "/VanteloC.ini". A homeDir that already ends in "/"
// (the root) gets no second separator, so the file in the root is
// "/VanteloC.ini".
[[nodiscard]] std::string settingsPath(const std::string& homeDir);

// The two values as stored, "None" for each one that is missing.
struct SavedLocation {
  std::string drive;
  std::string folder;
};
[[nodiscard]] SavedLocation readSavedLocation(const std::string& homeDir);

// Whether drive names a drive whose root folder exists. There is one drive,
// "/", whose root is "/".
[[nodiscard]] bool driveRootExists(const std::string& drive);

// The drive a folder lies on: its first character ("/" for a full path).
[[nodiscard]] std::string driveOfFolder(const std::string& folder);

// The folder to show at start-up, or nothing. A folder is restored only when
// it is not the text "None", it exists as a folder, the saved drive's root
// exists, and the folder's own drive (its first character) is a drive, so
// that the drive list can be set to it. Nothing is reported when these fail.
[[nodiscard]] std::optional<std::string> folderToRestore(const std::string& homeDir);

// Whether folder reads back from the file as it was written. A line break
// would end the value and write the rest as lines of their own; blanks at
// either end are taken off when the value is read; a value longer than
// kProfileValueRoom bytes is cut.
[[nodiscard]] bool folderCanBeSaved(const std::string& folder);

enum class SaveResult {
  Saved,
  FolderNotStorable,  // nothing written: the file keeps the folder saved before
  WriteFailed,        // a write failed; a failed "Drive" write skips "Folder"
};

// Writes "Drive" (lower case) and then "Folder" in section "Path", leaving
// the rest of the file as it was. A folder that would not read back the
// same (folderCanBeSaved) writes nothing at all.
[[nodiscard]] SaveResult saveLocation(const std::string& homeDir, const std::string& drive,
                                      const std::string& folder);

// The error text for a save that failed: "<settings path> に書き込めません".
[[nodiscard]] std::string settingsWriteErrorText(const std::string& homeDir);

// The error text for a folder that cannot be saved, with the settings
// file's path and what such a name holds.
[[nodiscard]] std::string folderNotStorableText(const std::string& homeDir);

}  // namespace vantelo
