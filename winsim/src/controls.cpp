// The system's standard controls (BUTTON, STATIC, EDIT, combobox) and the
// common controls' tooltips: their window procedures, keeping their state in
// Window::control and notifying the parent as Windows does.
#include "display_internal.h"

#include <winsim/drive_display.h>

#include <cstddef>
#include <mutex>
#include <set>
#include <strings.h>
#include <utility>

namespace winsim::detail {

namespace {

// The typing limit an EDIT starts with until EM_LIMITTEXT changes it.
constexpr int kDefaultEditLimit = 30000;
// Base for the tooltip delays: it gives 500 ms initial, 5000 ms autopop and 100 ms reshow.
constexpr int kDefaultInitialDelay = 500;

// State the controls keep beside Window::control.
struct Extra {
    // Set by a button press and cleared by the release, so a click needs both on the same button.
    bool pressed = false;
    int editLimit = kDefaultEditLimit;
    // Cleared by TTM_ACTIVATE with wParam 0; hoverTip skips tooltips whose flag is false.
    bool tooltipActive = true;
};

// Shared by all threads and read or written only under the desk lock; finish drops a window's
// entries on WM_NCDESTROY.
struct Controls {
    std::map<HWND, Extra> extra;
    std::set<HWND> tooltips;  // live tooltip windows
    // While false, the full version 6 TOOLINFOA size is accepted as well.
    bool commonControlsV5 = false;
};

Controls& controls() {
    static auto* made = new Controls;
    return *made;
}

// operator[] creates a default entry for a handle it has not seen, so even a lookup adds one;
// callers must hold the desk lock.
Extra& extraOf(HWND hwnd) { return controls().extra[hwnd]; }

// ---- Shared helpers -----------------------------------------------------------

struct Snapshot {
    bool alive = false;
    HWND parent = nullptr;
    int id = 0;
    DWORD style = 0;
    HFONT font = nullptr;
    std::string title;
};

// Copies the fields under the lock so callers can send messages afterwards without holding it; a
// window that is gone yields alive == false.
Snapshot snapshotOf(HWND hwnd) {
    Lock lock(deskLock());
    Window* w = findWindow(hwnd);
    if (!w) return {};
    return Snapshot{true, w->parent, w->id, w->style, w->font, w->title};
}

// Runs `change` on the control's state under the desktop lock.
template <typename F>
LRESULT withState(HWND hwnd, F change) {
    // Returns 0 when the window no longer exists, which a caller cannot tell apart from a 0 result
    // of change.
    Lock lock(deskLock());
    Window* w = findWindow(hwnd);
    return w ? change(*w, w->control) : 0;
}

void notifyParent(HWND hwnd, WORD code) {
    Snapshot s = snapshotOf(hwnd);
    // WM_COMMAND carries the control id in the low word and the code in the high word, for example
    // id 7 with EN_CHANGE (0x300) gives 0x03000007; lParam is the control. A control without a
    // parent notifies nobody.
    if (s.alive && s.parent)
        SendMessageA(s.parent, WM_COMMAND, MAKEWPARAM(s.id, code), reinterpret_cast<LPARAM>(hwnd));
}

void setTitle(HWND hwnd, const std::string& text) {
    withState(hwnd, [&](Window& w, ControlState&) {
        w.title = text;
        return 0;
    });
}

// Paints like the real controls: the parent chooses the brush and the DC's
// colours through WM_CTLCOLOR*, then the text goes out in the control's font.
void paintControl(HWND hwnd, UINT colorMessage, int fallbackColor, UINT format, bool withText) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (!hdc) return;
    Snapshot s = snapshotOf(hwnd);
    LRESULT chosen = s.parent ? SendMessageA(s.parent, colorMessage, reinterpret_cast<WPARAM>(hdc),
                                             reinterpret_cast<LPARAM>(hwnd))
                              : 0;
    // A zero reply from the parent falls back to the system colour brush.
    HBRUSH brush = chosen ? reinterpret_cast<HBRUSH>(chosen) : GetSysColorBrush(fallbackColor);
    FillRect(hdc, &ps.rcPaint, brush);
    HGDIOBJ previous = s.font ? SelectObject(hdc, s.font) : nullptr;
    if (withText) DrawTextA(hdc, s.title.c_str(), -1, &ps.rcPaint, format);
    // The font the DC had before is put back before EndPaint.
    if (previous) SelectObject(hdc, previous);
    EndPaint(hwnd, &ps);
}

LRESULT finish(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // WM_NCDESTROY is a window's last message; erasing here keeps a later window with the same
    // handle value from inheriting a press, an edit limit or tooltip membership.
    if (msg == WM_NCDESTROY) {
        Lock lock(deskLock());
        controls().extra.erase(hwnd);
        controls().tooltips.erase(hwnd);
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Returns the image that was set before, or null when the window is gone.
HANDLE swapImage(HWND hwnd, HANDLE image) {
    return reinterpret_cast<HANDLE>(withState(hwnd, [&](Window&, ControlState& c) {
        HANDLE previous = c.image;
        c.image = image;
        return reinterpret_cast<LRESULT>(previous);
    }));
}

HANDLE currentImage(HWND hwnd) {
    return reinterpret_cast<HANDLE>(
        withState(hwnd, [](Window&, ControlState& c) { return reinterpret_cast<LRESULT>(c.image); }));
}

// ---- BUTTON ---------------------------------------------------------------------

DWORD buttonType(HWND hwnd) { return snapshotOf(hwnd).style & BS_TYPEMASK; }

// An automatic button changes its own state before it tells the parent.
void buttonClicked(HWND hwnd) {
    // The type is read before withState, so the snapshot's own locking happens outside the lambda.
    DWORD type = buttonType(hwnd);
    withState(hwnd, [&](Window&, ControlState& c) {
        if (type == BS_AUTOCHECKBOX) c.check = c.check ? BST_UNCHECKED : BST_CHECKED;
        // Cycles 0, 1, 2 and back to 0 (unchecked, checked, indeterminate). An auto radio button
        // only checks itself; its siblings are not touched here.
        if (type == BS_AUTO3STATE) c.check = (c.check + 1) % 3;
        if (type == BS_AUTORADIOBUTTON) c.check = BST_CHECKED;
        return 0;
    });
    // The button is marked for repaint before the parent hears of the click.
    InvalidateRect(hwnd, nullptr, TRUE);
    notifyParent(hwnd, BN_CLICKED);
}

UINT buttonFormat(DWORD style) {
    // BS_CENTER is BS_LEFT and BS_RIGHT together, so both bits must be set; only BS_RIGHT alone
    // means right alignment.
    UINT align = (style & BS_CENTER) == BS_CENTER ? DT_CENTER : (style & BS_RIGHT) ? DT_RIGHT : DT_LEFT;
    DWORD type = style & BS_TYPEMASK;
    if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || (style & BS_PUSHLIKE)) align = DT_CENTER;
    // Single-line text is centred vertically; BS_MULTILINE word-wraps instead.
    return align | ((style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER);
}

LRESULT CALLBACK buttonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    // A group box lets the mouse through, so pressOn passes a click on it to the window beneath.
    case WM_NCHITTEST: return buttonType(hwnd) == BS_GROUPBOX ? HTTRANSPARENT : HTCLIENT;
    case BM_GETCHECK: return withState(hwnd, [](Window&, ControlState& c) { return c.check; });
    case BM_SETCHECK:
        // The value is stored unchecked; BM_GETCHECK returns whatever was set.
        withState(hwnd, [&](Window&, ControlState& c) { return c.check = static_cast<int>(wParam); });
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case BM_SETIMAGE: return reinterpret_cast<LRESULT>(swapImage(hwnd, reinterpret_cast<HANDLE>(lParam)));
    case BM_GETIMAGE: return reinterpret_cast<LRESULT>(currentImage(hwnd));
    case BM_CLICK:
        // BM_CLICK follows the same press and release path as the mouse, so auto buttons toggle
        // and BN_CLICKED is sent.
        SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        SendMessageA(hwnd, WM_LBUTTONUP, 0, 0);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        Lock lock(deskLock());
        extraOf(hwnd).pressed = true;
        return 0;
    }
    case WM_LBUTTONUP: {
        bool wasPressed;
        {
            Lock lock(deskLock());
            // Clearing the flag makes a release without a press, or a second release, do nothing.
            wasPressed = std::exchange(extraOf(hwnd).pressed, false);
        }
        if (wasPressed && buttonType(hwnd) != BS_GROUPBOX) buttonClicked(hwnd);
        return 0;
    }
    case WM_PAINT: {
        DWORD style = snapshotOf(hwnd).style, type = style & BS_TYPEMASK;
        // Only real push buttons ask for WM_CTLCOLORBTN; check boxes, radios, group boxes and
        // push-like buttons ask for WM_CTLCOLORSTATIC.
        bool push = (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) && !(style & BS_PUSHLIKE);
        paintControl(hwnd, push ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC, COLOR_BTNFACE, buttonFormat(style),
                     !(style & (BS_BITMAP | BS_ICON)));
        return 0;
    }
    default: return finish(hwnd, msg, wParam, lParam);
    }
}

