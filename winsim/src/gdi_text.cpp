// GDI text: deterministic metrics per face, height and weight, word-wrapped
// layout, and the journal of text drawn into each window.
#include "gdi_internal.h"

#include <cstring>
#include <strings.h>

namespace winsim::detail::graphics {

namespace {

// ---- Text ---------------------------------------------------------------------

int cellHeight(const LOGFONTA& f) {
    // A positive lfHeight is the cell height itself. A negative one is a character height, scaled
    // by 6/5 and rounded: -20 gives (120+4)/5 = 24 and -13 gives 82/5 = 16. Zero gives 16.
    if (f.lfHeight > 0) return f.lfHeight;
    if (f.lfHeight < 0) return (-f.lfHeight * 6 + 4) / 5;
    return 16;
}

// The comparison ignores case, so "arial" matches "Arial".
bool faceIs(const LOGFONTA& f, const char* name) { return strcasecmp(f.lfFaceName, name) == 0; }

// Narrow and wide letters get half and one and a half of the face's base
// width; fixed-pitch faces give every character the base width.
int charWidth(const LOGFONTA& f, char c) {
    bool fixed = (f.lfPitchAndFamily & 3) == FIXED_PITCH || faceIs(f, "Courier") || faceIs(f, "Courier New") ||
                 faceIs(f, "Terminal") || faceIs(f, "Fixedsys") || faceIs(f, "Consolas");
    int percent = faceIs(f, "Verdana") ? 58 : faceIs(f, "Arial") ? 50 : fixed ? 60 : 52;
    if (f.lfWeight >= 600) percent += 5;
    // Arial at lfHeight -20 has a cell of 24, giving a base of (24*50+50)/100 = 12; narrow letters
    // get 6 and wide ones 18. At weight 600 or more the percent becomes 55, giving a base of
    // (1320+50)/100 = 13.
    int base = std::max(1, (cellHeight(f) * percent + 50) / 100);
    if (fixed) return base;
    if (std::strchr(" .,:;'!|iIjlft()[]", c)) return std::max(1, base / 2);
    if (std::strchr("mwMW@%", c)) return base * 3 / 2;
    return base;
}

int lineWidth(const LOGFONTA& f, const std::string& text) {
    int width = 0;
    for (char c : text) width += charWidth(f, c);
    return width;
}

// Greedy wrapping on single spaces. A word wider than maxWidth stays whole on a line of its own,
// and an empty paragraph yields one empty line.
std::vector<std::string> wrapParagraph(const LOGFONTA& f, const std::string& paragraph, int maxWidth) {
    std::vector<std::string> lines;
    std::string line;
    size_t start = 0;
    // Using <= lets the piece after the last space be handled; find's npos is clamped to the end.
    while (start <= paragraph.size()) {
        size_t end = std::min(paragraph.find(' ', start), paragraph.size());
        std::string word = paragraph.substr(start, end - start);
        std::string joined = line.empty() ? word : line + " " + word;
        // The width is measured with the joining space included.
        if (!line.empty() && lineWidth(f, joined) > maxWidth) {
            lines.push_back(line);
            line = word;
        } else {
            line = joined;
        }
        start = end + 1;
    }
    lines.push_back(line);
    return lines;
}

std::vector<std::string> layoutText(const LOGFONTA& f, const std::string& text, UINT format, int maxWidth) {
    // DT_SINGLELINE returns the text unchanged, newlines and all, as one line.
    if (format & DT_SINGLELINE) return {text};
    std::vector<std::string> lines;
    size_t start = 0;
    // A trailing newline yields a final empty line: "a\n" gives "a" and "".
    while (start <= text.size()) {
        size_t end = std::min(text.find('\n', start), text.size());
        std::string paragraph = text.substr(start, end - start);
        // Drops the CR of a CRLF pair so that it is neither shown nor measured.
        if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
        if (format & DT_WORDBREAK) {
            for (auto& line : wrapParagraph(f, paragraph, maxWidth)) lines.push_back(std::move(line));
        } else {
            lines.push_back(paragraph);
        }
        start = end + 1;
    }
    return lines;
}

void journal(const DcState& dc, winsim::TextDrawn entry) {
    // Only window DCs are journalled. Font, colours and background mode are captured as they are
    // at draw time.
    if (dc.type != DcState::Window) return;
    entry.font = describe(fontOf(dc));
    entry.textColor = dc.text;
    entry.bkColor = dc.bk;
    entry.bkMode = dc.bkMode;
    state().text[dc.hwnd].push_back(std::move(entry));
}

std::string textOf(LPCSTR text, int length) {
    // A negative length means the text is NUL-terminated.
    return length < 0 ? std::string(text) : std::string(text, static_cast<size_t>(length));
}

}  // namespace

}  // namespace winsim::detail::graphics

