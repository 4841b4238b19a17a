// What the end-to-end tests set up around the installer beyond the test-support library: the
// host's registry keys that the real installer writes, recorded and put back, and the frames
// that Wine draws for screenshots.
#pragma once

#include <optional>
#include <string>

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

// Under Wine on a display without a window manager nobody draws the frames of ordinary
// windows, so a screenshot shows black where the caption should be. For as long as it lives,
// this makes Wine draw the frames of `program` itself (its per-program setting "Managed" = "N"),
// as Windows would; the setting is put back afterwards. Outside Wine it does nothing.
class wineDrawnFrames {
 public:
  explicit wineDrawnFrames(const std::string& program);
  ~wineDrawnFrames();
  wineDrawnFrames(const wineDrawnFrames&) = delete;
  wineDrawnFrames& operator=(const wineDrawnFrames&) = delete;

 private:
  std::optional<test::savedRegistryKeys> saved_;
};

}  // namespace pel::e2e
