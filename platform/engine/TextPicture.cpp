#include "engine/TextPicture.h"

#include <algorithm>
#include <cstring>

#include "engine/Node.h"

namespace engine {
namespace text_picture {
namespace {

struct Glyph {
    char c;
    const char* rows;  // 15 cells, 3 per row from the top; '#' is lit
};

const Glyph kGlyphs[] = {
    {'0', "####.##.##.####"}, {'1', ".#.##..#..#.###"}, {'2', "###..#####..###"}, {'3', "###..#.##..####"},
    {'4', "#.##.####..#..#"}, {'5', "####..###..####"}, {'6', "####..####.####"}, {'7', "###..#..#.#..#."},
    {'8', "####.#####.####"}, {'9', "####.####..####"}, {'A', ".#.#.#####.##.#"}, {'B', "##.#.###.#.###."},
    {'C', ".###..#..#...##"}, {'D', "##.#.##.##.###."}, {'E', "####..##.#..###"}, {'F', "####..##.#..#.."},
    {'G', ".###..#.##.#.##"}, {'H', "#.##.#####.##.#"}, {'I', "###.#..#..#.###"}, {'J', "..#..#..##.#.#."},
    {'K', "#.##.###.#.##.#"}, {'L', "#..#..#..#..###"}, {'M', "#.########.##.#"}, {'N', "##.#.##.##.##.#"},
    {'O', ".#.#.##.##.#.#."}, {'P', "##.#.###.#..#.."}, {'Q', ".#.#.##.####.##"}, {'R', "##.#.###.#.##.#"},
    {'S', ".###...#...###."}, {'T', "###.#..#..#..#."}, {'U', "#.##.##.##.####"}, {'V', "#.##.##.##.#.#."},
    {'W', "#.##.########.#"}, {'X', "#.##.#.#.#.##.#"}, {'Y', "#.##.#.#..#..#."}, {'Z', "###..#.#.#..###"},
    {'.', ".............#."}, {',', "..........#.#.."}, {':', "....#.....#...."}, {'-', "......###......"},
    {'+', "....#.###.#...."}, {'/', "..#..#.#.#..#.."}, {'!', ".#..#..#.....#."}, {'?', "##...#.#.....#."},
    {'%', "#.#..#.#.#..#.#"}, {'(', ".#.#..#..#...#."}, {')', ".#...#..#..#.#."}, {'[', "##.#..#..#..##."},
    {']', ".##..#..#..#.##"}, {'#', "#.#####.#####.#"}, {'=', "...###...###..."}, {'_', "............###"},
    {'\'', ".#..#.........."}, {'"', "#.##.#........."}, {'*', "#.#.#.#.#......"}, {'<', "..#.#.#...#...#"},
    {'>', "#...#...#.#.#.."}, {' ', "..............."},
};

const char* glyphOf(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const Glyph& g : kGlyphs)
        if (g.c == c && std::strlen(g.rows) == 15) return g.rows;
    return nullptr;
}

// Next code point of UTF-8 text (bad bytes count as one character each).
bool nextChar(const std::string& s, size_t* i, unsigned* cp) {
    if (*i >= s.size()) return false;
    unsigned char c = static_cast<unsigned char>(s[*i]);
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0 || *i + static_cast<size_t>(extra) >= s.size() + (extra == 0 ? 1 : 0)) {
        *cp = 0xFFFD;
        ++*i;
        return true;
    }
    unsigned v = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) v = (v << 6) | (static_cast<unsigned char>(s[*i + k]) & 0x3F);
    *cp = v;
    *i += static_cast<size_t>(extra) + 1;
    return true;
}

void quad(RenderCommand* cmd, const AffineTransform& t, float x0, float y0, float x1, float y1, Color4B c) {
    if (cmd->vertices.size() > 65000) return;
    auto base = static_cast<uint16_t>(cmd->vertices.size());
    cmd->vertices.push_back({t.apply({x0, y0}), c, Vec2()});
    cmd->vertices.push_back({t.apply({x1, y0}), c, Vec2()});
    cmd->vertices.push_back({t.apply({x0, y1}), c, Vec2()});
    cmd->vertices.push_back({t.apply({x1, y1}), c, Vec2()});
    cmd->indices.insert(cmd->indices.end(), {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2),
                                             static_cast<uint16_t>(base + 3), static_cast<uint16_t>(base + 2),
                                             static_cast<uint16_t>(base + 1)});
}

}  // namespace

Size measure(const std::string& text, float size) {
    float width = 0.f, line = 0.f;
    int lines = 1;
    size_t i = 0;
    unsigned cp = 0;
    while (nextChar(text, &i, &cp)) {
        if (cp == '\n') {
            ++lines;
            line = 0.f;
            continue;
        }
        line += (cp < 0x80 ? 0.5f : 1.f) * size;
        width = std::max(width, line);
    }
    return Size(width, 1.2f * size * static_cast<float>(lines));
}

RenderCommand* addText(Renderer* renderer, Node* node, const AffineTransform& t, const std::string& text,
                       float size, const Color4B& color, const Vec2& topLeft) {
    if (!renderer || text.empty() || !(size > 0.f)) return nullptr;
    RenderCommand cmd;
    cmd.node = node;
    cmd.blend = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    const float unit = size / 8.f;  // a 3 x 5 glyph in a cell 4 units wide
    Color4B faint(color.r, color.g, color.b, static_cast<uint8_t>(color.a * 2 / 5));
    float x = topLeft.x, lineTop = topLeft.y;
    size_t i = 0;
    unsigned cp = 0;
    while (nextChar(text, &i, &cp)) {
        if (cp == '\n') {
            x = topLeft.x;
            lineTop -= 1.2f * size;
            continue;
        }
        float advance = (cp < 0x80 ? 0.5f : 1.f) * size;
        float top = lineTop - 0.3f * size;  // glyphs sit in the middle of the line
        const char* g = cp < 0x80 ? glyphOf(static_cast<char>(cp)) : nullptr;
        if (g) {
            for (int row = 0; row < 5; ++row) {
                int col = 0;
                while (col < 3) {  // runs of lit cells become one quad
                    if (g[row * 3 + col] != '#') {
                        ++col;
                        continue;
                    }
                    int end = col;
                    while (end < 3 && g[row * 3 + end] == '#') ++end;
                    quad(&cmd, t, x + unit * (0.5f + col), top - unit * (row + 1), x + unit * (0.5f + end),
                         top - unit * row, color);
                    col = end;
                }
            }
        } else if (cp > ' ') {
            quad(&cmd, t, x + unit * 0.5f, top - unit * 5, x + advance - unit * 0.5f, top, faint);
        }
        x += advance;
    }
    if (cmd.vertices.empty()) return nullptr;
    return renderer->addCommand(std::move(cmd));
}

}  // namespace text_picture
}  // namespace engine
