// One real install, as the window runs it, against the real registry prefix "Software\Adobe" of
// the test machine's user (a Wine prefix made for the tests) and an application-data folder of
// its own: afterwards nothing may have changed on drive C: or in the user's registry except
// the extension, CEP, backup and preference folders and the CSXS keys. The CSXS keys are put
// back as they were at the end.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "base/paths.h"
#include "base/utf.h"
#include "install/install_test_support.h"
#include "install/install_transaction.h"

namespace pel {
namespace {

using testing::snapshotDifference;
using state = std::map<std::string, std::string>;

const std::string adobe = "Software\\Adobe";

// Every entry below `root` with its attributes, size and last write time; contents are not
// read (the drive holds the whole Windows installation). `skip` is left out with its contents.
void walk(const std::string& root, const std::string& skip, state& out) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(widen(joinPath(root, "*")).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    std::string path = joinPath(root, narrow(name));
    if (path == skip) continue;
    out[path] = std::to_string(found.dwFileAttributes) + " " +
                std::to_string((uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow) + " " +
                std::to_string((uint64_t{found.ftLastWriteTime.dwHighDateTime} << 32) |
                               found.ftLastWriteTime.dwLowDateTime);
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
        (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
      walk(path, skip, out);
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// Puts the CSXS keys back as `before` (a snapshot of Software\Adobe) had them.
void restoreAdobeKeys(const state& before) {
  for (int version = 5; version <= 16; ++version) {
    const std::string name = "CSXS." + std::to_string(version);
    const std::string key = adobe + "\\" + name;
    if (!before.contains(name)) {
      RegDeleteTreeW(HKEY_CURRENT_USER, widen(key).c_str());
      continue;
    }
    auto old = before.find(name + "|PlayerDebugMode");
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, widen(key).c_str(), 0, KEY_SET_VALUE, &opened) != 0)
      continue;
    if (old == before.end()) {
      RegDeleteValueW(opened, L"PlayerDebugMode");
    } else {
      // "<type>:<hex>" as the snapshot wrote it.
      const std::string& text = old->second;
      size_t colon = text.find(':');
      DWORD type = static_cast<DWORD>(std::stoul(text.substr(0, colon)));
      std::string bytes;
      for (size_t i = colon + 1; i + 1 < text.size(); i += 2)
        bytes += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
      std::string buffer = bytes + "\xFF\xFF";  // no NUL for the platform to count in
      RegSetValueExW(opened, L"PlayerDebugMode", 0, type,
                     reinterpret_cast<const BYTE*>(buffer.data()),
                     static_cast<DWORD>(bytes.size()));
    }
    RegCloseKey(opened);
  }
  if (before.empty()) RegDeleteTreeW(HKEY_CURRENT_USER, widen(adobe).c_str());
}

TEST(installEndToEndTest, onlyTheExtensionFoldersPreferencesAndCsxsKeysChange) {
  testing::temporaryFolder temp;
  const std::string appData = joinPath(temp.path(), "Roaming");
  const std::string profileRoot = joinPath(appData, "Adobe", "After Effects");
  testing::writeFile(
      joinPath(appData, "Adobe", "CEP", "extensions", "com.tovane.pelmora", "index.html"),
      "older copy");
  testing::writeFile(joinPath(profileRoot, "24.0", "Prefs.txt"),
                     "[\"Main Pref Section v2\"]\n"
                     "\t\"Pref_SCRIPTING_FILE_NETWORK_SECURITY\" = 0\n"
                     "\t\"Pref_WARN_WHEN_RUNNING_SCRIPTS\" = 1\n");
  testing::writeFile(joinPath(appData, "Other", "keep.txt"), "not ours");

  const state adobeBefore = testing::snapshotRegistry(adobe);
  const state registryBefore = testing::snapshotRegistry("");
  state drive;
  walk("C:\\", temp.path(), drive);
  const state ownBefore = testing::snapshotFolder(temp.path());
  ASSERT_GT(drive.size(), 100u);
  ASSERT_GT(registryBefore.size(), 10u);

  installResult outcome = install({appData, profileRoot, adobe});

  state driveAfter;
  walk("C:\\", temp.path(), driveAfter);
  const state registryAfter = testing::snapshotRegistry("");
  const state ownAfter = testing::snapshotFolder(temp.path());
  restoreAdobeKeys(adobeBefore);
  EXPECT_EQ(testing::snapshotRegistry(adobe), adobeBefore);

  ASSERT_FALSE(outcome.err) << outcome.err.message();
  EXPECT_FALSE(outcome.scriptPermissionOff);
  EXPECT_EQ(driveAfter, drive) << snapshotDifference(drive, driveAfter);

  // Registry: only the twelve CSXS values (and their keys, when new) differ.
  std::string registryChanges;
  for (const state* side : {&registryBefore, &registryAfter}) {
    const state& other = side == &registryBefore ? registryAfter : registryBefore;
    for (const auto& [key, value] : *side) {
      auto found = other.find(key);
      if (found != other.end() && found->second == value) continue;
      bool allowed = key == adobe;  // created when the user had no such key
      for (int version = 5; version <= 16 && !allowed; ++version) {
        const std::string csxs = adobe + "\\CSXS." + std::to_string(version);
        allowed = key == csxs || key == csxs + "|PlayerDebugMode";
      }
      if (!allowed) registryChanges += key + "\n";
    }
  }
  EXPECT_EQ(registryChanges, "");
  for (int version = 5; version <= 16; ++version)
    EXPECT_EQ(registryAfter.at(adobe + "\\CSXS." + std::to_string(version) + "|PlayerDebugMode"),
              "1:31000000");

  // The application-data folder: only the extension, CEP, backup and preference folders.
  std::string folderChanges;
  for (const state* side : {&ownBefore, &ownAfter}) {
    const state& other = side == &ownBefore ? ownAfter : ownBefore;
    for (const auto& [path, value] : *side) {
      auto found = other.find(path);
      if (found != other.end() && found->second == value) continue;
      if (!path.starts_with("Roaming\\Adobe\\CEP\\") && !path.starts_with("Roaming\\Tovane") &&
          !path.starts_with("Roaming\\Adobe\\After Effects\\"))
        folderChanges += path + "\n";
    }
  }
  EXPECT_EQ(folderChanges, "");
  EXPECT_TRUE(
      ownAfter.contains("Roaming\\Adobe\\CEP\\extensions\\com.tovaneae.pelmora\\index.html"));
  EXPECT_NE(ownAfter.at("Roaming\\Adobe\\After Effects\\24.0\\Prefs.txt"),
            ownBefore.at("Roaming\\Adobe\\After Effects\\24.0\\Prefs.txt"));
}

}  // namespace
}  // namespace pel
