// Every kernel and runtime time source follows the desktop's clock.
#include <gtest/gtest.h>

#include <cstdlib>

#include <winsim/desktop.h>

namespace {

// FILETIME counts 100-ns units, so dividing by 10000 gives milliseconds. Subtracting the constant
// moves the origin so that wall / 1000 matches _time64, as the first check requires.
int64_t wallMs() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    uint64_t ticks = (uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
    return static_cast<int64_t>(ticks / 10000) - 11644473600000LL;
}

TEST(KernelTime, AllSourcesFollowTheClock) {
    DWORD tick = GetTickCount();
    ULONGLONG tick64 = GetTickCount64();
    int64_t wall = wallMs();
    // Integer division truncates, so both sides are whole seconds.
    EXPECT_EQ(_time64(nullptr), wall / 1000);

    // Advancing the simulated clock must move every source by exactly the same 1500 ms.
    winsim::advance(1500);
    EXPECT_EQ(GetTickCount() - tick, 1500u);
    EXPECT_EQ(GetTickCount64() - tick64, 1500u);
    EXPECT_EQ(wallMs() - wall, 1500);
    __time64_t seconds = 0;
    EXPECT_EQ(_time64(&seconds), (wall + 1500) / 1000);
    EXPECT_EQ(seconds, (wall + 1500) / 1000);

    ULONGLONG beforeSleep = GetTickCount64();
    // Sleep only has to let at least 100 ms pass, hence a lower bound rather than equality.
    Sleep(100);
    EXPECT_GE(GetTickCount64() - beforeSleep, 100u);
}

// Setting the date and time moves only the wall clock: the tick counts and
// Sleep go on as before, and the shift holds while the clock runs on.
TEST(KernelTime, WallClockIsSetApartFromTheTickCount) {
    constexpr int64_t FIVE_HOURS = 5 * 3600 * 1000;
    const ULONGLONG tick = GetTickCount64();
    const DWORD tick32 = GetTickCount();
    const int64_t wall = wallMs();

    // The shifts of -5, +10 and -5 hours add up to zero, so the test leaves the wall clock where
    // it found it.
    winsim::shiftWallClock(-FIVE_HOURS);
    EXPECT_EQ(wallMs(), wall - FIVE_HOURS);
    EXPECT_EQ(_time64(nullptr), (wall - FIVE_HOURS) / 1000);
    EXPECT_EQ(GetTickCount64(), tick);
    EXPECT_EQ(GetTickCount(), tick32);

    // 100 ms of Sleep plus 900 ms of advance make 1000 ms, on the tick counts and on the shifted
    // wall clock alike.
    Sleep(100);
    winsim::advance(900);
    EXPECT_EQ(GetTickCount64() - tick, 1000u);
    EXPECT_EQ(wallMs(), wall - FIVE_HOURS + 1000) << "the wall clock runs on from where it was set";

    winsim::shiftWallClock(2 * FIVE_HOURS);
    EXPECT_EQ(wallMs(), wall + FIVE_HOURS + 1000);
    EXPECT_EQ(GetTickCount64() - tick, 1000u);
    winsim::shiftWallClock(-FIVE_HOURS);
}

TEST(KernelTime, TickCountWrapsAt32Bits) {
    constexpr ULONGLONG wrap = ULONGLONG{1} << 32;
    // Advances to 5 ms past the next multiple of 2^32. For example, a 64-bit count of 4294967000
    // gives 296 + 5 = 301, landing on 2^32 + 5, whose low 32 bits are 5.
    winsim::advance(static_cast<int64_t>(wrap - GetTickCount64() % wrap + 5));
    EXPECT_EQ(GetTickCount(), 5u);
    EXPECT_GT(GetTickCount64(), wrap);
}

TEST(KernelTime, LocalTimeUsesTheTimeZone) {
    // The text is copied because a later setenv may overwrite the string that getenv returned.
    const char* saved = getenv("TZ");
    std::string previous = saved ? saved : "";
    setenv("TZ", "UTC-2", 1);  // two hours east of UTC
    tzset();
    __time64_t noonUtc = 1'772'452'800;  // 2026-03-02 12:00:00 UTC
    struct tm* local = _localtime64(&noonUtc);
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->tm_hour, 14);
    EXPECT_EQ(local->tm_mday, 2);
    // A time before the epoch gives nullptr rather than a broken-down time.
    __time64_t beforeEpoch = -1;
    EXPECT_EQ(_localtime64(&beforeEpoch), nullptr);
    // Puts TZ back as it was and calls tzset again, so later tests use the previous zone.
    if (saved)
        setenv("TZ", previous.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace
