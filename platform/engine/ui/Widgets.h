#pragma once
// The plain widgets: pictures, buttons, texts, bitmap-font texts, text fields, check boxes and
// sliders. Pictures come from a file (TextureResType::LOCAL) or a sprite frame of the frame cache
// (TextureResType::PLIST); a picture that cannot be found leaves the widget as it was and writes
// a log line. Texts are measured with TextMetrics (the engine's one font).
#include <functional>
#include <string>

#include "engine/ui/Label.h"
#include "engine/ui/Widget.h"

namespace engine {
namespace ui {

// One picture of a widget: where it came from (empty file: none).
struct TextureRef {
    std::string file;
    TextureResType type = TextureResType::LOCAL;
    bool operator==(const TextureRef& o) const { return file == o.file && type == o.type; }
};

class ImageView : public Widget {
public:
    static ImageView* create();
    static ImageView* create(const std::string& file, TextureResType type = TextureResType::LOCAL);
    bool init() override;
    std::string getDescription() const override { return "ImageView"; }

    // False when the picture cannot be found (the widget keeps its old one).
    bool loadTexture(const std::string& file, TextureResType type = TextureResType::LOCAL);
    const TextureRef& getTexture() const { return _texture; }
    const std::string& getTextureFile() const { return _texture.file; }
    void setTextureRect(const Rect& rect);

    // Nine-slice: the picture is stretched by its cap insets instead of scaled. Switching it on
    // stops the widget from following the picture's size.
    void setScale9Enabled(bool on);
    bool isScale9Enabled() const { return _scale9; }
    void setCapInsets(const Rect& insets) { _capInsets = insets; }
    const Rect& getCapInsets() const { return _capInsets; }

    Sprite* getRenderer() const { return _renderer; }
    Size getVirtualRendererSize() const override;
    Node* getVirtualRenderer() override;
    void setFlippedX(bool f) override;
    void setFlippedY(bool f) override;

protected:
    ImageView() = default;
    Widget* createCloneInstance() const override;
    void copySpecialProperties(const Widget* model) override;
    void onSizeChanged() override;

    Sprite* _renderer = nullptr;
    TextureRef _texture;
    bool _scale9 = false;
    bool _prevIgnoreSize = true;
    Rect _capInsets;
};

// Shows its normal picture, the pressed one while highlighted and the disabled one while not
// bright (each falls back to the normal picture when not loaded); the title label is centred.
// Touch is on from creation.
class Button : public Widget {
public:
    enum class State { NORMAL, PRESSED, DISABLED };
    static Button* create();
    static Button* create(const std::string& normal, const std::string& pressed = "", const std::string& disabled = "",
                          TextureResType type = TextureResType::LOCAL);
    bool init() override;
    std::string getDescription() const override { return "Button"; }

    void loadTextures(const std::string& normal, const std::string& pressed, const std::string& disabled,
                      TextureResType type = TextureResType::LOCAL);
    bool loadTextureNormal(const std::string& file, TextureResType type = TextureResType::LOCAL);
    bool loadTexturePressed(const std::string& file, TextureResType type = TextureResType::LOCAL);
    bool loadTextureDisabled(const std::string& file, TextureResType type = TextureResType::LOCAL);
    const TextureRef& getNormalTexture() const { return _normal; }
    const TextureRef& getPressedTexture() const { return _pressed; }
    const TextureRef& getDisabledTexture() const { return _disabled; }
    // The state the button shows now (its picture falls back to the normal one).
    State getShownState() const { return _shown; }

    void setScale9Enabled(bool on);
    bool isScale9Enabled() const { return _scale9; }
    void setCapInsets(const Rect& insets) { _capInsets = insets; }
    const Rect& getCapInsets() const { return _capInsets; }
    // Without a pressed picture, a pressed button's picture grows by the zoom scale.
    void setPressedActionEnabled(bool on) { _pressedAction = on; }
    bool isPressedActionEnabled() const { return _pressedAction; }
    void setZoomScale(float s) { _zoomScale = s; }
    float getZoomScale() const { return _zoomScale; }

    void setTitleText(const std::string& text);
    const std::string& getTitleText() const;
    void setTitleColor(const Color3B& c);
    const Color3B& getTitleColor() const;
    void setTitleFontSize(float size);
    float getTitleFontSize() const;
    void setTitleFontName(const std::string& name);
    const std::string& getTitleFontName() const;
    Label* getTitleRenderer() const { return _title; }

