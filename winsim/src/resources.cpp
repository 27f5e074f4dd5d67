// The program's resources (icons and bitmaps by id), the system's icons and
// cursors, and cursor shapes made by tests. Icons and cursors are user
// objects: they are not counted with the GDI objects.
#include "display_internal.h"

#include <winsim/drive_display.h>

#include <cstdlib>
#include <tuple>

namespace winsim::detail {

namespace {

// One resource of the program. Numbered entries have an empty name and named ones id 0; kind is an
// IMAGE_ constant.
struct ResourceDef {
    int id;
    const char* name;
    int kind;
    int width;  // natural size; icon groups load at 32 x 32
    int height;
};

// The resources the program's .rc file declares.
constexpr ResourceDef kResources[] = {
    {101, "", IMAGE_ICON, 32, 32},        {104, "", IMAGE_ICON, 20, 19},  {105, "", IMAGE_ICON, 97, 58},
    {106, "", IMAGE_ICON, 32, 32},        {107, "", IMAGE_ICON, 61, 61},  {0, "IDI_ICON1", IMAGE_ICON, 32, 32},
    {102, "", IMAGE_BITMAP, 48, 24},      {103, "", IMAGE_BITMAP, 48, 24}, {108, "", IMAGE_BITMAP, 620, 415},
};

struct SystemCursor {
    int id;
    winsim::CursorShape shape;
};

// System cursors by id; cursorPicture draws their shapes.
const SystemCursor kSystemCursors[] = {
    {32512, {winsim::CursorShape::AlphaColour, 32, 32, {0, 0}}},     // IDC_ARROW
    {32513, {winsim::CursorShape::Monochrome, 32, 32, {16, 16}}},    // IDC_IBEAM
    {32514, {winsim::CursorShape::AlphaColour, 32, 32, {16, 16}}},   // IDC_WAIT
    {32515, {winsim::CursorShape::Monochrome, 32, 32, {16, 16}}},    // IDC_CROSS
    {32646, {winsim::CursorShape::AlphaColour, 32, 32, {16, 16}}},   // IDC_SIZEALL
    {32648, {winsim::CursorShape::AlphaColour, 32, 32, {16, 16}}},   // IDC_NO
    {32649, {winsim::CursorShape::AlphaColour, 32, 32, {6, 0}}},     // IDC_HAND
    {32650, {winsim::CursorShape::AlphaColour, 32, 32, {0, 0}}},     // IDC_APPSTARTING
};

// Icon ids in this inclusive range load with a null instance.
constexpr int kFirstSystemIcon = 32512;  // IDI_APPLICATION
constexpr int kLastSystemIcon = 32518;

// A resource identifier, as an integer id or a name. The ordering lets it serve as part of a map
// key.
struct ResourceName {
    int id = 0;
    std::string name;
    bool operator<(const ResourceName& o) const { return id != o.id ? id < o.id : name < o.name; }
};

// Icon and cursor handles start at 0x02000000 and step by 4. The shared map hands back the same
// handle for a repeated shared load.
struct Images {
    std::map<uintptr_t, std::shared_ptr<const IconImage>> icons;
    uintptr_t next = 0x02000000;
    // Shared handles: (system?, name, kind, width, height) -> handle.
    std::map<std::tuple<bool, ResourceName, int, int, int>, uintptr_t> shared;
    std::map<uintptr_t, ResourceName> bitmaps;  // loaded bitmaps
};

// Allocated once and never freed.
Images& images() {
    static auto* made = new Images;
    return *made;
}

// MAKEINTRESOURCE values keep their number, "#123" becomes id 123, and any other string becomes a
// name with id 0.
ResourceName nameOf(LPCSTR name) {
    if (IS_INTRESOURCE(name)) return ResourceName{static_cast<int>(reinterpret_cast<uintptr_t>(name)), ""};
    if (name[0] == '#') return ResourceName{std::atoi(name + 1), ""};
    return ResourceName{0, name};
}

// Both id and name must be equal, so numbered requests match only numbered entries and named
// requests only named ones; the kind must match too.
const ResourceDef* findResource(const ResourceName& name, int kind) {
    for (const ResourceDef& r : kResources)
        if (r.kind == kind && r.id == name.id && name.name == r.name) return &r;
    return nullptr;
}

// A plain picture for an icon: opaque, in a colour of its own per id.
IconImage iconPicture(const ResourceName& name, int kind, int width, int height) {
    IconImage image;
    image.kind = kind;
    image.id = name.id;
    image.name = name.name;
    image.width = width;
    image.height = height;
    // The hotspot is at the centre, so 32 x 32 gives (16, 16).
    image.hotspot = POINT{width / 2, height / 2};
    image.hasAlpha = true;
    // Alpha is always 0xFF; only the low 24 bits come from the id.
    uint32_t color = 0xFF000000 | ((static_cast<uint32_t>(name.id) * 0x3A5F1Du + 0x404040u) & 0xFFFFFF);
    image.colour.assign(static_cast<size_t>(width) * height, color);
    // An all-zero AND mask leaves every pixel drawn.
    image.andMask.assign(static_cast<size_t>(width) * height, 0);
    return image;
}

// The arrow is the triangle on and below the diagonal in the top three quarters. For height 32
// that is rows 0 to 23, with x running up to y.
bool inArrow(int x, int y, int height) { return x <= y && y < height * 3 / 4; }
// Its outline is black and its inside white. The outline is the left column, the diagonal and the
// last arrow row.
bool arrowEdge(int x, int y, int height) { return x == 0 || x == y || y == height * 3 / 4 - 1; }
// For a 32 x 32 shape this gives bars on rows 4 and 27 from x 13 to 19, and a stem at x 16 on rows
// 5 to 26.
bool inBeam(int x, int y, int width, int height) {
    int top = height / 8, bottom = height * 7 / 8 - 1, mid = width / 2;
    if (y == top || y == bottom) return x >= mid - 3 && x <= mid + 3;
    return x == mid && y > top && y < bottom;
}

IconImage cursorPicture(const winsim::CursorShape& shape) {
    IconImage image;
    image.kind = IMAGE_CURSOR;
    image.width = shape.width;
    image.height = shape.height;
    image.hotspot = shape.hotspot;
    size_t count = static_cast<size_t>(shape.width) * shape.height;
    // Every pixel starts transparent with AND 1; only pixels of the shape are changed below.
    image.andMask.assign(count, 1);
    if (shape.kind == winsim::CursorShape::Monochrome) {
        // An inverting I-beam: AND 1 and XOR 1 on the beam.
        image.monochrome = true;
        image.xorMask.assign(count, 0);
        for (int y = 0; y < shape.height; ++y)
            for (int x = 0; x < shape.width; ++x)
                image.xorMask[static_cast<size_t>(y) * shape.width + x] = inBeam(x, y, shape.width, shape.height);
        return image;
    }
    image.hasAlpha = shape.kind == winsim::CursorShape::AlphaColour;
    // Colour cursors without alpha keep a zero alpha byte.
    uint32_t opaque = image.hasAlpha ? 0xFF000000 : 0;
    image.colour.assign(count, 0);
    for (int y = 0; y < shape.height; ++y) {
        for (int x = 0; x < shape.width; ++x) {
            if (!inArrow(x, y, shape.height)) continue;
            size_t at = static_cast<size_t>(y) * shape.width + x;
            image.andMask[at] = 0;
            image.colour[at] = opaque | (arrowEdge(x, y, shape.height) ? 0 : 0xFFFFFF);
        }
    }
    return image;
}

// Every caller holds the desk lock.
HICON addIcon(IconImage image) {
    Images& im = images();
    uintptr_t handle = im.next;
    im.next += 4;
    im.icons[handle] = std::make_shared<const IconImage>(std::move(image));
    return reinterpret_cast<HICON>(handle);
}

// Handles of LoadIcon, LoadCursor and LR_SHARED images stay the same for
// every load of the same picture.
HICON sharedIcon(bool system, const ResourceName& name, int kind, int width, int height,
                 const std::function<IconImage()>& make) {
    Lock lock(deskLock());
    // The system flag and the size are part of the key. A program icon and a system icon with the
    // same id therefore get separate handles, as do two sizes of one icon.
    auto key = std::make_tuple(system, name, kind, width, height);
    auto it = images().shared.find(key);
    if (it != images().shared.end()) return reinterpret_cast<HICON>(it->second);
    // make runs under the lock, once per key.
    IconImage image = make();
    image.shared = true;
    HICON handle = addIcon(std::move(image));
    images().shared[key] = reinterpret_cast<uintptr_t>(handle);
    return handle;
}

const SystemCursor* findSystemCursor(int id) {
    for (const SystemCursor& c : kSystemCursors)
        if (c.id == id) return &c;
    return nullptr;
}

HICON loadIcon(HINSTANCE instance, const ResourceName& name, int kind, int width, int height, bool shared) {
    const ResourceDef* def = instance ? findResource(name, IMAGE_ICON) : nullptr;
    // A null instance loads only the system icon range; an instance loads only the program's own
    // icons.
    bool system = !instance && name.id >= kFirstSystemIcon && name.id <= kLastSystemIcon;
    if (!def && !system) return nullptr;
    // A zero size takes the resource's natural size, or 32 for system icons.
    if (width == 0) width = def ? def->width : 32;
    if (height == 0) height = def ? def->height : 32;
    auto make = [&] { return iconPicture(name, kind, width, height); };
    if (shared) return sharedIcon(system, name, kind, width, height, make);
    Lock lock(deskLock());
    return addIcon(make());
}

HBITMAP loadBitmap(HINSTANCE instance, const ResourceName& name, int width, int height) {
    const ResourceDef* def = instance ? findResource(name, IMAGE_BITMAP) : nullptr;
    if (!def) return nullptr;
    uint32_t color = (static_cast<uint32_t>(def->id) * 0x2C1B3Au) & 0xFFFFFF;
    width = width ? width : def->width;
    height = height ? height : def->height;
    // Each load makes a new bitmap; bitmaps are never shared.
    HBITMAP bitmap = newBitmap(width, height, false, std::vector<uint32_t>(static_cast<size_t>(width) * height, color));
    Lock lock(deskLock());
    // The name is kept so imageInfo can report which resource a bitmap came from.
    images().bitmaps[reinterpret_cast<uintptr_t>(bitmap)] = name;
    return bitmap;
}

}  // namespace

std::shared_ptr<const IconImage> findIcon(HICON icon) {
    Lock lock(deskLock());
    auto it = images().icons.find(reinterpret_cast<uintptr_t>(icon));
    // The returned pointer keeps the picture readable even if the icon is destroyed afterwards.
    return it == images().icons.end() ? nullptr : it->second;
}

}  // namespace winsim::detail

