/*
 * Keeps a text, the settings of three kinds of font and the lines the text wraps into, and queues
 * those lines for drawing. Setters that affect measurement end in relayout, which rewraps the text
 * and sets the content size, so draw can rely on the stored lines. Colours, effects and alignment
 * are only stored and are read when drawing. The label type decides which of the three font sizes
 * counts.
 */
#include "engine/ui/Label.h"

#include <algorithm>
#include <cctype>

#include "engine/Renderer.h"
#include "engine/TextPicture.h"

namespace engine {

namespace {
// Deletes a label whose init failed; otherwise hands it to the autorelease pool, so callers must
// retain it to keep it.
Label* finish(Label* l, bool ok) {
    if (!ok) {
        delete l;
        return nullptr;
    }
    l->autorelease();
    return l;
}
}  // namespace

Label* Label::create() {
    Label* l = new Label();
    return finish(l, l->init());
}

bool Label::init() {
    Node::init();
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setCascadeOpacityEnabled(true);
    relayout();
    return true;
}

Label* Label::createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                            const Size& dimensions, TextHAlignment h, TextVAlignment v) {
    Label* l = create();
    // No delete is needed on this path: create has already put the label in the autorelease pool.
    if (!l->setTTFConfig(TTFConfig(fontFile, fontSize))) return nullptr;
    l->setDimensions(dimensions.width, dimensions.height);
    l->setAlignment(h, v);
    // Set last, so the layouts run by the earlier setters work on an empty text and the real one
    // is wrapped once.
    l->setString(text);
    return l;
}

Label* Label::createWithTTF(const TTFConfig& config, const std::string& text, TextHAlignment h, int maxLineWidth) {
    Label* l = create();
    if (!l->setTTFConfig(config)) return nullptr;
    l->setHorizontalAlignment(h);
    l->setMaxLineWidth(static_cast<float>(maxLineWidth));
    l->setString(text);
    return l;
}

Label* Label::createWithSystemFont(const std::string& text, const std::string& font, float fontSize,
                                   const Size& dimensions, TextHAlignment h, TextVAlignment v) {
    Label* l = create();
    l->setSystemFontName(font);
    l->setSystemFontSize(fontSize);
    l->setDimensions(dimensions.width, dimensions.height);
    l->setAlignment(h, v);
    l->setString(text);
    return l;
}

Label* Label::createWithBMFont(const std::string& fntFile, const std::string& text, TextHAlignment h,
                               int maxLineWidth) {
    Label* l = create();
    if (!l->setBMFontFilePath(fntFile)) return nullptr;
    l->setHorizontalAlignment(h);
    l->setMaxLineWidth(static_cast<float>(maxLineWidth));
    l->setString(text);
    return l;
}

void Label::setString(const std::string& text) {
    _text = text;
    relayout();
}

// An empty text counts as 0 lines, whatever wrap returned for it.
int Label::getStringNumLines() const { return _text.empty() ? 0 : static_cast<int>(_lines.size()); }

bool Label::setTTFConfig(const TTFConfig& config) {
    // Written as a negated comparison so that a NaN size is refused too.
    if (config.fontFilePath.empty() || !(config.fontSize > 0.f)) return false;
    _ttf = config;
    _type = LabelType::TTF;
    relayout();
    return true;
}

void Label::setSystemFontName(const std::string& font) {
    _systemFont = font;
    _type = LabelType::STRING_TEXTURE;
    relayout();
}

// Also turns a TTF or bitmap-font label into a system-font one, even if only the size was meant to
// change.
void Label::setSystemFontSize(float size) {
    _systemFontSize = size > 0.f ? size : DEFAULT_FONT_SIZE;
    _type = LabelType::STRING_TEXTURE;
    relayout();
}

bool Label::setBMFontFilePath(const std::string& fntFile) {
    if (fntFile.empty()) return false;
    _bmFont = fntFile;
    _type = LabelType::BMFONT;
    relayout();
    return true;
}

// Leaves the label type alone, so the size affects the layout only while the label is a BMFONT
// one.
void Label::setBMFontSize(float size) {
    _bmFontSize = size > 0.f ? size : 20.f;
    relayout();
}

float Label::getRenderingFontSize() const {
    switch (_type) {
        case LabelType::TTF: return _ttf.fontSize;
        case LabelType::BMFONT: return _bmFontSize;
        default: return _systemFontSize;
    }
}

const std::string& Label::getFontName() const {
    switch (_type) {
        case LabelType::TTF: return _ttf.fontFilePath;
        case LabelType::BMFONT: return _bmFont;
        default: return _systemFont;
    }
}

bool Label::isFontFile(const std::string& name) {
    auto ends = [&](const char* ext) {
        size_t n = std::char_traits<char>::length(ext);
        if (name.size() < n) return false;
        // Only the name is lowered, so the extensions passed in must be lower case: "Main.TTF"
        // matches ".ttf". The cast is needed because tolower is undefined for negative char
        // values.
        for (size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(name[name.size() - n + i])) != ext[i]) return false;
        return true;
    };
    return ends(".ttf") || ends(".otf") || ends(".ttc");
}

