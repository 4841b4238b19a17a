#include "prefs/preference_files.h"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "base/paths.h"
#include "base/scope_guard.h"
#include "base/utf.h"
#include "install/plain_path.h"
#include "prefs/script_permissions.h"

namespace pel {

namespace {

constexpr char temporaryPrefix[] = ".pelmora-settings-";
constexpr char backupSubfolder[] = "AEpreferences";

void sortByName(std::vector<directoryEntry>& entries) {
  // std::string compares as unsigned bytes, which is the byte-wise order of UTF-8 names.
  std::sort(entries.begin(), entries.end(),
            [](const directoryEntry& a, const directoryEntry& b) { return a.name < b.name; });
}

bool hasTextExtension(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string_view extension = name.substr(dot);
  if (extension.find_first_of("\\/") != std::string_view::npos) return false;
  constexpr std::string_view wanted = ".txt";
  if (extension.size() != wanted.size()) return false;
  for (size_t i = 0; i < wanted.size(); ++i) {
    char c = extension[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != wanted[i]) return false;
  }
  return true;
}

// ReplaceFileW can fail after it has already moved the preference file out of its name: the
// new contents are then still in the temporary file, and removing that file would leave no
// preference file at all, the backup copy the only one left. Moving the temporary file into the
// free name finishes what ReplaceFileW began; without MOVEFILE_REPLACE_EXISTING it never writes
// over a file that someone else put there meanwhile.
error finishInterruptedReplacement(const error& failure, const std::string& path,
                                   const std::string& temporaryPath) {
  if (!isSystemError(failure, ERROR_UNABLE_TO_MOVE_REPLACEMENT) &&
      !isSystemError(failure, ERROR_UNABLE_TO_MOVE_REPLACEMENT_2))
    return {};
  std::wstring wide = widen(path), wideTemporary = widen(temporaryPath);
  if (GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) return {};
  if (GetFileAttributesW(wideTemporary.c_str()) == INVALID_FILE_ATTRIBUTES) return {};
  if (!MoveFileExW(wideTemporary.c_str(), wide.c_str(), MOVEFILE_WRITE_THROUGH)) return lastError();
  return {};
}

}  // namespace

bool isAEVersion(std::string_view name) {
  size_t parts = 0;
  for (;;) {
    size_t dot = name.find('.');
    std::string_view part = name.substr(0, dot);
    if (part.empty()) return false;
    for (char c : part)
      if (c < '0' || c > '9') return false;
    ++parts;
    if (dot == std::string_view::npos) return parts >= 2;
    name.remove_prefix(dot + 1);
  }
}

std::vector<std::string> preferenceFiles(const std::string& profileRoot,
                                         const preferenceFileSystem& fs) {
  std::vector<std::string> files;
  if (profileRoot.empty() || verifyPlainPath(profileRoot, fs.metadata)) return files;
  result<std::vector<directoryEntry>> versions = fs.list(profileRoot);
  if (!versions.ok()) return files;
  sortByName(versions.value());
  for (const directoryEntry& version : versions.value()) {
    if (!isFolder(version.status) || !isAEVersion(version.name)) continue;
    std::string folder = joinPath(profileRoot, version.name);
    if (verifyPlainPath(folder, fs.metadata)) continue;
    result<std::vector<directoryEntry>> entries = fs.list(folder);
    if (!entries.ok()) continue;
    sortByName(entries.value());
    for (const directoryEntry& entry : entries.value())
      if (isRegularFile(entry.status) && hasTextExtension(entry.name))
        files.push_back(joinPath(folder, entry.name));
  }
  return files;
}

result<std::string> readPreferenceFile(const std::string& path, const preferenceFileSystem& fs) {
  if (error e = verifyPlainPath(path, fs.metadata)) return e;
  result<fileStatus> status = fs.metadata.statNoFollow(path);
  if (!status.ok()) return std::move(status).err();
  if (!isRegularFile(status.value()) || status->size > maxPreferenceFileBytes)
    return newError(preferenceFileInvalid);
  // The file may have grown since its status was read; the bound holds for what is read.
  result<std::string> data = fs.read(path, maxPreferenceFileBytes);
  if (data.ok() && data->size() > maxPreferenceFileBytes) return newError(preferenceFileInvalid);
  return data;
}

error configurePreference(const std::string& path, const std::string& backupPath,
                          const std::function<bool()>& mayWrite, const preferenceFileSystem& fs) {
  result<std::string> first = readPreferenceFile(path, fs);
  if (!first.ok()) return std::move(first).err();
  const std::string& data = first.value();
  preferenceInspection inspection = inspectPreferences(data);
  if (!inspection.updated || *inspection.updated == data) return {};

  if (error e = createFolderTree(parentPath(backupPath))) return e;
  if (error e = writeWholeFile(backupPath, data)) return e;
  {
    // Gone before the file is read again: with 20,000,000-byte files every copy held counts.
    result<std::string> copy = fs.read(backupPath, maxPreferenceFileBytes);
    if (!copy.ok() || copy.value() != data) return newError(preferenceBackupMismatch);
  }

  result<temporaryFile> temporary = createTemporaryFile(parentPath(path), temporaryPrefix);
  if (!temporary.ok()) return std::move(temporary).err();
  const std::string temporaryPath = temporary->path;
  scopeGuard removeTemporary{[&] { DeleteFileW(widen(temporaryPath).c_str()); }};

  if (error e = writeFlushAndClose(std::move(temporary->file), *inspection.updated)) return e;

  // The host writes its preference files whenever it likes: replace only what was backed up.
  result<std::string> again = readPreferenceFile(path, fs);
  if (!again.ok() || again.value() != data) return newError(preferencesChanged);

  if (!mayWrite()) return {};
  error replaced = fs.replace(path, temporaryPath);
  if (!replaced) return {};
  return joinErrors({replaced, finishInterruptedReplacement(replaced, path, temporaryPath)});
}

void configurePreferences(const std::string& profileRoot, const std::string& backupFolder,
                          const std::function<bool()>& mayWrite, const preferenceFileSystem& fs) {
  for (const std::string& file : preferenceFiles(profileRoot, fs)) {
    std::string backupPath =
        joinPath(backupFolder, backupSubfolder, baseName(parentPath(file)), baseName(file));
    // Best effort: a file that could not be configured shows in scriptPermissionStillDisabled.
    (void)configurePreference(file, backupPath, mayWrite, fs);
  }
}

bool scriptPermissionStillDisabled(const std::string& profileRoot, const preferenceFileSystem& fs) {
  for (const std::string& file : preferenceFiles(profileRoot, fs)) {
    result<std::string> data = readPreferenceFile(file, fs);
    if (!data.ok()) continue;
    if (inspectPreferences(data.value()).network == 1) return true;
  }
  return false;
}

}  // namespace pel
