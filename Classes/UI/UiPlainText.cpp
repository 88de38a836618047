/*
 * Changes of text and font size both end in refit(), which makes the measured text the node's
 * content size; draw() then takes its starting height from that size. Colour and opacity are read
 * only while drawing and need no refit. The two UTF-8 functions walk a string with the same
 * stepAt(), so counting and cutting agree on where a code point ends.
 */
#include "UI/UiPlainText.h"

#include "engine/TextPicture.h"

UiPlainText* UiPlainText::create(const std::string& text, float fontSize) {
    auto* t = new UiPlainText();
    if (!t->init()) {
        delete t;
        return nullptr;
    }
    t->_fontSize = fontSize > 0.f ? fontSize : 20.f;
    t->setString(text);
    t->autorelease();
    return t;
}

bool UiPlainText::init() {
    if (!Node::init()) return false;
    setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    setCascadeOpacityEnabled(true);
    return true;
}

void UiPlainText::setString(const std::string& text) {
    _text = text;
    refit();
}

void UiPlainText::setFontSize(float size) {
    if (size > 0.f) _fontSize = size;
    refit();
}

void UiPlainText::refit() { setContentSize(engine::text_picture::measure(_text, _fontSize)); }

void UiPlainText::draw(engine::Renderer* renderer, const engine::AffineTransform& transform, uint32_t flags) {
    if (_text.empty() || !renderer) return;
    engine::Color4B c = _textColor;
    // The text's own alpha is scaled by the displayed opacity: 128 at opacity 128 gives 128 * 128
    // / 255 = 64.
    c.a = uint8_t(unsigned(c.a) * getDisplayedOpacity() / 255u);
    engine::text_picture::addText(renderer, this, transform, _text, _fontSize, c,
                                  engine::Vec2(0.f, getContentSize().height));
}

namespace {
// A stray continuation byte (10xxxxxx) matches none of the patterns and gives 1, so a walk moves
// on at every byte.
size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}
// Length of the code point at i, 1 for a broken one.
size_t stepAt(const std::string& s, size_t i) {
    size_t n = sequenceLength(static_cast<unsigned char>(s[i]));
    // A sequence cut off by the end of the string counts as one byte, which keeps the loop below
    // inside the string.
    if (i + n > s.size()) return 1;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    return n;
}
}  // namespace

size_t UiPlainText::utf8Length(const std::string& text) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); i += stepAt(text, i)) ++count;
    return count;
}

// Two code points of "aéb" are 1 + 2 = 3 bytes; an n beyond the end gives the whole text.
std::string UiPlainText::utf8Prefix(const std::string& text, size_t n) {
    size_t i = 0;
    for (size_t k = 0; k < n && i < text.size(); ++k) i += stepAt(text, i);
    return text.substr(0, i);
}
