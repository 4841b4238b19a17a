// The current user's registry for tests: throw-away keys, values read and written directly on the
// Win32 API (never through the code under test), and keys recorded and put back as they were.
// Every path is below HKEY_CURRENT_USER. Helpers that change something either succeed or stop the
// program (fixture_failure.h).
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace pel::test {

struct registryValue {
  DWORD type = 0;
  std::string bytes;
  bool operator==(const registryValue&) const = default;
};

void createKey(const std::string& path);
// Creates the key when needed. Exactly `bytes` are written: no NUL follows them for the platform
// to count into a string value.
void setValue(const std::string& path, const std::string& name, const registryValue& value);
// Removes the key with all its subkeys; a missing key is fine.
void removeKey(const std::string& path);
std::optional<registryValue> readValue(const std::string& path, const std::string& name);
bool keyExists(const std::string& path);

// A throw-away key "Software\PelmoraTest-<random>", removed with its whole subtree when the owner
// goes. prefix() is its "Adobe" subkey path (not created), to be used where the installer would
// use "Software\Adobe".
class temporaryRegistryKey {
 public:
  temporaryRegistryKey();
  ~temporaryRegistryKey();
  temporaryRegistryKey(const temporaryRegistryKey&) = delete;
  temporaryRegistryKey& operator=(const temporaryRegistryKey&) = delete;
  const std::string& root() const { return root_; }
  const std::string& prefix() const { return prefix_; }

 private:
  std::string root_;
  std::string prefix_;
};

// Whether each of `keys` exists and what its value `valueName` holds, as recorded at
// construction. restore() puts back exactly that: values written back or removed, keys that did
// not exist removed with their subtrees. Parents that did not exist are removed last when empty.
class savedRegistryKeys {
 public:
  savedRegistryKeys() = default;
  savedRegistryKeys(std::vector<std::string> keys, std::string valueName,
                    std::vector<std::string> parents = {});
  void restore() const;
  bool operator==(const savedRegistryKeys&) const = default;

 private:
  struct saved {
    std::string path;
    bool exists = false;
    std::optional<registryValue> value;
    bool operator==(const saved&) const = default;
  };
  std::string valueName_;
  std::vector<saved> keys_;
  std::vector<saved> parents_;
};

}  // namespace pel::test
