// Raw input: its timing against the hook call, reading it, registrations,
// device notices and device queries.
#include <atomic>
#include <cstddef>
#include <cstring>

#include "input_test_support.h"

using namespace input_test;
using winsim::Program;
using winsim::RawTiming;

namespace {

// Sets the mouse raw-input timing and the delay used by RawTiming::Delayed, keeping every other
// setting.
void setTiming(RawTiming timing, int delayMs = 20) {
    winsim::InputSettings s = winsim::inputSettings();
    s.mouseRawTiming = timing;
    s.rawDelayMs = delayMs;
    winsim::setInputSettings(s);
}

// The number of WM_INPUT messages the receiver has logged so far.
size_t rawCount() { return receiverLog().rawCopy().size(); }

// A mouse RAWINPUT is the header plus RAWMOUSE only, not the full union. This is the size
// GetRawInputData reports for it.
constexpr size_t kMouseInputSize = offsetof(RAWINPUT, data) + sizeof(RAWMOUSE);

}  // namespace

// The receiver and the hook share one thread, as the product's mouse
// receiver does. Sent items go before input, so with the input still queued
// the hook runs first and finds it with its own PeekMessage.
TEST_F(InputTest, RawInputTimingAgainstTheHookCall) {
    // For each timing: the read count seen inside the hook, whether a WM_INPUT was waiting at that
    // moment, and the final read count.
    struct Case {
        RawTiming timing;
        size_t handledBeforeHook;
        bool queuedAtHook;
        size_t handledInTheEnd;
    };
    const Case cases[] = {
        {RawTiming::HandledFirst, 1, false, 1},
        {RawTiming::StillQueued, 0, true, 1},
        {RawTiming::AfterHooks, 0, false, 1},
        {RawTiming::Absent, 0, false, 0},
    };
    // SetUp runs again for each case so each timing starts from a clean state and an empty log.
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.timing));
        SetUp();
        setTiming(c.timing);
        Program receiver;
        HWND hwnd = makeReceiver(receiver, 1, 2);
        // 99 is not a possible count here, so an unchanged value shows that the hook never ran.
        std::atomic<size_t> handledBefore{99};
        std::atomic<bool> queued{false};
        // The hook is installed on the receiver window's own thread. It returns 0 without calling
        // the next hook.
        installHook(receiver, WH_MOUSE_LL, [&](int, WPARAM, LPARAM) {
            handledBefore = rawCount();
            MSG msg;
            // PM_NOREMOVE leaves the input for the receiver, which is why StillQueued still ends
            // with one read.
            queued = PeekMessageA(&msg, hwnd, WM_INPUT, WM_INPUT, PM_NOREMOVE);
            return LRESULT{0};
        });
        winsim::mouseMove(winsim::addMouse("mouse"), 1, 1);
        EXPECT_EQ(handledBefore, c.handledBeforeHook);
        EXPECT_EQ(queued, c.queuedAtHook);
        EXPECT_TRUE(eventually([&] { return rawCount() == c.handledInTheEnd; }));
    }
}

// The hook polls for the raw input for 50 ms of tick count, as the product's
// pump does: a delay below that is found inside the hook, a longer one comes
// only after the hook gave up. Either way the WM_INPUT carries the input's own
// time, the one the hook saw, not the time it was queued.
TEST_F(InputTest, DelayedRawInputArrivesWhileTheHookPolls) {
    // 20 ms falls inside the hook's 50 ms poll; 80 ms falls after it.
    for (int delay : {20, 80}) {
        SCOPED_TRACE(delay);
        SetUp();
        setTiming(RawTiming::Delayed, delay);
        Program receiver;
        HWND hwnd = makeReceiver(receiver, 1, 2);
        std::atomic<int> foundAfter{-1};
        std::atomic<DWORD> hookTime{0};
        std::atomic<DWORD> pulledTime{0};
        installHook(receiver, WH_MOUSE_LL, [&](int, WPARAM, LPARAM lParam) {
            hookTime = mouseHook(lParam).time;
            DWORD start = GetTickCount();
            MSG msg;
            // The unsigned tick difference stays correct across a tick-count wrap.
            while (GetTickCount() - start <= 50) {
                // PM_REMOVE takes the found input away from the receiver, so in the 20 ms case
                // receiverProc never logs it.
                if (PeekMessageA(&msg, hwnd, WM_INPUT, WM_INPUT, PM_REMOVE)) {
                    foundAfter = static_cast<int>(GetTickCount() - start);
                    pulledTime = msg.time;
                    break;
                }
            }
            return LRESULT{0};
        });
        winsim::mouseMove(winsim::addMouse("mouse"), 1, 1);
        if (delay < 50) {
            EXPECT_GE(foundAfter, delay);
            EXPECT_LE(foundAfter, 50);
            // The message time is the input's own time, not the moment it was queued 20 ms later.
            EXPECT_EQ(pulledTime, hookTime);
        } else {
            EXPECT_EQ(foundAfter, -1);
            ASSERT_TRUE(eventually([&] { return rawCount() == 1; }));
            // RawRead.time is GetMessageTime, a LONG, cast back to DWORD for the comparison.
            EXPECT_EQ(static_cast<DWORD>(receiverLog().rawCopy()[0].time), hookTime.load());
        }
    }
}

