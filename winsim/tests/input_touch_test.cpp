// Touch screens: HID reports, and their promotion to mouse events.
#include <atomic>
#include <cstddef>

#include "input_test_support.h"

using namespace input_test;
using winsim::Program;

namespace {

// Report bytes of a read start at this offset, after the RAWINPUT header and the dwSizeHid and
// dwCount fields. So data[kHidHead + 1] is the second byte of the first report, and a read that
// carries no report bytes is exactly kHidHead long.
constexpr size_t kHidHead = offsetof(RAWINPUT, data.hid.bRawData);

// One low-level mouse hook call as the hook saw it: the message from wParam, plus the point, flags
// and dwExtraInfo of its MSLLHOOKSTRUCT.
struct Promoted {
    UINT message;
    POINT pt;
    DWORD flags;
    ULONG_PTR extraInfo;
};

// GetCursorInfo needs cbSize set before the call. Its result is not checked, so a failed call
// gives the zeroed struct, whose flags are 0.
CURSORINFO cursorInfo() {
    CURSORINFO info{};
    info.cbSize = sizeof(info);
    GetCursorInfo(&info);
    return info;
}

}  // namespace

// Touch on an inactive window activates it, moves and hides the cursor, and reaches the hook as
// four mouse messages. The raw-input receiver meanwhile gets one HID read per touch report.
TEST_F(InputTest, TouchIsReportedAndPromotedWithItsSignature) {
    Program apps;
    // The point (100, 120) lies inside this window's rect and outside the other's.
    HWND touched = apps.createWindow("InputTestApp", "touched", {0, 0, 800, 600});
    HWND other = apps.createWindow("InputTestApp", "other", {800, 0, 1920, 1080});
    // SetForegroundWindow runs on the apps' thread, so the test starts with "other" in front and
    // can see touch bring "touched" forward.
    apps.run([&] { return LRESULT{SetForegroundWindow(other)}; });
    // Declared before the hook's thread, so that they outlive it.
    std::mutex mutex;
    // The hook runs on the receiver's thread, so every access to this vector goes through the
    // mutex.
    std::vector<Promoted> promoted;
    Program receiver;
    makeReceiver(receiver, 0x0D, 4);
    // The hook records each call and then hands it on. Returning nonzero instead would swallow the
    // event, as the blocking test below does.
    installHook(receiver, WH_MOUSE_LL, [&](int code, WPARAM wParam, LPARAM lParam) {
        const MSLLHOOKSTRUCT& h = mouseHook(lParam);
        std::lock_guard<std::mutex> guard(mutex);
        promoted.push_back({static_cast<UINT>(wParam), h.pt, h.flags, h.dwExtraInfo});
        return CallNextHookEx(nullptr, code, wParam, lParam);
    });
    // This handle is the hDevice that each HID read below must carry.
    HANDLE screen = winsim::addDigitizer("touchscreen");

    // The same third argument goes to touchDown, touchMove and touchUp, tying the three into one
    // contact.
    winsim::touchDown(screen, {100, 120}, 3);
    EXPECT_EQ(winsim::foregroundWindow(), touched);
    EXPECT_EQ(winsim::cursorPos().x, 100);
    // While touch drives the pointer, the cursor is reported as suppressed rather than showing.
    EXPECT_EQ(cursorInfo().flags, static_cast<DWORD>(CURSOR_SUPPRESSED));
    winsim::touchMove(screen, {110, 130}, 3);
    winsim::touchUp(screen, 3);

    {
        std::lock_guard<std::mutex> guard(mutex);
        std::vector<UINT> messages;
        for (const Promoted& p : promoted) {
            messages.push_back(p.message);
            // Each promoted message, not just the first, carries this extra info and no injected
            // flag.
            EXPECT_EQ(p.extraInfo, 0xFF515783u);
            EXPECT_EQ(p.flags, 0u);  // not marked injected
        }
        // Three touch reports make four hook calls, because the down arrives as a move to the
        // point followed by the button press.
        EXPECT_EQ(messages, (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP}));
        // touchUp takes no point, so the up is reported where the last move left the contact, at x
        // = 110.
        EXPECT_EQ(promoted.back().pt.x, 110);
    }

    // Raw input reaches the receiver's thread asynchronously. Wait until exactly one read per
    // touch report has arrived before copying them.
    ASSERT_TRUE(eventually([] { return receiverLog().rawCopy().size() == 3; }));
    auto reads = receiverLog().rawCopy();
    // The expected second report byte of each read: 1 for the down and the move, 0 for the up.
    const BYTE tips[] = {1, 1, 0};
    for (size_t i = 0; i < 3; ++i) {
        const RAWINPUT& ri = reads[i].input();
        EXPECT_EQ(ri.header.dwType, static_cast<DWORD>(RIM_TYPEHID));
        EXPECT_EQ(ri.header.hDevice, screen);
        // This is an ASSERT because the byte index below assumes one 8-byte report.
        ASSERT_EQ(ri.data.hid.dwSizeHid, 8u);
        EXPECT_EQ(ri.data.hid.dwCount, 1u);
        EXPECT_EQ(reads[i].data[kHidHead + 1], tips[i]);
    }

    // Moving the mouse shows the pointer again.
    winsim::mouseMove(winsim::addMouse("mouse"), 1, 0);
    // A move from a real mouse device brings the cursor back from suppressed to showing.
    EXPECT_EQ(cursorInfo().flags, static_cast<DWORD>(CURSOR_SHOWING));
}

