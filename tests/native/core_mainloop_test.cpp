// The main loop and its request protocol, run on the simulated desktop with
// the clock moved by the test.
#include "core_test_support.h"

#include "core/statics.h"
#include "core/utils.h"
#include "core/workers.h"
#include "ui/tray.h"

namespace {

using coretest::runMainLoopWith;
using coretest::waitUntilLoopIsIdle;

int64_t resetStamp() {
    return lastAttemptedHookAndRawInputInstall;
}

void postReset() {
    ASSERT_TRUE(postRequest(REQUEST_MARKER, REQUEST_RESET_HOOKS));
    waitUntilLoopIsIdle();
}

TEST(CoreMainLoop, ResetRequestsPassTheGateOnlyAfterMoreThan10000Ms) {
    const auto result = winsim::runInChild([] {
        lastAttemptedHookAndRawInputInstall = getTimeMillis();  // as start-up leaves it
        runMainLoopWith([](DWORD) {
            const int64_t start = resetStamp();

            winsim::advance(10000);
            postReset();
            EXPECT_EQ(resetStamp(), start) << "refused at exactly 10000 ms";

            winsim::advance(1);
            postReset();
            EXPECT_EQ(resetStamp(), start + 10001) << "honoured at 10001 ms";

            // A burst: each request inside the gate of the last reset is dropped.
            const int64_t lastReset = resetStamp();
            for (int i = 0; i < 4; ++i) {
                winsim::advance(lastReset + 2500 * (i + 1) - getTimeMillis());  // the reset itself takes time
                postReset();
            }
            EXPECT_EQ(resetStamp(), start + 10001);
            winsim::advance(1);
            postReset();
            EXPECT_EQ(resetStamp(), start + 20002);
        });
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(CoreMainLoop, ResumeAfterAPauseIsHonouredAtOnce) {
    const auto result = winsim::runInChild([] {
        lastAttemptedHookAndRawInputInstall = getTimeMillis();
        runMainLoopWith([](DWORD) {
            // What a pause does to the gate: the stamp goes to 0.
            programPaused = true;
            lastAttemptedHookAndRawInputInstall = 0;
            winsim::advance(10);
            postReset();
            EXPECT_EQ(resetStamp(), 0) << "no re-install while paused";

            programPaused = false;
            winsim::advance(10);
            const int64_t resumedAt = getTimeMillis();
            postReset();
            EXPECT_EQ(resetStamp(), resumedAt);
        });
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(CoreMainLoop, QueuedMoveAndResetAreBothHandledAndFreed) {
    const auto result = winsim::runInChild([] {
        Quorvane::Instance()->mainThreadId = GetCurrentThreadId();
        lastAttemptedHookAndRawInputInstall = 0;
        // Queued before the loop starts, so the loop takes the first with
        // GetMessage and the rest, WM_QUIT included, while draining.
        ASSERT_TRUE(postRequest(320, 240));
        ASSERT_TRUE(postRequest(REQUEST_MARKER, REQUEST_RESET_HOOKS));
        ASSERT_TRUE(postRequest(REQUEST_MARKER, 12345));  // an unknown special request
        PostQuitMessage(0);
        atexit([] {
            EXPECT_EQ(pendingRequestCount(), 0u);
            // The workers have ended, their queued jobs done: their exit
            // handler was registered later and ran first.
            EXPECT_TRUE(inputWorker().idle());
            POINT cursor{};
            GetCursorPos(&cursor);
            EXPECT_EQ(cursor.x, 320);
            EXPECT_EQ(cursor.y, 240);
            EXPECT_GT(resetStamp(), 0) << "the reset ran";
        });
        Quorvane::Instance()->Messages();
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(CoreMainLoop, A0x8000ThisProcessDidNotPostIsIgnored) {
    const auto result = winsim::runInChild([] {
        lastAttemptedHookAndRawInputInstall = 0;
        runMainLoopWith([](DWORD mainThread) {
            // Another process posts to the main thread with values it chose;
            // the loop must neither read nor free them.
            RequestPair foreign{REQUEST_MARKER, REQUEST_RESET_HOOKS};
            winsim::Program other;
            other.run([&] {
                PostThreadMessageA(mainThread, WM_APP_REQUEST, reinterpret_cast<WPARAM>(&foreign), 0);
                PostThreadMessageA(mainThread, WM_APP_REQUEST, 0xDEADBEEF, 0);
                PostThreadMessageA(mainThread, WM_APP_REQUEST, 0, 0);
                return 0;
            });
            waitUntilLoopIsIdle();
            EXPECT_EQ(resetStamp(), 0) << "the foreign reset was not honoured";
            EXPECT_EQ(foreign.first, REQUEST_MARKER);
        });
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(CoreMainLoop, AFailedPostFreesItsPair) {
    Quorvane::Instance()->mainThreadId = 0;  // start-up has not finished
    EXPECT_FALSE(postRequest(10, 10));
    EXPECT_FALSE(postRequest(REQUEST_MARKER, REQUEST_RESET_HOOKS));
    EXPECT_EQ(pendingRequestCount(), 0u);
}

}  // namespace
