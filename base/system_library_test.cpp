#include "base/system_library.h"

#include <gtest/gtest.h>
#include <shellapi.h>

namespace pel {
namespace {

TEST(SystemLibrary, LoadsFromTheSystemFolderFindsFunctionsAndUnloadsWithItsOwner) {
  // A DLL that nothing in this test program imports, so the owner holds its only reference.
  ASSERT_EQ(GetModuleHandleW(L"shell32.dll"), nullptr);
  {
    const uniqueModule shell32 = loadSystemLibrary(L"shell32.dll");
    ASSERT_TRUE(shell32);
    EXPECT_EQ(GetModuleHandleW(L"shell32.dll"), shell32.get());
    EXPECT_NE(procedureOf<decltype(ShellExecuteW)>(shell32, "ShellExecuteW"), nullptr);
    EXPECT_EQ(procedureOf<decltype(ShellExecuteW)>(shell32, "NoSuchFunction"), nullptr);
  }
  EXPECT_EQ(GetModuleHandleW(L"shell32.dll"), nullptr);
}

TEST(SystemLibrary, AMissingDllGivesAnEmptyOwnerAndNoFunctions) {
  const uniqueModule missing = loadSystemLibrary(L"pelmora-no-such-library.dll");
  EXPECT_FALSE(missing);
  EXPECT_EQ(procedureOf<decltype(ShellExecuteW)>(missing, "ShellExecuteW"), nullptr);
}

}  // namespace
}  // namespace pel
