// One keystroke: raw input and the low-level hooks, then the key state and
// the message for the focus window (handed to the companion library first).
// Also the keyboard state queries and the US layout.
#include <cstring>
#include <string_view>

#include "input_internal.h"

namespace winsim::detail {

namespace {

// Simulates one keystroke at a time and keeps the shared 256-entry key state that the query
// functions read under the desk lock. A drive call runs keyEvent on the input thread, which takes
// a PipelineTurn and calls processKey. processKey works out the sided key, the message and the
// hook flags under the lock, logs the event, then releases the lock and runs the low-level
// keyboard hooks between the raw delivery's before and after steps. The key state changes only
// once the hooks let the key pass, so a hook callback still sees the state from before the key; a
// blocked key is completed without changing it.
struct KeyboardState {
    // Indexed by virtual key: 0x80 means down and 0x01 is the toggle. A modifier sets both its
    // sided entry and its generic entry.
    BYTE keys[256] = {};
    // Alt went down and no other key since: its release is then a SYS key.
    bool altAlone = false;
};

// Allocated once and never freed, so the state stays usable for as long as the process runs.
KeyboardState& keyboard() {
    static auto* made = new KeyboardState;
    return *made;
}

// A `ch` of 0 means MAPVK_VK_TO_CHAR gives 0 for that key.
struct LayoutKey {
    WORD vk;
    WORD scan;
    char ch;
};

// US layout: keys other than letters and digits.
constexpr LayoutKey kLayout[] = {
    {VK_ESCAPE, 0x01, 0x1B},   {VK_OEM_MINUS, 0x0C, '-'}, {VK_OEM_PLUS, 0x0D, '='},  {VK_BACK, 0x0E, 0x08},
    {VK_TAB, 0x0F, 0x09},      {VK_OEM_4, 0x1A, '['},     {VK_OEM_6, 0x1B, ']'},     {VK_RETURN, 0x1C, 0x0D},
    {VK_CONTROL, 0x1D, 0},     {VK_OEM_1, 0x27, ';'},     {VK_OEM_7, 0x28, '\''},    {VK_OEM_3, 0x29, '`'},
    {VK_SHIFT, 0x2A, 0},       {VK_OEM_5, 0x2B, '\\'},    {VK_OEM_COMMA, 0x33, ','}, {VK_OEM_PERIOD, 0x34, '.'},
    {VK_OEM_2, 0x35, '/'},     {VK_RSHIFT, 0x36, 0},      {VK_MULTIPLY, 0x37, '*'},  {VK_MENU, 0x38, 0},
    {VK_SPACE, 0x39, ' '},     {VK_CAPITAL, 0x3A, 0},     {VK_NUMLOCK, 0x45, 0},     {VK_SCROLL, 0x46, 0},
    {VK_SUBTRACT, 0x4A, '-'},  {VK_ADD, 0x4E, '+'},       {VK_DECIMAL, 0x53, '.'},   {VK_OEM_102, 0x56, '\\'},
    {VK_F11, 0x57, 0},         {VK_F12, 0x58, 0},         {VK_DIVIDE, 0x35, '/'},    {VK_HOME, 0x47, 0},
    {VK_UP, 0x48, 0},          {VK_PRIOR, 0x49, 0},       {VK_LEFT, 0x4B, 0},        {VK_RIGHT, 0x4D, 0},
    {VK_END, 0x4F, 0},         {VK_DOWN, 0x50, 0},        {VK_NEXT, 0x51, 0},        {VK_INSERT, 0x52, 0},
    {VK_DELETE, 0x53, 0},      {VK_LWIN, 0x5B, 0},        {VK_RWIN, 0x5C, 0},        {VK_APPS, 0x5D, 0},
};
// A letter's scan code is its row's first code plus its position in the row: 'S' is at index 1 of
// "ASDFGHJKL", so 0x1E + 1 = 0x1F.
constexpr std::string_view kLetterRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
constexpr WORD kLetterRowScan[] = {0x10, 0x1E, 0x2C};
// Indexed by digit, so VK_NUMPAD0 gives 0x52 and VK_NUMPAD7 gives 0x47, the same codes as Insert
// and Home.
constexpr WORD kNumpadScan[] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};

// Linear search where the first entry wins. Some keys share a scan code, such as VK_OEM_2 and
// VK_DIVIDE with 0x35.
const LayoutKey* layoutKey(WORD vk) {
    for (const LayoutKey& k : kLayout)
        if (k.vk == vk) return &k;
    return nullptr;
}

// Returns 0 for any character that is in none of the three rows.
WORD letterScan(WORD vk) {
    for (size_t row = 0; row < 3; ++row) {
        size_t at = kLetterRows[row].find(static_cast<char>(vk));
        if (at != std::string_view::npos) return static_cast<WORD>(kLetterRowScan[row] + at);
    }
    return 0;
}

struct Sides {
    WORD generic;
    WORD left;
    WORD right;
};
constexpr Sides kModifiers[] = {
    {VK_SHIFT, VK_LSHIFT, VK_RSHIFT}, {VK_CONTROL, VK_LCONTROL, VK_RCONTROL}, {VK_MENU, VK_LMENU, VK_RMENU}};

// Matches the generic code or either side, so VK_RCONTROL finds the Control entry.
const Sides* modifier(WORD vk) {
    for (const Sides& s : kModifiers)
        if (vk == s.generic || vk == s.left || vk == s.right) return &s;
    return nullptr;
}

WORD genericOf(WORD vk) {
    const Sides* s = modifier(vk);
    return s ? s->generic : vk;
}

// The hooks see the side of a modifier; the scan code or E0 tells it.
WORD sidedOf(WORD vk, bool extended, WORD scan) {
    const Sides* s = modifier(vk);
    // A code that is already sided, or is not a modifier, passes through unchanged.
    if (!s || vk != s->generic) return vk;
    // The right Shift has no E0 prefix, so only its scan code 0x36 marks it. Control and Alt use
    // E0 instead: VK_MENU with `extended` becomes VK_RMENU.
    bool right = vk == VK_SHIFT ? scan == 0x36 : extended;
    return right ? s->right : s->left;
}

bool down(WORD vk) { return keyboard().keys[vk] & 0x80; }

// WM_SYSKEY* when Alt is held without Ctrl, for F10, and for Alt's own
// release when nothing else was pressed since Alt went down.
UINT classify(WORD generic, bool up) {
    bool sys;
    // Alt down is a SYS key unless Control is held. Alt up is a SYS key only while altAlone is
    // still set.
    if (generic == VK_MENU) sys = up ? keyboard().altAlone : !down(VK_CONTROL);
    else if (generic == VK_CONTROL) sys = up && down(VK_MENU);
    else sys = generic == VK_F10 || (down(VK_MENU) && !down(VK_CONTROL));
    if (sys) return up ? WM_SYSKEYUP : WM_SYSKEYDOWN;
    return up ? WM_KEYUP : WM_KEYDOWN;
}

// The generic entry counts as down while either side is down, so releasing one Shift keeps
// VK_SHIFT down if the other is held.
bool eitherSideDown(WORD generic) {
    const Sides* s = modifier(generic);
    return s ? down(s->left) || down(s->right) : down(generic);
}

void applyKey(WORD sided, WORD generic, bool up, bool wasDown) {
    KeyboardState& kb = keyboard();
    if (up) {
        kb.keys[sided] &= ~0x80;
        if (!eitherSideDown(generic)) kb.keys[generic] &= ~0x80;
        return;
    }
    // Only a fresh press flips the toggle bit and resets altAlone. Auto-repeat leaves both alone,
    // and any other fresh press clears altAlone.
    if (!wasDown) {
        kb.keys[sided] ^= 0x01;
        if (generic != sided) kb.keys[generic] ^= 0x01;
        kb.altAlone = generic == VK_MENU && !down(VK_CONTROL);
    }
    kb.keys[sided] |= 0x80;
    kb.keys[generic] |= 0x80;
}

// The focus window of the foreground thread's input queue.
HWND keyTarget() {
    // With no foreground window the message has a null hwnd.
    Window* fg = findWindow(GetForegroundWindow());
    if (!fg) return nullptr;
    HWND focus = focusOf(fg->tid);
    return focus ? focus : fg->hwnd;
}

// As long as a keyboard's data needs, which is shorter than the whole RAWINPUT.
std::vector<BYTE> rawImage(const KeySpec& k, WORD generic, UINT msg) {
    // A keyboard image ends after RAWKEYBOARD. dwSize reports this shorter length, not
    // sizeof(RAWINPUT).
    constexpr size_t size = offsetof(RAWINPUT, data) + sizeof(RAWKEYBOARD);
    RAWINPUT ri{};
    ri.header.dwType = RIM_TYPEKEYBOARD;
    ri.header.dwSize = static_cast<DWORD>(size);
    ri.header.hDevice = k.injected ? nullptr : k.device;
    ri.data.keyboard.MakeCode = k.scan;
    ri.data.keyboard.Flags = (k.up ? RI_KEY_BREAK : 0) | (k.extended ? RI_KEY_E0 : 0);
    ri.data.keyboard.VKey = generic;
    ri.data.keyboard.Message = msg;
    ri.data.keyboard.ExtraInformation = static_cast<ULONG>(k.extraInfo);
    const auto* bytes = reinterpret_cast<const BYTE*>(&ri);
    return std::vector<BYTE>(bytes, bytes + size);
}

// Repeat count 1, scan code, extended, context (Alt held), previous state, transition.
LPARAM keyLParam(const KeySpec& k, UINT msg, bool wasDown) {
    bool context = (msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP) && down(VK_MENU);
    // For example, a first press of 'A' (scan 0x1E) gives 0x001E0001. Its release adds bit 30 for
    // the previous state and bit 31 for the transition, giving 0xC01E0001.
    DWORD bits = 1u | (static_cast<DWORD>(k.scan & 0xFF) << 16) | (k.extended ? 1u << 24 : 0) | (context ? 1u << 29 : 0) |
                 (wasDown ? 1u << 30 : 0) | (k.up ? 1u << 31 : 0);
    return static_cast<LPARAM>(bits);
}

}  // namespace