// ---- STATIC ---------------------------------------------------------------------

bool staticNotifies(HWND hwnd) { return snapshotOf(hwnd).style & SS_NOTIFY; }

// A picture control takes the size of its picture.
void fitToImage(HWND hwnd, HANDLE image) {
    DWORD style = snapshotOf(hwnd).style, type = style & SS_TYPEMASK;
    // Only icon and bitmap statics resize, and not when SS_CENTERIMAGE or SS_REALSIZECONTROL is
    // set; an image imageInfo rejects leaves the size alone.
    if ((type != SS_ICON && type != SS_BITMAP) || (style & (SS_CENTERIMAGE | SS_REALSIZECONTROL))) return;
    winsim::ImageInfo info = winsim::imageInfo(image);
    if (info.valid)
        SetWindowPos(hwnd, nullptr, 0, 0, info.width, info.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

UINT staticFormat(DWORD style) {
    DWORD type = style & SS_TYPEMASK;
    UINT align = type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT;
    return align | DT_WORDBREAK | ((style & SS_NOPREFIX) ? DT_NOPREFIX : 0);
}

LRESULT CALLBACK staticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    // Without SS_NOTIFY the static is transparent to hit-testing, so pressOn clicks its parent
    // instead.
    case WM_NCHITTEST: return staticNotifies(hwnd) ? HTCLIENT : HTTRANSPARENT;
    case WM_LBUTTONDOWN:
        if (staticNotifies(hwnd)) notifyParent(hwnd, STN_CLICKED);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (staticNotifies(hwnd)) notifyParent(hwnd, STN_DBLCLK);
        return 0;
    case WM_ENABLE:
        if (staticNotifies(hwnd)) notifyParent(hwnd, wParam ? STN_ENABLE : STN_DISABLE);
        return 0;
    case STM_SETICON:
    case STM_SETIMAGE: {
        // STM_SETICON carries the icon in wParam; STM_SETIMAGE carries it in lParam, and its
        // wParam image type is not looked at.
        HANDLE image = reinterpret_cast<HANDLE>(msg == STM_SETICON ? wParam : static_cast<WPARAM>(lParam));
        HANDLE previous = swapImage(hwnd, image);
        fitToImage(hwnd, image);
        InvalidateRect(hwnd, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(previous);
    }
    case STM_GETICON:
    case STM_GETIMAGE: return reinterpret_cast<LRESULT>(currentImage(hwnd));
    case WM_PAINT: {
        DWORD style = snapshotOf(hwnd).style, type = style & SS_TYPEMASK;
        // Icon and bitmap statics paint no text.
        paintControl(hwnd, WM_CTLCOLORSTATIC, COLOR_BTNFACE, staticFormat(style), type != SS_ICON && type != SS_BITMAP);
        return 0;
    }
    default: return finish(hwnd, msg, wParam, lParam);
    }
}

// ---- EDIT -----------------------------------------------------------------------

// Typing is held to the limit; text set with WM_SETTEXT is never cut.
void typeChar(HWND hwnd, char c) {
    Snapshot s = snapshotOf(hwnd);
    // A read-only edit ignores every typed character, backspace included.
    if (s.style & ES_READONLY) return;
    std::string text = s.title;
    // There is no caret: backspace always removes the last byte, and new characters always go at
    // the end.
    if (c == '\b') {
        if (text.empty()) return;
        text.pop_back();
    } else if (c == '\r' && (s.style & ES_MULTILINE)) {
        text += "\r\n";
    } else if (static_cast<unsigned char>(c) >= 0x20) {
        Lock lock(deskLock());
        // Only printable bytes, including those at or above 0x80, are held to the limit: with a
        // limit of 3 and text "abc", 'd' is dropped and no EN_CHANGE is sent.
        if (static_cast<int>(text.size()) >= extraOf(hwnd).editLimit) return;
        text += c;
    } else {
        // Other control characters, such as tab, change nothing and send no notification.
        return;
    }
    setTitle(hwnd, text);
    notifyParent(hwnd, EN_CHANGE);
}

LRESULT CALLBACK editProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_SETTEXT:
        // A null lParam clears the text.
        setTitle(hwnd, lParam ? reinterpret_cast<LPCSTR>(lParam) : "");
        InvalidateRect(hwnd, nullptr, TRUE);
        // A multi-line edit does not report text set by its program.
        if (!(snapshotOf(hwnd).style & ES_MULTILINE)) notifyParent(hwnd, EN_CHANGE);
        return TRUE;
    case WM_CHAR: typeChar(hwnd, static_cast<char>(wParam)); return 0;
    case EM_LIMITTEXT: {
        Lock lock(deskLock());
        // A limit of 0 means as large as possible, 0x7FFFFFFE.
        extraOf(hwnd).editLimit = wParam ? static_cast<int>(wParam) : 0x7FFFFFFE;
        return 0;
    }
    case EM_GETLIMITTEXT: {
        Lock lock(deskLock());
        return extraOf(hwnd).editLimit;
    }
    case EM_SETREADONLY: {
        DWORD style = snapshotOf(hwnd).style;
        // Read-only is kept only as the ES_READONLY style bit, which typeChar and painting read
        // back through the snapshot.
        SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(wParam ? style | ES_READONLY : style & ~ES_READONLY));
        return TRUE;
    }
    case WM_PAINT: {
        DWORD style = snapshotOf(hwnd).style;
        // Read-only or disabled edits paint grey and ask the parent through WM_CTLCOLORSTATIC.
        bool grey = (style & ES_READONLY) || !IsWindowEnabled(hwnd);
        UINT format = (style & ES_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
        paintControl(hwnd, grey ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT, grey ? COLOR_BTNFACE : COLOR_WINDOW, format,
                     true);
        return 0;
    }
    default: return finish(hwnd, msg, wParam, lParam);
    }
}

