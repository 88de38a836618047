#pragma once
// Text for the software renderer: labels have no font files here, so their pictures are drawn
// with a small built-in 3 x 5 pixel font (digits, letters shown upper case, common punctuation;
// any other character as a faint box), laid out with the engine's fixed text metrics: an ASCII
// character advances 0.5 x the font size, any other character 1.0 x, a line is 1.2 x high.
// A label's draw calls addText so that a person looking at a frame sees where the texts are and
// what the numbers say.
#include <string>

#include "engine/Renderer.h"

namespace engine {

namespace text_picture {
// Width of the text's longest line and the height of its lines, in points.
Size measure(const std::string& utf8, float fontSize);
// Queues the text with its first line's top-left corner at topLeft (node space, y up).
RenderCommand* addText(Renderer* renderer, Node* node, const AffineTransform& transform, const std::string& utf8,
                       float fontSize, const Color4B& color, const Vec2& topLeft);
}  // namespace text_picture

}  // namespace engine
