/*
 * playText() turns the data into a rate in characters a second and resets the clock; update() then
 * moves the state from Revealing to Holding to Idle. The shown text is recomputed from the elapsed
 * time on each step, so a long frame reveals several characters at once. Callbacks run in the
 * middle of these steps and may start a new play, so the state is checked again after them.
 */
#include "UI/UiPlayableText.h"

#include <algorithm>
#include <cmath>

#include "UI/UiPlainText.h"

namespace {
constexpr float kFontSize = 22.f;
}

UiPlayableText* UiPlayableText::create() {
    auto* t = new UiPlayableText();
    if (t->init()) {
        t->autorelease();
        return t;
    }
    delete t;
    return nullptr;
}

bool UiPlayableText::init() {
    if (!Node::init()) return false;
    _label = UiPlainText::create("", kFontSize);
    _label->setAnchorPoint(engine::Vec2(0, 1));
    addChild(_label);
    return true;
}

void UiPlayableText::onEnter() {
    Node::onEnter();
    scheduleUpdate();
}

void UiPlayableText::setContentDimensions(const engine::Size& size) {
    setContentSize(size);
    _label->setPosition(0, size.height);
}

const std::string& UiPlayableText::getShownText() const { return _label->getString(); }

void UiPlayableText::raise(int event) {
    if (_callback) _callback(this, event);
}

void UiPlayableText::playText(const UiData* data) {
    // getUiData() lets a caller fill _data in place; that pointer, like null, plays what is
    // already stored.
    if (data && data != &_data) _data = *data;
    _total = UiPlainText::utf8Length(_data.text);
    if (_data.duration > 0.f) _rate = float(_total) / _data.duration;
    else if (_data.speed > 0.f) _rate = _data.speed;
    else if (_data.revealTime > 0.f) _rate = float(_total) / _data.revealTime;
    else _rate = 0.f;
    _elapsed = 0.f;
    _shown = 0;
    _label->setString("");
    _state = State::Revealing;
    setVisible(true);
    // The callback may drop the last outside reference; this one keeps the node alive until the
    // state has been read.
    retain();
    raise(EVENT_PLAY_START);
    // A zero step shows a text without a rate at once, and finishes an empty one, without waiting
    // for the next frame.
    if (_state == State::Revealing) update(0.f);
    release();
}

void UiPlayableText::update(float dt) {
    if (_state == State::Idle) return;
    _elapsed += dt;
    if (_state == State::Revealing) {
        // With no rate all characters are due. At rate 5, an elapsed 0.4 s gives 2.
        size_t n = _total;
        // A little slack so that a step that lands on a character's time shows it.
        if (_rate > 0.f) n = size_t(std::floor(double(_elapsed) * _rate + 1e-4));
        if (n > _total) n = _total;
        if (n != _shown) {
            _shown = n;
            _label->setString(UiPlainText::utf8Prefix(_data.text, n));
        }
        if (_shown < _total) return;
        // Ten characters at rate 5 are due at 2 s, so a step reaching 2.3 s enters the hold with
        // 0.3 s already spent.
        _state = State::Holding;
        // The hold counts from the moment the last character was due.
        _elapsed = _rate > 0.f ? std::max(0.f, _elapsed - float(_total) / _rate) : 0.f;
        retain();
        raise(EVENT_SHOWN_ALL);
        // A playText() inside the callback may have put the state back to Revealing; the old
        // play's step must then end here.
        bool still = _state == State::Holding;
        release();
        if (!still) return;
    }
    // Reached in the same step as the end of the reveal, so a hold time of 0 hides the node at
    // once.
    if (_state == State::Holding && _elapsed + 1e-4f >= _data.holdTime) {
        _state = State::Idle;
        setVisible(false);
        raise(EVENT_HOLD_END);
    }
}