// ---- combobox -------------------------------------------------------------------

// Selecting changes the text a drop-down list shows.
LRESULT setSelection(Window& w, ControlState& c, WPARAM index) {
    // Any index past the end, including -1 passed as WPARAM, clears the selection and the text:
    // with 3 items, index 5 leaves curSel at -1 and returns CB_ERR.
    bool valid = index < c.items.size();
    c.curSel = valid ? static_cast<int>(index) : -1;
    w.title = valid ? c.items[index] : "";
    return valid ? static_cast<LRESULT>(index) : CB_ERR;
}

LRESULT insertItem(HWND hwnd, WPARAM at, LPCSTR text, bool sorted) {
    std::string item = text ? text : "";
    return withState(hwnd, [&](Window&, ControlState& c) -> LRESULT {
        // An index of -1 appends.
        size_t index = at == static_cast<WPARAM>(-1) ? c.items.size() : at;
        if (sorted) {
            // Sorting ignores the requested index and places the item after every
            // case-insensitively equal or smaller one: with "a" and "c", adding "B" gives index 1.
            index = 0;
            while (index < c.items.size() && strcasecmp(c.items[index].c_str(), item.c_str()) <= 0) ++index;
        }
        if (index > c.items.size()) return CB_ERR;
        c.items.insert(c.items.begin() + static_cast<std::ptrdiff_t>(index), item);
        // The selected item keeps its selection when items are inserted in front of it.
        if (c.curSel >= static_cast<int>(index)) ++c.curSel;
        return static_cast<LRESULT>(index);
    });
}