TEST_F(InputTest, BlockedTouchActivatesNothing) {
    Program apps;
    apps.createWindow("InputTestApp", "touched", {0, 0, 800, 600});
    HWND other = apps.createWindow("InputTestApp", "other", {800, 0, 1920, 1080});
    apps.run([&] { return LRESULT{SetForegroundWindow(other)}; });
    Program hooks;
    // The hook returns 1 for every call, so every promoted message is swallowed.
    installHook(hooks, WH_MOUSE_LL, [](int, WPARAM, LPARAM) { return LRESULT{1}; });
    // The cursor position is saved first, to show afterwards that a blocked touch leaves it where
    // it was.
    POINT before = winsim::cursorPos();
    winsim::touchDown(winsim::addDigitizer("touchscreen", {1, 8, true}), {100, 120});
    // With the button-down blocked, the window under the touch is not activated and the old
    // foreground stays.
    EXPECT_EQ(winsim::foregroundWindow(), other);
    EXPECT_EQ(winsim::cursorPos().x, before.x);
    // lastEvent still finds a WM_LBUTTONDOWN, so the event was generated and only its effects were
    // blocked.
    EXPECT_EQ(lastEvent(WM_LBUTTONDOWN)->extraInfo, 0xFF515700u);  // a pen
}

// Malformed shapes reach the target exactly as sent.
TEST_F(InputTest, HidInputIsDeliveredAsSent) {
    HANDLE screen = winsim::addDigitizer("touchscreen");
    Program receiver;
    makeReceiver(receiver, 0x0D, 4);
    // This sends a count of 5 with only two bytes of data. The read keeps both the mismatched
    // count and exactly those two bytes.
    winsim::hidInput(screen, 1, 5, {0x01, 0x01});
    // A report with no count and no bytes is still delivered, as a bare header.
    winsim::hidInput(screen, 0, 0, {});
    ASSERT_TRUE(eventually([] { return receiverLog().rawCopy().size() == 2; }));
    auto reads = receiverLog().rawCopy();
    EXPECT_EQ(reads[0].data.size(), kHidHead + 2);
    EXPECT_EQ(reads[0].input().data.hid.dwCount, 5u);
    EXPECT_EQ(reads[1].data.size(), kHidHead);
}

namespace {

// The name serves twice: as the suffix of each instantiated test name, and through PrintTo in
// failure messages.
struct TouchRawCase {
    const char* name;
    winsim::TouchRawMouse mode;
};

// gtest finds this PrintTo by argument-dependent lookup and prints the case's name instead of its
// raw bytes.
void PrintTo(const TouchRawCase& c, std::ostream* os) { *os << c.name; }

class TouchRawMouseTest : public InputTest, public testing::WithParamInterface<TouchRawCase> {};

}  // namespace