using namespace winsim::detail;
using namespace winsim::detail::graphics;

// ---- Drawing text ----------------------------------------------------------------

int WINAPI DrawTextA(HDC hdc, LPCSTR text, int length, LPRECT rect, UINT format) {
    if (!text || !rect) return 0;
    Lock lock(deskLock());
    DcState* dc = dcOf(hdc);
    if (!dc) return 0;
    const LOGFONTA& font = fontOf(*dc);
    std::string s = textOf(text, length);
    std::vector<std::string> lines = layoutText(font, s, format, rect->right - rect->left);
    // Every line, empty ones included, adds one cell height.
    int height = static_cast<int>(lines.size()) * cellHeight(font);
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const auto& line : lines) widest = std::max(widest, lineWidth(font, line));
        // With DT_WORDBREAK the caller's width is kept; otherwise the width shrinks or grows to
        // fit the widest line. DT_CALCRECT only measures and journals nothing.
        if (!(format & DT_WORDBREAK)) rect->right = rect->left + widest;
        rect->bottom = rect->top + height;
        return height;
    }
    journal(*dc, winsim::TextDrawn{.text = s, .rect = *rect, .format = format, .lines = std::move(lines)});
    return height;
}

BOOL WINAPI TextOutA(HDC hdc, int x, int y, LPCSTR text, int length) {
    // Unlike DrawTextA, a negative length is rejected here rather than read as NUL-terminated.
    if (!text || length < 0) return FALSE;
    Lock lock(deskLock());
    DcState* dc = dcOf(hdc);
    if (!dc) return FALSE;
    std::string s = textOf(text, length);
    const LOGFONTA& font = fontOf(*dc);
    RECT extent{x, y, x + lineWidth(font, s), y + cellHeight(font)};
    journal(*dc, winsim::TextDrawn{.text = s, .rect = extent, .textOut = true, .lines = {s}});
    return TRUE;
}

BOOL WINAPI GetTextExtentPoint32A(HDC hdc, LPCSTR text, int length, LPSIZE size) {
    if (!text || !size || length < 0) return FALSE;
    Lock lock(deskLock());
    DcState* dc = dcOf(hdc);
    if (!dc) return FALSE;
    const LOGFONTA& font = fontOf(*dc);
    *size = SIZE{lineWidth(font, textOf(text, length)), cellHeight(font)};
    return TRUE;
}

// ---- Drive API ------------------------------------------------------------------------

namespace winsim {

std::vector<TextDrawn> textDrawn(HWND hwnd) {
    Lock lock(deskLock());
    auto it = state().text.find(hwnd);
    return it == state().text.end() ? std::vector<TextDrawn>{} : it->second;
}

SIZE textExtent(HFONT font, const std::string& text) {
    Lock lock(deskLock());
    GdiObject* o = find(font, Kind::Font);
    // An unknown font falls back to the stock SYSTEM_FONT, whose handle is kStockBase plus four
    // times its index.
    const LOGFONTA& f = o ? o->font : find(kStockBase + SYSTEM_FONT * 4)->font;
    return SIZE{lineWidth(f, text), cellHeight(f)};
}

}  // namespace winsim
