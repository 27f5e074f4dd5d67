// The shell's notification area and ShellExecute, popup menus and message
// boxes. Menus and boxes are modal: their answer is preset by the test, or
// they stay open, pumping their thread's messages, until the test answers.
#include "display_internal.h"

#include <winsim/drive_display.h>

#include <cstddef>
#include <deque>
#include <iterator>

namespace winsim::detail {

namespace {

// Button sets of MessageBox (type & 0xF) and the answers of a box closed
// without a preset answer.
constexpr int kIdAbort = 3;
// Indexed by the button set in type & 0xF, following the MB_* values: MB_OK (0) gives IDOK,
// MB_OKCANCEL (1) gives IDCANCEL, MB_ABORTRETRYIGNORE (2) gives abort, MB_YESNOCANCEL (3) gives
// IDCANCEL, MB_YESNO (4) gives IDNO and MB_RETRYCANCEL (5) gives IDCANCEL.
constexpr int kDefaultAnswers[] = {IDOK, IDCANCEL, kIdAbort, IDCANCEL, IDNO, IDCANCEL};

// One open menu or message box: tid is the thread whose loop pumps for it and that gets the
// wake-up post; a nonzero answer ends that loop. Both fields are read and written under deskLock.
struct Modal {
    DWORD tid = 0;
    int answer = 0;  // 0 while open
};

// A message box still pumping: call is its index in Shell::boxes, and modal is shared with the
// MessageBoxA call that waits on it, so the loop and the answering code see the same answer.
struct OpenBox {
    size_t call;
    std::shared_ptr<Modal> modal;
};

// All shell state for every thread, guarded by deskLock. The queues are consumed front first, one
// entry per menu or box call, and the logs only grow until resetShell.
struct Shell {
    std::vector<winsim::TrayIcon> icons;  // in the order they were added
    std::vector<winsim::ShellExecuteCall> executed;
    std::map<uintptr_t, std::vector<winsim::MenuItem>> menus;
    // Menu handles start here and step by 4 per menu; resetShell neither rewinds this nor drops
    // menus, so handles are not reused.
    uintptr_t nextMenu = 0x03000000;
    std::deque<int> menuChoices;
    std::vector<winsim::MenuCall> menuCalls;
    // Non-null exactly while a TrackPopupMenu call pumps for its answer, which also blocks any
    // second menu from opening.
    std::shared_ptr<Modal> openMenu;
    std::deque<int> boxAnswers;
    std::vector<winsim::MessageBoxCall> boxes;
    std::vector<OpenBox> openBoxes;
};

Shell& shell() {
    // Allocated once and never deleted, so the state is never destroyed, even during static
    // destruction at exit.
    static auto* made = new Shell;
    return *made;
}

// Pumps the calling thread's messages until the test answers, as the modal
// loops of menus and message boxes do. WM_QUIT ends the loop and is posted
// again for the thread's own loop.
int runModal(const std::shared_ptr<Modal>& modal) {
    MSG msg;
    for (;;) {
        {
            Lock lock(deskLock());
            // The answer is checked under the lock before each blocking wait; answerModal sets it
            // and then posts WM_NULL, so GetMessageA returns and this check runs again.
            if (modal->answer) return modal->answer;
        }
        BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        // GetMessageA returns 0 for WM_QUIT: the quit is posted again so the thread's outer loop
        // also ends, and the modal loop answers 0. A -1 from GetMessageA also answers 0, but
        // without reposting.
        if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
        if (got <= 0) return 0;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Callers hold deskLock. The WM_NULL post only wakes the thread blocked in runModal; the answer
// itself travels through the shared Modal.
void answerModal(Modal& modal, int answer) {
    modal.answer = answer;
    postToThread(modal.tid, MSG{nullptr, WM_NULL, 0, 0, static_cast<DWORD>(nowMs()), {0, 0}});
}

int takeAnswer(std::deque<int>& queue, int fallback) {
    // An empty queue yields the fallback, so a test that presets nothing still gets the default
    // behaviour.
    if (queue.empty()) return fallback;
    int answer = queue.front();
    queue.pop_front();
    return answer;
}

// ---- Notification area --------------------------------------------------------

// The sizes the shell accepts: the structure of each Windows version.
bool knownIconDataSize(DWORD size) {
    // Four layouts are accepted: the smallest, whose tip is 64 bytes, one ending before guidItem,
    // one ending before hBalloonIcon, and the full structure. Any other cbSize makes
    // Shell_NotifyIconA fail.
    return size == offsetof(NOTIFYICONDATAA, szTip) + 64 || size == offsetof(NOTIFYICONDATAA, guidItem) ||
           size == offsetof(NOTIFYICONDATAA, hBalloonIcon) || size == sizeof(NOTIFYICONDATAA);
}

// Stops at capacity even if no terminator is found, so a full, unterminated buffer of 64
// characters becomes a 64-character string and nothing beyond it is read.
std::string boundedText(const char* text, size_t capacity) {
    size_t n = 0;
    while (n < capacity && text[n]) ++n;
    return std::string(text, n);
}

void applyIconData(winsim::TrayIcon& icon, const NOTIFYICONDATAA& data) {
    // Only the smallest layout has a 64-byte tip; every larger layout uses the full szTip array.
    size_t tipCapacity = data.cbSize == offsetof(NOTIFYICONDATAA, szTip) + 64 ? 64 : sizeof data.szTip;
    // Flags accumulate across NIM_MODIFY calls and are never cleared here.
    icon.flags |= data.uFlags;
    if (data.uFlags & NIF_MESSAGE) icon.callbackMessage = data.uCallbackMessage;
    if (data.uFlags & NIF_ICON) icon.icon = data.hIcon;
    if (data.uFlags & NIF_TIP) icon.tip = boundedText(data.szTip, tipCapacity);
    // The balloon text fields exist only in the layouts larger than the smallest one, which is
    // what tipCapacity > 64 tells apart.
    if ((data.uFlags & NIF_INFO) && tipCapacity > 64) {
        icon.info = boundedText(data.szInfo, sizeof data.szInfo);
        icon.infoTitle = boundedText(data.szInfoTitle, sizeof data.szInfoTitle);
    }
}

// Icons are identified by the pair (hwnd, id). The returned pointer points into the vector, so any
// push_back or erase invalidates it.
winsim::TrayIcon* findTrayIcon(HWND hwnd, UINT id) {
    for (auto& icon : shell().icons)
        if (icon.hwnd == hwnd && icon.id == id) return &icon;
    return nullptr;
}

// ---- Menus --------------------------------------------------------------------

std::vector<winsim::MenuItem>* findMenu(HMENU menu) {
    auto it = shell().menus.find(reinterpret_cast<uintptr_t>(menu));
    return it == shell().menus.end() ? nullptr : &it->second;
}

// By position, any item matches, separators and popups included; by command, popups (whose id
// holds a submenu handle) and separators are skipped, and the first matching id wins.
winsim::MenuItem* findItem(HMENU menu, UINT item, UINT flags) {
    auto* items = findMenu(menu);
    if (!items) return nullptr;
    if (flags & MF_BYPOSITION) return item < items->size() ? &(*items)[item] : nullptr;
    for (auto& i : *items)
        if (!(i.flags & (MF_POPUP | MF_SEPARATOR)) && i.id == item) return &i;
    return nullptr;
}

bool choosable(const winsim::MenuItem& item) {
    return !(item.flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR | MF_POPUP));
}

// The id the menu returns for a preset choice; 0 (dismissed) for an id that
// is not a choosable item of the menu.
UINT_PTR resolveChoice(const std::vector<winsim::MenuItem>& items, int choice) {
    // A choice of zero or below never matches, and neither does the id of a grayed, disabled,
    // separator or popup item; both give 0, the dismissal.
    for (const auto& item : items)
        if (choosable(item) && choice > 0 && item.id == static_cast<UINT_PTR>(choice)) return item.id;
    return 0;
}

}  // namespace

bool menuActive() {
    Lock lock(deskLock());
    return shell().openMenu != nullptr;
}

// Clears the logs and the preset queues only. Menus, the handle counter and any menu or box still
// pumping stay as they are, so a loop that is running can still be answered.
void resetShell() {
    Lock lock(deskLock());
    Shell& s = shell();
    s.icons.clear();
    s.executed.clear();
    s.menuChoices.clear();
    s.menuCalls.clear();
    s.boxAnswers.clear();
    s.boxes.clear();
}

}  // namespace winsim::detail

using namespace winsim::detail;

BOOL WINAPI Shell_NotifyIconA(DWORD message, PNOTIFYICONDATAA data) {
    // A null pointer or an unknown cbSize fails before the lock is taken; the icon is then looked
    // up once for every message.
    if (!data || !knownIconDataSize(data->cbSize)) return FALSE;
    Lock lock(deskLock());
    winsim::TrayIcon* icon = findTrayIcon(data->hWnd, data->uID);
    switch (message) {
    case NIM_ADD: {
        // Adding an (hwnd, id) pair that already exists fails.
        if (icon) return FALSE;
        // The new icon starts empty with no flags; applyIconData then fills in only the parts
        // selected by uFlags.
        winsim::TrayIcon added{data->hWnd, data->uID, 0, 0, nullptr, "", "", "", 0};
        applyIconData(added, *data);
        shell().icons.push_back(std::move(added));
        return TRUE;
    }
    case NIM_MODIFY:
        if (!icon) return FALSE;
        applyIconData(*icon, *data);
        return TRUE;
    case NIM_DELETE:
        if (!icon) return FALSE;
        // The vector index is derived from the found pointer's offset from data().
        shell().icons.erase(shell().icons.begin() + (icon - shell().icons.data()));
        return TRUE;
    case NIM_SETVERSION:
        // Versions above NOTIFYICON_VERSION_4 are rejected; clickTrayIcon reads the stored version
        // to choose its message layout.
        if (!icon || data->uVersion > NOTIFYICON_VERSION_4) return FALSE;
        icon->version = data->uVersion;
        return TRUE;
    // Only reports whether the icon exists.
    case NIM_SETFOCUS: return icon ? TRUE : FALSE;
    default: return FALSE;
    }
}

// Records the call and reports success with 42, since ShellExecute results above 32 mean success;
// a null file gives 2 (file not found) and is not recorded. Null verb, parameters and directory
// are logged as empty strings.
HINSTANCE WINAPI ShellExecuteA(HWND hwnd, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT show) {
    constexpr uintptr_t kFileNotFound = 2, kStarted = 42;
    if (!file) return reinterpret_cast<HINSTANCE>(kFileNotFound);
    auto text = [](LPCSTR s) { return std::string(s ? s : ""); };
    Lock lock(deskLock());
    shell().executed.push_back(winsim::ShellExecuteCall{hwnd, text(verb), file, text(parameters), text(directory), show});
    return reinterpret_cast<HINSTANCE>(kStarted);
}

// ---- Menus ------------------------------------------------------------------------

HMENU WINAPI CreatePopupMenu() {
    Lock lock(deskLock());
    uintptr_t handle = shell().nextMenu;
    shell().nextMenu += 4;
    // operator[] creates the empty item list that makes the handle known to findMenu.
    shell().menus[handle];
    return reinterpret_cast<HMENU>(handle);
}

// Menu bars and popup menus share one handle space and one store.
HMENU WINAPI CreateMenu() { return CreatePopupMenu(); }

BOOL WINAPI AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text) {
    Lock lock(deskLock());
    auto* items = findMenu(menu);
    if (!items) return FALSE;
    // Separators and text values that are integer resources, rather than strings, are stored with
    // empty text.
    bool hasText = !(flags & MF_SEPARATOR) && text && !IS_INTRESOURCE(text);
    items->push_back(winsim::MenuItem{flags, id, hasText ? text : ""});
    return TRUE;
}

