#include "settings/settings_file.h"

#include "platform/file.h"
#include "platform/ini.h"

namespace vantelo {

std::string settingsPath(const std::string& homeDir) {
  if (!homeDir.empty() && homeDir.back() == '/') return homeDir + kSettingsFileName;
  return homeDir + "/" + kSettingsFileName;
}

SavedLocation readSavedLocation(const std::string& homeDir) {
  const std::string path = settingsPath(homeDir);
  return {readProfileString(path, kPathSection, kDriveKey, kNoSetting),
          readProfileString(path, kPathSection, kFolderKey, kNoSetting)};
}

bool driveRootExists(const std::string& drive) { return drive == "/" && folderExists("/"); }

std::string driveOfFolder(const std::string& folder) { return folder.substr(0, 1); }

std::optional<std::string> folderToRestore(const std::string& homeDir) {
  SavedLocation saved = readSavedLocation(homeDir);
  // The order matters only for cost: "None" needs no look at the disk.
  if (saved.folder == kNoSetting) return std::nullopt;
  if (!folderExists(saved.folder)) return std::nullopt;
  if (!driveRootExists(saved.drive)) return std::nullopt;
  // The drive list is set to the folder's first character; a folder saved
  // without a full path (edited by hand) names no drive.
  if (!driveRootExists(driveOfFolder(saved.folder))) return std::nullopt;
  return saved.folder;
}

bool folderCanBeSaved(const std::string& folder) {
  if (folder.size() > kProfileValueRoom) return false;
  // The file's own rules decide: write the value into an empty file and
  // read it back.
  const std::string written = setProfileValue("", kPathSection, kFolderKey, folder);
  return findProfileValue(written, kPathSection, kFolderKey) == folder;
}

SaveResult saveLocation(const std::string& homeDir, const std::string& drive, const std::string& folder) {
  if (!folderCanBeSaved(folder)) return SaveResult::FolderNotStorable;
  std::string lowerDrive = drive;
  for (char& c : lowerDrive) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const std::string path = settingsPath(homeDir);
  const bool written = writeProfileString(path, kPathSection, kDriveKey, lowerDrive) &&
                       writeProfileString(path, kPathSection, kFolderKey, folder);
  return written ? SaveResult::Saved : SaveResult::WriteFailed;
}

std::string settingsWriteErrorText(const std::string& homeDir) {
  return settingsPath(homeDir) + " に書き込めません";
}

std::string folderNotStorableText(const std::string& homeDir) {
  return settingsPath(homeDir) + " にこのフォルダー名は保存できません（改行や前後の空白を含む名前、長すぎる名前）";
}

}  // namespace vantelo
