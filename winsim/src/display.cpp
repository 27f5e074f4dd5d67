// Monitors, display devices, DPI awareness and system metrics.
#include "display_internal.h"

#include <winsim/drive_display.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace winsim::detail {

namespace {

// The same class identifier appears in every generated monitor id and in every monitor device's
// registry key, so the two stay consistent.
constexpr const char* kMonitorClassGuid = "{4d36e96e-e325-11ce-bfc1-08002be10318}";

// One monitor of the layout; `failInfo` is set by failMonitorInfo and makes GetMonitorInfoA fail
// for this monitor alone.
struct SimMonitor {
    // Value handed out as HMONITOR; resolve takes it from Displays::nextHandle, which only grows,
    // so a handle of a removed or replaced monitor finds nothing later.
    uintptr_t handle = 0;
    MonitorSpec spec;  // device and deviceIds always resolved
    bool failInfo = false;
};

// The whole display state, reached through displays(); the functions here take the desktop lock
// before touching it.
struct Displays {
    // This order is what EnumDisplayMonitors reports and what EnumDisplayDevicesA indexes adapters
    // by; choosePrimary also falls back on it.
    std::vector<SimMonitor> list;  // enumeration order
    // Starts above zero, so no monitor handle is ever null.
    uintptr_t nextHandle = 0x00100001;
    bool failAllInfo = false;
    // Negative means unset: winsim_SetProcessDpiAwareness accepts a value only then, and
    // resetDisplay returns it to -1.
    int awareness = -1;  // not set yet
    // Registered through onDisplayChanged and never removed, not even by resetDisplay.
    std::vector<std::function<void()>> hooks;
};

// Layout errors are fatal: the whole variable text is printed with the reason and the process
// aborts, so a bad layout is never partly applied.
[[noreturn]] void badLayout(const std::string& text, const char* why) {
    std::fprintf(stderr, "WINSIM_MONITORS=\"%s\": %s\n", text.c_str(), why);
    std::abort();
}

// Reads a base-10 number at `pos` and moves `pos` past it; for "12,5" at 0 it returns 12 and
// leaves `pos` at 2, on the comma. No digits aborts.
long parseNumber(const std::string& text, size_t& pos, const std::string& whole) {
    const char* start = text.c_str() + pos;
    char* end = nullptr;
    long value = std::strtol(start, &end, 10);
    if (end == start) badLayout(whole, "a number is expected");
    pos += static_cast<size_t>(end - start);
    return value;
}

// With `sizes`, the last two numbers are width and height: "10,20,800,600" gives {10,20,810,620};
// without it they are right and bottom as written. Trailing text is left for the caller.
RECT parseFour(const std::string& text, size_t& pos, const std::string& whole, bool sizes) {
    long v[4];
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && (pos >= text.size() || text[pos++] != ',')) badLayout(whole, "four numbers are expected");
        v[i] = parseNumber(text, pos, whole);
    }
    auto l = [](long x) { return static_cast<LONG>(x); };
    if (sizes) return RECT{l(v[0]), l(v[1]), l(v[0] + v[2]), l(v[1] + v[3])};
    return RECT{l(v[0]), l(v[1]), l(v[2]), l(v[3])};
}

// An entry is position and size, then options in any order. For "0,0,1920,1080@144*#ABC",
// parseFour gives {0,0,1920,1080}, '@' sets dpi 144, '*' marks it primary, '#' takes "ABC" up to
// the end as the only id.
MonitorSpec parseMonitor(const std::string& text, const std::string& whole) {
    MonitorSpec spec;
    size_t pos = 0;
    spec.rect = parseFour(text, pos, whole, true);
    while (pos < text.size()) {
        char sign = text[pos++];
        if (sign == '@') {
            spec.dpi = static_cast<UINT>(parseNumber(text, pos, whole));
        } else if (sign == '^') {
            spec.work = parseFour(text, pos, whole, false);
        } else if (sign == '*') {
            spec.primary = true;
        } else if (sign == '!') {
            // emplace replaces any ids collected so far, so a '!' after a '#' leaves an empty
            // list; an empty list survives resolve and makes every EnumDisplayDevicesA index fail
            // for that device.
            spec.deviceIds.emplace();
        } else if (sign == '#') {
            // An id runs to the next option sign, so it may hold commas and semicolon-free text of
            // any kind.
            size_t end = text.find_first_of("@^*!#", pos);
            if (end == std::string::npos) end = text.size();
            if (!spec.deviceIds) spec.deviceIds.emplace();
            spec.deviceIds->push_back(text.substr(pos, end - pos));
            pos = end;
        } else {
            badLayout(whole, "unknown option sign");
        }
    }
    return spec;
}

