/*
 * Measures lines of text and renders them to alpha masks through FreeType, with one font held in a
 * function-local static. The font opens lazily: the first call that needs it runs open(), and
 * later calls reuse that outcome until setFontFile resets it. Drawing goes from lineMask through
 * charLength and decode to advance, so a line is drawn with the same advances it is measured with.
 * Glyph advances and finished masks are both cached beside the open font and dropped with it.
 */
#include "engine/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/Log.h"

#ifndef GAME_FONT_FILE
#define GAME_FONT_FILE ""
#endif

namespace engine::font {
namespace {

// Longest line picture, in pixels: a longer line is cut there.
constexpr int kMaxLineWidth = 8192;
constexpr size_t kMaxCachedLines = 256;

struct Face {
    std::string path = GAME_FONT_FILE;
    bool tried = false;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    float unitsPerEm = 1000.f;
    float ascender = 0.f, descender = 0.f, height = 0.f;  // font units
    std::unordered_map<unsigned, float> advances;         // font units, by code point
    std::unordered_map<std::string, std::shared_ptr<const LineMask>> lines;

    ~Face() { close(); }
    // The face goes before the library, because FT_Done_FreeType also destroys the faces it still
    // owns. Both caches hold data of this font, so they are emptied too.
    void close() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
        face = nullptr;
        library = nullptr;
        advances.clear();
        lines.clear();
    }
    bool open() {
        // One attempt per path: after a failure each later call returns false here without
        // touching the disk or logging again.
        if (tried) return face != nullptr;
        tried = true;
        if (FT_Init_FreeType(&library) != 0) {
            library = nullptr;
            log("font: FreeType cannot start; texts are not drawn");
            return false;
        }
        // A face with zero units per em counts as a failure, since every scaled metric divides by
        // that number.
        if (path.empty() || FT_New_Face(library, path.c_str(), 0, &face) != 0 || !face->units_per_EM) {
            face = nullptr;
            log("font: '%s' cannot be opened; texts are measured with stand-in metrics and not drawn", path.c_str());
            return false;
        }
        unitsPerEm = static_cast<float>(face->units_per_EM);
        ascender = static_cast<float>(face->ascender);
        descender = static_cast<float>(face->descender);
        // The descender is negative below the baseline, so the difference is the full glyph
        // extent. With ascender 800, descender -200 and height 900 the result is 1000, which keeps
        // lines from overlapping.
        height = static_cast<float>(std::max<int>(face->height, face->ascender - face->descender));
        return true;
    }
};

Face& state() {
    static Face f;
    return f;
}

// The glyph's advance in font units.
float unitsOf(Face& f, unsigned cp) {
    auto it = f.advances.find(cp);
    if (it != f.advances.end()) return it->second;
    FT_Fixed adv = 0;
    // FT_LOAD_NO_SCALE gives font units whatever size is set on the face, so one cached number
    // serves all sizes. A failed lookup is cached as 0. The face must already be open.
    if (FT_Get_Advance(f.face, FT_Get_Char_Index(f.face, cp), FT_LOAD_NO_SCALE, &adv) != 0) adv = 0;
    const float units = static_cast<float>(adv);
    f.advances.emplace(cp, units);
    return units;
}

// Grows the coverage by r pixels in every direction (a disc).
std::vector<uint8_t> grow(const std::vector<uint8_t>& a, int w, int h, int r) {
    std::vector<uint8_t> out(a.size(), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t best = 0;
            // A pixel takes the highest coverage within distance r; with r = 1 that is itself and
            // its four direct neighbours. The search stops after the row where it meets 255, as
            // nothing can exceed that.
            for (int dy = -r; dy <= r && best < 255; ++dy) {
                const int yy = y + dy;
                if (yy < 0 || yy >= h) continue;
                for (int dx = -r; dx <= r; ++dx) {
                    const int xx = x + dx;
                    if (xx < 0 || xx >= w || dx * dx + dy * dy > r * r) continue;
                    best = std::max(best, a[size_t(yy) * size_t(w) + size_t(xx)]);
                }
            }
            out[size_t(y) * size_t(w) + size_t(x)] = best;
        }
    return out;
}

}  // namespace

size_t charLength(const std::string& text, size_t i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the length: 0xC3 gives 2, 0xE2 gives 3. A lead byte cut off
    // by the end, or not followed by continuation bytes, counts as 1, so loops over a text always
    // move on.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    if (i + n > text.size()) return 1;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 1;
    return n;
}

const std::string& fontFile() { return state().path; }

// Only stores the path; the new file is opened by the next call that needs the font.
void setFontFile(const std::string& path) {
    Face& f = state();
    f.close();
    f.path = path;
    f.tried = false;
}

bool available() { return state().open(); }

unsigned decode(const std::string& s, size_t i, size_t n) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (n == 1) return c < 0x80 ? c : 0xFFFD;
    // Keeps the payload bits of the lead byte: 5, 4 or 3 for lengths 2, 3 and 4. For C3 A9 that is
    // 3, then 3 << 6 | 0x29 = 0xE9. n must come from charLength, which has checked the bytes read
    // here.
    unsigned v = c & (0x3F >> (n - 1));
    for (size_t k = 1; k < n; ++k) v = (v << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return v;
}

