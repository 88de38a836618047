/*
 * Measures text and draws it as textured quads, one texture for each picture of a line. addText()
 * splits the text at newlines and steps down line by line, and addLine() turns a line's mask into
 * a texture and queues it. measure() uses the same splitting and line height, so its height agrees
 * with those steps.
 */
#include "engine/TextPicture.h"

#include <algorithm>

#include "engine/Font.h"
#include "engine/Node.h"
#include "engine/ui/TextMetrics.h"

namespace engine {
namespace text_picture {
namespace {

std::vector<std::string> splitLines(const std::string& text) {
    // Starting with one line means the result is never empty: "a\n" gives "a" and an empty line,
    // and empty text still measures one line high.
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\n') lines.emplace_back();
        else lines.back().push_back(c);
    }
    return lines;
}

// One line's picture as a quad with its line box's top-left corner at (x, top).
RenderCommand* addLine(Renderer* renderer, Node* node, const AffineTransform& t, const std::string& line, float size,
                       int outline, const Color4B& color, float x, float top) {
    std::shared_ptr<const font::LineMask> mask = font::lineMask(line, size, outline);
    if (!mask || mask->width <= 0 || mask->height <= 0) return nullptr;
    // Every pixel is white and only its fourth byte comes from the mask (byte 11 for pixel 2), so
    // the vertex colour alone sets the tint.
    std::vector<uint8_t> rgba(mask->alpha.size() * 4, 255);
    for (size_t i = 0; i < mask->alpha.size(); ++i) rgba[i * 4 + 3] = mask->alpha[i];
    auto* texture = new Texture2D();
    if (!texture->initWithPixels(std::move(rgba), mask->width, mask->height)) {
        texture->release();
        return nullptr;
    }
    // The mask may reach past the line box by left and top, with y growing upwards. For x 10, left
    // 2 and width 30 the quad spans 8 to 38; for top 100, mask top 2 and height 24 it spans 102
    // down to 78.
    const float x0 = x - static_cast<float>(mask->left), y1 = top + static_cast<float>(mask->top);
    const float x1 = x0 + static_cast<float>(mask->width), y0 = y1 - static_cast<float>(mask->height);
    RenderCommand cmd;
    cmd.node = node;
    cmd.blend = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    cmd.texture.reset(texture);
    // Gives up the creation reference; the command's own one keeps the texture alive.
    texture->release();
    cmd.vertices = {{t.apply({x0, y0}), color, Vec2(0.f, 1.f)},
                    {t.apply({x1, y0}), color, Vec2(1.f, 1.f)},
                    {t.apply({x0, y1}), color, Vec2(0.f, 0.f)},
                    {t.apply({x1, y1}), color, Vec2(1.f, 0.f)}};
    // Two triangles that share the edge between vertices 1 and 2.
    cmd.indices = {0, 1, 2, 3, 2, 1};
    return renderer->addCommand(std::move(cmd));
}

}  // namespace

Size measure(const std::string& text, float size) {
    float width = 0.f;
    const std::vector<std::string> lines = splitLines(text);
    for (const std::string& l : lines) width = std::max(width, TextMetrics::width(l, size));
    return Size(width, TextMetrics::lineHeight(size) * static_cast<float>(lines.size()));
}

RenderCommand* addText(Renderer* renderer, Node* node, const AffineTransform& t, const std::string& text, float size,
                       const Color4B& color, const Vec2& topLeft, int outlineSize, const Color4B& outlineColor) {
    // Written as a negated comparison so that a NaN size is refused too.
    if (!renderer || text.empty() || !(size > 0.f)) return nullptr;
    const float lh = TextMetrics::lineHeight(size);
    RenderCommand* last = nullptr;
    float top = topLeft.y;
    for (const std::string& line : splitLines(text)) {
        // The outline is queued before the fill so that the letters land on top of it.
        if (outlineSize > 0)
            if (RenderCommand* c = addLine(renderer, node, t, line, size, outlineSize, outlineColor, topLeft.x, top))
                last = c;
        if (RenderCommand* c = addLine(renderer, node, t, line, size, 0, color, topLeft.x, top)) last = c;
        // Happens even when the line queued nothing, so blank lines keep their height.
        top -= lh;
    }
    return last;
}

}  // namespace text_picture
}  // namespace engine