// Unset or empty gives one default monitor and "none" gives none; otherwise entries are split on
// ';'.
std::vector<MonitorSpec> initialLayout() {
    const char* env = std::getenv("WINSIM_MONITORS");
    if (!env || !*env) return {MonitorSpec{}};
    std::string whole = env;
    if (whole == "none") return {};
    std::vector<MonitorSpec> layout;
    size_t start = 0;
    // `<=` also visits the text after a trailing ';', so "a;" or "a;;b" yields an empty entry,
    // which parseNumber rejects and aborts.
    while (start <= whole.size()) {
        size_t end = whole.find(';', start);
        if (end == std::string::npos) end = whole.size();
        layout.push_back(parseMonitor(whole.substr(start, end - start), whole));
        start = end + 1;
    }
    return layout;
}

// Inverted rectangles count as empty too; an empty work area is replaced by the monitor rectangle.
bool isEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

std::string displayName(int n) { return "\\\\.\\DISPLAY" + std::to_string(n); }

// The prefix is displayName(0) without its last character; "\\.\DISPLAY3" gives 3, and a name
// without the prefix gives 0.
int displayNumber(const std::string& device) {
    const std::string prefix = displayName(0).substr(0, displayName(0).size() - 1);
    if (device.compare(0, prefix.size(), prefix) != 0) return 0;
    return std::atoi(device.c_str() + prefix.size());
}

// For n = 2 the instance part is 0001, one less than the number used in the model part.
std::string generatedId(int n) {
    char id[128];
    std::snprintf(id, sizeof id, "MONITOR\\WSM%04d\\%s\\%04d", n, kMonitorClassGuid, n - 1);
    return id;
}

// The first monitor flagged primary wins, else the first at (0,0), else the first in order; all
// others are then unflagged, so a non-empty list has exactly one primary.
void choosePrimary(std::vector<SimMonitor>& list) {
    SimMonitor* chosen = nullptr;
    for (SimMonitor& m : list)
        if (m.spec.primary && !chosen) chosen = &m;
    for (SimMonitor& m : list)
        if (!chosen && m.spec.rect.left == 0 && m.spec.rect.top == 0) chosen = &m;
    if (!chosen && !list.empty()) chosen = &list.front();
    for (SimMonitor& m : list) m.spec.primary = (&m == chosen);
}

// Fills what a spec leaves out and gives it a new handle. A missing device takes the lowest unused
// number: with DISPLAY1 and DISPLAY3 present it becomes DISPLAY2. During replaceLayout the list
// holds the monitors resolved so far, so numbers follow layout order.
SimMonitor resolve(Displays& d, MonitorSpec spec) {
    if (isEmpty(spec.work)) spec.work = spec.rect;
    if (spec.device.empty()) {
        int n = 1;
        // Monitors whose names lack the prefix count as 0, which never equals `n`, so they never
        // block a number.
        while (std::any_of(d.list.begin(), d.list.end(),
                           [n](const SimMonitor& m) { return displayNumber(m.spec.device) == n; }))
            ++n;
        spec.device = displayName(n);
    }
    if (!spec.deviceIds) spec.deviceIds = std::vector<std::string>{generatedId(displayNumber(spec.device))};
    SimMonitor m;
    m.handle = d.nextHandle++;
    m.spec = std::move(spec);
    return m;
}