LRESULT deleteItem(Window& w, ControlState& c, WPARAM index) {
    if (index >= c.items.size()) return CB_ERR;
    c.items.erase(c.items.begin() + static_cast<std::ptrdiff_t>(index));
    // Deleting the selected item clears the selection and the shown text; items after the deleted
    // one move down by one. The result is the number of items left.
    if (c.curSel == static_cast<int>(index)) setSelection(w, c, static_cast<WPARAM>(-1));
    if (c.curSel > static_cast<int>(index)) --c.curSel;
    return static_cast<LRESULT>(c.items.size());
}

LRESULT findExact(const ControlState& c, WPARAM start, LPCSTR text) {
    if (!text || c.items.empty()) return CB_ERR;
    // The search starts after start and wraps around: with 3 items and start 1 it checks 2, 0,
    // then 1; -1 or an out-of-range start searches from 0.
    size_t n = c.items.size(), first = start == static_cast<WPARAM>(-1) || start >= n ? 0 : start + 1;
    for (size_t k = 0; k < n; ++k) {
        size_t i = (first + k) % n;
        if (strcasecmp(c.items[i].c_str(), text) == 0) return static_cast<LRESULT>(i);
    }
    return CB_ERR;
}

LRESULT CALLBACK comboProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto text = reinterpret_cast<LPCSTR>(lParam);
    switch (msg) {
    // Only CB_ADDSTRING honours CBS_SORT; CB_INSERTSTRING always inserts where it is asked.
    case CB_ADDSTRING: return insertItem(hwnd, static_cast<WPARAM>(-1), text, snapshotOf(hwnd).style & CBS_SORT);
    case CB_INSERTSTRING: return insertItem(hwnd, wParam, text, false);
    case CB_DELETESTRING: return withState(hwnd, [&](Window& w, ControlState& c) { return deleteItem(w, c, wParam); });
    case CB_RESETCONTENT:
        return withState(hwnd, [](Window& w, ControlState& c) {
            c.items.clear();
            setSelection(w, c, static_cast<WPARAM>(-1));
            return LRESULT{0};
        });
    case CB_GETCOUNT:
        return withState(hwnd, [](Window&, ControlState& c) { return static_cast<LRESULT>(c.items.size()); });
    case CB_SETCURSEL:
        return withState(hwnd, [&](Window& w, ControlState& c) { return setSelection(w, c, wParam); });
    case CB_GETCURSEL: return withState(hwnd, [](Window&, ControlState& c) { return LRESULT{c.curSel}; });
    case CB_GETLBTEXT:
    case CB_GETLBTEXTLEN:
        return withState(hwnd, [&](Window&, ControlState& c) -> LRESULT {
            if (wParam >= c.items.size()) return CB_ERR;
            const std::string& item = c.items[wParam];
            // item.size() + 1 bytes are copied, so the caller's buffer must hold the text and its
            // terminator, as CB_GETLBTEXTLEN plus one says.
            if (msg == CB_GETLBTEXT && lParam) copyText(reinterpret_cast<char*>(lParam), item.size() + 1, item);
            return static_cast<LRESULT>(item.size());
        });
    case CB_FINDSTRINGEXACT:
        return withState(hwnd, [&](Window&, ControlState& c) { return findExact(c, wParam, text); });
    default: return finish(hwnd, msg, wParam, lParam);
    }
}

