// The undo list of one install run: actions that put back what the run changed, appended in the
// order of the changes and run, after a failure only, from the last to the first.
#pragma once

#include <functional>
#include <vector>

#include "base/error.h"

namespace pel {

using undoAction = std::function<error()>;
using undoList = std::vector<undoAction>;

// Runs every action, last first, whatever the earlier ones returned, and gives `failure` with
// the errors of the failed actions joined after it in the order they ran.
inline error runUndoList(const undoList& undo, error failure) {
  for (auto action = undo.rbegin(); action != undo.rend(); ++action)
    failure = joinErrors({failure, (*action)()});
  return failure;
}

}  // namespace pel