    Sprite* getRendererNormal() const { return _normalRenderer; }
    Sprite* getRendererClicked() const { return _pressedRenderer; }
    Sprite* getRendererDisabled() const { return _disabledRenderer; }
    Size getVirtualRendererSize() const override;
    Node* getVirtualRenderer() override;

protected:
    Button() = default;
    Widget* createCloneInstance() const override;
    void copySpecialProperties(const Widget* model) override;
    void onSizeChanged() override;
    void onPressStateChangedToNormal() override { show(State::NORMAL); }
    void onPressStateChangedToPressed() override { show(State::PRESSED); }
    void onPressStateChangedToDisabled() override { show(State::DISABLED); }
    void show(State s);
    bool load(Sprite* r, TextureRef* ref, const std::string& file, TextureResType type, const char* which);
    void fit(Sprite* r, float extra);

    Sprite* _normalRenderer = nullptr;
    Sprite* _pressedRenderer = nullptr;
    Sprite* _disabledRenderer = nullptr;
    Label* _title = nullptr;
    TextureRef _normal, _pressed, _disabled;
    State _shown = State::NORMAL;
    bool _scale9 = false;
    bool _prevIgnoreSize = true;
    Rect _capInsets;
    bool _pressedAction = false;
    float _zoomScale = 0.1f;
};

// A text widget over a label renderer. A font name ending in ".ttf", ".otf" or ".ttc" makes it a
// TTF text, any other a system-font text. With content adaption on (the default) the widget's
// size is the label's; the text area, when set, gives the label its wrap width and height (0
// leaves that side free). With adaption off the label is given the widget's size.
class Text : public Widget {
public:
    enum class Type { SYSTEM, TTF };
    static constexpr float DEFAULT_FONT_SIZE = 10.f;
    static Text* create();
    static Text* create(const std::string& text, const std::string& fontName, float fontSize);
    bool init() override;
    std::string getDescription() const override { return "Text"; }

    void setString(const std::string& text);
    const std::string& getString() const;
    size_t getStringLength() const;
    void setFontSize(float size);
    float getFontSize() const { return _fontSize; }
    void setFontName(const std::string& name);
    const std::string& getFontName() const { return _fontName; }
    Type getType() const { return _type; }
    void setTextAreaSize(const Size& size);
    const Size& getTextAreaSize() const { return _textArea; }
    void setTextHorizontalAlignment(TextHAlignment a);
    TextHAlignment getTextHorizontalAlignment() const;
    void setTextVerticalAlignment(TextVAlignment a);
    TextVAlignment getTextVerticalAlignment() const;
    void setTextColor(const Color4B& c);
    const Color4B& getTextColor() const;
    void setTouchScaleChangeEnabled(bool on) { _touchScale = on; }
    bool isTouchScaleChangeEnabled() const { return _touchScale; }

    void enableShadow(const Color4B& color = Color4B::BLACK, const Size& offset = Size(2.f, -2.f), int blurRadius = 0);
    void enableOutline(const Color4B& color, int outlineSize = 1);
    void enableGlow(const Color4B& color);
    void disableEffect();

    // The label's own size.
    Size getAutoRenderSize() const;
    Label* getLabelRenderer() const { return _label; }
    Size getVirtualRendererSize() const override;
    Node* getVirtualRenderer() override;

protected:
    Text() = default;
    Widget* createCloneInstance() const override;
    void copySpecialProperties(const Widget* model) override;
    void onSizeChanged() override;
    void applyFont();
    void labelChanged();

    Label* _label = nullptr;
    std::string _fontName;
    float _fontSize = DEFAULT_FONT_SIZE;
    Type _type = Type::SYSTEM;
    Size _textArea;
    bool _touchScale = false;
    bool _inLabelChange = false;
};

// A text in a bitmap font, measured at its nominal font size (20 unless set).
class TextBMFont : public Widget {
public:
    static TextBMFont* create();
    static TextBMFont* create(const std::string& text, const std::string& fntFile);
    bool init() override;
    std::string getDescription() const override { return "TextBMFont"; }

    void setFntFile(const std::string& fntFile);
    const std::string& getFntFile() const { return _fntFile; }
    void setString(const std::string& text);
    const std::string& getString() const;
    size_t getStringLength() const;
    void setFontSize(float size);
    float getFontSize() const;
    Label* getLabelRenderer() const { return _label; }
    Size getVirtualRendererSize() const override;
    Node* getVirtualRenderer() override;

protected:
    TextBMFont() = default;
    Widget* createCloneInstance() const override;
    void copySpecialProperties(const Widget* model) override;
    void onSizeChanged() override;

