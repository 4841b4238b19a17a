#include "signature/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "signature/test/signature_test_support.h"

namespace pel {
namespace {

namespace fs = std::filesystem;

// A write replaces the file whole and leaves nothing else beside it; a write that cannot be
// made names the file and leaves nothing either.
TEST(FileIo, WritesWholeFilesAndLeavesNoTemporaries) {
  scratchFolder work;
  fs::path file = work.path() / "signatures.xml";
  ASSERT_FALSE(writeFile(file, "first, and longer"));
  ASSERT_FALSE(writeFile(file, "second"));
  EXPECT_EQ(readBytes(file), "second");
  EXPECT_EQ(std::distance(fs::directory_iterator(work.path()), fs::directory_iterator()), 1);
  // Created as a new file would be: what the umask allows, not the temporary's 0600.
  mode_t mask = umask(022);
  ASSERT_FALSE(writeFile(work.path() / "mimetype", "x"));
  umask(mask);
  EXPECT_EQ(fs::status(work.path() / "mimetype").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);

  // A replaced file keeps its own permissions, whatever the umask says; and the umask stays.
  const fs::path kept = work.path() / "kept";
  ASSERT_FALSE(writeFile(kept, "x"));
  fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  mask = umask(077);
  ASSERT_FALSE(writeFile(kept, "y"));
  EXPECT_EQ(umask(mask), mode_t{077});
  EXPECT_EQ(readBytes(kept), "y");
  EXPECT_EQ(fs::status(kept).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // But not its set-user-ID, set-group-ID or sticky bit: new contents do not inherit those.
  const fs::perms special = fs::perms::set_uid | fs::perms::set_gid | fs::perms::sticky_bit;
  fs::permissions(kept, special, fs::perm_options::add);
  ASSERT_EQ(fs::status(kept).permissions() & special, special);
  ASSERT_FALSE(writeFile(kept, "z"));
  EXPECT_EQ(fs::status(kept).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // A new one under a strict umask gets only what it allows.
  mask = umask(077);
  ASSERT_FALSE(writeFile(work.path() / "private", "x"));
  umask(mask);
  EXPECT_EQ(fs::status(work.path() / "private").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);

  error err = writeFile(work.path() / "missing" / "file", "x");
  ASSERT_TRUE(err);
  EXPECT_NE(err.message().find("missing/file"), std::string::npos) << err.message();
  EXPECT_FALSE(fs::exists(work.path() / "missing"));
}

}  // namespace
}  // namespace pel