using namespace winsim::detail;

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name) {
    if (!name) return nullptr;
    // LoadIcon always asks for the system icon size and always shares.
    return loadIcon(instance, nameOf(name), IMAGE_ICON, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), true);
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name) {
    if (!name || instance) return nullptr;  // the program has no cursor resources
    ResourceName id = nameOf(name);
    const SystemCursor* cursor = findSystemCursor(id.id);
    if (!cursor) return nullptr;
    auto make = [&] { return cursorPicture(cursor->shape); };
    // Cursors from here are always shared and always at the shape's own size.
    return sharedIcon(true, id, IMAGE_CURSOR, cursor->shape.width, cursor->shape.height, make);
}

HBITMAP WINAPI LoadBitmapA(HINSTANCE instance, LPCSTR name) {
    if (!name) return nullptr;
    return loadBitmap(instance, nameOf(name), 0, 0);
}

HANDLE WINAPI LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int width, int height, UINT flags) {
    // Negative sizes and loads from files fail.
    if (!name || (flags & LR_LOADFROMFILE) || width < 0 || height < 0) return nullptr;
    // Without LR_DEFAULTSIZE, a zero size means the resource's natural size.
    if ((flags & LR_DEFAULTSIZE) && width == 0) width = GetSystemMetrics(SM_CXICON);
    if ((flags & LR_DEFAULTSIZE) && height == 0) height = GetSystemMetrics(SM_CYICON);
    ResourceName id = nameOf(name);
    switch (type) {
    case IMAGE_ICON: return loadIcon(instance, id, IMAGE_ICON, width, height, flags & LR_SHARED);
    // Cursors ignore size and flags and come only from the system set.
    case IMAGE_CURSOR: return instance ? nullptr : LoadCursorA(nullptr, name);
    case IMAGE_BITMAP: return loadBitmap(instance, id, width, height);
    default: return nullptr;
    }
}

