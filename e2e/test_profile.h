// What the end-to-end tests set up around the installer beyond the test-support library: the
// host's registry keys that the real installer writes, recorded and put back, and the frames
// that Wine draws for screenshots.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "testing/registry.h"

namespace pel::e2e {

// The host's debug-mode keys HKCU\Software\Adobe\CSXS.5 to CSXS.16 as they are now. The real
// installer writes there, in the test prefix's own registry; `restore` puts every key and
// value back as recorded and removes what was not there.
class csxsKeys {
 public:
  static constexpr int firstVersion = 5;
  static constexpr int lastVersion = 16;

  static csxsKeys record();
  void restore() const { saved_.restore(); }
  // PlayerDebugMode of version `version`, when present as a string value.
  static std::optional<std::wstring> debugMode(int version);
  bool operator==(const csxsKeys&) const = default;

 private:
  test::savedRegistryKeys saved_;
};

// Sets one string value in the registry, below any root, for as long as it lives, then puts back
// what was there: the value as it was (of whatever type), or no value; keys that it had to create
// are removed.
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
  explicit wineDrawnFrames(const std::string& program);

 private:
  std::optional<registryValueOverride> managed_;
};

}  // namespace pel::e2e
