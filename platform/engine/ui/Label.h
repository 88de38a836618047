#pragma once
// Text labels: TTF, system-font and bitmap-font labels. A label measures itself with the metrics
// of TextMetrics (the engine's one font, whatever font it names), so its content size is the same
// on every machine:
//   width  = the dimensions' width when set (> 0), else the widest line;
//   height = the dimensions' height when set (> 0), else lines x the font's line height;
//   an empty text without dimensions measures (0, 0).
// Lines wrap at the dimensions' width, else at the maximum line width when one is set. The text is
// drawn with its outline beneath it and its shadow beneath both; glow is kept as a setting only.
// None of them changes the size.
#include <string>
#include <vector>

#include "engine/Node.h"
#include "engine/ui/TextMetrics.h"

namespace engine {

enum class TextHAlignment { LEFT, CENTER, RIGHT };
enum class TextVAlignment { TOP, CENTER, BOTTOM };
enum class GlyphCollection { DYNAMIC, NEHE, ASCII, CUSTOM };
enum class LabelEffect { NORMAL, OUTLINE, SHADOW, GLOW, ALL };

struct TTFConfig {
    std::string fontFilePath;
    float fontSize = 12.f;
    GlyphCollection glyphs = GlyphCollection::DYNAMIC;
    std::string customGlyphs;
    bool distanceFieldEnabled = false;
    int outlineSize = 0;
    bool italics = false, bold = false, underline = false, strikethrough = false;

    TTFConfig() = default;
    TTFConfig(const std::string& path, float size = 12.f, GlyphCollection g = GlyphCollection::DYNAMIC,
              const char* custom = nullptr, bool distanceField = false, int outline = 0)
        : fontFilePath(path),
          fontSize(size),
          glyphs(g),
          customGlyphs(custom ? custom : ""),
          distanceFieldEnabled(distanceField),
          outlineSize(outline) {}
};

class Label : public Node {
public:
    enum class LabelType { TTF, BMFONT, STRING_TEXTURE };
    static constexpr float DEFAULT_FONT_SIZE = 12.f;

    static Label* create();
    static Label* createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                                const Size& dimensions = Size::ZERO, TextHAlignment h = TextHAlignment::LEFT,
                                TextVAlignment v = TextVAlignment::TOP);
    static Label* createWithTTF(const TTFConfig& config, const std::string& text,
                                TextHAlignment h = TextHAlignment::LEFT, int maxLineWidth = 0);
    static Label* createWithSystemFont(const std::string& text, const std::string& font, float fontSize,
                                       const Size& dimensions = Size::ZERO, TextHAlignment h = TextHAlignment::LEFT,
                                       TextVAlignment v = TextVAlignment::TOP);
    // Bitmap fonts are measured at their nominal size (setBMFontSize, 20 by default).
    static Label* createWithBMFont(const std::string& fntFile, const std::string& text,
                                   TextHAlignment h = TextHAlignment::LEFT, int maxLineWidth = 0);

    bool init() override;
    LabelType getLabelType() const { return _type; }

    virtual void setString(const std::string& text);
    const std::string& getString() const { return _text; }
    size_t getStringLength() const { return TextMetrics::countChars(_text); }
    int getStringNumLines() const;
    const std::vector<TextMetrics::Line>& getLines() const { return _lines; }

    // Makes the label a TTF label with the configuration; false (label unchanged) for an empty
    // font path or a font size that is not above 0.
    bool setTTFConfig(const TTFConfig& config);
    const TTFConfig& getTTFConfig() const { return _ttf; }
    // Makes the label a system-font label.
    void setSystemFontName(const std::string& font);
    const std::string& getSystemFontName() const { return _systemFont; }
    void setSystemFontSize(float size);
    float getSystemFontSize() const { return _systemFontSize; }
    bool setBMFontFilePath(const std::string& fntFile);
    const std::string& getBMFontFilePath() const { return _bmFont; }
    void setBMFontSize(float size);
    float getBMFontSize() const { return _bmFontSize; }
    // The size the label is measured at, whatever its kind.
    float getRenderingFontSize() const;
    // A font file name (ending in ".ttf", ".otf" or ".ttc", any case) makes the label a TTF label
    // of that file and size; any other name a system-font label.
    static bool isFontFile(const std::string& name);
    void setFontByName(const std::string& fontName, float size);
    const std::string& getFontName() const;

