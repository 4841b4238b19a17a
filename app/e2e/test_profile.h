// What the end-to-end tests set up around the installer and look at afterwards: a throw-away
// roaming profile in the test's temporary folder, small file helpers on wide paths, and the
// host's registry keys that the real installer writes, recorded and put back.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace pel::e2e {

// A new empty folder below the temporary folder, removed with everything in it when the
// owner goes.
class tempFolder {
 public:
  explicit tempFolder(const std::wstring& prefix);
  ~tempFolder();
  tempFolder(const tempFolder&) = delete;
  tempFolder& operator=(const tempFolder&) = delete;

  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

std::wstring join(const std::wstring& a, const std::wstring& b);
bool isFolder(const std::wstring& path);
bool isFile(const std::wstring& path);
bool exists(const std::wstring& path);
// Creates the folder with every missing parent; true when it exists afterwards.
bool makeFolders(const std::wstring& path);
// Writes the bytes, creating the file's folder first; true on success.
bool writeFile(const std::wstring& path, const std::string& bytes);
std::optional<std::string> readFile(const std::wstring& path);
// Removes a file, or a folder with everything in it; true when nothing is left.
bool removeAll(const std::wstring& path);
// The names in a folder, "." and ".." left out, sorted.
std::vector<std::wstring> namesIn(const std::wstring& folder);
// The relative paths of every file below `folder`, with "\" separators, sorted.
std::vector<std::wstring> filesBelow(const std::wstring& folder);

// The host's debug-mode keys HKCU\Software\Adobe\CSXS.5 to CSXS.16 as they are now. The real
// installer writes there, in the test prefix's own registry; `restore` puts every key and
// value back as recorded and removes what was not there.
class csxsKeys {
 public:
  static constexpr int firstVersion = 5;
  static constexpr int lastVersion = 16;

  static csxsKeys record();
  void restore() const;
  // PlayerDebugMode of version `version`, when present as a string value.
  static std::optional<std::wstring> debugMode(int version);
  bool operator==(const csxsKeys&) const = default;

 private:
  struct entry {
    bool keyExists = false;
    bool valueExists = false;
    DWORD type = 0;
    std::vector<BYTE> data;
    bool operator==(const entry&) const = default;
  };
  bool adobeExists_ = false;
  std::vector<entry> entries_;
};

// Sets one string value in the registry for as long as it lives, then puts back what was there:
// the value as it was (of whatever type), or no value; keys that it had to create are removed.
class registryValueOverride {
 public:
  registryValueOverride(HKEY root, const std::wstring& key, const std::wstring& name,
                        const std::wstring& value);
  ~registryValueOverride();
  registryValueOverride(const registryValueOverride&) = delete;
  registryValueOverride& operator=(const registryValueOverride&) = delete;

  // Whether the value was written.
  bool ok() const { return ok_; }

 private:
  struct recorded {
    DWORD type = 0;
    std::vector<BYTE> data;
  };
  HKEY root_;
  std::wstring key_;
  std::wstring name_;
  std::wstring createdRoot_;        // the outermost key made here, removed with its tree
  std::optional<recorded> before_;  // the value it replaced
  bool ok_ = false;
};

// Under Wine on a display without a window manager nobody draws the frames of ordinary
// windows, so a screenshot shows black where the caption should be. For as long as it lives,
// this makes Wine draw the frames of `program` itself (its per-program setting "Managed" = "N"),
// as Windows would; the setting is put back afterwards. Outside Wine it does nothing.
class wineDrawnFrames {
 public:
  explicit wineDrawnFrames(const std::wstring& program);

 private:
  std::optional<registryValueOverride> managed_;
};

}  // namespace pel::e2e
