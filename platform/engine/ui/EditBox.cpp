/*
 * Shows a text, its placeholder or a row of asterisks in a label over a stretched background, and
 * gets new text by asking one handler shared by all boxes. Changes to the text, font, colours or
 * flag go through refresh, which rebuilds the label from the stored fields. A touch released on
 * the box leads to openKeyboard, which asks the handler, cuts the answer, stores it and tells the
 * delegate.
 */
#include "engine/ui/EditBox.h"

#include "engine/Log.h"
#include "engine/Sprite.h"

namespace engine {
namespace ui {

EditBox::InputHandler& EditBox::handler() {
    static InputHandler h;
    return h;
}

// Returns the old handler so that a caller can put it back when done.
EditBox::InputHandler EditBox::setInputHandler(InputHandler h) {
    InputHandler old = std::move(handler());
    handler() = std::move(h);
    return old;
}

EditBox* EditBox::create(const Size& size, const std::string& background, TextureResType type) {
    auto* e = new EditBox();
    e->init();
    e->autorelease();
    e->setContentSize(size);
    if (!background.empty()) {
        if (loadSpriteTexture(e->_backgroundRenderer, background, type)) {
            e->_background = background;
            e->_backgroundType = type;
            // The size was set before the picture was loaded, so the layout runs again to scale
            // the background by the new picture's size. A picture that fails to load still yields
            // a usable box without one.
            e->onSizeChanged();
        } else {
            log("ui: edit box background '%s' cannot be found", background.c_str());
        }
    }
    return e;
}

bool EditBox::init() {
    Widget::init();
    _ignoreSize = false;
    _backgroundRenderer = Sprite::create();
    addProtectedChild(_backgroundRenderer, -1);
    _label = Label::create();
    // Anchored at its left middle, so onSizeChanged can place it by the left margin and half the
    // height.
    _label->setAnchorPoint(Vec2(0.f, 0.5f));
    addProtectedChild(_label, 1);
    setTouchEnabled(true);
    refresh();
    return true;
}

// Counts characters but cuts at a byte offset, so no character is split. With a limit of 2 and
// characters of 1, 3 and 1 bytes, i goes to 1, then 4, and the first 4 bytes are kept. A limit of
// 0 or below means no limit.
std::string EditBox::cut(const std::string& text) const {
    if (_maxLength <= 0) return text;
    size_t i = 0, n = 0;
    while (i < text.size() && n < static_cast<size_t>(_maxLength)) {
        i += TextMetrics::charLength(text, i);
        ++n;
    }
    return text.substr(0, i);
}

void EditBox::setText(const std::string& text) {
    _text = text;
    refresh();
}

void EditBox::setPlaceHolder(const std::string& text) {
    _placeholder = text;
    refresh();
}

void EditBox::setFont(const std::string& name, float size) {
    _fontName = name;
    _fontSize = size > 0.f ? size : 20.f;
    refresh();
}

void EditBox::refresh() {
    _label->setFontByName(_fontName, _fontSize);
    // The empty test comes first, so a password box still shows its placeholder in plain letters.
    if (_text.empty()) {
        _label->setString(_placeholder);
        _label->setTextColor(_placeholderColor);
    } else if (_flag == InputFlag::PASSWORD) {
        std::string dots;
        // One asterisk per character, not per byte.
        for (size_t n = TextMetrics::countChars(_text); n > 0; --n) dots += "*";
        _label->setString(dots);
        _label->setTextColor(_fontColor);
    } else {
        _label->setString(_text);
        _label->setTextColor(_fontColor);
    }
}

void EditBox::onSizeChanged() {
    // The label is null until init creates it, and there is nothing to lay out before then.
    if (!_label) return;
    Size t = _backgroundRenderer->getContentSize();
    _backgroundRenderer->setPosition(_contentSize.width / 2.f, _contentSize.height / 2.f);
    // The test avoids dividing by zero when no picture is loaded. A 100x20 picture in a 200x40 box
    // is scaled by 2 both ways, and the label starts at x 5 with a width of 190.
    if (t.width > 0.f && t.height > 0.f)
        _backgroundRenderer->setScale(_contentSize.width / t.width, _contentSize.height / t.height);
    _label->setPosition(5.f, _contentSize.height / 2.f);
    _label->setDimensions(std::max(0.f, _contentSize.width - 10.f), 0.f);
}

void EditBox::openKeyboard() {
    // Holds the box until the end, since the delegate or the handler may release it.
    RefPtr<EditBox> keep(this);
    using Action = EditBoxDelegate::EditBoxEndAction;
    if (_delegate) _delegate->editBoxEditingDidBegin(this);
    InputRequest req;
    req.box = this;
    req.text = _text;
    req.placeholder = _placeholder;
    req.title = _title;
    req.mode = _mode;
    req.flag = _flag;
    req.maxLength = _maxLength;
    std::string answer;
    // A copy, so the handler may install another one while it runs.
    InputHandler h = handler();
    if (!h || !h(req, &answer)) {
        if (_delegate) _delegate->editBoxEditingDidEndWithAction(this, Action::UNKNOWN);
        return;
    }
    // Cut before comparing: with a limit of 3 and the text "abc", an answer of "abcd" counts as no
    // change and editBoxTextChanged is not called.
    answer = cut(answer);
    if (answer != _text) {
        setText(answer);
        if (_delegate) _delegate->editBoxTextChanged(this, _text);
    }
    if (_delegate) _delegate->editBoxReturn(this);
    if (_delegate) _delegate->editBoxEditingDidEndWithAction(this, Action::RETURN);
}

void EditBox::onTouchEnded(Touch* touch, Event* event) {
    RefPtr<EditBox> keep(this);
    // Read before the base handler runs, because that call may change the highlight.
    bool inside = _highlight;
    Widget::onTouchEnded(touch, event);
    if (inside) openKeyboard();
}

Widget* EditBox::createCloneInstance() const { return create(Size(), ""); }

// Sets the fields directly and refreshes once at the end. The delegate is not copied, so a new
// clone reports to nobody until it is given one.
void EditBox::copySpecialProperties(const Widget* model) {
    auto* m = dynamic_cast<const EditBox*>(model);
    if (!m) return;
    if (!m->_background.empty() && loadSpriteTexture(_backgroundRenderer, m->_background, m->_backgroundType)) {
        _background = m->_background;
        _backgroundType = m->_backgroundType;
    }
    _text = m->_text;
    _placeholder = m->_placeholder;
    _title = m->_title;
    _fontName = m->_fontName;
    _fontSize = m->_fontSize;
    _fontColor = m->_fontColor;
    _placeholderColor = m->_placeholderColor;
    _maxLength = m->_maxLength;
    _mode = m->_mode;
    _flag = m->_flag;
    _returnType = m->_returnType;
    refresh();
}

}  // namespace ui
}  // namespace engine