// Clearing first lets numbering start again at 1; the new monitors still get new handles, so old
// handles stop matching.
void replaceLayout(Displays& d, const std::vector<MonitorSpec>& layout) {
    d.list.clear();
    for (const MonitorSpec& spec : layout) d.list.push_back(resolve(d, spec));
    choosePrimary(d.list);
}

// Function-local so that the product's static initialisers can enumerate.
Displays& displays() {
    // Allocated and never deleted, so it outlives static destruction; the variable is read here on
    // first use and later only by resetDisplay.
    static Displays* d = [] {
        auto* made = new Displays;
        replaceLayout(*made, initialLayout());
        return made;
    }();
    return *d;
}

// Linear search by handle value; null or stale handles give nullptr. The pointer stays valid only
// until the list changes.
SimMonitor* findMonitor(HMONITOR handle) {
    for (SimMonitor& m : displays().list)
        if (m.handle == reinterpret_cast<uintptr_t>(handle)) return &m;
    return nullptr;
}

const SimMonitor* primary() {
    for (const SimMonitor& m : displays().list)
        if (m.spec.primary) return &m;
    return nullptr;
}

HMONITOR toHandle(const SimMonitor* m) { return m ? reinterpret_cast<HMONITOR>(m->handle) : nullptr; }

// Gap on each axis, 0 where the ranges overlap. Probe {2000,0,2001,1} against {0,0,1920,1080}: dx
// = 2000-1920+1 = 81, dy = 0, result 6561.
long long distanceSquared(const RECT& a, const RECT& b) {
    long long dx = std::max({0L, static_cast<long>(b.left - a.right + 1), static_cast<long>(a.left - b.right + 1)});
    long long dy = std::max({0L, static_cast<long>(b.top - a.bottom + 1), static_cast<long>(a.top - b.bottom + 1)});
    return dx * dx + dy * dy;
}

// Touching rectangles give 0; long long keeps large products from overflowing.
long long overlap(const RECT& a, const RECT& b) {
    long long w = std::min(a.right, b.right) - std::max(a.left, b.left);
    long long h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return (w > 0 && h > 0) ? w * h : 0;
}

// The monitor a rectangle overlaps most; with none, the flags decide.
const SimMonitor* monitorForRect(const RECT& rect, DWORD flags) {
    const SimMonitor* best = nullptr;
    long long bestArea = 0;
    // An empty rectangle, such as a point, becomes a 1x1 probe at its top-left so it can still
    // overlap. The strict `>` lets the earliest monitor win an equal area.
    RECT probe = isEmpty(rect) ? RECT{rect.left, rect.top, rect.left + 1, rect.top + 1} : rect;
    for (const SimMonitor& m : displays().list) {
        long long area = overlap(probe, m.spec.rect);
        if (area > bestArea) best = &m, bestArea = area;
    }
    // Any flag other than these two, including unknown values, falls through to the nearest
    // monitor; with no monitors the result is nullptr.
    if (best || flags == MONITOR_DEFAULTTONULL) return best;
    if (flags == MONITOR_DEFAULTTOPRIMARY) return primary();
    long long bestDistance = LLONG_MAX;
    for (const SimMonitor& m : displays().list) {
        long long dist = distanceSquared(probe, m.spec.rect);
        if (dist < bestDistance) best = &m, bestDistance = dist;
    }
    return best;
}

// The box includes any gaps between monitors.
RECT boundingBox() {
    const auto& list = displays().list;
    if (list.empty()) return RECT{0, 0, 0, 0};
    RECT box = list.front().spec.rect;
    for (const SimMonitor& m : list) {
        box.left = std::min(box.left, m.spec.rect.left);
        box.top = std::min(box.top, m.spec.rect.top);
        box.right = std::max(box.right, m.spec.rect.right);
        box.bottom = std::max(box.bottom, m.spec.rect.bottom);
    }
    return box;
}

