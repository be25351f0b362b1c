/*
 * Checks with real event handles that moving a WinHandle passes ownership on, and that a handle
 * stays open until its last owner drops it.
 */
#include "common/win_handle.h"

#include <gtest/gtest.h>

namespace qav {
namespace {

// The query fails for a closed handle, as long as its value has not been reused.
bool isOpen(HANDLE h) {
    DWORD flags = 0;
    return GetHandleInformation(h, &flags) != 0;
}

TEST(WinHandle, ClosesOnceWhereverItEnds) {
    HANDLE first = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE second = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(first != nullptr && second != nullptr);
    {
        WinHandle a(first);
        WinHandle b(std::move(a));
        EXPECT_FALSE(a.valid());
        EXPECT_EQ(b.get(), first);

        WinHandle c(second);
        c = std::move(b);  // closes second, takes first
        EXPECT_FALSE(isOpen(second));
        EXPECT_TRUE(isOpen(first));
        EXPECT_EQ(c.get(), first);
    }
    EXPECT_FALSE(isOpen(first));
}

}  // namespace
}  // namespace qav
