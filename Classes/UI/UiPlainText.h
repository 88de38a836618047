#pragma once
// A plain text node of the toolkit: one text in one colour and font size, its content size the
// text measured in the engine's font, drawn with the engine's text pictures. The captions and
// the type-writer text show through it.
#include <string>

#include "engine/Node.h"

class UiPlainText : public engine::Node {
public:
    static UiPlainText* create(const std::string& text = "", float fontSize = 20.f);
    bool init() override;

    void setString(const std::string& text);
    const std::string& getString() const { return _text; }
    void setFontSize(float size);
    float getFontSize() const { return _fontSize; }
    void setTextColor(const engine::Color4B& c) { _textColor = c; }
    const engine::Color4B& getTextColor() const { return _textColor; }
    void draw(engine::Renderer* renderer, const engine::AffineTransform& transform, uint32_t flags) override;

    // Code points of a UTF-8 text (a broken sequence counts each byte once).
    static size_t utf8Length(const std::string& text);
    // The first n code points.
    static std::string utf8Prefix(const std::string& text, size_t n);

protected:
    UiPlainText() = default;
    void refit();

    std::string _text;
    float _fontSize = 20.f;
    engine::Color4B _textColor{255, 255, 255, 255};
};