// Per-monitor aware sees the monitor's own dpi, system aware sees the primary's, and unaware or
// unset (-1) sees 96.
UINT effectiveDpi(const SimMonitor& m) {
    switch (displays().awareness) {
    case PROCESS_PER_MONITOR_DPI_AWARE: return m.spec.dpi;
    case PROCESS_SYSTEM_DPI_AWARE: return primary() ? primary()->spec.dpi : 96;
    default: return 96;
    }
}

}  // namespace

void onDisplayChanged(std::function<void()> hook) {
    Lock lock(deskLock());
    displays().hooks.push_back(std::move(hook));
}

bool pointOnAnyMonitor(POINT pt) {
    Lock lock(deskLock());
    for (const SimMonitor& m : displays().list)
        if (inside(m.spec.rect, pt)) return true;
    return false;
}

// Each rectangle is right- and bottom-exclusive, hence the -1 in the clamp; a point on a monitor
// returns itself, and the first monitor wins equal distances.
POINT nearestPointOnMonitors(POINT pt) {
    Lock lock(deskLock());
    POINT best = pt;
    long long bestDistance = LLONG_MAX;
    for (const SimMonitor& m : displays().list) {
        const RECT& r = m.spec.rect;
        POINT p{std::clamp(pt.x, r.left, r.right - 1), std::clamp(pt.y, r.top, r.bottom - 1)};
        long long dx = p.x - pt.x, dy = p.y - pt.y;
        if (dx * dx + dy * dy < bestDistance) best = p, bestDistance = dx * dx + dy * dy;
    }
    return best;
}

RECT virtualScreen() {
    Lock lock(deskLock());
    return boundingBox();
}

RECT primaryMonitorRect() {
    Lock lock(deskLock());
    const SimMonitor* m = primary();
    return m ? m->spec.rect : RECT{0, 0, 0, 0};
}

bool monitorAreasNearest(const RECT& rect, RECT* monitor, RECT* work) {
    Lock lock(deskLock());
    const SimMonitor* m = monitorForRect(rect, MONITOR_DEFAULTTONEAREST);
    // False only when there are no monitors, since the nearest rule picks one otherwise.
    if (!m) return false;
    if (monitor) *monitor = m->spec.rect;
    if (work) *work = m->spec.work;
    return true;
}

}  // namespace winsim::detail

using namespace winsim::detail;

// ---- Win32 ----------------------------------------------------------------------

BOOL WINAPI EnumDisplayMonitors(HDC, LPCRECT clip, MONITORENUMPROC proc, LPARAM lParam) {
    // The device context is ignored; each snapshot rectangle is the monitor clipped to `clip`, and
    // monitors clipped away are skipped.
    if (!proc) return FALSE;
    std::vector<std::pair<HMONITOR, RECT>> snapshot;
    {
        Lock lock(deskLock());
        for (const SimMonitor& m : displays().list) {
            RECT r = m.spec.rect;
            if (clip) {
                r = RECT{std::max(r.left, clip->left), std::max(r.top, clip->top), std::min(r.right, clip->right),
                         std::min(r.bottom, clip->bottom)};
                if (isEmpty(r)) continue;
            }
            snapshot.emplace_back(toHandle(&m), r);
        }
    }
    // The procedure runs without the desktop lock: it may call anything.
    for (auto& [handle, rect] : snapshot) {
        // ProductCall clears the thread's desktop-code and system-work depths for the callback and
        // restores them afterwards.
        ProductCall product;
        // The procedure gets a pointer to the snapshot copy, so changing it alters no monitor;
        // FALSE stops the loop, yet the call still returns TRUE.
        if (!proc(handle, nullptr, &rect, lParam)) break;
    }
    return TRUE;
}

