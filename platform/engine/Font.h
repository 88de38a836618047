#pragma once
// The one font every text is measured and drawn with, whatever font name it asks for, so that a
// text has the same size on every machine: a real outline font read through FreeType (the path
// is fixed when the project is configured; setFontFile changes it). Sizes are in points; a text
// of size S is laid out with the font's own advances (unhinted, no kerning) and its own line
// height (ascender - descender + line gap, scaled to S).
//
// Without the font file (or with one FreeType cannot open) texts are measured with stand-in
// metrics (0.5 x S for an ASCII character, 1.0 x S for any other, lines 1.2 x S) and drawn as
// nothing; the log says so once.
//
// Line pictures (alpha masks) are kept in a small cache, keyed by text, size and outline, so a
// label drawn every frame is rasterized once. Main thread (the engine's thread) only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine::font {

// The font file in use, and a different one (tests); the cache is dropped.
const std::string& fontFile();
void setFontFile(const std::string& path);
// True when the font file could be opened.
bool available();

// The byte length of the UTF-8 character at text[i] (1 for a stray or cut byte).
size_t charLength(const std::string& text, size_t i);
// The code point of the UTF-8 character at text[i] that is n bytes long (0xFFFD for a stray byte).
unsigned decode(const std::string& text, size_t i, size_t n);

float advance(unsigned codepoint, float size);
float lineHeight(float size);
// Above the baseline, in the line's box.
float ascender(float size);

// The picture of one line of text: coverage 0..255, rows from the top, at one pixel per point;
// the line's box starts `left` pixels right of the picture's left edge and `top` pixels below its
// top (an outline of R pixels makes the picture R pixels larger on every side).
struct LineMask {
    int width = 0, height = 0;
    int left = 0, top = 0;
    std::vector<uint8_t> alpha;
};
// Null for an empty line or without a font. outline: the pixels the glyphs are grown by.
std::shared_ptr<const LineMask> lineMask(const std::string& utf8, float size, int outline);

// Drops the cached line pictures.
void clearCache();

}  // namespace engine::font