// The check argument is also read for MF_BYPOSITION. Only the MF_CHECKED bit changes; the previous
// bit is returned, or -1 if there is no such item.
DWORD WINAPI CheckMenuItem(HMENU menu, UINT item, UINT check) {
    Lock lock(deskLock());
    winsim::MenuItem* i = findItem(menu, item, check);
    if (!i) return static_cast<DWORD>(-1);
    DWORD previous = i->flags & MF_CHECKED;
    i->flags = (i->flags & ~static_cast<UINT>(MF_CHECKED)) | (check & MF_CHECKED);
    return previous;
}

BOOL WINAPI EnableMenuItem(HMENU menu, UINT item, UINT enable) {
    Lock lock(deskLock());
    winsim::MenuItem* i = findItem(menu, item, enable);
    // As with CheckMenuItem, -1 means there is no such item; otherwise the previous grayed and
    // disabled bits are returned.
    if (!i) return -1;
    constexpr UINT kStates = MF_GRAYED | MF_DISABLED;
    BOOL previous = static_cast<BOOL>(i->flags & kStates);
    i->flags = (i->flags & ~kStates) | (enable & kStates);
    return previous;
}

int WINAPI GetMenuItemCount(HMENU menu) {
    Lock lock(deskLock());
    auto* items = findMenu(menu);
    return items ? static_cast<int>(items->size()) : -1;
}