BOOL WINAPI GetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info) {
    // Only the two known structure sizes are accepted; the extended one also receives the device
    // name, cut to CCHDEVICENAME.
    if (!info || (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXA))) return FALSE;
    Lock lock(deskLock());
    const SimMonitor* m = findMonitor(monitor);
    if (!m || m->failInfo || displays().failAllInfo) return FALSE;
    info->rcMonitor = m->spec.rect;
    info->rcWork = m->spec.work;
    info->dwFlags = m->spec.primary ? MONITORINFOF_PRIMARY : 0;
    if (info->cbSize == sizeof(MONITORINFOEXA))
        copyText(static_cast<MONITORINFOEXA*>(info)->szDevice, CCHDEVICENAME, m->spec.device);
    return TRUE;
}

namespace {

void describeAdapter(const SimMonitor& m, DISPLAY_DEVICEA* out) {
    copyText(out->DeviceName, sizeof out->DeviceName, m.spec.device);
    copyText(out->DeviceString, sizeof out->DeviceString, "WinSim Display Adapter");
    out->StateFlags = DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | (m.spec.primary ? DISPLAY_DEVICE_PRIMARY_DEVICE : 0);
    copyText(out->DeviceID, sizeof out->DeviceID, "PCI\\VEN_1AF4&DEV_1050");
    copyText(out->DeviceKey, sizeof out->DeviceKey,
             "\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Video\\" + m.spec.device.substr(4));
}

void describeMonitorDevice(const SimMonitor& m, DWORD index, DISPLAY_DEVICEA* out) {
    char key[128];
    std::snprintf(key, sizeof key, "\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Class\\%s\\%04d",
                  kMonitorClassGuid, displayNumber(m.spec.device) - 1 + static_cast<int>(index));
    copyText(out->DeviceName, sizeof out->DeviceName, m.spec.device + "\\SimMonitor" + std::to_string(index));
    copyText(out->DeviceString, sizeof out->DeviceString, "Generic PnP SimMonitor");
    out->StateFlags = DISPLAY_DEVICE_ACTIVE | DISPLAY_DEVICE_ATTACHED;
    copyText(out->DeviceID, sizeof out->DeviceID, (*m.spec.deviceIds)[index]);
    copyText(out->DeviceKey, sizeof out->DeviceKey, key);
}

}  // namespace

// A null device lists adapters by list position; a named device, compared case-insensitively,
// lists its monitor ids. The flags are ignored.
BOOL WINAPI EnumDisplayDevicesA(LPCSTR device, DWORD index, PDISPLAY_DEVICEA info, DWORD) {
    if (!info || info->cb != sizeof(DISPLAY_DEVICEA)) return FALSE;
    Lock lock(deskLock());
    const auto& list = displays().list;
    if (!device) {
        if (index >= list.size()) return FALSE;
        describeAdapter(list[index], info);
        return TRUE;
    }
    for (const SimMonitor& m : list) {
        if (!equalsNoCase(m.spec.device, device)) continue;
        // deviceIds is always engaged after resolve, so only its size needs checking.
        if (index >= m.spec.deviceIds->size()) return FALSE;
        describeMonitorDevice(m, index, info);
        return TRUE;
    }
    return FALSE;
}

HMONITOR WINAPI MonitorFromPoint(POINT pt, DWORD flags) {
    Lock lock(deskLock());
    return toHandle(monitorForRect(RECT{pt.x, pt.y, pt.x + 1, pt.y + 1}, flags));
}

HMONITOR WINAPI MonitorFromRect(LPCRECT rect, DWORD flags) {
    if (!rect) return nullptr;
    Lock lock(deskLock());
    return toHandle(monitorForRect(*rect, flags));
}

HMONITOR WINAPI MonitorFromWindow(HWND hwnd, DWORD flags) {
    Lock lock(deskLock());
    Window* w = findWindow(hwnd);
    // An unknown window gives the primary under every flag except MONITOR_DEFAULTTONULL, even
    // under the nearest rule.
    if (!w) return flags == MONITOR_DEFAULTTONULL ? nullptr : toHandle(primary());
    // A minimised window counts where it will be restored.
    return toHandle(monitorForRect(w->minimized ? w->normalRect : w->rect, flags));
}