// ---- tooltips_class32 -------------------------------------------------------------

// TOOLINFOA sizes of the common controls' versions: 5 knows the first two.
bool knownToolInfoSize(UINT size) {
    // A cbSize matching none of these makes add, delete and update fail.
    bool v6 = !controls().commonControlsV5;
    return size == offsetof(TTTOOLINFOA, lParam) || size == offsetof(TTTOOLINFOA, lpReserved) ||
           (v6 && size == sizeof(TTTOOLINFOA));
}

std::string toolText(LPCSTR text) {
    // Callback text is stored as an empty string.
    if (!text || text == LPSTR_TEXTCALLBACKA) return "";
    // A resource id is kept as "#" and its number, for example MAKEINTRESOURCE(12) becomes "#12";
    // no string is loaded.
    if (IS_INTRESOURCE(text)) return "#" + std::to_string(reinterpret_cast<uintptr_t>(text));
    return text;
}

bool sameTool(const ControlState::Tool& tool, const TTTOOLINFOA& info) {
    // A tool is identified by its owner window and uId; flags, rect and text play no part.
    return tool.hwnd == info.hwnd && tool.id == info.uId;
}

LRESULT addTool(HWND hwnd, const TTTOOLINFOA* info) {
    Lock lock(deskLock());
    Window* w = findWindow(hwnd);
    // Tools are never checked for duplicates, so adding the same hwnd and uId twice keeps both.
    if (!w || !info || !knownToolInfoSize(info->cbSize)) return FALSE;
    w->control.tools.push_back(ControlState::Tool{info->hwnd, info->uId, info->uFlags, info->rect, toolText(info->lpszText)});
    return TRUE;
}