// Points at the live array, so it is valid to read or write only while the desk lock is held.
BYTE* keyStates() { return keyboard().keys; }

WORD modifierFlags() {
    WORD flags = 0;
    if (down(VK_LBUTTON)) flags |= MK_LBUTTON;
    if (down(VK_RBUTTON)) flags |= MK_RBUTTON;
    if (down(VK_SHIFT)) flags |= MK_SHIFT;
    if (down(VK_CONTROL)) flags |= MK_CONTROL;
    if (down(VK_MBUTTON)) flags |= MK_MBUTTON;
    if (down(VK_XBUTTON1)) flags |= MK_XBUTTON1;
    if (down(VK_XBUTTON2)) flags |= MK_XBUTTON2;
    return flags;
}

WORD scanCodeOf(WORD vk) {
    // '1'..'9' map to 0x02..0x0A and '0' to 0x0B. F1..F10 map to 0x3B..0x44, while F11 and F12
    // come from the layout table.
    if (vk >= '1' && vk <= '9') return static_cast<WORD>(0x02 + vk - '1');
    if (vk == '0') return 0x0B;
    if (vk >= 'A' && vk <= 'Z') return letterScan(vk);
    if (vk >= VK_F1 && vk < VK_F1 + 10) return static_cast<WORD>(0x3B + vk - VK_F1);
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return kNumpadScan[vk - VK_NUMPAD0];
    const LayoutKey* k = layoutKey(vk);
    // A sided modifier missing from the table falls back to its generic code, so VK_LSHIFT gives
    // 0x2A and VK_RCONTROL gives 0x1D.
    if (!k) k = layoutKey(genericOf(vk));
    return k ? k->scan : 0;
}