// Popup items carry their submenu's handle as their id. Those handles are gathered under the lock
// and then destroyed one by one after it is released, each recursive call taking the lock for
// itself; a submenu that is already gone is skipped.
BOOL WINAPI DestroyMenu(HMENU menu) {
    std::vector<HMENU> submenus;
    {
        Lock lock(deskLock());
        auto* items = findMenu(menu);
        if (!items) return FALSE;
        for (const auto& item : *items)
            if (item.flags & MF_POPUP) submenus.push_back(reinterpret_cast<HMENU>(item.id));
        shell().menus.erase(reinterpret_cast<uintptr_t>(menu));
    }
    for (HMENU sub : submenus) DestroyMenu(sub);
    return TRUE;
}

BOOL WINAPI TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    // Read before the lock is taken and stored in the call log, so tests can see whether the owner
    // was in front when the menu opened.
    bool ownerForeground = GetForegroundWindow() == owner;
    size_t index;
    int choice;
    std::vector<winsim::MenuItem> items;
    std::shared_ptr<Modal> modal;
    {
        Lock lock(deskLock());
        auto* found = findMenu(menu);
        // Fails for an unknown menu, a dead owner, or while another menu is already pumping.
        if (!found || !findWindow(owner) || shell().openMenu) return FALSE;
        // The items are copied, so later changes to the menu do not alter what this call logs or
        // resolves.
        items = *found;
        index = shell().menuCalls.size();
        shell().menuCalls.push_back(winsim::MenuCall{owner, flags, POINT{x, y}, items, ownerForeground, 0});
        // With no preset choice the menu is dismissed (0). A kStayOpen preset opens a modal loop
        // on this thread, to be ended by answerMenu.
        choice = takeAnswer(shell().menuChoices, 0);
        if (choice == winsim::kStayOpen) modal = shell().openMenu = std::make_shared<Modal>(Modal{self().tid, 0});
    }
    if (modal) {
        choice = runModal(modal);
        Lock lock(deskLock());
        shell().openMenu = nullptr;
    }
    // The choice is checked against the copied items, so a preset id of a grayed item resolves to
    // 0.
    UINT_PTR chosen = resolveChoice(items, choice);
    {
        Lock lock(deskLock());
        // The index is checked because resetShell may have cleared the log while the menu was
        // pumping.
        if (index < shell().menuCalls.size()) shell().menuCalls[index].chosen = chosen;
        if (chosen) userInputTo(owner);  // the user's click on the menu, a window of the owner's thread
    }
    // With TPM_RETURNCMD the chosen id, or 0, is the result; otherwise the result is TRUE even
    // when the menu was dismissed.
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
    // The choice arrives after the call returns, as a posted command.
    if (chosen && !(flags & TPM_NONOTIFY)) PostMessageA(owner, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    return TRUE;
}