TEST_F(InputTest, GetRawInputDataSizesCopiesAndStaleHandles) {
    Program receiver;
    makeReceiver(receiver, 1, 2);
    HANDLE mouse = winsim::addMouse("mouse");
    // The first report moves by 3, -2 with the right button down. The move below is a second,
    // separate input.
    winsim::MouseReport report;
    report.dx = 3;
    report.dy = -2;
    report.buttons = RI_MOUSE_RIGHT_BUTTON_DOWN;
    winsim::mouseInput(mouse, report);
    winsim::mouseMove(mouse, 1, 0);
    ASSERT_TRUE(eventually([] { return rawCount() == 2; }));
    auto reads = receiverLog().rawCopy();
    const RAWINPUT& first = reads[0].input();
    ASSERT_EQ(reads[0].data.size(), kMouseInputSize);
    EXPECT_EQ(first.header.dwType, static_cast<DWORD>(RIM_TYPEMOUSE));
    EXPECT_EQ(first.header.hDevice, mouse);
    EXPECT_EQ(reads[0].wParam, static_cast<WPARAM>(RIM_INPUTSINK));  // its program is in the background
    EXPECT_EQ(first.data.mouse.lLastX, 3);
    EXPECT_EQ(first.data.mouse.lLastY, -2);
    EXPECT_EQ(first.data.mouse.usButtonFlags, RI_MOUSE_RIGHT_BUTTON_DOWN);

    // The second handle is still the receiver's current one.
    HRAWINPUT current = reads[1].handle;
    // Runs on receiver's thread, where the handle was read.
    receiver.run([&] {
        UINT size = 0;
        // A null buffer returns 0 and writes the needed size.
        EXPECT_EQ(GetRawInputData(current, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)), 0u);
        EXPECT_EQ(size, kMouseInputSize);
        std::vector<BYTE> buffer(size);
        UINT small = size - 1;
        // One byte short returns -1 with ERROR_INSUFFICIENT_BUFFER.
        EXPECT_EQ(GetRawInputData(current, RID_INPUT, buffer.data(), &small, sizeof(RAWINPUTHEADER)), UINT(-1));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        // A header size off by one is rejected even though the buffer fits.
        EXPECT_EQ(GetRawInputData(current, RID_INPUT, buffer.data(), &size, sizeof(RAWINPUTHEADER) + 1), UINT(-1));
        // RID_HEADER copies only the header and returns its size.
        EXPECT_EQ(GetRawInputData(current, RID_HEADER, buffer.data(), &size, sizeof(RAWINPUTHEADER)),
                  sizeof(RAWINPUTHEADER));
        return LRESULT{0};
    });
    // None of the calls above counts as misuse; only the stale handle below does.
    EXPECT_TRUE(winsim::misuseLog().empty());

    // The first went stale when the receiver retrieved the second.
    receiver.run([&] {
        UINT size = 0;
        // Reading a handle that is no longer current returns -1 and adds one misuse entry, which
        // is cleared so the entry does not carry over.
        EXPECT_EQ(GetRawInputData(reads[0].handle, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)), UINT(-1));
        return LRESULT{0};
    });
    EXPECT_EQ(winsim::misuseLog().size(), 1u);
    winsim::clearMisuseLog();
}

TEST_F(InputTest, RegistrationRules) {
    Program program;
    HWND first = makeReceiver(program, 1, 2);
    HWND second = makeReceiver(program, 1, 2);  // the last registration wins
    struct Case {
        DWORD flags;
        HWND target;
        UINT cbSize;
        BOOL result;
    };
    // Each case must fail with ERROR_INVALID_PARAMETER: a removal that names a target, a sink with
    // no target, and a wrong cbSize.
    const Case cases[] = {
        {RIDEV_REMOVE, first, sizeof(RAWINPUTDEVICE), FALSE},  // removal takes no target
        {RIDEV_INPUTSINK, nullptr, sizeof(RAWINPUTDEVICE), FALSE},
        {0, first, sizeof(RAWINPUTDEVICE) + 1, FALSE},
    };
    for (const Case& c : cases) {
        program.run([&] {
            // Fields in order: usage page 1, usage 2, flags, target.
            RAWINPUTDEVICE device{1, 2, c.flags, c.target};
            EXPECT_EQ(RegisterRawInputDevices(&device, 1, c.cbSize), c.result);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
            return LRESULT{0};
        });
    }
    auto registrations = winsim::rawRegistrations();
    // The failed calls change nothing, and second's registration replaced first's, leaving one.
    ASSERT_EQ(registrations.size(), 1u);
    EXPECT_EQ(registrations[0].target, second);
    EXPECT_EQ(registrations[0].processId, program.processId());

    HANDLE mouse = winsim::addMouse("mouse");
    winsim::mouseMove(mouse, 1, 0);
    // The move reaches second, giving one read.
    ASSERT_TRUE(eventually([] { return rawCount() == 1; }));
    program.run([] {
        // A removal with a null target succeeds and empties the list.
        RAWINPUTDEVICE removal{1, 2, RIDEV_REMOVE, nullptr};
        EXPECT_TRUE(RegisterRawInputDevices(&removal, 1, sizeof(removal)));
        return LRESULT{0};
    });
    EXPECT_TRUE(winsim::rawRegistrations().empty());
    winsim::mouseMove(mouse, 1, 0);
    // Checked at once, not with eventually: the move after removal must add no read.
    EXPECT_EQ(rawCount(), 1u);
}