float advance(unsigned cp, float size) {
    if (cp == '\n' || cp == '\r') return 0.f;
    Face& f = state();
    if (!f.open()) return (cp < 0x80 ? 0.5f : 1.f) * size;
    return unitsOf(f, cp) * size / f.unitsPerEm;
}

float lineHeight(float size) {
    Face& f = state();
    if (!f.open()) return size * 6.f / 5.f;
    return f.height * size / f.unitsPerEm;
}

float ascender(float size) {
    Face& f = state();
    if (!f.open()) return size;
    // The line gap goes below the line, so the ascender is the top of the box.
    return f.ascender * size / f.unitsPerEm;
}

std::shared_ptr<const LineMask> lineMask(const std::string& text, float size, int outline) {
    Face& f = state();
    // Written as !(size > 0) so that a NaN size is refused as well.
    if (text.empty() || !(size > 0.f) || size > 2048.f || !f.open()) return nullptr;
    outline = std::clamp(outline, 0, 64);
    std::string key = text;
    // The zero byte separates the text from the numbers, so text ending in digits cannot collide
    // with another size. Sizes that round to the same 1/64 point share a picture.
    key.push_back('\0');
    key += std::to_string(std::lround(size * 64.f)) + "/" + std::to_string(outline);
    if (auto it = f.lines.find(key); it != f.lines.end()) return it->second;

    float width = 0.f;
    for (size_t i = 0; i < text.size(); i += charLength(text, i))
        width += advance(decode(text, i, charLength(text, i)), size);
    auto mask = std::make_shared<LineMask>();
    mask->left = mask->top = outline;
    // The extra pixel leaves room for the fractional pen shift. A width of 30.2 with outline 2
    // gives 31 + 4 + 1 = 36.
    mask->width = std::min(kMaxLineWidth, static_cast<int>(std::ceil(width)) + 2 * outline + 1);
    mask->height = static_cast<int>(std::ceil(lineHeight(size))) + 2 * outline;
    mask->alpha.assign(size_t(mask->width) * size_t(mask->height), 0);

    // At 72 dpi one point is one pixel; the size is in 1/64 points.
    if (FT_Set_Char_Size(f.face, 0, static_cast<FT_F26Dot6>(std::lround(size * 64.f)), 72, 72) == 0) {
        const float baseline = static_cast<float>(outline) + ascender(size);
        float pen = static_cast<float>(outline);
        for (size_t i = 0; i < text.size(); i += charLength(text, i)) {
            const unsigned cp = decode(text, i, charLength(text, i));
            const float adv = advance(cp, size);
            if (pen >= static_cast<float>(mask->width)) break;
            const float whole = std::floor(pen);
            // The fraction of the pen position goes into the outline in 1/64 pixel, the whole part
            // into x0: pen 10.25 gives a shift of 16 and column 10.
            FT_Vector shift{static_cast<FT_Pos>(std::lround((pen - whole) * 64.f)), 0};
            FT_Set_Transform(f.face, nullptr, &shift);
            if (cp > ' ' && FT_Load_Char(f.face, cp, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER) == 0) {
                const FT_GlyphSlot g = f.face->glyph;
                const FT_Bitmap& bm = g->bitmap;
                const int x0 = static_cast<int>(whole) + g->bitmap_left;
                // bitmap_top counts upward from the baseline while mask rows count downward, hence
                // the subtraction.
                const int y0 = static_cast<int>(std::lround(baseline)) - g->bitmap_top;
                for (unsigned row = 0; row < bm.rows; ++row) {
                    const int y = y0 + static_cast<int>(row);
                    if (y < 0 || y >= mask->height) continue;
                    const unsigned char* src = bm.buffer + ptrdiff_t(row) * bm.pitch;
                    for (unsigned col = 0; col < bm.width; ++col) {
                        const int x = x0 + static_cast<int>(col);
                        if (x < 0 || x >= mask->width) continue;
                        uint8_t& d = mask->alpha[size_t(y) * size_t(mask->width) + size_t(x)];
                        // The maximum keeps a neighbouring glyph's pixels where two bitmaps
                        // overlap.
                        d = std::max(d, static_cast<uint8_t>(src[col]));
                    }
                }
            }
            pen += adv;
        }
        // The transform stays set on the shared face, so it is reset for later loads.
        FT_Set_Transform(f.face, nullptr, nullptr);
    }
    if (outline > 0) mask->alpha = grow(mask->alpha, mask->width, mask->height, outline);
    // A full cache is emptied at once; masks that callers still hold live on through their shared
    // pointers.
    if (f.lines.size() >= kMaxCachedLines) f.lines.clear();
    f.lines.emplace(std::move(key), mask);
    return mask;
}

void clearCache() { state().lines.clear(); }

}  // namespace engine::font