LRESULT changeTool(HWND hwnd, const TTTOOLINFOA* info, bool remove) {
    Lock lock(deskLock());
    Window* w = findWindow(hwnd);
    if (!w || !info || !knownToolInfoSize(info->cbSize)) return 0;
    auto& tools = w->control.tools;
    for (auto it = tools.begin(); it != tools.end(); ++it) {
        if (!sameTool(*it, *info)) continue;
        // Only the first matching tool is changed, and the loop returns at once because erase
        // invalidates the iterator. The result is 0 whether or not a tool matched.
        if (remove)
            tools.erase(it);
        else
            it->text = toolText(info->lpszText);
        return 0;
    }
    return 0;
}

int defaultDelay(int which, int initial) {
    switch (which) {
    // From a 500 ms base: autopop is 5000 ms and reshow is 100 ms.
    case TTDT_AUTOPOP: return initial * 10;
    case TTDT_RESHOW: return initial / 5;
    default: return initial;
    }
}

LRESULT setDelay(ControlState& c, WPARAM which, LPARAM ms) {
    int value = static_cast<int>(ms);
    // TTDT_AUTOMATIC sets all three delays from one value; a negative value brings back the 500 ms
    // defaults.
    if (which == TTDT_AUTOMATIC) {
        int initial = value < 0 ? kDefaultInitialDelay : value;
        for (int w : {TTDT_INITIAL, TTDT_AUTOPOP, TTDT_RESHOW}) c.delays[w] = defaultDelay(w, initial);
        return 0;
    }
    // A negative value for one delay restores that delay's default.
    c.delays[static_cast<int>(which)] = value < 0 ? defaultDelay(static_cast<int>(which), kDefaultInitialDelay) : value;
    return 0;
}

LRESULT getDelay(const ControlState& c, WPARAM which) {
    auto it = c.delays.find(static_cast<int>(which));
    // Delays that were never set are reported as defaults without being stored.
    return it != c.delays.end() ? it->second : defaultDelay(static_cast<int>(which), kDefaultInitialDelay);
}