TEST_F(InputTest, DeviceNoticesFollowConnections) {
    // This mouse exists before the receiver registers, yet the receiver still gets an arrival
    // notice for it.
    HANDLE present = winsim::addMouse("\\\\?\\HID#VID_046D&PID_C52B#1");
    Program program;
    makeReceiver(program, 1, 2);
    winsim::addKeyboard("keyboard");  // another usage: no notice
    HANDLE second = winsim::addMouse("twin");
    // Reconnecting gives a new handle, producing a removal for the old handle and an arrival for
    // the new one.
    HANDLE again = winsim::reconnectDevice(second);
    EXPECT_NE(again, second);
    using Notice = std::pair<WPARAM, LPARAM>;
    auto lp = [](HANDLE h) { return reinterpret_cast<LPARAM>(h); };
    std::vector<Notice> expected{{GIDC_ARRIVAL, lp(present)},
                                 {GIDC_ARRIVAL, lp(second)},
                                 {GIDC_REMOVAL, lp(second)},
                                 {GIDC_ARRIVAL, lp(again)}};
    EXPECT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> guard(receiverLog().mutex);
        return receiverLog().deviceChanges == expected;
    }));
}

TEST_F(InputTest, DeviceNamesInfoAndList) {
    const std::string name = "\\\\?\\HID#VID_046D&PID_C52B#1";
    HANDLE mouse = winsim::addMouse(name);
    HANDLE gone = winsim::addKeyboard("keyboard");
    winsim::removeDevice(gone);

    UINT chars = 0;
    // A null buffer returns 0 and sets chars to the name length plus one for the terminator.
    EXPECT_EQ(GetRawInputDeviceInfoA(mouse, RIDI_DEVICENAME, nullptr, &chars), 0u);
    EXPECT_EQ(chars, name.size() + 1);
    std::vector<char> text(chars);
    UINT tooFew = chars - 1;
    // One character too few returns -1.
    EXPECT_EQ(GetRawInputDeviceInfoA(mouse, RIDI_DEVICENAME, text.data(), &tooFew), UINT(-1));
    EXPECT_EQ(GetRawInputDeviceInfoA(mouse, RIDI_DEVICENAME, text.data(), &chars), chars);
    EXPECT_EQ(std::string(text.data()), name);

    RID_DEVICE_INFO info{};
    UINT size = sizeof(info);
    // A cbSize one byte short is rejected even though size is large enough.
    info.cbSize = sizeof(info) - 1;
    EXPECT_EQ(GetRawInputDeviceInfoA(mouse, RIDI_DEVICEINFO, &info, &size), UINT(-1));
    info.cbSize = sizeof(info);
    EXPECT_EQ(GetRawInputDeviceInfoA(mouse, RIDI_DEVICEINFO, &info, &size), sizeof(info));
    EXPECT_EQ(info.dwType, static_cast<DWORD>(RIM_TYPEMOUSE));
    // The removed keyboard's handle fails both queries.
    EXPECT_EQ(GetRawInputDeviceInfoA(gone, RIDI_DEVICENAME, nullptr, &chars), UINT(-1));
    EXPECT_EQ(GetRawInputDeviceInfoA(gone, RIDI_DEVICEINFO, &info, &size), UINT(-1));

    // Only the next query fails; the one after it succeeds.
    winsim::failRawInputQueries(1);
    EXPECT_EQ(GetRawInputDeviceInfoA(mouse, RIDI_DEVICENAME, nullptr, &chars), UINT(-1));
    EXPECT_EQ(GetRawInputDeviceInfoA(mouse, RIDI_DEVICENAME, nullptr, &chars), 0u);

    UINT count = 0;
    // Only the mouse is listed, since the keyboard was removed.
    EXPECT_EQ(GetRawInputDeviceList(nullptr, &count, sizeof(RAWINPUTDEVICELIST)), 0u);
    ASSERT_EQ(count, 1u);
    RAWINPUTDEVICELIST list[1];
    EXPECT_EQ(GetRawInputDeviceList(list, &count, sizeof(RAWINPUTDEVICELIST)), 1u);
    EXPECT_EQ(list[0].hDevice, mouse);
}