// Screen size comes from the primary, the virtual screen from the bounding box; with no monitors
// both read 0. displayChanged calls this while it already holds the desktop lock.
int WINAPI GetSystemMetrics(int index) {
    Lock lock(deskLock());
    const SimMonitor* p = primary();
    RECT box = boundingBox();
    switch (index) {
    case SM_CXSCREEN: return p ? p->spec.rect.right - p->spec.rect.left : 0;
    case SM_CYSCREEN: return p ? p->spec.rect.bottom - p->spec.rect.top : 0;
    case SM_XVIRTUALSCREEN: return box.left;
    case SM_YVIRTUALSCREEN: return box.top;
    case SM_CXVIRTUALSCREEN: return box.right - box.left;
    case SM_CYVIRTUALSCREEN: return box.bottom - box.top;
    case SM_CMONITORS: return static_cast<int>(displays().list.size());
    case SM_SAMEDISPLAYFORMAT: return 1;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    default: return 0;
    }
}

BOOL WINAPI SystemParametersInfoA(UINT action, UINT, PVOID data, UINT) {
    // Only the work-area query is answered, with the primary's work area.
    if (action != SPI_GETWORKAREA || !data) return FALSE;
    Lock lock(deskLock());
    const SimMonitor* p = primary();
    *static_cast<RECT*>(data) = p ? p->spec.work : RECT{0, 0, 0, 0};
    return TRUE;
}

HRESULT WINAPI winsim_SetProcessDpiAwareness(int value) {
    if (value < PROCESS_DPI_UNAWARE || value > PROCESS_PER_MONITOR_DPI_AWARE) return E_INVALIDARG;
    Lock lock(deskLock());
    // Awareness is set once; further calls fail until resetDisplay clears it.
    if (displays().awareness >= 0) return E_ACCESSDENIED;
    displays().awareness = value;
    return S_OK;
}

HRESULT WINAPI winsim_GetDpiForMonitor(HMONITOR monitor, int type, UINT* dpiX, UINT* dpiY) {
    // Every accepted DPI type returns the same effective value for both axes.
    if (!dpiX || !dpiY || type < MDT_EFFECTIVE_DPI || type > MDT_RAW_DPI) return E_INVALIDARG;
    Lock lock(deskLock());
    const SimMonitor* m = findMonitor(monitor);
    if (!m) return E_INVALIDARG;
    *dpiX = *dpiY = effectiveDpi(*m);
    return S_OK;
}

// ---- Drive API ------------------------------------------------------------------

