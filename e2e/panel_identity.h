// The panel as the payload that the installer embeds names it, read through the tool that the
// build reads it with (`pelmora-payload identity`): the end-to-end tests expect what the maker's
// manifest says, so a new version or menu text needs no test edit.
#pragma once

#include <string>

#include "base/error.h"

namespace pel::e2e {

struct panelIdentity {
  std::wstring version;  // bundle-version, as the manifest writes it ("5.0.0")
  std::wstring menu;     // the host's menu entry for the panel
};

// Runs the Windows build's pelmora-payload on the embedded payload (both named by the build) once
// and keeps its answer; an error when the tool cannot be run, refuses, or names no version or
// menu.
const result<panelIdentity>& panelFromPayload();

}  // namespace pel::e2e
