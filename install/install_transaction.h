// The install transaction: the extension is unpacked into a staging folder, earlier copies move
// into a new backup folder, the host's extension debug mode is switched on, and the staging
// folder is renamed into place; a failure on the way puts every earlier copy and registry value
// back.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "fs/file_system.h"
#include "install/install_types.h"
#include "install/registry_operations.h"
#include "install/undo_list.h"
#include "prefs/preference_files.h"

namespace pel {

// The debug-mode step: takes the registry prefix and the run's undo list, to which it appends.
using enableCEPFunction = std::function<error(const std::string& registryPrefix, undoList& undo)>;
// True when the host's preferences may be rewritten now.
using mayWriteFunction = std::function<bool()>;

// One install run below `appData`; the caller holds the installer lock (staging folders that
// killed runs left behind are removed on the way). On failure the undo actions have run (their
// failures are joined after the step's error, in the order they ran), the staging folder is gone,
// and the backup folder is gone unless a copy whose restore failed is still in it; the extensions
// folder and the backup root, once created, stay. The preference step never fails the run. Every
// file-system call, the extraction's and the preference step's included, goes through `fs`.
// An `appData` that is not an absolute path (isAbsolutePath; empty included) fails at once with
// "无法定位当前用户的应用数据目录", before any operation.
error installPayload(const std::string& appData, const std::string& profileRoot,
                     const std::string& registryPrefix, std::string_view payload,
                     const enableCEPFunction& enableCEP,
                     const mayWriteFunction& canWriteAEPreferences,
                     const fileSystemOperations& fs = realFileSystem());

// The whole install on the calling thread, which must be one operating-system thread throughout
// (the installer lock belongs to it): the lock, installPayload with the compiled-in payload, and
// on success the post-install preference check, all under the lock. The file system and the
// registry are reached through `fs` and `registry` only; `canWrite` is the host-process test.
installResult install(const installOptions& options,
                      const fileSystemOperations& fs = realFileSystem(),
                      const registryOperations& registry = realRegistry(),
                      const mayWriteFunction& canWrite = canWriteAEPreferences);

}  // namespace pel