// keyEvent sets E0 for these keys even when the caller did not ask for it.
bool extendedByItself(WORD vk) {
    switch (vk) {
    case VK_RCONTROL: case VK_RMENU: case VK_PRIOR: case VK_NEXT: case VK_END: case VK_HOME: case VK_LEFT:
    case VK_UP: case VK_RIGHT: case VK_DOWN: case VK_INSERT: case VK_DELETE: case VK_LWIN: case VK_RWIN:
    case VK_APPS: case VK_DIVIDE: case VK_NUMLOCK: case VK_SNAPSHOT:
        return true;
    default:
        return false;
    }
}

uint64_t processKey(const KeySpec& k) {
    Lock lock(deskLock());
    WORD sided = sidedOf(k.vk, k.extended, k.scan);
    WORD generic = genericOf(sided);
    // Read before applyKey so that a repeat press is seen as already down, both for lParam bit 30
    // and for the toggle.
    bool wasDown = down(sided);
    UINT msg = classify(generic, k.up);
    // For Alt itself the flag follows this key's own transition, not the state before it.
    bool altAfter = (generic == VK_MENU ? !k.up : down(VK_MENU)) && settings().altDownInKeyHookFlags;
    DWORD flags = (k.extended ? LLKHF_EXTENDED : 0) | (k.injected ? LLKHF_INJECTED : 0) | (altAfter ? LLKHF_ALTDOWN : 0) |
                  (k.up ? LLKHF_UP : 0);
    DWORD time = k.time ? k.time : static_cast<DWORD>(nowMs());
    auto payload = std::make_shared<KBDLLHOOKSTRUCT>(KBDLLHOOKSTRUCT{sided, k.scan, flags, time, k.extraInfo});
    InputEvent event;
    event.message = msg;
    event.device = k.injected ? nullptr : k.device;
    event.injected = k.injected;
    event.vk = sided;
    event.flags = flags;
    event.extraInfo = k.extraInfo;
    uint64_t id = logEvent(event);
    RawTiming timing = settings().keyboardRawTiming;
    // The lock is released before the hooks, because each hook call takes the desk lock on its own
    // thread.
    lock.unlock();

    // Usage page 1 with usage 6 is the HID generic-desktop keyboard.
    RawDelivery raw(timing, 1, 6, rawImage(k, generic, msg), static_cast<LPARAM>(k.extraInfo));
    raw.beforeHooks();
    LRESULT verdict = callHookChain(WH_KEYBOARD_LL, msg, payload, id);
    raw.afterHooks();

    lock.lock();
    // A nonzero answer from the first hook blocks the key. No state changes and no message is
    // sent, and the event is completed here.
    if (verdict) {
        if (InputEvent* e = eventById(id)) e->blocked = true;
        lock.unlock();
        completeEvent(id);
        return id;
    }
    applyKey(sided, generic, k.up, wasDown);
    MSG message{keyTarget(), msg, generic, keyLParam(k, msg, wasDown), time, cursorNow()};
    if (!k.up) userInputTo(message.hwnd);
    lock.unlock();
    deliverKey(id, message, static_cast<LPARAM>(k.extraInfo));
    return id;
}

}  // namespace winsim::detail