void Label::setFontByName(const std::string& fontName, float size) {
    if (isFontFile(fontName)) {
        // Starts from the current configuration, so the outline size and the other TTF settings
        // survive a change of font. The path is not empty and the size falls back to the default,
        // so setTTFConfig cannot refuse it.
        TTFConfig c = _ttf;
        c.fontFilePath = fontName;
        c.fontSize = size > 0.f ? size : DEFAULT_FONT_SIZE;
        setTTFConfig(c);
    } else {
        _systemFont = fontName;
        _systemFontSize = size > 0.f ? size : DEFAULT_FONT_SIZE;
        _type = LabelType::STRING_TEXTURE;
        relayout();
    }
}

void Label::enableOutline(const Color4B& color, int outlineSize) {
    _outline = true;
    _outlineColor = color;
    // The width is kept in the TTF configuration for every label type, and draw reads it from
    // there.
    if (outlineSize > 0) _ttf.outlineSize = outlineSize;
}

void Label::enableShadow(const Color4B& color, const Size& offset, int blurRadius) {
    _shadow = true;
    _shadowColor = color;
    _shadowOffset = offset;
    _shadowBlur = blurRadius;
}

void Label::enableGlow(const Color4B& color) {
    _glow = true;
    _glowColor = color;
}

// Clearing the outline also zeroes its width, so turning it on again without a size gives width 0
// unless a new configuration has supplied one. NORMAL matches no branch and changes nothing.
void Label::disableEffect(LabelEffect effect) {
    if (effect == LabelEffect::OUTLINE || effect == LabelEffect::ALL) {
        _outline = false;
        _ttf.outlineSize = 0;
    }
    if (effect == LabelEffect::SHADOW || effect == LabelEffect::ALL) _shadow = false;
    if (effect == LabelEffect::GLOW || effect == LabelEffect::ALL) _glow = false;
}

void Label::setDimensions(float width, float height) {
    _dimensions = Size(std::max(0.f, width), std::max(0.f, height));
    relayout();
}

void Label::setMaxLineWidth(float w) {
    _maxLineWidth = std::max(0.f, w);
    relayout();
}

void Label::draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags) {
    if (!renderer || _text.empty()) return;
    const float size = getRenderingFontSize(), lh = TextMetrics::lineHeight(size);
    const float textH = static_cast<float>(_lines.size()) * lh;
    // The first line starts at the top edge and y goes down from there. With a label height of 100
    // and two lines of 20, top is 100 for TOP, 70 for CENTER and 40 for BOTTOM, where the last
    // line ends at 0.
    float top = _contentSize.height;
    if (_vAlign == TextVAlignment::CENTER) top -= (_contentSize.height - textH) / 2.f;
    if (_vAlign == TextVAlignment::BOTTOM) top -= _contentSize.height - textH;
    // Scales each channel by the displayed colour, and alpha by the displayed opacity: 200 with a
    // displayed value of 128 gives 100, and 255 leaves it unchanged.
    auto tint = [&](const Color4B& c) {
        return Color4B(
            static_cast<uint8_t>(c.r * _displayedColor.r / 255), static_cast<uint8_t>(c.g * _displayedColor.g / 255),
            static_cast<uint8_t>(c.b * _displayedColor.b / 255), static_cast<uint8_t>(c.a * _displayedOpacity / 255));
    };
    // The shadow first (of the outlined text when there is an outline), then the text over its
    // outline.
    const int outline = _outline ? _ttf.outlineSize : 0;
    // Pass 0 is the shadow and pass 1 the text, so a label without a shadow starts at 1. In pass 0
    // the outline takes the shadow's colour too, which makes the shadow one flat shape.
    for (int pass = _shadow ? 0 : 1; pass < 2; ++pass) {
        Vec2 shift = pass == 0 ? Vec2(_shadowOffset.width, _shadowOffset.height) : Vec2();
        Color4B color = tint(pass == 0 ? _shadowColor : _textColor);
        float y = top;
        for (const auto& line : _lines) {
            float x = 0.f;
            // Each line is aligned by its own width: in a label 100 wide, a line of 60 starts at
            // 20 when centred and at 40 when right-aligned.
            if (_hAlign == TextHAlignment::CENTER) x = (_contentSize.width - line.width) / 2.f;
            if (_hAlign == TextHAlignment::RIGHT) x = _contentSize.width - line.width;
            if (!line.text.empty())
                text_picture::addText(renderer, this, transform, line.text, size, color, Vec2(x, y) + shift, outline,
                                      pass == 0 ? color : tint(_outlineColor));
            // Outside the test above, so an empty line draws nothing but still takes up its
            // height.
            y -= lh;
        }
    }
}

// Must run after any change to the text, the font size in use or the wrap limits, or the stored
// lines and the content size no longer fit them.
void Label::relayout() {
    float size = getRenderingFontSize();
    float wrapAt = _dimensions.width > 0.f ? _dimensions.width : _maxLineWidth;
    _lines = TextMetrics::wrap(_text, size, wrapAt);
    float w = 0.f;
    for (const auto& l : _lines) w = std::max(w, l.width);
    float h = _text.empty() ? 0.f : static_cast<float>(_lines.size()) * TextMetrics::lineHeight(size);
    if (_text.empty()) w = 0.f;
    if (_dimensions.width > 0.f) w = _dimensions.width;
    if (_dimensions.height > 0.f) h = _dimensions.height;
    setContentSize(Size(w, h));
}

}  // namespace engine