namespace {

BOOL destroyImage(HICON icon) {
    Lock lock(deskLock());
    auto it = images().icons.find(reinterpret_cast<uintptr_t>(icon));
    if (it == images().icons.end()) return FALSE;
    // A shared image stays loaded, and the call still succeeds.
    if (!it->second->shared) images().icons.erase(it);
    return TRUE;
}

}  // namespace

BOOL WINAPI DestroyIcon(HICON icon) { return destroyImage(icon); }
BOOL WINAPI DestroyCursor(HCURSOR cursor) { return destroyImage(cursor); }

namespace winsim {

ImageInfo imageInfo(HANDLE image) {
    // Icons and cursors are looked up first, then loaded bitmaps.
    if (auto icon = findIcon(static_cast<HICON>(image)))
        return ImageInfo{true,         icon->kind,       icon->id, icon->name, icon->width, icon->height,
                         icon->monochrome, icon->hotspot};
    Lock lock(deskLock());
    auto it = images().bitmaps.find(reinterpret_cast<uintptr_t>(image));
    BITMAP bm{};
    // A handle that loadBitmap did not record, or one GetObjectA cannot read, gives an empty
    // ImageInfo; otherwise the size is the bitmap's current one.
    if (it == images().bitmaps.end() || !GetObjectA(image, sizeof bm, &bm)) return ImageInfo{};
    return ImageInfo{true, IMAGE_BITMAP, it->second.id, it->second.name, bm.bmWidth, bm.bmHeight, false, {}};
}

HCURSOR makeCursor(const CursorShape& shape) {
    // Each call makes a new, unshared cursor, so DestroyCursor really removes it.
    if (shape.width <= 0 || shape.height <= 0) return nullptr;
    Lock lock(deskLock());
    return addIcon(cursorPicture(shape));
}

}  // namespace winsim