using namespace winsim::detail;

SHORT WINAPI GetAsyncKeyState(int vk) {
    // Any value outside 0..255 reads as up and not toggled.
    if (vk < 0 || vk > 255) return 0;
    Lock lock(deskLock());
    return down(static_cast<WORD>(vk)) ? static_cast<SHORT>(0x8000) : 0;
}

SHORT WINAPI GetKeyState(int vk) {
    if (vk < 0 || vk > 255) return 0;
    Lock lock(deskLock());
    BYTE state = keyboard().keys[vk];
    // Bit 15 reports down and bit 0 reports toggled.
    return static_cast<SHORT>(((state & 0x80) ? 0x8000 : 0) | (state & 0x01));
}

BOOL WINAPI GetKeyboardState(PBYTE state) {
    if (!state) return FALSE;
    Lock lock(deskLock());
    std::memcpy(state, keyboard().keys, 256);
    return TRUE;
}

UINT WINAPI MapVirtualKeyA(UINT code, UINT mapType) {
    switch (mapType) {
    case MAPVK_VK_TO_VSC:
        return code <= 0xFF ? scanCodeOf(static_cast<WORD>(code)) : 0;
    case MAPVK_VSC_TO_VK:
        // Sides are not told apart: both shifts give VK_SHIFT.
        for (WORD vk = 1; vk <= 0xFE; ++vk)
            if (scanCodeOf(vk) == code && !extendedByItself(vk)) return genericOf(vk);
        return 0;
    case MAPVK_VK_TO_CHAR: {
        // Letters come back uppercase. Keys whose layout character is 0 give 0.
        if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z')) return code;
        if (code >= VK_NUMPAD0 && code <= VK_NUMPAD9) return '0' + code - VK_NUMPAD0;
        const LayoutKey* k = code <= 0xFF ? layoutKey(static_cast<WORD>(code)) : nullptr;
        return k ? static_cast<UINT>(static_cast<unsigned char>(k->ch)) : 0;
    }
    default:
        return 0;
    }
}

namespace winsim {

namespace {

void keyEvent(HANDLE keyboardDevice, WORD vk, bool extended, WORD scan, bool up) {
    // `run` waits for the job to end, so capturing the arguments by reference stays valid.
    inputThread().run([&] {
        {
            Lock lock(deskLock());
            const Device* d = findDevice(keyboardDevice);
            // Input for a handle that is not a connected keyboard is dropped without a trace.
            if (!d || d->type != RIM_TYPEKEYBOARD) return;
        }
        KeySpec k;
        k.device = keyboardDevice;
        k.vk = vk;
        // A scan of 0 is derived from the key, as is E0 for keys that are extended by themselves.
        k.scan = scan ? scan : scanCodeOf(vk);
        k.extended = extended || extendedByItself(vk);
        k.up = up;
        uint64_t id;
        {
            // The turn ends before the wait, so the pipeline is free again while deliverKey
            // finishes the event.
            PipelineTurn turn;
            id = processKey(k);
        }
        waitForEvent(id);
    });
}

}  // namespace

void keyDown(HANDLE keyboardDevice, WORD vk, bool extended, WORD scan) { keyEvent(keyboardDevice, vk, extended, scan, false); }

void keyUp(HANDLE keyboardDevice, WORD vk, bool extended, WORD scan) { keyEvent(keyboardDevice, vk, extended, scan, true); }

void keyPress(HANDLE keyboardDevice, WORD vk, bool extended) {
    // Both calls leave the scan code to be derived from `vk`.
    keyDown(keyboardDevice, vk, extended);
    keyUp(keyboardDevice, vk, extended);
}

// Reads the down bit through GetAsyncKeyState, which takes the desk lock.
bool physicalKeyDown(WORD vk) { return GetAsyncKeyState(vk) & 0x8000; }

// Reads the toggle bit that applyKey flips on each fresh press.
bool keyToggled(WORD vk) { return GetKeyState(vk) & 1; }

}  // namespace winsim
