/*
 * The check box builds a fixed tree of children once, and clicks and code both change its state
 * through setIsChecked(), which keeps the tick, the label and the callback in step. The label
 * shows either a free text or, while state texts are on, the one for the current state. The text
 * area only creates its close button and keeps a pointer to it.
 */
#include "UI/UiTextCheckBox.h"

#include "engine/ui/Widgets.h"

UiTextCheckBox* UiTextCheckBox::create() {
    auto* c = new UiTextCheckBox();
    if (c->init()) {
        c->autorelease();
        return c;
    }
    delete c;
    return nullptr;
}

bool UiTextCheckBox::init() {
    if (!Widget::init()) return false;
    setAnchorPoint(engine::Vec2(0, 0));
    setContentSize(engine::Size(20, 20));
    _box = engine::ui::Layout::create();
    _box->setContentSize(engine::Size(20, 20));
    _box->setBackGroundColorType(engine::ui::Layout::BackGroundColorType::SOLID);
    _box->setBackGroundColor(engine::Color3B(230, 230, 230));
    addChild(_box);
    _tick = engine::ui::Layout::create();
    _tick->setContentSize(engine::Size(12, 12));
    // Centres the tick in its parent box: (20 - 12) / 2 = 4 on both axes.
    _tick->setPosition(4, 4);
    _tick->setBackGroundColorType(engine::ui::Layout::BackGroundColorType::SOLID);
    _tick->setBackGroundColor(engine::Color3B(30, 120, 30));
    _tick->setVisible(false);
    _box->addChild(_tick);
    _label = engine::ui::Text::create("", "", 12.f);
    _label->setAnchorPoint(engine::Vec2(0, 0.5f));
    // With the anchor at the middle of its left edge, y 10 centres the label on the 20-point box,
    // and x 24 leaves a gap of 4.
    _label->setPosition(24, 10);
    addChild(_label);
    setTouchEnabled(true);
    // No force is needed, as the toggled value differs from the current one.
    addClickEventListener([this](engine::Ref*) { setIsChecked(!_checked, false); });
    return true;
}

void UiTextCheckBox::setText(const std::string& text) { _label->setString(text); }
std::string UiTextCheckBox::getText() const { return _label->getString(); }

// Null texts keep the stored pair and change only the switch. Switching off leaves the label as it
// is until setText() replaces it.
void UiTextCheckBox::setStateText(const std::string texts[2], bool on) {
    if (texts) {
        _stateTexts[0] = texts[0];
        _stateTexts[1] = texts[1];
    }
    _stateTextOn = on;
    // The label is refreshed here because an unforced setIsChecked() with the same state would
    // return early.
    if (on) _label->setString(_stateTexts[_checked ? 1 : 0]);
}

void UiTextCheckBox::setIsChecked(bool checked, bool force) {
    if (checked == _checked && !force) return;
    // Stored before the callback runs, so getIsChecked() inside it already gives the new state.
    _checked = checked;
    _tick->setVisible(checked);
    if (_stateTextOn) _label->setString(_stateTexts[checked ? 1 : 0]);
    if (_callback) _callback(this, checked ? CHECKBOX_SELECTED : CHECKBOX_UNSELECTED);
}

UiTextArea* UiTextArea::create() {
    auto* a = new UiTextArea();
    if (a->init()) {
        a->autorelease();
        return a;
    }
    delete a;
    return nullptr;
}

bool UiTextArea::init() {
    if (!Node::init()) return false;
    auto* close = engine::ui::Button::create();
    close->setName("btn_close");
    close->setTitleText("X");
    close->setTouchEnabled(true);
    addChild(close);
    _close = close;
    return true;
}