// ---- Message boxes --------------------------------------------------------------------

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    size_t index;
    int answer;
    std::shared_ptr<Modal> modal;
    {
        Lock lock(deskLock());
        index = shell().boxes.size();
        shell().boxes.push_back(
            winsim::MessageBoxCall{owner, text ? text : "", caption ? caption : "Error", type, self().tid, 0});
        unsigned buttons = type & 0xF;
        // Button sets beyond the table default to IDOK. For example, MB_YESNO (4) with nothing
        // queued answers IDNO without blocking.
        answer = takeAnswer(shell().boxAnswers, buttons < std::size(kDefaultAnswers) ? kDefaultAnswers[buttons] : IDOK);
        if (answer == winsim::kStayOpen) {
            modal = std::make_shared<Modal>(Modal{self().tid, 0});
            shell().openBoxes.push_back(OpenBox{index, modal});
        }
    }
    // Pumps only for a kStayOpen preset; any other queued value is returned as it is.
    if (modal) answer = runModal(modal);
    Lock lock(deskLock());
    if (modal) {
        auto& open = shell().openBoxes;
        // The box leaves the open list whether it was answered or the loop ended through WM_QUIT.
        open.erase(std::remove_if(open.begin(), open.end(), [&](const OpenBox& b) { return b.modal == modal; }),
                   open.end());
        if (!answer) answer = IDCANCEL;  // closed by WM_QUIT
    }
    // The index is checked because resetShell may have emptied the log while the box was open.
    if (index < shell().boxes.size()) shell().boxes[index].answer = answer;
    return answer;
}

