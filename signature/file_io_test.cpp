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

  error err = writeFile(work.path() / "missing" / "file", "x");
  ASSERT_TRUE(err);
  EXPECT_NE(err.message().find("missing/file"), std::string::npos) << err.message();
  EXPECT_FALSE(fs::exists(work.path() / "missing"));
}

}  // namespace
}  // namespace pel
