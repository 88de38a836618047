#pragma once
// Text for the software renderer: each line of a text becomes one textured quad whose picture is
// the line drawn by the engine's font (Font.h) at one pixel per point, tinted by the text's
// colour; an outline is the same line grown by its width, drawn beneath in its own colour. Lines
// are laid out with the font's metrics (TextMetrics.h).
#include <string>

#include "engine/Renderer.h"

namespace engine {

namespace text_picture {
// Width of the text's longest line and the height of its lines, in points.
Size measure(const std::string& utf8, float fontSize);
// Queues the text with its first line's top-left corner at topLeft (node space, y up); with an
// outline of outlineSize points, the outline first. Returns the last command queued.
RenderCommand* addText(Renderer* renderer, Node* node, const AffineTransform& transform, const std::string& utf8,
                       float fontSize, const Color4B& color, const Vec2& topLeft, int outlineSize = 0,
                       const Color4B& outlineColor = Color4B());
}  // namespace text_picture

}  // namespace engine