    void setTextColor(const Color4B& c) { _textColor = c; }
    const Color4B& getTextColor() const { return _textColor; }

    // outlineSize <= 0 keeps the TTF configuration's outline size.
    void enableOutline(const Color4B& color, int outlineSize = -1);
    void enableShadow(const Color4B& color = Color4B::BLACK, const Size& offset = Size(2.f, -2.f), int blurRadius = 0);
    void enableGlow(const Color4B& color);
    void disableEffect() { disableEffect(LabelEffect::ALL); }
    void disableEffect(LabelEffect effect);
    bool isOutlineEnabled() const { return _outline; }
    int getOutlineSize() const { return _outline ? _ttf.outlineSize : 0; }
    const Color4B& getOutlineColor() const { return _outlineColor; }
    bool isShadowEnabled() const { return _shadow; }
    const Color4B& getShadowColor() const { return _shadowColor; }
    const Size& getShadowOffset() const { return _shadowOffset; }
    int getShadowBlurRadius() const { return _shadowBlur; }
    bool isGlowEnabled() const { return _glow; }

    // The font texture's filtering: linear when on, nearest when off.
    void setAntiAliasEnabled(bool on) { _antiAlias = on; }
    bool isAntiAliasEnabled() const { return _antiAlias; }

    void setDimensions(float width, float height);
    const Size& getDimensions() const { return _dimensions; }
    void setWidth(float w) { setDimensions(w, _dimensions.height); }
    void setHeight(float h) { setDimensions(_dimensions.width, h); }
    void setMaxLineWidth(float w);
    float getMaxLineWidth() const { return _maxLineWidth; }
    void setLineBreakWithoutSpace(bool on) { _breakWithoutSpace = on; }
    void setAlignment(TextHAlignment h, TextVAlignment v) {
        _hAlign = h;
        _vAlign = v;
    }
    void setHorizontalAlignment(TextHAlignment h) { _hAlign = h; }
    void setVerticalAlignment(TextVAlignment v) { _vAlign = v; }
    TextHAlignment getHorizontalAlignment() const { return _hAlign; }
    TextVAlignment getVerticalAlignment() const { return _vAlign; }

    // Queues the text's picture: each line in the text colour (times the displayed colour and
    // opacity), aligned inside the label, with the shadow under it when one is on.
    void draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags) override;

protected:
    Label() = default;
    void relayout();

    LabelType _type = LabelType::STRING_TEXTURE;
    std::string _text;
    std::vector<TextMetrics::Line> _lines;
    TTFConfig _ttf;
    std::string _systemFont;
    float _systemFontSize = DEFAULT_FONT_SIZE;
    std::string _bmFont;
    float _bmFontSize = 20.f;
    Color4B _textColor = Color4B::WHITE;
    bool _outline = false, _shadow = false, _glow = false;
    Color4B _outlineColor = Color4B::BLACK, _shadowColor = Color4B::BLACK, _glowColor = Color4B::WHITE;
    Size _shadowOffset;
    int _shadowBlur = 0;
    bool _antiAlias = true;
    bool _breakWithoutSpace = false;
    Size _dimensions;
    float _maxLineWidth = 0.f;
    TextHAlignment _hAlign = TextHAlignment::LEFT;
    TextVAlignment _vAlign = TextVAlignment::TOP;
};

namespace ui {
using engine::Label;
using engine::TextHAlignment;
using engine::TextVAlignment;
using engine::TTFConfig;
}  // namespace ui

}  // namespace engine
