// Retries for the operations that a short hold on a file makes fail. Real-time scanners and search
// indexers open a file that was just written for a moment. While one holds a file without
// FILE_SHARE_DELETE, Windows refuses to remove it or to rename it or any folder above it
// (ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, or ERROR_LOCK_VIOLATION for a locked range); a
// file removed while it is held stays in its folder until the hold ends, so the folder is not
// empty yet (ERROR_DIR_NOT_EMPTY); and ReplaceFileW reports a replaced file that it could not move
// away as ERROR_UNABLE_TO_REMOVE_REPLACED, with both files left as they were. Wine never holds a
// file on its own, so the policy is tested with fake tables.
#pragma once

#include <cstdint>

#include "fs/file_system.h"

namespace pel {

// The waits between two tries: the first one, doubling up to the longest, until they add up to
// the budget (the last wait is cut to fit). A hold that never ends costs 24 waits, 5,000 ms in
// all, and 25 tries; the tries' own time comes on top.
inline constexpr uint32_t firstHoldWaitMs = 10;
inline constexpr uint32_t longestHoldWaitMs = 250;
inline constexpr uint32_t holdWaitBudgetMs = 5000;

// `raw` with these members tried again, after a wait through raw.wait, while they fail with a
// hold's error:
//   rename             ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION. Before
//                      each new try the source must still exist and the destination must still be
//                      free (raw.statNoFollow); otherwise the last try's error is given at once.
//   replace            the three, and ERROR_UNABLE_TO_REMOVE_REPLACED.
//   removeFile         the three.
//   removeTree         the three, and ERROR_DIR_NOT_EMPTY.
//   removeEmptyFolder  the three, and ERROR_DIR_NOT_EMPTY while every entry that the folder still
//                      lists is on its way out (its status read fails as missing or denied, as
//                      for a file removed while held): a folder that really holds something fails
//                      at once, as the install's removal of an empty backup folder expects.
// ERROR_ACCESS_DENIED from replace on a file that carries FILE_ATTRIBUTE_READONLY (raw.attributes
// of the replaced file) is no hold: Windows refuses it for as long as the attribute is set, so it
// ends the operation at once, as does every other error, without a wait. The removals clear a
// read-only attribute before they try (fileSystemOperations): a denial after that is a hold like
// any other, and one whose attribute could not be cleared comes as ERROR_FILE_READ_ONLY, which is
// no hold and ends the operation at once; in a tree, that holds for any entry of it, whatever the
// root's attributes are. (A rename is no such case: Windows renames read-only entries.) When the
// budget is spent, the last try's error is given. The other members, the reads and the creation of
// new files and folders, are taken over unchanged and never retried.
//
// Each retrying member keeps copies of the raw members it uses: replacing a member of the result
// later replaces that member with its retries, and changes nothing in the others.
fileSystemOperations withHoldRetries(const fileSystemOperations& raw);

}  // namespace pel