// Raw mouse input of promoted touch: device-less on Windows, from the
// digitizer's own mouse collection on some hardware, none under Wine. It
// carries the point over the whole desktop, the signature, and the time the
// hooks see.
TEST_P(TouchRawMouseTest, PromotedEventsComeWithRawMouseInputAsTheSwitchSays) {
    const winsim::TouchRawMouse mode = GetParam().mode;
    winsim::InputSettings s = winsim::inputSettings();
    // The settings are applied before the digitizer is added. The assertion on its mouse
    // collection expects one to exist only in MouseCollection mode.
    s.touchRawMouse = mode;
    s.mouseRawTiming = winsim::RawTiming::HandledFirst;  // each read is done before its hook call
    winsim::setInputSettings(s);
    Program receiver;
    makeReceiver(receiver, 1, 2);
    std::mutex mutex;
    std::vector<DWORD> hookTimes;
    installHook(receiver, WH_MOUSE_LL, [&](int code, WPARAM wParam, LPARAM lParam) {
        std::lock_guard<std::mutex> guard(mutex);
        hookTimes.push_back(mouseHook(lParam).time);
        return CallNextHookEx(nullptr, code, wParam, lParam);
    });
    // The collection of this device takes this path with "&Col02" appended, as the next test
    // checks.
    const std::string name = "\\\\?\\HID#VID_0EEF&PID_C000#touch";
    HANDLE screen = winsim::addDigitizer(name);
    HANDLE collection = winsim::mouseCollectionOf(screen);
    // In DeviceLess mode the collection is null, which is also the hDevice that every read must
    // then carry.
    ASSERT_EQ(collection != nullptr, mode == winsim::TouchRawMouse::MouseCollection);

    // The third point repeats the second because touchUp takes no point, and the up is reported
    // where the move ended.
    const POINT points[] = {{100, 120}, {700, 900}, {700, 900}};
    winsim::touchDown(screen, points[0], 1);
    // The two 10 ms advances make the 20 ms between the first and last hook times checked at the
    // end.
    winsim::advance(10);
    winsim::touchMove(screen, points[1], 1);
    winsim::advance(10);
    winsim::touchUp(screen, 1);

    // The lock is held to the end of the test, so hookTimes can be read while the hook thread may
    // still touch it.
    std::lock_guard<std::mutex> guard(mutex);
    auto reads = receiverLog().rawCopy();
    // With no raw mouse input at all, none of the per-read checks apply.
    if (mode == winsim::TouchRawMouse::None) {
        EXPECT_TRUE(reads.empty());
        return;
    }
    ASSERT_EQ(reads.size(), 3u);
    const USHORT buttons[] = {RI_MOUSE_LEFT_BUTTON_DOWN, 0, RI_MOUSE_LEFT_BUTTON_UP};
    // Absolute coordinates are scaled to 0..65535 over the virtual desktop, and the loop scales
    // them back. For a width of 1920, x = 100 needs an lLastX of 3414, since 3413 * 1920 / 65536
    // truncates to 99.
    const LONG width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const LONG height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const RAWINPUT& ri = reads[i].input();
        EXPECT_EQ(ri.header.dwType, static_cast<DWORD>(RIM_TYPEMOUSE));
        EXPECT_EQ(ri.header.hDevice, collection);
        EXPECT_EQ(ri.data.mouse.usFlags, MOUSE_MOVE_ABSOLUTE | MOUSE_VIRTUAL_DESKTOP);
        EXPECT_EQ(ri.data.mouse.usButtonFlags, buttons[i]);
        EXPECT_EQ(ri.data.mouse.lLastX * width / 65536, points[i].x);
        EXPECT_EQ(ri.data.mouse.lLastY * height / 65536, points[i].y);
        // The signature appears both in the raw mouse record and in the extra info the receiver
        // logged with the read.
        EXPECT_EQ(ri.data.mouse.ulExtraInformation, 0xFF515781u);
        EXPECT_EQ(reads[i].extraInfo, static_cast<LPARAM>(0xFF515781u));
    }
    ASSERT_EQ(hookTimes.size(), 4u);  // move and down, move, up
    // Read 0 matches the first hook call, the move that precedes the down. Reads 1 and 2 match the
    // third and fourth calls, so the down's own hook call has no read of its own.
    EXPECT_EQ(static_cast<DWORD>(reads[0].time), hookTimes[0]);
    EXPECT_EQ(static_cast<DWORD>(reads[1].time), hookTimes[2]);
    EXPECT_EQ(static_cast<DWORD>(reads[2].time), hookTimes[3]);
    // 20 is the sum of the two advance(10) calls between the down and the up.
    EXPECT_EQ(hookTimes[3] - hookTimes[0], 20u);
}

