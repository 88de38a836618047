/*
 * Shows a character's portrait, name and line, and moves the dialog between its start, target and
 * home positions. bind() sets the content and show() the visibility and motion; neither needs the
 * other to have run. The last show parameters stay in the node, so they can be edited in place and
 * replayed.
 */
#include "UI/UiDialogTiny.h"

#include "engine/Actions.h"
#include "engine/ui/Helper.h"
#include "engine/ui/LayoutReader.h"
#include "engine/ui/Widgets.h"

UiDialogTiny* UiDialogTiny::create() {
    auto* d = new UiDialogTiny();
    if (d->init()) {
        d->autorelease();
        return d;
    }
    delete d;
    return nullptr;
}

bool UiDialogTiny::init() {
    if (!Node::init()) return false;
    setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    setCascadeOpacityEnabled(true);
    _layout = engine::ui::GUIReader::getInstance()->widgetFromJsonFile(kLayout);
    if (_layout) {
        setContentSize(_layout->getContentSize());
        addChild(_layout);
        _portrait = engine::ui::Helper::seekByName<engine::ui::ImageView>(_layout, "img_portrait");
        _name = engine::ui::Helper::seekByName<engine::ui::Text>(_layout, "lb_name");
        _text = engine::ui::Helper::seekByName<engine::ui::Text>(_layout, "lb_text");
    }
    setVisible(false);
    return true;
}

void UiDialogTiny::bind(const Data& data) {
    _data = data;
    if (_name) _name->setString(data.name);
    if (_text) _text->setString(data.text);
    if (_portrait) {
        // Keeps the file name to one of two pictures: gender 1 gives 1, while 0, 2 or -1 give 0.
        int g = (data.gender == 1) ? 1 : 0;
        _portrait->loadTexture("game_field/ui/dialog/portrait_" + std::to_string(g) + ".png");
    }
}

void UiDialogTiny::setInitPosL(const engine::Vec2& position) {
    _home = position;
    _hasHome = true;
}

void UiDialogTiny::show(const ShowParam* param) {
    // Null replays the stored parameters, and so does passing the pointer from getShowParam(),
    // which needs no copy.
    if (param && param != &_param) _param = *param;
    // Drops a shrink still under way; its closing Hide would otherwise make a newly shown dialog
    // vanish.
    stopAllActions();
    if (!_param.show) {
        // Cleared at once, so isShown() is false while the shrink is still visible.
        _shown = false;
        if (_param.animate && isVisible()) {
            runAction(
                engine::Sequence::create(engine::ScaleTo::create(kSeconds, 0.f), engine::Hide::create(), nullptr));
        } else {
            setVisible(false);
        }
        return;
    }
    _shown = true;
    if (_param.fromPos) {
        // The start is given in world space, but setPosition() works in the parent's space.
        setPosition(getParent() ? getParent()->convertToNodeSpace(_param.fromPosition) : _param.fromPosition);
    }
    // Read after the start position is applied: with neither move flag nor home, the dialog stays
    // at that start.
    engine::Vec2 end = _param.move ? _param.target : (_hasHome ? _home : getPosition());
    setVisible(true);
    if (_param.animate) {
        setScale(0.f);
        runAction(engine::Spawn::create(engine::ScaleTo::create(kSeconds, 1.f), engine::MoveTo::create(kSeconds, end),
                                        nullptr));
    } else {
        setScale(1.f);
        setPosition(end);
    }
}
