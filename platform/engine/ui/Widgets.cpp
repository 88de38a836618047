/*
 * Builds the concrete widgets on top of Widget: image, button, two kinds of text, text field,
 * check box and slider. Their visuals are protected Sprite or Label children made in init(), and
 * one of these gives the widget its natural size through getVirtualRendererSize(). Picture and
 * text changes store what was asked for and then re-measure, while onSizeChanged() places the
 * children inside the content box. Touch handlers call the Widget base first, then update state
 * and run a copy of the user's callback. Cloning makes a blank widget with createCloneInstance()
 * and fills it in copySpecialProperties(), which reloads pictures from the stored file names.
 */
#include "engine/ui/Widgets.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/Log.h"
#include "engine/Sprite.h"

namespace engine {
namespace ui {

namespace {
// Runs init() after the constructor has ended, so virtual calls made from it reach the final
// class. The pointer returned is autoreleased: the caller must retain it or add it to a parent to
// keep it.
template <class T>
T* finish(T* w) {
    w->init();
    w->autorelease();
    return w;
}

// A new text widget (Text, TextField) in the named font and size.
template <class T>
T* createWithFont(const std::string& fontName, float fontSize) {
    // create() has already run init(), so the label exists by the time the two setters touch it.
    T* t = T::create();
    t->setFontName(fontName);
    t->setFontSize(fontSize);
    return t;
}

// Centres the sprite in the box and, with fit set, stretches each axis on its own: a 100x100
// picture in a 200x50 box gets scale 2 by 0.5. A picture with no width or height would divide by
// zero, so it stays at scale 1. The scale is always set afresh, never multiplied onto the old one.
void fitSprite(Sprite* r, const Size& box, bool fit) {
    if (!r) return;
    r->setPosition(box.width / 2.f, box.height / 2.f);
    Size t = r->getContentSize();
    if (fit && t.width > 0.f && t.height > 0.f) r->setScale(box.width / t.width, box.height / t.height);
    else r->setScale(1.f);
}

// The false result lets callers leave their stored TextureRef as it was, so it keeps naming the
// last picture that did load.
bool loadOrLog(Sprite* r, const std::string& file, TextureResType type, const std::string& widget, const char* which) {
    if (loadSpriteTexture(r, file, type)) return true;
    log("ui: widget '%s': %s picture '%s' cannot be found", widget.c_str(), which, file.c_str());
    return false;
}

bool isFontFile(const std::string& name) { return Label::isFontFile(name); }

void applyLabelFont(Label* l, const std::string& fontName, float size) { l->setFontByName(fontName, size); }
}  // namespace

// ---- ImageView ----

ImageView* ImageView::create() { return finish(new ImageView()); }

// The result of loadTexture() is dropped: with a missing picture the caller still gets a widget,
// and the log line is the only sign.
ImageView* ImageView::create(const std::string& file, TextureResType type) {
    ImageView* v = create();
    v->loadTexture(file, type);
    return v;
}

bool ImageView::init() {
    Widget::init();
    // With this flag set the widget takes the size of its picture; cleared, the picture is
    // stretched to the widget.
    _ignoreSize = true;
    _renderer = Sprite::create();
    addProtectedChild(_renderer, -1);
    return true;
}

// An empty name fails without a log line. _texture changes only on success, because
// copySpecialProperties() loads from it.
bool ImageView::loadTexture(const std::string& file, TextureResType type) {
    if (file.empty() || !loadOrLog(_renderer, file, type, _name, "image")) return false;
    _texture = TextureRef{file, type};
    updateContentSizeWithRendererSize();
    return true;
}

// Cropping changes the sprite's content size, so the widget has to be measured again.
void ImageView::setTextureRect(const Rect& rect) {
    _renderer->setTextureRect(rect);
    updateContentSizeWithRendererSize();
}

void ImageView::setScale9Enabled(bool on) {
    // Without this early return, a second call with true would save the already switched-off flag
    // over _prevIgnoreSize, and turning the mode off could no longer restore it. Normal case: the
    // flag is true, turning on saves true and passes false, turning off passes true again.
    if (on == _scale9) return;
    _scale9 = on;
    if (on) {
        _prevIgnoreSize = _ignoreSize;
        ignoreContentAdaptWithSize(false);
    } else {
        ignoreContentAdaptWithSize(_prevIgnoreSize);
    }
}

Size ImageView::getVirtualRendererSize() const { return _renderer ? _renderer->getContentSize() : Size(); }
Node* ImageView::getVirtualRenderer() { return _renderer; }
void ImageView::setFlippedX(bool f) {
    Widget::setFlippedX(f);
    _renderer->setFlippedX(f);
}
void ImageView::setFlippedY(bool f) {
    Widget::setFlippedY(f);
    _renderer->setFlippedY(f);
}
// While the widget follows its picture the sprite stays at scale 1; otherwise it fills the content
// box.
void ImageView::onSizeChanged() { fitSprite(_renderer, _contentSize, !_ignoreSize); }
Widget* ImageView::createCloneInstance() const { return create(); }

void ImageView::copySpecialProperties(const Widget* model) {
    auto* m = dynamic_cast<const ImageView*>(model);
    if (!m) return;
    // Written straight to the fields, since setScale9Enabled() would also save and switch the size
    // mode.
    _prevIgnoreSize = m->_prevIgnoreSize;
    _scale9 = m->_scale9;
    _capInsets = m->_capInsets;
    if (!m->_texture.file.empty()) loadTexture(m->_texture.file, m->_texture.type);
    // The crop is not part of TextureRef, so it is copied separately, and after the load so that
    // the model's rect is the one that remains.
    _renderer->setTextureRect(m->_renderer->getTextureRect());
    setFlippedX(m->isFlippedX());
    setFlippedY(m->isFlippedY());
}

// ---- Button ----

Button* Button::create() { return finish(new Button()); }

Button* Button::create(const std::string& normal, const std::string& pressed, const std::string& disabled,
                       TextureResType type) {
    Button* b = create();
    b->loadTextures(normal, pressed, disabled, type);
    return b;
}

// The three backgrounds share order -2 because show() leaves just one of them visible, and the
// title at -1 is drawn over them. show() touches all three sprites, so it has to come after they
// are created.
bool Button::init() {
    Widget::init();
    _ignoreSize = true;
    _normalRenderer = Sprite::create();
    _pressedRenderer = Sprite::create();
    _disabledRenderer = Sprite::create();
    addProtectedChild(_normalRenderer, -2);
    addProtectedChild(_pressedRenderer, -2);
    addProtectedChild(_disabledRenderer, -2);
    _title = Label::create();
    addProtectedChild(_title, -1);
    setTouchEnabled(true);
    show(State::NORMAL);
    return true;
}

// The ref is written before applyPressState() because the choice of sprite depends on it: show()
// reads the stored file names to learn whether a pressed or disabled picture exists. A failed load
// changes neither the ref nor the size.
bool Button::load(Sprite* r, TextureRef* ref, const std::string& file, TextureResType type, const char* which) {
    if (file.empty() || !loadOrLog(r, file, type, _name, which)) return false;
    *ref = TextureRef{file, type};
    updateContentSizeWithRendererSize();
    applyPressState();
    return true;
}

void Button::loadTextures(const std::string& normal, const std::string& pressed, const std::string& disabled,
                          TextureResType type) {
    loadTextureNormal(normal, type);
    loadTexturePressed(pressed, type);
    loadTextureDisabled(disabled, type);
}

bool Button::loadTextureNormal(const std::string& f, TextureResType t) {
    return load(_normalRenderer, &_normal, f, t, "normal");
}
bool Button::loadTexturePressed(const std::string& f, TextureResType t) {
    return load(_pressedRenderer, &_pressed, f, t, "pressed");
}
bool Button::loadTextureDisabled(const std::string& f, TextureResType t) {
    return load(_disabledRenderer, &_disabled, f, t, "disabled");
}

// Picks the one sprite to display. A state without its own picture falls back to the normal
// sprite, so a button with a single picture works in all three states.
void Button::show(State s) {
    _shown = s;
    bool hasPressed = !_pressed.file.empty(), hasDisabled = !_disabled.file.empty();
    Sprite* on = _normalRenderer;
    if (s == State::PRESSED && hasPressed) on = _pressedRenderer;
    if (s == State::DISABLED && hasDisabled) on = _disabledRenderer;
    _normalRenderer->setVisible(on == _normalRenderer);
    _pressedRenderer->setVisible(on == _pressedRenderer);
    _disabledRenderer->setVisible(on == _disabledRenderer);
    // The zoom stands in for a missing pressed picture, so it applies only when there is none and
    // _pressedAction is on.
    float extra = s == State::PRESSED && !hasPressed && _pressedAction ? _zoomScale : 0.f;
    // Refitting on each state change starts from the base scale, so zooms do not pile up. With
    // base scale 1 and _zoomScale 0.1 a press gives 1.1, and going back to NORMAL passes 0 and
    // gives 1 again.
    fit(_normalRenderer, extra);
}

// extra is a fraction added to the fitted scale on both axes, not a scale of its own; 0 leaves the
// fit untouched.
void Button::fit(Sprite* r, float extra) {
    fitSprite(r, _contentSize, !_ignoreSize);
    if (extra != 0.f) r->setScale(r->getScaleX() * (1.f + extra), r->getScaleY() * (1.f + extra));
}

void Button::onSizeChanged() {
    fit(_normalRenderer, 0.f);
    fit(_pressedRenderer, 0.f);
    fit(_disabledRenderer, 0.f);
    _title->setPosition(_contentSize.width / 2.f, _contentSize.height / 2.f);
}

// Works like ImageView::setScale9Enabled(): the early return protects the saved size mode from
// being overwritten by a repeated call.
void Button::setScale9Enabled(bool on) {
    if (on == _scale9) return;
    _scale9 = on;
    if (on) {
        _prevIgnoreSize = _ignoreSize;
        ignoreContentAdaptWithSize(false);
    } else {
        ignoreContentAdaptWithSize(_prevIgnoreSize);
    }
}

void Button::setTitleText(const std::string& text) { _title->setString(text); }
const std::string& Button::getTitleText() const { return _title->getString(); }
void Button::setTitleColor(const Color3B& c) { _title->setColor(c); }
const Color3B& Button::getTitleColor() const { return _title->getColor(); }
// The label takes name and size together, so changing one means reading the other back from the
// label. setTitleFontName() does the reverse.
void Button::setTitleFontSize(float size) { applyLabelFont(_title, getTitleFontName(), size); }
float Button::getTitleFontSize() const { return _title->getRenderingFontSize(); }
void Button::setTitleFontName(const std::string& name) { applyLabelFont(_title, name, getTitleFontSize()); }
const std::string& Button::getTitleFontName() const { return _title->getFontName(); }

// Only the normal picture decides the natural size; pressed and disabled pictures of other
// dimensions do not resize the button.
Size Button::getVirtualRendererSize() const { return _normalRenderer ? _normalRenderer->getContentSize() : Size(); }
Node* Button::getVirtualRenderer() { return _normalRenderer; }
Widget* Button::createCloneInstance() const { return create(); }

void Button::copySpecialProperties(const Widget* model) {
    auto* m = dynamic_cast<const Button*>(model);
    if (!m) return;
    _prevIgnoreSize = m->_prevIgnoreSize;
    _scale9 = m->_scale9;
    _capInsets = m->_capInsets;
    _pressedAction = m->_pressedAction;
    _zoomScale = m->_zoomScale;
    // Slots the model never filled are skipped, which leaves their refs empty and keeps the
    // fallback in show() working for the clone.
    if (!m->_normal.file.empty()) loadTextureNormal(m->_normal.file, m->_normal.type);
    if (!m->_pressed.file.empty()) loadTexturePressed(m->_pressed.file, m->_pressed.type);
    if (!m->_disabled.file.empty()) loadTextureDisabled(m->_disabled.file, m->_disabled.type);
    applyLabelFont(_title, m->getTitleFontName(), m->getTitleFontSize());
    _title->setString(m->getTitleText());
    _title->setColor(m->getTitleColor());
}

// ---- Text ----

Text* Text::create() { return finish(new Text()); }

Text* Text::create(const std::string& text, const std::string& fontName, float fontSize) {
    Text* t = createWithFont<Text>(fontName, fontSize);
    t->setString(text);
    return t;
}

// applyFont() writes to the label and measures it, so it must follow the label's creation.
bool Text::init() {
    Widget::init();
    _ignoreSize = true;
    _label = Label::create();
    addProtectedChild(_label, -1);
    applyFont();
    return true;
}

// Keeps three things in step: _type follows from whether the name is a font file, the label
// receives name and size, and the widget is measured again. The font setters go through here for
// that reason.
void Text::applyFont() {
    _type = isFontFile(_fontName) ? Type::TTF : Type::SYSTEM;
    applyLabelFont(_label, _fontName, _fontSize);
    labelChanged();
}

// Measuring can lead to onSizeChanged(), which itself writes label dimensions. The flag is shared
// by both methods and breaks that circle, so a size just taken from the label is not pushed back
// into it as a fixed area.
void Text::labelChanged() {
    if (_inLabelChange) return;
    _inLabelChange = true;
    updateContentSizeWithRendererSize();
    _inLabelChange = false;
}

void Text::setString(const std::string& text) {
    _label->setString(text);
    labelChanged();
}
const std::string& Text::getString() const { return _label->getString(); }
size_t Text::getStringLength() const { return _label->getStringLength(); }

void Text::setFontSize(float size) {
    // Zero, negative and NaN sizes all fail the comparison and give the default size.
    _fontSize = size > 0.f ? size : DEFAULT_FONT_SIZE;
    applyFont();
}

void Text::setFontName(const std::string& name) {
    _fontName = name;
    applyFont();
}

void Text::setTextAreaSize(const Size& size) {
    // Negative sides become 0, so (-5, 40) is stored as (0, 40). The area is kept because
    // onSizeChanged() hands it to the label again whenever the widget follows its text.
    _textArea = Size(std::max(0.f, size.width), std::max(0.f, size.height));
    _label->setDimensions(_textArea.width, _textArea.height);
    labelChanged();
}

void Text::setTextHorizontalAlignment(TextHAlignment a) { _label->setHorizontalAlignment(a); }
TextHAlignment Text::getTextHorizontalAlignment() const { return _label->getHorizontalAlignment(); }
void Text::setTextVerticalAlignment(TextVAlignment a) { _label->setVerticalAlignment(a); }
TextVAlignment Text::getTextVerticalAlignment() const { return _label->getVerticalAlignment(); }
void Text::setTextColor(const Color4B& c) { _label->setTextColor(c); }
const Color4B& Text::getTextColor() const { return _label->getTextColor(); }
void Text::enableShadow(const Color4B& c, const Size& o, int blur) { _label->enableShadow(c, o, blur); }
void Text::enableOutline(const Color4B& c, int size) { _label->enableOutline(c, size); }
void Text::enableGlow(const Color4B& c) { _label->enableGlow(c); }
void Text::disableEffect() { _label->disableEffect(); }

Size Text::getAutoRenderSize() const { return _label->getContentSize(); }
Size Text::getVirtualRendererSize() const { return _label ? _label->getContentSize() : Size(); }
Node* Text::getVirtualRenderer() { return _label; }

// Has two modes. With a fixed size, the content box becomes the label's layout area. When
// following the text, the label gets _textArea back and the widget takes the resulting label size.
// If the change came from labelChanged(), the flag is already set and only the position is
// updated.
void Text::onSizeChanged() {
    if (!_ignoreSize && !_inLabelChange) {
        _inLabelChange = true;
        _label->setDimensions(_contentSize.width, _contentSize.height);
        _inLabelChange = false;
    } else if (_ignoreSize && !_inLabelChange) {
        _inLabelChange = true;
        _label->setDimensions(_textArea.width, _textArea.height);
        // The qualified call goes straight to Node and bypasses any Widget override of
        // setContentSize(). The flag is still held, so a nested onSizeChanged() would only
        // reposition the label.
        Node::setContentSize(_label->getContentSize());
        _inLabelChange = false;
    }
    _label->setPosition(_contentSize.width / 2.f, _contentSize.height / 2.f);
}

Widget* Text::createCloneInstance() const { return create(); }

void Text::copySpecialProperties(const Widget* model) {
    auto* m = dynamic_cast<const Text*>(model);
    if (!m) return;
    _fontName = m->_fontName;
    _fontSize = m->_fontSize;
    _touchScale = m->_touchScale;
    // Copied ahead of applyFont(), so that the measuring it triggers already runs in the model's
    // size mode.
    _ignoreSize = m->_ignoreSize;
    applyFont();
    const Label* ml = m->_label;
    // Replaces the settings applyFont() derived from name and size with the model's full TTF
    // configuration.
    if (ml->getLabelType() == Label::LabelType::TTF) _label->setTTFConfig(ml->getTTFConfig());
    _label->setString(ml->getString());
    _label->setTextColor(ml->getTextColor());
    _label->setAlignment(ml->getHorizontalAlignment(), ml->getVerticalAlignment());
    _label->setAntiAliasEnabled(ml->isAntiAliasEnabled());
    // Effects are copied only when the model has them on.
    if (ml->isOutlineEnabled()) _label->enableOutline(ml->getOutlineColor(), ml->getOutlineSize());
    if (ml->isShadowEnabled())
        _label->enableShadow(ml->getShadowColor(), ml->getShadowOffset(), ml->getShadowBlurRadius());
    // Comes last because the lines above write to the label directly without measuring; this call
    // ends in labelChanged(), which sizes the widget for the final font, text and effects.
    setTextAreaSize(m->_textArea);
}

// ---- TextBMFont ----

TextBMFont* TextBMFont::create() { return finish(new TextBMFont()); }

TextBMFont* TextBMFont::create(const std::string& text, const std::string& fntFile) {
    TextBMFont* t = create();
    t->setFntFile(fntFile);
    t->setString(text);
    return t;
}

bool TextBMFont::init() {
    Widget::init();
    _ignoreSize = true;
    _label = Label::create();
    addProtectedChild(_label, -1);
    return true;
}

// The file name is kept beside the label so that a clone can load the same font. As in the other
// setters here, the widget is measured again afterwards.
void TextBMFont::setFntFile(const std::string& fntFile) {
    _fntFile = fntFile;
    _label->setBMFontFilePath(fntFile);
    updateContentSizeWithRendererSize();
}

void TextBMFont::setString(const std::string& text) {
    _label->setString(text);
    updateContentSizeWithRendererSize();
}
const std::string& TextBMFont::getString() const { return _label->getString(); }
size_t TextBMFont::getStringLength() const { return _label->getStringLength(); }
void TextBMFont::setFontSize(float size) {
    _label->setBMFontSize(size);
    updateContentSizeWithRendererSize();
}
float TextBMFont::getFontSize() const { return _label->getBMFontSize(); }
Size TextBMFont::getVirtualRendererSize() const { return _label ? _label->getContentSize() : Size(); }
Node* TextBMFont::getVirtualRenderer() { return _label; }
// The label is centred but not scaled, so a content box of another size does not stretch the
// glyphs.
void TextBMFont::onSizeChanged() { _label->setPosition(_contentSize.width / 2.f, _contentSize.height / 2.f); }
Widget* TextBMFont::createCloneInstance() const { return create(); }

void TextBMFont::copySpecialProperties(const Widget* model) {
    auto* m = dynamic_cast<const TextBMFont*>(model);
    if (!m) return;
    // The font file goes first, so that size and text are applied to the model's font. Each setter
    // measures again, and the last one leaves the final size.
    if (!m->_fntFile.empty()) setFntFile(m->_fntFile);
    setFontSize(m->getFontSize());
    setString(m->getString());
}

// ---- TextField ----

TextField* TextField::s_attached = nullptr;

TextField* TextField::create() { return finish(new TextField()); }

TextField* TextField::create(const std::string& placeholder, const std::string& fontName, float fontSize) {
    TextField* t = createWithFont<TextField>(fontName, fontSize);
    t->setPlaceHolder(placeholder);
    return t;
}

// refresh() needs the label, so it closes the setup; with no text yet it shows the placeholder.
bool TextField::init() {
    Widget::init();
    _ignoreSize = true;
    _label = Label::create();
    addProtectedChild(_label, -1);
    setTouchEnabled(true);
    refresh();
    return true;
}

// s_attached is a plain pointer shared by all fields, so a dying field must take itself out or the
// next attachWithIME() would call into freed memory. No detach event is sent here.
TextField::~TextField() {
    if (s_attached == this) s_attached = nullptr;
}

size_t TextField::getStringLength() const { return TextMetrics::countChars(_text); }

// Limits text by characters while walking in bytes, so a multi-byte character is never split. With
// a limit of 2 and UTF-8 "héy", i moves 1 byte for h and 2 for é, and the first 3 bytes, "hé", are
// returned. A limit of 0 gives an empty string. The loop relies on charLength() returning at least
// 1.
std::string TextField::cut(const std::string& text) const {
    if (!_maxLengthEnabled) return text;
    size_t n = 0, i = 0;
    while (i < text.size() && n < static_cast<size_t>(std::max(0, _maxLength))) {
        i += TextMetrics::charLength(text, i);
        ++n;
    }
    return text.substr(0, i);
}

// Text set from code is cut to the limit but fires no event; INSERT_TEXT is sent only by
// insertText().
void TextField::setString(const std::string& text) {
    _text = cut(text);
    refresh();
}

void TextField::setPlaceHolder(const std::string& text) {
    _placeholder = text;
    refresh();
}

void TextField::setFontSize(float size) {
    _fontSize = size > 0.f ? size : 20.f;
    refresh();
}

void TextField::setFontName(const std::string& name) {
    _fontName = name;
    refresh();
}

// Turning the limit on shortens the current text at once. The part cut off is not kept, so turning
// the limit off does not bring it back.
void TextField::setMaxLengthEnabled(bool on) {
    _maxLengthEnabled = on;
    _text = cut(_text);
    refresh();
}

void TextField::setMaxLength(int length) {
    _maxLength = std::max(0, length);
    _text = cut(_text);
    refresh();
}

void TextField::setTextAreaSize(const Size& size) {
    _textArea = size;
    refresh();
}

void TextField::setTextHorizontalAlignment(TextHAlignment a) { _label->setHorizontalAlignment(a); }
void TextField::setTextVerticalAlignment(TextVAlignment a) { _label->setVerticalAlignment(a); }

const std::string& TextField::getShownString() const { return _label->getString(); }

// Rebuilds the label from the fields. Setters for text, font, limits and area change a field and
// then call this, so the label never has to be patched piecemeal. The widget is measured last,
// once font, area and string are in place.
void TextField::refresh() {
    applyLabelFont(_label, _fontName, _fontSize);
    _label->setDimensions(_textArea.width, _textArea.height);
    if (_text.empty()) {
        // The placeholder is shown as it is, even in password mode; masking applies only to real
        // text.
        _label->setString(_placeholder);
        _label->setTextColor(_placeholderColor);
    } else {
        std::string shown;
        if (_password) {
            // Masks by character, not by byte: "héy" takes 4 bytes in UTF-8 but yields three
            // password characters.
            for (size_t n = getStringLength(); n > 0; --n) shown += _passwordChar;
        } else {
            shown = _text;
        }
        _label->setString(shown);
        _label->setTextColor(_textColor);
    }
    updateContentSizeWithRendererSize();
}

// The callback may drop the last reference to this field or assign a new callback. The RefPtr
// keeps the object alive during the call, and the copy keeps the running function from being
// destroyed under itself.
void TextField::fire(EventType t) {
    if (!_callback) return;
    RefPtr<TextField> keep(this);
    auto cb = _callback;
    cb(this, t);
}

// Only one field holds the input at a time. The previous holder is detached first, so its DETACH
// event arrives before this field's ATTACH event, and s_attached is set before firing so that the
// handler sees the new state.
void TextField::attachWithIME() {
    if (s_attached == this) return;
    if (s_attached) s_attached->detachWithIME();
    s_attached = this;
    fire(EventType::ATTACH_WITH_IME);
}

void TextField::detachWithIME() {
    if (s_attached != this) return;
    // Cleared before the event, so a handler that calls detachWithIME() again returns at once
    // instead of recursing.
    s_attached = nullptr;
    fire(EventType::DETACH_WITH_IME);
}

// Ignored unless this field is attached. The joined text is cut, so part of the input may get in:
// with limit 5, "abcd" plus "xyz" becomes "abcdx". At the limit nothing changes and no event is
// sent.
void TextField::insertText(const std::string& text) {
    if (s_attached != this || text.empty()) return;
    std::string next = cut(_text + text);
    if (next == _text) return;
    _text = next;
    refresh();
    fire(EventType::INSERT_TEXT);
}

void TextField::deleteBackward() {
    if (s_attached != this || _text.empty()) return;
    // Finds the byte where the last character starts. For UTF-8 "hé" the loop visits offsets 0 and
    // 1 and then stops at 3, so last is 1 and the text shrinks to "h".
    size_t last = 0;
    for (size_t i = 0; i < _text.size(); i += TextMetrics::charLength(_text, i)) last = i;
    _text.resize(last);
    refresh();
    fire(EventType::DELETE_BACKWARD);
}

void TextField::onTouchEnded(Touch* touch, Event* event) {
    // Callbacks run by the base call could release this field, yet attachWithIME() still uses it
    // afterwards.
    RefPtr<TextField> keep(this);
    // Read before the base call, which ends the press and may change the flag.
    bool inside = _highlight;
    Widget::onTouchEnded(touch, event);
    if (inside) attachWithIME();
}

Size TextField::getVirtualRendererSize() const { return _label ? _label->getContentSize() : Size(); }
Node* TextField::getVirtualRenderer() { return _label; }
void TextField::onSizeChanged() {
    // Resizing may happen before init() has made the label.
    if (_label) _label->setPosition(_contentSize.width / 2.f, _contentSize.height / 2.f);
}
Widget* TextField::createCloneInstance() const { return create(); }

void TextField::copySpecialProperties(const Widget* model) {
    auto* m = dynamic_cast<const TextField*>(model);
    if (!m) return;
    // Fields are assigned directly and followed by one refresh(), rather than rebuilding the label
    // in each setter. Input focus stays with the model, as s_attached is not touched.
    _placeholder = m->_placeholder;
    _fontName = m->_fontName;
    _fontSize = m->_fontSize;
    _textColor = m->_textColor;
    _placeholderColor = m->_placeholderColor;
    _maxLengthEnabled = m->_maxLengthEnabled;
    _maxLength = m->_maxLength;
    _password = m->_password;
    _passwordChar = m->_passwordChar;
    _textArea = m->_textArea;
    _text = m->_text;
    refresh();
}

// ---- CheckBox ----

CheckBox* CheckBox::create() { return finish(new CheckBox()); }

CheckBox* CheckBox::create(const std::string& background, const std::string& cross, TextureResType type) {
    return create(background, "", cross, "", "", type);
}

CheckBox* CheckBox::create(const std::string& bg, const std::string& bgSel, const std::string& cross,
                           const std::string& bgDis, const std::string& crossDis, TextureResType type) {
    CheckBox* c = create();
    c->loadTextures(bg, bgSel, cross, bgDis, crossDis, type);
    return c;
}

// The slots are 0 background, 1 selected background, 2 cross, 3 disabled background and 4 disabled
// cross. load(), refresh() and the copy all rely on this order. Both crosses sit at -1, above the
// backgrounds at -2.
bool CheckBox::init() {
    Widget::init();
    _ignoreSize = true;
    for (int i = 0; i < 5; ++i) {
        _sprites[i] = Sprite::create();
        addProtectedChild(_sprites[i], i == 2 || i == 4 ? -1 : -2);
    }
    setTouchEnabled(true);
    refresh();
    return true;
}

bool CheckBox::load(int index, const std::string& file, TextureResType type) {
    static const char* names[] = {"background", "selected background", "cross", "disabled background",
                                  "disabled cross"};
    if (file.empty() || !loadOrLog(_sprites[index], file, type, _name, names[index])) return false;
    // Must be stored before refresh(), which shows an optional picture only if its ref has a file
    // name.
    _refs[index] = TextureRef{file, type};
    updateContentSizeWithRendererSize();
    refresh();
    return true;
}

void CheckBox::loadTextures(const std::string& bg, const std::string& bgSel, const std::string& cross,
                            const std::string& bgDis, const std::string& crossDis, TextureResType type) {
    load(0, bg, type);
    load(1, bgSel, type);
    load(2, cross, type);
    load(3, bgDis, type);
    load(4, crossDis, type);
}

bool CheckBox::loadTextureBackGround(const std::string& f, TextureResType t) { return load(0, f, t); }
bool CheckBox::loadTextureBackGroundSelected(const std::string& f, TextureResType t) { return load(1, f, t); }
bool CheckBox::loadTextureFrontCross(const std::string& f, TextureResType t) { return load(2, f, t); }
bool CheckBox::loadTextureBackGroundDisabled(const std::string& f, TextureResType t) { return load(3, f, t); }
bool CheckBox::loadTextureFrontCrossDisabled(const std::string& f, TextureResType t) { return load(4, f, t); }

// Chooses one background and at most one cross. A disabled box without disabled pictures keeps the
// normal ones: if it is also selected, slots 0 and 2 are shown.
void CheckBox::refresh() {
    if (!_sprites[0]) return;
    bool disabled = !_bright;
    // The "selected" background follows _highlight, the press in progress, not _selected; the
    // checked state is shown by the cross alone.
    bool bgSel = _highlight && !_refs[1].file.empty() && !disabled;
    bool bgDis = disabled && !_refs[3].file.empty();
    _sprites[0]->setVisible(!bgSel && !bgDis);
    _sprites[1]->setVisible(bgSel);
    _sprites[3]->setVisible(bgDis);
    bool crossDis = disabled && !_refs[4].file.empty();
    _sprites[2]->setVisible(_selected && !crossDis);
    _sprites[4]->setVisible(_selected && crossDis);
}

// Changes the state without running the callback, so code can set the box without triggering its
// own handler.
void CheckBox::setSelected(bool selected) {
    _selected = selected;
    refresh();
}

// Toggles only if the press was still highlighted at release. The flag is read before the base
// call, as that ends the press, and the state changes before the callback so that a handler reads
// the new value.
void CheckBox::onTouchEnded(Touch* touch, Event* event) {
    RefPtr<CheckBox> keep(this);
    bool inside = _highlight;
    Widget::onTouchEnded(touch, event);
    if (!inside) return;
    setSelected(!_selected);
    if (_callback) {
        auto cb = _callback;
        cb(this, _selected ? EventType::SELECTED : EventType::UNSELECTED);
    }
}

Size CheckBox::getVirtualRendererSize() const { return _sprites[0] ? _sprites[0]->getContentSize() : Size(); }
Node* CheckBox::getVirtualRenderer() { return _sprites[0]; }
void CheckBox::onSizeChanged() {
    for (Sprite* s : _sprites) fitSprite(s, _contentSize, !_ignoreSize);
}
Widget* CheckBox::createCloneInstance() const { return create(); }

void CheckBox::copySpecialProperties(const Widget* model) {
    auto* m = dynamic_cast<const CheckBox*>(model);
    if (!m) return;
    // Only slots with a stored picture are loaded. setSelected() then refreshes the visible
    // sprites for the copied state.
    for (int i = 0; i < 5; ++i)
        if (!m->_refs[i].file.empty()) load(i, m->_refs[i].file, m->_refs[i].type);
    setSelected(m->_selected);
}

// ---- Slider ----

Slider* Slider::create() { return finish(new Slider()); }

bool Slider::init() {
    Widget::init();
    _ignoreSize = true;
    for (int i = 0; i < 5; ++i) {
        _sprites[i] = Sprite::create();
        // Gives the bar order -2, the progress bar -1 and the three balls 1, so they stack in that
        // order.
        addProtectedChild(_sprites[i], i < 2 ? -2 + i : 1);
    }
    // Anchored at the middle of its left edge, the progress bar grows to the right from the
    // slider's start when its x scale changes.
    _sprites[1]->setAnchorPoint(Vec2(0.f, 0.5f));
    setTouchEnabled(true);
    refreshBall();
    return true;
}

bool Slider::load(int index, const std::string& file, TextureResType type) {
    static const char* names[] = {"bar", "progress bar", "ball", "pressed ball", "disabled ball"};
    if (file.empty() || !loadOrLog(_sprites[index], file, type, _name, names[index])) return false;
    _refs[index] = TextureRef{file, type};
    // Only the bar sets the widget's natural size; a new progress or ball picture just needs the
    // layout redone.
    if (index == 0) updateContentSizeWithRendererSize();
    else onSizeChanged();
    return true;
}

bool Slider::loadBarTexture(const std::string& f, TextureResType t) { return load(0, f, t); }
bool Slider::loadProgressBarTexture(const std::string& f, TextureResType t) { return load(1, f, t); }
void Slider::loadSlidBallTextures(const std::string& n, const std::string& p, const std::string& d, TextureResType t) {
    load(2, n, t);
    load(3, p, t);
    load(4, d, t);
}
bool Slider::loadSlidBallTextureNormal(const std::string& f, TextureResType t) { return load(2, f, t); }
bool Slider::loadSlidBallTexturePressed(const std::string& f, TextureResType t) { return load(3, f, t); }
bool Slider::loadSlidBallTextureDisabled(const std::string& f, TextureResType t) { return load(4, f, t); }

// Clamps to 0.._maxPercent and reuses onSizeChanged() to move the ball and progress bar. No event
// is fired here; the touch handlers do that.
void Slider::setPercent(int percent) {
    _percent = std::clamp(percent, 0, _maxPercent);
    onSizeChanged();
}

// A maximum of at least 1 keeps the clamp range valid and the divisions by _maxPercent away from
// zero. The current value is clamped again: 80 with a new maximum of 50 becomes 50.
void Slider::setMaxPercent(int maximum) {
    _maxPercent = std::max(1, maximum);
    setPercent(_percent);
}

// In the slider's own coordinates: at width 200, 25 of 100 puts the ball at x = 50, half way up.
Vec2 Slider::getBallPosition() const {
    return Vec2(_contentSize.width * static_cast<float>(_percent) / static_cast<float>(_maxPercent),
                _contentSize.height / 2.f);
}

// Exactly one ball is visible: pressed requires _bright and disabled requires it to be off, so the
// two cannot both hold, and the normal ball covers the rest, including states without a picture.
void Slider::refreshBall() {
    if (!_sprites[2]) return;
    bool pressed = _highlight && !_refs[3].file.empty() && _bright;
    bool disabled = !_bright && !_refs[4].file.empty();
    _sprites[2]->setVisible(!pressed && !disabled);
    _sprites[3]->setVisible(pressed);
    _sprites[4]->setVisible(disabled);
}

void Slider::onSizeChanged() {
    if (!_sprites[0]) return;
    fitSprite(_sprites[0], _contentSize, !_ignoreSize);
    Sprite* progress = _sprites[1];
    Size ps = progress->getContentSize();
    progress->setPosition(0.f, _contentSize.height / 2.f);
    float frac = static_cast<float>(_percent) / static_cast<float>(_maxPercent);
    // Scales the picture to the filled part: a 100-wide picture on a 300-wide slider at half gets
    // 1.5 and covers 150. Height is stretched only when the widget does not follow its picture. An
    // empty picture keeps scale 1 to avoid dividing by zero.
    progress->setScale(ps.width > 0.f ? _contentSize.width * frac / ps.width : 1.f,
                       ps.height > 0.f && !_ignoreSize ? _contentSize.height / ps.height : 1.f);
    Vec2 ball = getBallPosition();
    for (int i = 2; i < 5; ++i) _sprites[i]->setPosition(ball);
    refreshBall();
}

// The ball can stick out past the bar, notably at either end, so a touch that misses the content
// box is also tested against the normal ball's own rectangle.
bool Slider::hitTest(const Vec2& worldPoint) const {
    if (Widget::hitTest(worldPoint)) return true;
    const Sprite* ball = _sprites[2];
    Vec2 p = ball->convertToNodeSpace(worldPoint);
    const Size& s = ball->getContentSize();
    return Rect(0.f, 0.f, s.width, s.height).containsPoint(p);
}

int Slider::percentAt(const Vec2& worldPoint) const {
    // Written as a negation so that a NaN width is caught along with zero and negative ones; the
    // value then stays as it is.
    if (!(_contentSize.width > 0.f)) return _percent;
    Vec2 p = convertToNodeSpace(worldPoint);
    // Rounds down: at width 200 and maximum 100, x = 51 gives 25.5 and so 25.
    float v = std::floor(p.x / _contentSize.width * static_cast<float>(_maxPercent));
    // Both ends are handled before the cast, because converting a float outside the int range is
    // undefined. NaN also lands here and gives 0.
    if (!(v >= 0.f)) return 0;
    return v >= static_cast<float>(_maxPercent) ? _maxPercent : static_cast<int>(v);
}

// Copies the callback so that a handler may replace it. Unlike TextField::fire() it takes no
// reference itself; the touch handlers hold one across the call.
void Slider::fire(EventType t) {
    if (!_callback) return;
    auto cb = _callback;
    cb(this, t);
}

bool Slider::onTouchBegan(Touch* touch, Event* event) {
    RefPtr<Slider> keep(this);
    bool claimed = Widget::onTouchBegan(touch, event);
    // The value is set before either event, so the ON_SLIDEBALL_DOWN handler already sees the
    // touched position. The change event follows even if the value is the same as before.
    if (_hitted) {
        setPercent(percentAt(_touchBeganPosition));
        fire(EventType::ON_SLIDEBALL_DOWN);
        fire(EventType::ON_PERCENTAGE_CHANGED);
    }
    return claimed;
}

void Slider::onTouchMoved(Touch* touch, Event* event) {
    RefPtr<Slider> keep(this);
    Widget::onTouchMoved(touch, event);
    // A finger dragged past either end still works, as percentAt() limits the result to 0 or the
    // maximum. The event goes out on each move, whether or not the value changed.
    setPercent(percentAt(_touchMovePosition));
    fire(EventType::ON_PERCENTAGE_CHANGED);
}

// Release and cancel leave the value where the last touch or move put it and differ only in the
// event sent.
void Slider::onTouchEnded(Touch* touch, Event* event) {
    RefPtr<Slider> keep(this);
    Widget::onTouchEnded(touch, event);
    fire(EventType::ON_SLIDEBALL_UP);
}

void Slider::onTouchCancelled(Touch* touch, Event* event) {
    RefPtr<Slider> keep(this);
    Widget::onTouchCancelled(touch, event);
    fire(EventType::ON_SLIDEBALL_CANCEL);
}

Size Slider::getVirtualRendererSize() const { return _sprites[0] ? _sprites[0]->getContentSize() : Size(); }
Node* Slider::getVirtualRenderer() { return _sprites[0]; }
Widget* Slider::createCloneInstance() const { return create(); }

void Slider::copySpecialProperties(const Widget* model) {
    auto* m = dynamic_cast<const Slider*>(model);
    if (!m) return;
    for (int i = 0; i < 5; ++i)
        if (!m->_refs[i].file.empty()) load(i, m->_refs[i].file, m->_refs[i].type);
    _scale9 = m->_scale9;
    // Must come before setPercent(), which clamps to it: a model at 150 of 200 would otherwise be
    // cut to the clone's old maximum.
    _maxPercent = m->_maxPercent;
    setPercent(m->_percent);
}

}  // namespace ui
}  // namespace engine