    Label* _label = nullptr;
    std::string _fntFile;
};

// An input field. A touch released inside it attaches it to the keyboard (ATTACH_WITH_IME);
// only one field is attached at a time. Typed text comes in through insertText (the host's
// keyboard or a test plays that part) and is cut to the maximum length in characters when that
// is on; deleteBackward removes the last character. Detaching reports DETACH_WITH_IME.
// The field shows its text, its placeholder while empty, or the password character for every
// character with password mode on.
class TextField : public Widget {
public:
    enum class EventType { ATTACH_WITH_IME = 0, DETACH_WITH_IME = 1, INSERT_TEXT = 2, DELETE_BACKWARD = 3 };
    using ccTextFieldCallback = std::function<void(Ref*, EventType)>;
    static TextField* create();
    static TextField* create(const std::string& placeholder, const std::string& fontName, float fontSize);
    bool init() override;
    ~TextField() override;
    std::string getDescription() const override { return "TextField"; }

    void setString(const std::string& text);
    const std::string& getString() const { return _text; }
    size_t getStringLength() const;
    void setPlaceHolder(const std::string& text);
    const std::string& getPlaceHolder() const { return _placeholder; }
    void setPlaceHolderColor(const Color4B& c) {
        _placeholderColor = c;
        refresh();
    }
    const Color4B& getPlaceHolderColor() const { return _placeholderColor; }
    void setTextColor(const Color4B& c) {
        _textColor = c;
        refresh();
    }
    const Color4B& getTextColor() const { return _textColor; }
    void setFontSize(float size);
    float getFontSize() const { return _fontSize; }
    void setFontName(const std::string& name);
    const std::string& getFontName() const { return _fontName; }
    void setMaxLengthEnabled(bool on);
    bool isMaxLengthEnabled() const { return _maxLengthEnabled; }
    void setMaxLength(int length);
    int getMaxLength() const { return _maxLength; }
    void setPasswordEnabled(bool on) {
        _password = on;
        refresh();
    }
    bool isPasswordEnabled() const { return _password; }
    void setPasswordStyleText(const std::string& c) {
        if (!c.empty()) _passwordChar = c;
        refresh();
    }
    const std::string& getPasswordStyleText() const { return _passwordChar; }
    void setTextAreaSize(const Size& size);
    void setTextHorizontalAlignment(TextHAlignment a);
    void setTextVerticalAlignment(TextVAlignment a);

    void addEventListener(const ccTextFieldCallback& callback) { _callback = callback; }
    void attachWithIME();
    void detachWithIME();
    // Focus moved elsewhere: the same as detachWithIME.
    void didNotSelectSelf() { detachWithIME(); }
    bool isAttachedWithIME() const { return s_attached == this; }
    // The field the keyboard writes into, or null.
    static TextField* getAttachedField() { return s_attached; }
    // The keyboard's side; ignored while the field is not attached.
    void insertText(const std::string& text);
    void deleteBackward();

    Label* getLabelRenderer() const { return _label; }
    // What the field shows now (text, placeholder or password characters).
    const std::string& getShownString() const;
    Size getVirtualRendererSize() const override;
    Node* getVirtualRenderer() override;
    void onTouchEnded(Touch* touch, Event* event) override;

protected:
    TextField() = default;
    Widget* createCloneInstance() const override;
    void copySpecialProperties(const Widget* model) override;
    void onSizeChanged() override;
    void refresh();
    std::string cut(const std::string& text) const;
    void fire(EventType t);

    static TextField* s_attached;
    Label* _label = nullptr;
    std::string _text, _placeholder, _fontName;
    float _fontSize = 20.f;
    Color4B _textColor = Color4B::WHITE, _placeholderColor = Color4B(127, 127, 127, 255);
    bool _maxLengthEnabled = false;
    int _maxLength = 10;
    bool _password = false;
    std::string _passwordChar = "*";
    Size _textArea;
    ccTextFieldCallback _callback;
};

// A box with a cross. A touch released inside toggles it and reports SELECTED or UNSELECTED;
// setSelected reports nothing. Touch is on from creation.
class CheckBox : public Widget {
public:
    enum class EventType { SELECTED = 0, UNSELECTED = 1 };
    using ccCheckBoxCallback = std::function<void(Ref*, EventType)>;
    static CheckBox* create();
    static CheckBox* create(const std::string& background, const std::string& cross,
                            TextureResType type = TextureResType::LOCAL);
    static CheckBox* create(const std::string& background, const std::string& backgroundSelected,
                            const std::string& cross, const std::string& backgroundDisabled,
                            const std::string& crossDisabled, TextureResType type = TextureResType::LOCAL);
    bool init() override;
    std::string getDescription() const override { return "CheckBox"; }