namespace winsim {

namespace {

// Runs after a change made under the lock: the hooks first (the cursor goes
// back onto a monitor), then the broadcast, as a mode change does.
void displayChanged() {
    std::vector<std::function<void()>> hooks;
    LPARAM size;
    {
        Lock lock(deskLock());
        // Hooks are copied under the lock and run after it is released, so a hook may take the
        // lock or call anything.
        hooks = displays().hooks;
        // The primary size goes in the low and high words; 32 is the bit depth sent as wParam.
        size = MAKELPARAM(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    }
    for (auto& hook : hooks) hook();
    broadcastTopLevel(WM_DISPLAYCHANGE, 32, size);
}

// Applies `change` to the monitor under the lock; a display change follows
// when it returns true.
bool changeMonitor(HMONITOR handle, const std::function<bool(SimMonitor&)>& change) {
    {
        Lock lock(deskLock());
        SimMonitor* m = findMonitor(handle);
        // A change returning false skips both the primary check and the broadcast.
        if (!m || !change(*m)) return false;
        choosePrimary(displays().list);
    }
    displayChanged();
    return true;
}

}  // namespace

// Every old handle is replaced, and the display change is broadcast afterwards.
void setMonitors(const std::vector<MonitorSpec>& layout) {
    {
        Lock lock(deskLock());
        replaceLayout(displays(), layout);
    }
    displayChanged();
}

HMONITOR addMonitor(const MonitorSpec& spec, int position) {
    HMONITOR handle;
    {
        Lock lock(deskLock());
        auto& list = displays().list;
        // A new primary unflags the others so that choosePrimary keeps the new one.
        if (spec.primary)
            for (SimMonitor& m : list) m.spec.primary = false;
        SimMonitor m = resolve(displays(), spec);
        // The handle is a value, not the address, so it stays valid after the move and insert; a
        // negative or too-large position appends.
        handle = toHandle(&m);
        size_t at = position < 0 ? list.size() : std::min(list.size(), static_cast<size_t>(position));
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(m));
        choosePrimary(list);
    }
    displayChanged();
    return handle;
}

bool removeMonitor(HMONITOR monitor) {
    {
        Lock lock(deskLock());
        auto& list = displays().list;
        SimMonitor* m = findMonitor(monitor);
        if (!m) return false;
        bool wasPrimary = m->spec.primary;
        // The index comes from the pointer's distance into the vector. Removing the primary clears
        // all flags, so choosePrimary picks again by origin or order.
        list.erase(list.begin() + (m - list.data()));
        if (wasPrimary)
            for (SimMonitor& other : list) other.spec.primary = false;
        choosePrimary(list);
    }
    displayChanged();
    return true;
}

bool moveMonitor(HMONITOR monitor, const RECT& rect, const RECT& work) {
    return changeMonitor(monitor, [&](SimMonitor& m) {
        m.spec.rect = rect;
        // An empty work area becomes the whole new rectangle.
        m.spec.work = detail::isEmpty(work) ? rect : work;
        return true;
    });
}

bool setMonitorDpi(HMONITOR monitor, UINT dpi) {
    return changeMonitor(monitor, [&](SimMonitor& m) {
        m.spec.dpi = dpi;
        return true;
    });
}

bool setPrimaryMonitor(HMONITOR monitor) {
    return changeMonitor(monitor, [](SimMonitor& chosen) {
        // choosePrimary afterwards keeps this monitor as the only primary.
        for (SimMonitor& m : displays().list) m.spec.primary = (&m == &chosen);
        return true;
    });
}

// `order` must be a permutation of the current handles: same count, all known, no repeats. Any
// failure returns false with the list unchanged and nothing broadcast. Copies keep their primary
// flags, so no new choice is needed.
bool setMonitorOrder(const std::vector<HMONITOR>& order) {
    {
        Lock lock(deskLock());
        auto& list = displays().list;
        if (order.size() != list.size()) return false;
        std::vector<SimMonitor> reordered;
        for (HMONITOR handle : order) {
            SimMonitor* m = findMonitor(handle);
            if (!m) return false;
            reordered.push_back(*m);
        }
        for (size_t i = 0; i < reordered.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                if (reordered[i].handle == reordered[j].handle) return false;
        list = std::move(reordered);
    }
    displayChanged();
    return true;
}

std::vector<HMONITOR> monitors() {
    Lock lock(deskLock());
    std::vector<HMONITOR> handles;
    for (const SimMonitor& m : displays().list) handles.push_back(toHandle(&m));
    return handles;
}

std::optional<MonitorSpec> monitorSpec(HMONITOR monitor) {
    Lock lock(deskLock());
    const SimMonitor* m = findMonitor(monitor);
    if (!m) return std::nullopt;
    return m->spec;
}

// A null monitor switches failure for all monitors; an unknown handle is ignored.
void failMonitorInfo(HMONITOR monitor, bool fail) {
    Lock lock(deskLock());
    if (!monitor) {
        displays().failAllInfo = fail;
        return;
    }
    if (SimMonitor* m = findMonitor(monitor)) m->failInfo = fail;
}

int processDpiAwareness() {
    Lock lock(deskLock());
    // Unset awareness is reported as 0.
    return std::max(displays().awareness, 0);
}

// The layout is read again from the environment and no display change is broadcast; registered
// hooks stay.
void resetDisplay() {
    {
        Lock lock(deskLock());
        Displays& d = displays();
        replaceLayout(d, initialLayout());
        d.failAllInfo = false;
        d.awareness = -1;
    }
    detail::resetGdi();
    detail::resetShell();
}

}  // namespace winsim