// The mouse collection is a mouse of its own that comes and goes with its
// digitizer; a reconnection brings a new one.
TEST_F(InputTest, ADigitizersMouseCollectionFollowsIt) {
    winsim::InputSettings s = winsim::inputSettings();
    s.touchRawMouse = winsim::TouchRawMouse::MouseCollection;
    winsim::setInputSettings(s);
    Program receiver;
    makeReceiver(receiver, 1, 2);
    HANDLE screen = winsim::addDigitizer("\\\\?\\HID#VID_0EEF&PID_C000#touch");
    HANDLE collection = winsim::mouseCollectionOf(screen);
    RID_DEVICE_INFO info{};
    info.cbSize = sizeof(info);
    UINT size = sizeof(info);
    // On success this call returns the number of bytes copied, which is the full struct.
    ASSERT_EQ(GetRawInputDeviceInfoA(collection, RIDI_DEVICEINFO, &info, &size), sizeof(info));
    EXPECT_EQ(info.dwType, static_cast<DWORD>(RIM_TYPEMOUSE));
    char name[128] = {};
    size = sizeof(name);
    GetRawInputDeviceInfoA(collection, RIDI_DEVICENAME, name, &size);
    // The collection is named after its digitizer's path with "&Col02" appended.
    EXPECT_STREQ(name, "\\\\?\\HID#VID_0EEF&PID_C000#touch&Col02");

    // Reconnecting returns a new digitizer handle, and with it a fresh collection.
    HANDLE again = winsim::reconnectDevice(screen);
    HANDLE newCollection = winsim::mouseCollectionOf(again);
    EXPECT_NE(newCollection, nullptr);
    EXPECT_NE(newCollection, collection);
    // The old collection's handle is no longer known, so the query fails with (UINT)-1.
    EXPECT_EQ(GetRawInputDeviceInfoA(collection, RIDI_DEVICEINFO, &info, &size), static_cast<UINT>(-1));
    // Device notices arrive on the receiver's thread. Wait for all three, then compare them under
    // the log's own mutex.
    ASSERT_TRUE(eventually([] {
        std::lock_guard<std::mutex> guard(receiverLog().mutex);
        return receiverLog().deviceChanges.size() == 3;
    }));
    std::lock_guard<std::mutex> guard(receiverLog().mutex);
    const std::vector<std::pair<WPARAM, LPARAM>> notices = {
        {GIDC_ARRIVAL, reinterpret_cast<LPARAM>(collection)},
        {GIDC_REMOVAL, reinterpret_cast<LPARAM>(collection)},
        {GIDC_ARRIVAL, reinterpret_cast<LPARAM>(newCollection)}};
    EXPECT_EQ(receiverLog().deviceChanges, notices);
}

// The name lambda turns each case into a test-name suffix, such as "/DeviceLess".
INSTANTIATE_TEST_SUITE_P(Modes, TouchRawMouseTest,
                         testing::Values(TouchRawCase{"DeviceLess", winsim::TouchRawMouse::DeviceLess},
                                         TouchRawCase{"MouseCollection", winsim::TouchRawMouse::MouseCollection},
                                         TouchRawCase{"None", winsim::TouchRawMouse::None}),
                         [](const testing::TestParamInfo<TouchRawCase>& info) { return info.param.name; });