    void loadTextures(const std::string& background, const std::string& backgroundSelected, const std::string& cross,
                      const std::string& backgroundDisabled, const std::string& crossDisabled,
                      TextureResType type = TextureResType::LOCAL);
    bool loadTextureBackGround(const std::string& file, TextureResType type = TextureResType::LOCAL);
    bool loadTextureBackGroundSelected(const std::string& file, TextureResType type = TextureResType::LOCAL);
    bool loadTextureFrontCross(const std::string& file, TextureResType type = TextureResType::LOCAL);
    bool loadTextureBackGroundDisabled(const std::string& file, TextureResType type = TextureResType::LOCAL);
    bool loadTextureFrontCrossDisabled(const std::string& file, TextureResType type = TextureResType::LOCAL);
    // 0 background, 1 background selected, 2 cross, 3 background disabled, 4 cross disabled.
    const TextureRef& getTextureRef(int index) const { return _refs[index < 0 || index > 4 ? 0 : index]; }

    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    void addEventListener(const ccCheckBoxCallback& callback) { _callback = callback; }
    void onTouchEnded(Touch* touch, Event* event) override;
    Size getVirtualRendererSize() const override;
    Node* getVirtualRenderer() override;

protected:
    CheckBox() = default;
    Widget* createCloneInstance() const override;
    void copySpecialProperties(const Widget* model) override;
    void onSizeChanged() override;
    void onPressStateChangedToNormal() override { refresh(); }
    void onPressStateChangedToPressed() override { refresh(); }
    void onPressStateChangedToDisabled() override { refresh(); }
    bool load(int index, const std::string& file, TextureResType type);
    void refresh();

    Sprite* _sprites[5] = {};
    TextureRef _refs[5];
    bool _selected = false;
    ccCheckBoxCallback _callback;
};

// A horizontal bar with a ball; a vertical slider is a rotated one. Touching the bar (or the
// ball) reports ON_SLIDEBALL_DOWN, then ON_PERCENTAGE_CHANGED with the percent under the finger;
// each move reports ON_PERCENTAGE_CHANGED again; the end ON_SLIDEBALL_UP (or
// ON_SLIDEBALL_CANCEL). The percent is floor(x / width x maximum), clamped to 0..maximum, with x
// the finger in the slider's own space. setPercent reports nothing. Touch is on from creation.
class Slider : public Widget {
public:
    enum class EventType {
        ON_PERCENTAGE_CHANGED = 0,
        ON_SLIDEBALL_DOWN = 1,
        ON_SLIDEBALL_UP = 2,
        ON_SLIDEBALL_CANCEL = 3
    };
    using ccSliderCallback = std::function<void(Ref*, EventType)>;
    static Slider* create();
    bool init() override;
    std::string getDescription() const override { return "Slider"; }

    bool loadBarTexture(const std::string& file, TextureResType type = TextureResType::LOCAL);
    bool loadProgressBarTexture(const std::string& file, TextureResType type = TextureResType::LOCAL);
    void loadSlidBallTextures(const std::string& normal, const std::string& pressed = "",
                              const std::string& disabled = "", TextureResType type = TextureResType::LOCAL);
    bool loadSlidBallTextureNormal(const std::string& file, TextureResType type = TextureResType::LOCAL);
    bool loadSlidBallTexturePressed(const std::string& file, TextureResType type = TextureResType::LOCAL);
    bool loadSlidBallTextureDisabled(const std::string& file, TextureResType type = TextureResType::LOCAL);
    // 0 bar, 1 progress bar, 2 ball, 3 ball pressed, 4 ball disabled.
    const TextureRef& getTextureRef(int index) const { return _refs[index < 0 || index > 4 ? 0 : index]; }
    void setScale9Enabled(bool on) { _scale9 = on; }
    bool isScale9Enabled() const { return _scale9; }

    void setPercent(int percent);
    int getPercent() const { return _percent; }
    void setMaxPercent(int maximum);
    int getMaxPercent() const { return _maxPercent; }
    void addEventListener(const ccSliderCallback& callback) { _callback = callback; }
    // The ball's centre in the slider's space.
    Vec2 getBallPosition() const;

    bool hitTest(const Vec2& worldPoint) const override;
    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;
    Size getVirtualRendererSize() const override;
    Node* getVirtualRenderer() override;

protected:
    Slider() = default;
    Widget* createCloneInstance() const override;
    void copySpecialProperties(const Widget* model) override;
    void onSizeChanged() override;
    void onPressStateChangedToNormal() override { refreshBall(); }
    void onPressStateChangedToPressed() override { refreshBall(); }
    void onPressStateChangedToDisabled() override { refreshBall(); }
    bool load(int index, const std::string& file, TextureResType type);
    void refreshBall();
    int percentAt(const Vec2& worldPoint) const;
    void fire(EventType t);

    Sprite* _sprites[5] = {};
    TextureRef _refs[5];
    bool _scale9 = false;
    int _percent = 0;
    int _maxPercent = 100;
    ccSliderCallback _callback;
};

}  // namespace ui
}  // namespace engine
