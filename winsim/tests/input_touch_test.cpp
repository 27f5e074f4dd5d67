// Touch screens: HID reports, and their promotion to mouse events.
#include <atomic>
#include <cstddef>

#include "input_test_support.h"

using namespace input_test;
using winsim::Program;

namespace {

constexpr size_t kHidHead = offsetof(RAWINPUT, data.hid.bRawData);

struct Promoted {
    UINT message;
    POINT pt;
    DWORD flags;
    ULONG_PTR extraInfo;
};

CURSORINFO cursorInfo() {
    CURSORINFO info{};
    info.cbSize = sizeof(info);
    GetCursorInfo(&info);
    return info;
}

}  // namespace

TEST_F(InputTest, TouchIsReportedAndPromotedWithItsSignature) {
    Program apps;
    HWND touched = apps.createWindow("InputTestApp", "touched", {0, 0, 800, 600});
    HWND other = apps.createWindow("InputTestApp", "other", {800, 0, 1920, 1080});
    apps.run([&] { return LRESULT{SetForegroundWindow(other)}; });
    Program receiver;
    makeReceiver(receiver, 0x0D, 4);
    std::mutex mutex;
    std::vector<Promoted> promoted;
    installHook(receiver, WH_MOUSE_LL, [&](int code, WPARAM wParam, LPARAM lParam) {
        const MSLLHOOKSTRUCT& h = mouseHook(lParam);
        std::lock_guard<std::mutex> guard(mutex);
        promoted.push_back({static_cast<UINT>(wParam), h.pt, h.flags, h.dwExtraInfo});
        return CallNextHookEx(nullptr, code, wParam, lParam);
    });
    HANDLE screen = winsim::addDigitizer("touchscreen");

    winsim::touchDown(screen, {100, 120}, 3);
    EXPECT_EQ(winsim::foregroundWindow(), touched);
    EXPECT_EQ(winsim::cursorPos().x, 100);
    EXPECT_EQ(cursorInfo().flags, static_cast<DWORD>(CURSOR_SUPPRESSED));
    winsim::touchMove(screen, {110, 130}, 3);
    winsim::touchUp(screen, 3);

    std::vector<UINT> messages;
    for (const Promoted& p : promoted) {
        messages.push_back(p.message);
        EXPECT_EQ(p.extraInfo, 0xFF515783u);
        EXPECT_EQ(p.flags, 0u);  // not marked injected
    }
    EXPECT_EQ(messages, (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP}));
    EXPECT_EQ(promoted.back().pt.x, 110);

    ASSERT_TRUE(eventually([] { return receiverLog().rawCopy().size() == 3; }));
    auto reads = receiverLog().rawCopy();
    const BYTE tips[] = {1, 1, 0};
    for (size_t i = 0; i < 3; ++i) {
        const RAWINPUT& ri = reads[i].input();
        EXPECT_EQ(ri.header.dwType, static_cast<DWORD>(RIM_TYPEHID));
        EXPECT_EQ(ri.header.hDevice, screen);
        ASSERT_EQ(ri.data.hid.dwSizeHid, 8u);
        EXPECT_EQ(ri.data.hid.dwCount, 1u);
        EXPECT_EQ(reads[i].data[kHidHead + 1], tips[i]);
    }

    // Moving the mouse shows the pointer again.
    winsim::mouseMove(winsim::addMouse("mouse"), 1, 0);
    EXPECT_EQ(cursorInfo().flags, static_cast<DWORD>(CURSOR_SHOWING));
}

TEST_F(InputTest, BlockedTouchActivatesNothing) {
    Program apps;
    apps.createWindow("InputTestApp", "touched", {0, 0, 800, 600});
    HWND other = apps.createWindow("InputTestApp", "other", {800, 0, 1920, 1080});
    apps.run([&] { return LRESULT{SetForegroundWindow(other)}; });
    Program hooks;
    installHook(hooks, WH_MOUSE_LL, [](int, WPARAM, LPARAM) { return LRESULT{1}; });
    POINT before = winsim::cursorPos();
    winsim::touchDown(winsim::addDigitizer("touchscreen", {1, 8, true}), {100, 120});
    EXPECT_EQ(winsim::foregroundWindow(), other);
    EXPECT_EQ(winsim::cursorPos().x, before.x);
    EXPECT_EQ(lastEvent(WM_LBUTTONDOWN)->extraInfo, 0xFF515700u);  // a pen
}

// Malformed shapes reach the target exactly as sent.
TEST_F(InputTest, HidInputIsDeliveredAsSent) {
    HANDLE screen = winsim::addDigitizer("touchscreen");
    Program receiver;
    makeReceiver(receiver, 0x0D, 4);
    winsim::hidInput(screen, 1, 5, {0x01, 0x01});
    winsim::hidInput(screen, 0, 0, {});
    ASSERT_TRUE(eventually([] { return receiverLog().rawCopy().size() == 2; }));
    auto reads = receiverLog().rawCopy();
    EXPECT_EQ(reads[0].data.size(), kHidHead + 2);
    EXPECT_EQ(reads[0].input().data.hid.dwCount, 5u);
    EXPECT_EQ(reads[1].data.size(), kHidHead);
}
