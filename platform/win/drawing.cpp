// Drawing on a window's client area: kept with the dialog until something erases it, so that a
// backend can show it on every repaint. What is kept is what the client area shows: a drawing
// that leaves nothing of an earlier one to see replaces it, as pixels would, so a window drawn
// again every second holds no more after a day than after its first minute.
#include <algorithm>

#include "platform/win/desktop.h"

namespace win {
namespace detail {
namespace {

// A device context names the window it draws on.
HWND WindowOf(HDC dc) { return reinterpret_cast<HWND>(dc); }

// Where drawing on the window lands in its dialog's client area, and that dialog.
Window* Surface(HDC dc, POINT* offset) {
    Window* w = Find(WindowOf(dc));
    if (!w || w->foreignId) return nullptr;
    *offset = {};
    if (w->state.topLevel) return w;
    *offset = {w->state.rect.left, w->state.rect.top};
    return Find(w->state.owner);
}

bool Contains(const RECT& outer, const RECT& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
}

// The same fill or picture on the same rectangle.
bool SameDrawing(const DrawOp& a, const DrawOp& b) {
    return Contains(a.rect, b.rect) && Contains(b.rect, a.rect) && a.fill == b.fill && a.bitmap == b.bitmap &&
           a.transparent == b.transparent;
}

// Whether it hides all that lies under it: a fill does, a picture when none of its pixels has
// its transparent colour.
bool Opaque(const DrawOp& op) {
    return !op.bitmap || std::ranges::find(op.bitmap->pixels, op.transparent) == op.bitmap->pixels.end();
}

BOOL Draw(HDC dc, DrawOp op) {
    POINT offset;
    Window* top = Surface(dc, &offset);
    if (!top) return FALSE;
    op.rect = {op.rect.left + offset.x, op.rect.top + offset.y, op.rect.right + offset.x, op.rect.bottom + offset.y};
    // Drawn again where it lies, or hidden whole: nothing of the earlier drawing shows any more.
    const bool opaque = Opaque(op);
    std::erase_if(top->state.drawing, [&](const DrawOp& earlier) {
        return Contains(op.rect, earlier.rect) && (opaque || SameDrawing(op, earlier));
    });
    top->state.drawing.push_back(op);
    NotifyChanged(TopLevelHandle(WindowOf(dc)));
    return TRUE;
}

}  // namespace
}  // namespace detail

using namespace detail;

HDC GetDC(HWND window) {
    Window* w = Find(window);
    return w && !w->foreignId ? reinterpret_cast<HDC>(window) : nullptr;
}

int ReleaseDC(HWND window, HDC dc) { return IsWindow(window) && WindowOf(dc) == window; }

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    if (!rect) return 0;
    return Draw(dc, DrawOp{*rect, brush, nullptr, 0});
}

BOOL TransparentBlt(HDC dc, int x, int y, HBITMAP bitmap, COLORREF transparent) {
    if (!bitmap) return FALSE;
    return Draw(dc, DrawOp{{x, y, x + bitmap->width, y + bitmap->height}, {}, bitmap, transparent});
}

}  // namespace win
