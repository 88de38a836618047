/*
 * Builds a one-line strip whose width follows its label. The background and label are set up once
 * in init(); bindInfo() goes through setText(), so both ways of changing the text refit the strip.
 */
#include "UI/UiTipLabel.h"

#include "engine/ui/Widgets.h"

UiTipLabel* UiTipLabel::create() {
    auto* t = new UiTipLabel();
    if (t->init()) {
        t->autorelease();
        return t;
    }
    delete t;
    return nullptr;
}

bool UiTipLabel::init() {
    if (!Layout::init()) return false;
    setBackGroundColorType(BackGroundColorType::SOLID);
    setBackGroundColor(engine::Color3B(0, 0, 0));
    setBackGroundColorOpacity(128);
    setContentSize(engine::Size(400, 13));
    _label = engine::ui::Text::create("", "", kFontSize);
    _label->setAnchorPoint(engine::Vec2(0, 0));
    _label->setPosition(0, 0);
    _label->setTextColor(engine::Color4B(255, 255, 255, 255));
    addChild(_label);
    return true;
}

void UiTipLabel::setText(const std::string& text) {
    _label->setString(text);
    // Must follow setString(), so that the width read is the new text's.
    setContentSize(engine::Size(_label->getContentSize().width, getContentSize().height));
}

void UiTipLabel::bindInfo(const std::string& text, const engine::Vec2& position) {
    setPosition(position);
    setText(text);
}
