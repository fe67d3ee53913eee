// The system colours and the brushes that paint with them.
#include "platform/win/desktop.h"

namespace win {
namespace detail {

// Looks up the system colours and resolves brushes against them. The desktop's systemColours map
// is the shared state: GetSysColor reads it, and SetSysColors changes entries already in it, then
// reports the top-level windows as changed. A system-colour brush holds just an index, so
// BrushColour looks the colour up when it is asked and a fill follows later changes.
std::map<int, COLORREF> ClassicColours() {
    return {
        {COLOR_MENU, RGB(240, 240, 240)},      {COLOR_WINDOW, RGB(255, 255, 255)},
        {COLOR_MENUTEXT, RGB(0, 0, 0)},        {COLOR_WINDOWTEXT, RGB(0, 0, 0)},
        {COLOR_HIGHLIGHT, RGB(0, 120, 215)},   {COLOR_HIGHLIGHTTEXT, RGB(255, 255, 255)},
        {COLOR_BTNFACE, RGB(240, 240, 240)},   {COLOR_BTNSHADOW, RGB(160, 160, 160)},
        {COLOR_GRAYTEXT, RGB(109, 109, 109)},  {COLOR_BTNTEXT, RGB(0, 0, 0)},
        {COLOR_BTNHIGHLIGHT, RGB(255, 255, 255)}, {COLOR_3DDKSHADOW, RGB(105, 105, 105)},
        {COLOR_3DLIGHT, RGB(227, 227, 227)},   {COLOR_INFOTEXT, RGB(0, 0, 0)},
        {COLOR_INFOBK, RGB(255, 255, 225)},
    };
}

}  // namespace detail

using namespace detail;

COLORREF GetSysColor(int index) {
    const auto& colours = TheDesktop().systemColours;
    const auto found = colours.find(index);
    return found == colours.end() ? 0 : found->second;
}

BOOL SetSysColors(int count, const int* indices, const COLORREF* colours) {
    Desktop& d = TheDesktop();
    if (count < 0 || (count > 0 && (!indices || !colours))) return FALSE;
    bool changed = false;
    for (int i = 0; i < count; ++i) {
        const auto entry = d.systemColours.find(indices[i]);
        // An index outside the table is skipped, not added, and a colour equal to the present one
        // does not count as a change. Setting the same colours again therefore repaints nothing,
        // though the call still returns TRUE.
        if (entry == d.systemColours.end() || entry->second == colours[i]) continue;
        entry->second = colours[i];
        changed = true;
    }
    // Everything painted in the old colours is painted again in the new ones.
    if (changed)
        for (HWND top : d.zOrder) NotifyChanged(top);
    return TRUE;
}

HBRUSH CreateSolidBrush(COLORREF colour) { return HBRUSH{colour, -1}; }

HBRUSH GetSysColorBrush(int index) { return HBRUSH{0, index}; }

COLORREF BrushColour(HBRUSH brush) { return brush.systemColour < 0 ? brush.colour : GetSysColor(brush.systemColour); }

}  // namespace win
