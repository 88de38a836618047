/*
 * Fills a speech bubble with markup text, sizes it and shows or hides it with optional pop and
 * glide actions. bind() comes before show(), because it lays out the text and leaves the
 * screen-size correction in the node's scale, where show() picks it up. reset() returns the bubble
 * to an empty, hidden state for another use, but keeps the anchor and the debug id.
 */
#include "UI/UiDialogTalk.h"

#include <cmath>

#include "UI/UiColorText.h"
#include "engine/Actions.h"
#include "engine/ui/Helper.h"
#include "engine/ui/LayoutReader.h"
#include "engine/ui/Widgets.h"

namespace {
constexpr float kPadding = 12.f;
}

UiDialogTalk* UiDialogTalk::create() {
    auto* d = new UiDialogTalk();
    if (d->init()) {
        d->autorelease();
        return d;
    }
    delete d;
    return nullptr;
}

UiDialogTalk::UiDialogTalk() = default;
UiDialogTalk::~UiDialogTalk() = default;

bool UiDialogTalk::init() {
    if (!Node::init()) return false;
    setCascadeOpacityEnabled(true);
    _layout = engine::ui::GUIReader::getInstance()->widgetFromJsonFile(kLayout);
    if (_layout) {
        _layout->setAnchorPoint(engine::Vec2(0, 0));
        _layout->setPosition(0, 0);
        addChild(_layout);
        setContentSize(_layout->getContentSize());
        _bubble = engine::ui::Helper::seekWidgetByName(_layout, "img_bubble");
        _model = engine::ui::Helper::seekByName<engine::ui::Text>(_layout, "lb_talk");
    }
    // The text is created even when the layout fails to load; it then hangs directly on this node,
    // and bind() stores data without laying text out.
    _text = UiColorText::create();
    (_layout ? static_cast<engine::Node*>(_layout) : this)->addChild(_text, 2);
    bindAnchorPoint(nullptr);
    setVisible(false);
    return true;
}

void UiDialogTalk::bindAnchorPoint(const engine::Vec2* anchor) {
    setAnchorPoint(anchor ? *anchor : engine::Vec2(0.2f, 0.f));
}

void UiDialogTalk::reset() {
    stopAllActions();
    _text->clearText();
    _data = Data();
    setScale(1.f);
    _shown = false;
    setVisible(false);
}

void UiDialogTalk::bind(const Data& data) {
    _data = data;
    if (_model) {
        _text->setColorText(UiColorText::STYLE_TALK, _model, data.text, engine::Size(0, 0));
        // The bubble grows to the text, keeping the text's top at the padding.
        float h = std::max(_text->getTextSize().height + 2 * kPadding, 2 * kPadding);
        // The width stays and only the height follows the text: a text 30 high gives 30 + 2 * 12 =
        // 54.
        engine::Size s(getContentSize().width, h);
        _layout->setContentSize(s);
        if (_bubble) _bubble->setContentSize(s);
        _text->setAnchorPoint(engine::Vec2(0, 0));
        _text->setPosition(kPadding, kPadding);
        setContentSize(s);
    }
    // The node must already have a parent here. The length of the transformed x axis is the
    // parent's world scale, so a parent at scale 2 gives this node 0.5. A scale near 0 is skipped
    // to avoid a huge quotient. The factor is worked out only in bind(), not when the parent's
    // scale changes later.
    if (data.worldScale && getParent()) {
        engine::AffineTransform t = getParent()->getNodeToWorldTransform();
        float s = std::sqrt(t.a * t.a + t.b * t.b);
        if (s > 1e-4f) setScale(1.f / s);
    }
}

void UiDialogTalk::show(bool show, bool animate, bool move, float duration, const engine::Vec2& position) {
    stopAllActions();
    _duration = duration;
    _shown = show;
    if (!show) {
        setVisible(false);
        return;
    }
    // Read before the pop sets the scale to 0, as the node's scale is the only place the factor is
    // held.
    float scale = _data.worldScale ? getScaleX() : 1.f;
    if (scale <= 0.f) scale = 1.f;
    setVisible(true);
    if (animate) {
        setScale(0.f);
        runAction(engine::ScaleTo::create(kPopSeconds, scale));
    } else {
        setScale(scale);
    }
    // Runs beside the pop; the position is in the parent's space and is ignored without the move
    // flag.
    if (move) runAction(engine::MoveTo::create(duration > 0.f ? duration : 0.f, position));
}
