// Test fixtures shared by the engine's tests: throw-away folders and registry keys that are
// removed afterwards, snapshots of a folder tree and of a registry subtree for before/after
// comparisons, and an operation table that reports (and can fail) every call.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "install/system_ops.h"

namespace pel::testing {

// A new folder below the process's temporary folder, removed with everything in it when the
// object goes.
class temporaryFolder {
 public:
  temporaryFolder();
  ~temporaryFolder();
  temporaryFolder(const temporaryFolder&) = delete;
  temporaryFolder& operator=(const temporaryFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A throw-away key "Software\PelmoraTest-<random>" below HKEY_CURRENT_USER, deleted with its
// whole subtree when the object goes. prefix() is the key's "Adobe" subkey path (not created),
// to be used where the installer would use "Software\Adobe".
class temporaryRegistryPrefix {
 public:
  temporaryRegistryPrefix();
  ~temporaryRegistryPrefix();
  temporaryRegistryPrefix(const temporaryRegistryPrefix&) = delete;
  temporaryRegistryPrefix& operator=(const temporaryRegistryPrefix&) = delete;
  const std::string& root() const { return root_; }
  const std::string& prefix() const { return prefix_; }

 private:
  std::string root_;
  std::string prefix_;
};

std::string randomHex(size_t bytes);

// Files and folders ------------------------------------------------------------------------

// Relative path -> "dir" for a folder, "file:" + contents for a file, "other" for anything else.
using folderSnapshot = std::map<std::string, std::string>;
folderSnapshot snapshotFolder(const std::string& root);
void writeFile(const std::string& path, const std::string& contents);  // creates parents
void makeFolder(const std::string& path);                              // with parents
bool exists(const std::string& path);
// Names of the entries of a folder, sorted; empty when it cannot be listed.
std::vector<std::string> listFolder(const std::string& path);

// Registry -----------------------------------------------------------------------------------

struct registryValue {
  DWORD type = 0;
  std::string bytes;
  bool operator==(const registryValue&) const = default;
};
// "sub\key" -> "key" for a key, "sub\key|value" -> "<type>:<hex bytes>" for a value, every path
// relative to `path` below HKEY_CURRENT_USER. Empty when the key does not exist.
using registrySnapshot = std::map<std::string, std::string>;
registrySnapshot snapshotRegistry(const std::string& path);
void createKey(const std::string& path);
void setValue(const std::string& path, const std::string& name, DWORD type,
              const std::string& bytes);
std::optional<registryValue> readValue(const std::string& path, const std::string& name);
bool keyExists(const std::string& path);

// The lines in which two snapshots differ ("- key" only before, "+ key" only after), for test
// failure output; empty when equal.
std::string snapshotDifference(const std::map<std::string, std::string>& before,
                               const std::map<std::string, std::string>& after);

// Observed operations ------------------------------------------------------------------------

// One call through the operation table. `path` is the file path or, for registry calls, the key
// path below HKEY_CURRENT_USER (also for calls that take a handle); `to` is a rename's target.
struct operationCall {
  std::string name;  // "rename", "RegSetValueExW", ...
  std::string path;
  std::string to;
};

// Called before every operation; a code makes the call fail with that Win32 error instead of
// running it (RegCloseKey still closes its handle, and then reports the code).
using operationHook = std::function<std::optional<uint32_t>(const operationCall&)>;

// `base` with every member routed through (a copy of) `hook`.
systemOperations observedOperations(const systemOperations& base, operationHook hook);

// Install runs -------------------------------------------------------------------------------

// A user's profile for one install test: the application-data folder below a temporary folder
// and a throw-away registry prefix whose "Adobe" key exists (as where the host is installed).
struct installFixture {
  installFixture();

  temporaryFolder temp;
  temporaryRegistryPrefix registry;
  std::string appData;      // temp\Roaming, created
  std::string profileRoot;  // appData\Adobe\After Effects
  std::string cepFolder;
  std::string extensions;
  std::string backupRoot;
  std::string older;      // extensions\com.tovane.pelmora
  std::string installed;  // extensions\com.tovaneae.pelmora

  std::string csxs(int version) const;
  // The "v5-" folders in the backup root, sorted.
  std::vector<std::string> backupFolders() const;
  // Everything below the temporary folder and below the throw-away key, in one map ("file:"
  // and "reg:" prefixed keys) so that one comparison covers both.
  std::map<std::string, std::string> state() const;
};

// Earlier copies of the extension in both folders, some CSXS keys with other values and some
// missing, and one preference file whose script access is off.
void prepareUpgrade(const installFixture& fixture);
inline constexpr int upgradeRegistryChanges = 10;  // CSXS keys that prepareUpgrade leaves to change

// `after` without the folders that an install may create and leave in place whatever happens
// (the CEP and extensions folders, the backup root and their parents) when `before` lacks them.
std::map<std::string, std::string> withoutPreparedFolders(
    std::map<std::string, std::string> after, const std::map<std::string, std::string>& before);
// The random part of every staging and backup folder name replaced by "*".
std::map<std::string, std::string> withoutRandomNames(
    const std::map<std::string, std::string>& state);

}  // namespace pel::testing