LRESULT CALLBACK tooltipProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto info = reinterpret_cast<const TTTOOLINFOA*>(lParam);
    switch (msg) {
    case WM_NCCREATE: {
        // Tips float above everything and stay off the taskbar.
        withState(hwnd, [](Window& w, ControlState&) { return w.exStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST; });
        Lock lock(deskLock());
        controls().tooltips.insert(hwnd);
        return TRUE;
    }
    case TTM_ADDTOOLA: return addTool(hwnd, info);
    case TTM_DELTOOLA: return changeTool(hwnd, info, true);
    case TTM_UPDATETIPTEXTA: return changeTool(hwnd, info, false);
    case TTM_GETTOOLCOUNT:
        return withState(hwnd, [](Window&, ControlState& c) { return static_cast<LRESULT>(c.tools.size()); });
    case TTM_SETMAXTIPWIDTH:
        return withState(hwnd, [&](Window&, ControlState& c) {
            // Returns the previous width.
            return LRESULT{std::exchange(c.maxTipWidth, static_cast<int>(lParam))};
        });
    case TTM_GETMAXTIPWIDTH: return withState(hwnd, [](Window&, ControlState& c) { return LRESULT{c.maxTipWidth}; });
    case TTM_SETDELAYTIME:
        return withState(hwnd, [&](Window&, ControlState& c) { return setDelay(c, wParam, lParam); });
    case TTM_GETDELAYTIME: return withState(hwnd, [&](Window&, ControlState& c) { return getDelay(c, wParam); });
    case TTM_ACTIVATE: {
        Lock lock(deskLock());
        extraOf(hwnd).tooltipActive = wParam != 0;
        return 0;
    }
    default: return finish(hwnd, msg, wParam, lParam);
    }
}

// Every call registers the class if it is missing; a refused second
// registration must not leave its error behind.
void registerTooltips() {
    // The last error is saved and restored around the registration call.
    DWORD saved = GetLastError();
    registerSystemClass("tooltips_class32", tooltipProc);
    SetLastError(saved);
}

// ---- Driving ------------------------------------------------------------------------

// Runs `fn` on the thread of a live, enabled and visible control. A thread
// that does not pump within the time-out fails the action instead of hanging
// the test; `fn` owns everything it uses, since it may still run later.
bool onControlThread(HWND hwnd, std::function<void()> fn) {
    // Real time, not virtual time, bounds the wait.
    constexpr int kRealTimeoutMs = 30000;
    // A disabled or hidden control fails, as it would for a user.
    if (!IsWindowEnabled(hwnd) || !IsWindowVisible(hwnd)) return false;
    DWORD tid;
    {
        Lock lock(deskLock());
        Window* w = findWindow(hwnd);
        if (!w) return false;
        tid = w->tid;
    }
    return callOnThread(
        tid,
        [fn = std::move(fn)] {
            fn();
            return LRESULT{0};
        },
        nullptr, kRealTimeoutMs);
}

// Presses (and releases) the mouse on a control the way the user does. The
// press goes to the first window from the control up that does not let the
// mouse through (HTTRANSPARENT), after activating its top-level window.
bool pressOn(HWND control, bool twice) {
    {
        Lock lock(deskLock());
        userInputTo(control);
    }
    // The top-level window is activated before any mouse message is sent.
    activateByInput(control);
    return onControlThread(control, [control, twice] {
        HWND target = control;
        while (target && sendToWindow(target, WM_NCHITTEST, 0, 0) == HTTRANSPARENT) target = GetParent(target);
        if (!target) return;
        sendToWindow(target, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        sendToWindow(target, WM_LBUTTONUP, 0, 0);
        if (!twice) return;
        // After the first click comes double-click then release, which buttonProc treats as a
        // second press and click.
        sendToWindow(target, WM_LBUTTONDBLCLK, MK_LBUTTON, 0);
        sendToWindow(target, WM_LBUTTONUP, 0, 0);
    });
}

}  // namespace

