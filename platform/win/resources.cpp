// Resources of a program module: pictures decoded from XPM, accelerator tables, window classes.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <tuple>

#include "platform/win/desktop.h"

namespace win {
namespace {

// Decoded pictures live as long as the program, as resources of a loaded module do.
const Bitmap* Cached(const char* const* xpm, int cx, int cy) {
    // The key is the address of the picture data plus the size asked for, so each size has its own
    // entry. The map holds pointers, so pictures already handed out stay put as it grows.
    static std::map<std::tuple<const char* const*, int, int>, std::unique_ptr<Bitmap>> cache;
    auto key = std::make_tuple(xpm, cx, cy);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second.get();
    Bitmap picture = DecodeXpm(xpm);
    // A picture that does not decode is not cached; the next request tries again and gets null
    // again.
    if (picture.width == 0) return nullptr;
    // Scaling needs both sizes to be positive; with 0 for either one the picture keeps its own
    // size.
    if (cx > 0 && cy > 0 && (cx != picture.width || cy != picture.height)) {
        Bitmap scaled{cx, cy, std::vector<COLORREF>(static_cast<std::size_t>(cx) * cy)};
        // Nearest neighbour by integer division: scaling 4 rows down to 2, row 1 reads source row
        // 1 * 4 / 2 = 2. As y stays below cy, the source row stays below the picture's height, and
        // likewise for columns.
        for (int y = 0; y < cy; ++y)
            for (int x = 0; x < cx; ++x)
                scaled.pixels[static_cast<std::size_t>(y) * cx + x] =
                    picture.pixels[static_cast<std::size_t>(y * picture.height / cy) * picture.width + x * picture.width / cx];
        picture = std::move(scaled);
    }
    return cache.emplace(key, std::make_unique<Bitmap>(std::move(picture))).first->second.get();
}

// The first image with the name wins; a null module or name finds nothing.
const char* const* FindImage(HINSTANCE instance, const char* name) {
    if (!instance || !name) return nullptr;
    for (const ImageResource& image : instance->images)
        if (image.name == name) return image.xpm;
    return nullptr;
}

}  // namespace

// Any flaw in the data gives an empty Bitmap of width 0, never a partly filled picture, and Cached
// tests for just that.
Bitmap DecodeXpm(const char* const* xpm) {
    if (!xpm || !xpm[0]) return {};
    int width = 0, height = 0, colours = 0, perPixel = 0;
    // The header holds width, height, number of colours and characters per pixel. The limits keep
    // the products below within an int and bound the memory set aside for pixels.
    if (std::sscanf(xpm[0], "%d %d %d %d", &width, &height, &colours, &perPixel) != 4 || width <= 0 ||
        height <= 0 || colours <= 0 || perPixel <= 0 || perPixel > 4 || width > 4096 || height > 4096)
        return {};
    std::map<std::string, COLORREF> palette;
    for (int i = 1; i <= colours; ++i) {
        const char* line = xpm[i];
        if (!line || std::strlen(line) < static_cast<std::size_t>(perPixel)) return {};
        // Reading starts behind the key characters, which may themselves be spaces and would be
        // lost if the line were split from its start.
        std::istringstream rest(line + perPixel);
        std::string key, value;
        unsigned r, g, b;
        // Only the form "c #RRGGBB" is taken, 7 characters with the hash. A named colour fails the
        // whole picture.
        if (!(rest >> key >> value) || key != "c" || value.size() != 7 ||
            std::sscanf(value.c_str(), "#%2x%2x%2x", &r, &g, &b) != 3)
            return {};
        palette[std::string(line, static_cast<std::size_t>(perPixel))] = RGB(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b));
    }
    Bitmap picture{width, height, {}};
    picture.pixels.reserve(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        // The pixel rows follow the header and the palette: with 2 colours, row 0 is xpm[3].
        const char* row = xpm[1 + colours + y];
        // The length must match exactly, so the lookups below cannot run past the end of the row.
        if (!row || std::strlen(row) != static_cast<std::size_t>(width * perPixel)) return {};
        for (int x = 0; x < width; ++x) {
            auto colour = palette.find(std::string(row + x * perPixel, static_cast<std::size_t>(perPixel)));
            if (colour == palette.end()) return {};
            picture.pixels.push_back(colour->second);
        }
    }
    return picture;
}

// Sizes of 0 ask for the picture as drawn, without scaling.
HBITMAP LoadBitmap(HINSTANCE instance, const char* name) { return LoadImage(instance, name, IMAGE_BITMAP, 0, 0); }

HICON LoadIcon(HINSTANCE instance, const char* name) { return LoadImage(instance, name, IMAGE_ICON, 0, 0); }

// The type is ignored: icons and bitmaps share one list of images and one cache, so equal requests
// give the same pointer.
const Bitmap* LoadImage(HINSTANCE instance, const char* name, UINT, int cx, int cy) {
    const char* const* xpm = FindImage(instance, name);
    return xpm ? Cached(xpm, cx, cy) : nullptr;
}

// The result points into the module's own table, so it lasts as long as the module does and is not
// the caller's to free.
HACCEL LoadAccelerators(HINSTANCE instance, const char* name) {
    if (!instance || !name) return nullptr;
    for (const AcceleratorTable& table : instance->accelerators)
        if (table.name == name) return &table;
    return nullptr;
}

}  // namespace win
