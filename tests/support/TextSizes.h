#pragma once
// Sizes of texts in the engine's one font, for tests that place or size texts.
#include <string>

#include "engine/ui/TextMetrics.h"

namespace test_support {

// The width of a text on one line and the height of a line.
inline float W(const std::string& text, float size) { return engine::TextMetrics::width(text, size); }
inline float LH(float size) { return engine::TextMetrics::lineHeight(size); }

}  // namespace test_support