// Tooltips are not part of this; only InitCommonControls or InitCommonControlsEx registers them.
void registerSystemClassesOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        registerSystemClass("BUTTON", buttonProc);
        registerSystemClass("STATIC", staticProc);
        registerSystemClass("EDIT", editProc);
        registerSystemClass("combobox", comboProc);
    });
}

}  // namespace winsim::detail

using namespace winsim::detail;

BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
    // dwSize must match exactly, or nothing is registered.
    if (!init || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
    // Only these class groups bring tooltips; other flags still return TRUE without registering
    // anything.
    constexpr DWORD kWithTooltips = ICC_LISTVIEW_CLASSES | ICC_TREEVIEW_CLASSES | ICC_BAR_CLASSES | ICC_TAB_CLASSES;
    if (init->dwICC & kWithTooltips) registerTooltips();
    return TRUE;
}

void WINAPI InitCommonControls() { registerTooltips(); }

namespace winsim {

bool click(HWND control) { return pressOn(control, false); }

bool doubleClick(HWND control) { return pressOn(control, true); }

bool selectComboItem(HWND combo, int index) {
    LRESULT count = 0;
    withState(combo, [&](Window&, ControlState& c) { return count = static_cast<LRESULT>(c.items.size()); });
    // The index is checked against the item count, read under the lock, before any work goes to
    // the control's thread.
    if (index < 0 || index >= count) return false;
    return onControlThread(combo, [combo, index] {
        notifyParent(combo, CBN_SETFOCUS);
        notifyParent(combo, CBN_DROPDOWN);
        // The selection changes between CBN_DROPDOWN and CBN_SELCHANGE, so a parent that reads
        // CB_GETCURSEL on CBN_SELCHANGE sees the new index.
        withState(combo, [index](Window& w, ControlState& c) { return setSelection(w, c, static_cast<WPARAM>(index)); });
        for (WORD code : {CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP, CBN_KILLFOCUS}) notifyParent(combo, code);
    });
}

bool typeText(HWND edit, const std::string& text) {
    return onControlThread(edit, [edit, text] {
        // Each byte goes as its own WM_CHAR with a repeat count of 1; the unsigned char cast keeps
        // bytes at or above 0x80 from turning into huge WPARAM values.
        for (char c : text) sendToWindow(edit, WM_CHAR, static_cast<unsigned char>(c), 1);
    });
}

HANDLE controlImage(HWND control) { return currentImage(control); }

TooltipInfo tooltipInfo(HWND tooltip) {
    Lock lock(deskLock());
    Window* w = findWindow(tooltip);
    // Only windows created through the tooltip class count, and finish removes them once they are
    // destroyed.
    if (!w || !controls().tooltips.count(tooltip)) return {};
    // The delays map holds only the delays that were set explicitly.
    TooltipInfo info{true, w->control.maxTipWidth, w->control.delays, {}};
    for (const auto& t : w->control.tools) info.tools.push_back(TooltipInfo::Tool{t.hwnd, t.id, t.flags, t.rect, t.text});
    return info;
}

std::string hoverTip(HWND tool) {
    Lock lock(deskLock());
    for (HWND tooltip : controls().tooltips) {
        Window* w = findWindow(tooltip);
        if (!w || !extraOf(tooltip).tooltipActive) continue;
        for (const auto& t : w->control.tools) {
            // With TTF_IDISHWND the uId holds the tool window itself; otherwise the owner hwnd is
            // compared. The first matching tool in an active tooltip wins.
            HWND of = (t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) : t.hwnd;
            if (of == tool) return t.text;
        }
    }
    return "";
}

// Only later TOOLINFOA size checks see the change; tools already added stay.
void setCommonControlsV5(bool v5) {
    Lock lock(deskLock());
    controls().commonControlsV5 = v5;
}

}  // namespace winsim