// ---- Drive API --------------------------------------------------------------------------

namespace winsim {

std::vector<TrayIcon> trayIcons() {
    Lock lock(deskLock());
    // Returns a copy, so callers never hold pointers into the live list.
    return shell().icons;
}

bool clickTrayIcon(HWND hwnd, UINT id, UINT button) {
    TrayIcon icon;
    {
        Lock lock(deskLock());
        TrayIcon* found = detail::findTrayIcon(hwnd, id);
        // Icons without NIF_MESSAGE have no callback message, so a click on them fails without
        // posting anything.
        if (!found || !(found->flags & NIF_MESSAGE)) return false;
        // The icon is copied because posting happens after the lock is released.
        icon = *found;
        // The click went to the shell, which lets the icon's program come
        // to the front for what the click asks of it.
        detail::userInputTo(nullptr);
        if (detail::Window* owner = detail::findWindow(hwnd)) detail::shellAllowsForeground(owner->pid);
    }
    // Legacy icons get (uID, mouse message); version 4 icons get the anchor
    // point and (mouse message, uID), plus WM_CONTEXTMENU for a right click.
    auto post = [&](UINT mouse) {
        if (icon.version >= NOTIFYICON_VERSION_4)
            return PostMessageA(hwnd, icon.callbackMessage, 0, MAKELPARAM(mouse, id));
        return PostMessageA(hwnd, icon.callbackMessage, id, static_cast<LPARAM>(mouse));
    };
    // The down message is followed by its up message, which is button + 1; for example
    // WM_LBUTTONDOWN (0x201) is followed by WM_LBUTTONUP (0x202). If the first post fails, the
    // second is not attempted.
    bool posted = post(button) && post(button + 1);
    // WM_CONTEXTMENU follows only a right-button click on a version 4 icon.
    if (posted && button == WM_RBUTTONDOWN && icon.version >= NOTIFYICON_VERSION_4) posted = post(WM_CONTEXTMENU);
    return posted;
}

void restartShell() {
    {
        Lock lock(deskLock());
        // Every icon is dropped first, so programs that handle the broadcast can add theirs again
        // with NIM_ADD.
        shell().icons.clear();
    }
    broadcastTopLevel(RegisterWindowMessageA("TaskbarCreated"), 0, 0);
}

std::vector<ShellExecuteCall> shellExecuteLog() {
    Lock lock(deskLock());
    return shell().executed;
}

void queueMenuChoice(int id) {
    Lock lock(deskLock());
    // Each queued id is used by the next TrackPopupMenu call, in order.
    shell().menuChoices.push_back(id);
}

bool answerMenu(int id) {
    Lock lock(deskLock());
    // Fails when no menu is pumping, or when it already has an answer that its loop has not yet
    // taken.
    if (!shell().openMenu || shell().openMenu->answer) return false;
    // A dismissal must still end the loop: any answer that is no item id does.
    answerModal(*shell().openMenu, id > 0 ? id : kStayOpen);
    return true;
}

std::vector<MenuCall> menuCalls() {
    Lock lock(deskLock());
    return shell().menuCalls;
}

void queueMessageBoxAnswer(int answer) {
    Lock lock(deskLock());
    shell().boxAnswers.push_back(answer);
}

bool answerMessageBox(int answer) {
    // Zero is refused because a zero answer marks a box as still open, and would not end its loop.
    if (answer <= 0) return false;
    Lock lock(deskLock());
    // The oldest open box still without an answer gets this one; boxes that are answered but not
    // yet closed are skipped.
    for (auto& box : shell().openBoxes) {
        if (box.modal->answer) continue;
        answerModal(*box.modal, answer);
        return true;
    }
    return false;
}

std::vector<MessageBoxCall> messageBoxes() {
    Lock lock(deskLock());
    return shell().boxes;
}

}  // namespace winsim
