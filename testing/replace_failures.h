// ReplaceFileW's documented failures, with what each leaves on disk, for tests: Wine fails the call
// with none of them on demand. The real call is given a replacement path (the new contents) and
// no backup name; the failures leave the files as follows.
//   ERROR_UNABLE_TO_REMOVE_REPLACED (1175): both files keep their names and contents.
//   ERROR_UNABLE_TO_MOVE_REPLACEMENT (1176): the replaced file is gone from its name; the
//       replacement keeps its own.
//   ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 (1177): the replaced file lives on under another name in
//       its folder ("<name>.replaced" here); the replacement keeps its own.
// Any other code changes nothing.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"

namespace pel::test {

// Leaves the files as a ReplaceFileW(replaced, replacement) that failed with `code` would, and
// gives that failure.
error failedReplacement(uint32_t code, const std::string& replaced, const std::string& replacement);

}  // namespace pel::test
