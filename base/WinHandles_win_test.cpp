#include "base/WinHandles_win.h"

#include <gtest/gtest.h>

TEST(WinHandles, OwnersCloseWhatTheyHold) {
  CHandle event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  ASSERT_TRUE(event.Valid());
  HANDLE raw = event.Get();
  event.Reset();
  EXPECT_FALSE(event.Valid());
  DWORD flags = 0;
  EXPECT_FALSE(GetHandleInformation(raw, &flags));
  EXPECT_FALSE(Win32ErrorText(ERROR_FILE_NOT_FOUND).empty());
}
