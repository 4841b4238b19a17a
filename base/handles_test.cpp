#include "base/handles.h"

#include <gtest/gtest.h>

#include <utility>

namespace pel {
namespace {

TEST(Handles, MoveTransfersOwnershipAndCloseKeepsLastError) {
  uniqueMutex first(CreateMutexW(nullptr, FALSE, nullptr));
  ASSERT_TRUE(first);
  HANDLE raw = first.get();
  uniqueMutex second(std::move(first));
  EXPECT_FALSE(first);
  EXPECT_EQ(second.get(), raw);

  SetLastError(ERROR_ACCESS_DENIED);
  second.reset();
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(second);
  // The handle is really closed: using it now fails.
  EXPECT_EQ(WaitForSingleObject(raw, 0), WAIT_FAILED);
}

// Counts closes, so that a test sees exactly how often an owner closes.
struct countingTraits {
  using type = int;
  static int invalid() { return 0; }
  static inline int closes = 0;
  void close(int) const { ++closes; }
};

TEST(Handles, ResetToTheHandleHeldKeepsItOpen) {
  uniqueMutex mutex(CreateMutexW(nullptr, FALSE, nullptr));
  ASSERT_TRUE(mutex);
  HANDLE raw = mutex.get();
  mutex.reset(raw);
  EXPECT_EQ(mutex.get(), raw);
  EXPECT_EQ(WaitForSingleObject(raw, 0), WAIT_OBJECT_0) << "the handle was closed";
  ReleaseMutex(raw);

  countingTraits::closes = 0;
  {
    uniqueHandle<countingTraits> owner(7);
    owner.reset(7);
    EXPECT_EQ(countingTraits::closes, 0);
    owner.reset(8);
    EXPECT_EQ(countingTraits::closes, 1);
  }
  EXPECT_EQ(countingTraits::closes, 2) << "8 is closed once, at the end";
}

TEST(Handles, RegistryKeyAndGdiOwnersClose) {
  uniqueKey key;
  HKEY raw = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &raw), ERROR_SUCCESS);
  key.reset(raw);
  EXPECT_TRUE(key);
  key.reset();
  EXPECT_FALSE(key);

  uniqueGdiObject<HBRUSH> brush(CreateSolidBrush(RGB(1, 2, 3)));
  ASSERT_TRUE(brush);
  HGDIOBJ rawBrush = brush.get();
  brush.reset();
  EXPECT_EQ(GetObjectType(rawBrush), 0u);
}

TEST(Handles, SelectedObjectRestoresThePrevious) {
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  HGDIOBJ before = GetCurrentObject(dc, OBJ_BRUSH);
  uniqueGdiObject<HBRUSH> brush(CreateSolidBrush(RGB(9, 9, 9)));
  {
    selectedObject selected(dc, brush.get());
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), brush.get());
  }
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), before);
  DeleteDC(dc);
}

}  // namespace
}  // namespace pel
