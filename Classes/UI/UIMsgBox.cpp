/*
 * Shows a modal message box and a loading panel, with static counters that keep a box from opening
 * while another box or a panel is up. Open() fills the box and shows it; a click goes through
 * onClickUiW() to Close(), which hides the box and then hands the result code to the callback. In
 * both classes _shown records whether the object holds a place in its counter, so each place is
 * given back once, by closing or by the destructor.
 */
#include "UI/UIMsgBox.h"

#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/ui/Helper.h"
#include "engine/ui/LayoutReader.h"
#include "engine/ui/Widgets.h"

int UIMsgBox::s_shown = 0;
int UILoadingPanel::s_shown = 0;

namespace {
// A layout fitted to the visible area: the root takes the visible size, its direct children
// keep their place relative to the centre.
void fitToScreen(engine::ui::Widget* root) {
    engine::Director* d = engine::Director::getInstance();
    engine::Size vs = d->getVisibleSize();
    // Read before the resize below, since both the shift and the size test need the layout's
    // original size.
    engine::Size was = root->getContentSize();
    root->setContentSize(vs);
    root->setPosition(d->getVisibleOrigin());
    for (engine::Node* child : root->getChildren()) {
        engine::Vec2 p = child->getPosition();
        // Moves the child by half the growth: a layout 640 wide in an area 960 wide shifts its
        // children by 160.
        child->setPosition(p.x + (vs.width - was.width) / 2, p.y + (vs.height - was.height) / 2);
        // A child exactly as large as the original root is taken as a full-screen backdrop and
        // stretched, not just moved.
        if (child->getContentSize().width == was.width && child->getContentSize().height == was.height) {
            child->setContentSize(vs);
            child->setPosition(0, 0);
        }
    }
}
}  // namespace

// ------------------------------------------------------------------------------ message box

UIMsgBox* UIMsgBox::create() {
    auto* b = new UIMsgBox();
    if (b->init()) {
        b->autorelease();
        return b;
    }
    delete b;
    return nullptr;
}

UIMsgBox::~UIMsgBox() {
    // Without this, a box destroyed while shown would stay counted and no other could open. The
    // callback is not called here.
    if (_shown) --s_shown;
}

bool UIMsgBox::init() {
    if (!Node::init()) return false;
    setVisible(false);
    _layout = engine::ui::GUIReader::getInstance()->widgetFromJsonFile(kLayout);
    if (!_layout) return true;  // the reader has reported it; Show() refuses
    fitToScreen(_layout);
    addChild(_layout);
    using engine::ui::Helper;
    _dark = Helper::seekWidgetByName(_layout, "img_dark");
    _box = Helper::seekWidgetByName(_layout, "img_bg");
    _caption = Helper::seekByName<engine::ui::Text>(_layout, "lb_title");
    _message = Helper::seekByName<engine::ui::Text>(_layout, "lb_msg");
    _ok = Helper::seekByName<engine::ui::Button>(_layout, "btn_ok");
    _cancel = Helper::seekByName<engine::ui::Button>(_layout, "btn_cancel");
    for (engine::ui::Button* b : {_ok, _cancel}) {
        if (!b) continue;
        b->setTouchEnabled(true);
        b->addClickEventListener([this](engine::Ref* sender) { onClickUiW(sender); });
    }
    // The title and the dark backdrop may be missing. applyStyle() uses the box and both buttons
    // without a null test, so they are required.
    if (!_box || !_message || !_ok || !_cancel) {
        engine::log("message box: %s lacks img_bg, lb_msg, btn_ok or btn_cancel", kLayout);
        _layout->removeFromParent();
        _layout = nullptr;
    }
    applyStyle();
    return true;
}

void UIMsgBox::SetStyle(unsigned style) {
    _style = style;
    applyStyle();
}

void UIMsgBox::applyStyle() {
    if (!_layout) return;
    bool ok = _style & STYLE_OK, cancel = _style & STYLE_CANCEL;
    if (_dark) _dark->setVisible(_style & STYLE_DARK);
    _ok->setVisible(ok);
    _cancel->setVisible(cancel);
    // One button sits in the middle of the box, two share it.
    float mid = _box->getContentSize().width / 2, y = _ok->getPositionY();
    // In a box 600 wide the middle is 300, so two buttons sit at 180 and 420. Both take the height
    // of the OK button.
    if (ok && cancel) {
        _ok->setPosition(mid - 120, y);
        _cancel->setPosition(mid + 120, y);
    } else {
        _ok->setPosition(mid, y);
        _cancel->setPosition(mid, y);
    }
}

void UIMsgBox::InitTexts(const char* caption, const char* text) {
    if (_caption) {
        _caption->setString(caption ? caption : "");
        // A null or empty caption hides the title.
        _caption->setVisible(caption && *caption);
    }
    if (_message) _message->setString(text ? text : "");
}

std::string UIMsgBox::GetMessageText() const { return _message ? _message->getString() : std::string(); }
std::string UIMsgBox::GetCaptionText() const { return _caption ? _caption->getString() : std::string(); }

bool UIMsgBox::CanShow() const { return !_shown && s_shown == 0 && !UILoadingPanel::AnyShown() && _layout; }

bool UIMsgBox::Open(unsigned style, const char* caption, const char* text, Callback callback, int tag,
                    const void* owner) {
    // Tested before anything is changed, so a refused call leaves the texts and callback of a box
    // already on screen untouched.
    if (!CanShow()) return false;
    SetStyle(style);
    InitTexts(caption, text);
    _callback = std::move(callback);
    if (!Show()) return false;
    setTag(tag);
    _owner = owner;
    return true;
}

void UIMsgBox::Disown(const void* owner) {
    if (!IsOwnedBy(owner)) return;
    // Cleared before closing, so that Close() does not call back into an owner that has just let
    // go of the box.
    _callback = nullptr;
    Close(CODE_FORCED);
}

bool UIMsgBox::Show() {
    if (!CanShow()) return false;
    _shown = true;
    ++s_shown;
    applyStyle();
    setVisible(true);
    return true;
}

void UIMsgBox::Close(unsigned short code) {
    if (!_shown) return;
    // All state is reset before the callback runs, so the callback may open this same box again.
    // It also means the tag and owner are already gone when it is called.
    _shown = false;
    --s_shown;
    setVisible(false);
    setTag(INVALID_TAG);
    _owner = nullptr;
    // Moved to a local because a callback that reopens the box stores a new one in the member.
    Callback cb = std::move(_callback);
    // A moved-from function object has an unspecified state, so it is emptied explicitly.
    _callback = nullptr;
    if (cb) {
        retain();  // the callback may let the box go
        cb(code);
        release();
    }
}

void UIMsgBox::CloseMandatory() { Close(CODE_FORCED); }

void UIMsgBox::onClickUiW(engine::Ref* sender) {
    auto* w = dynamic_cast<engine::Node*>(sender);
    // A click that arrives after the box has closed is ignored.
    if (!w || !_shown) return;
    switch (w->getTag()) {
        case TAG_BTN_OK: Close(CODE_OK); break;
        case TAG_BTN_CANCEL: Close(CODE_CANCEL); break;
        default: break;
    }
}

// ---------------------------------------------------------------------------- loading panel

UILoadingPanel* UILoadingPanel::create() {
    auto* p = new UILoadingPanel();
    if (p->init()) {
        p->autorelease();
        return p;
    }
    delete p;
    return nullptr;
}

UILoadingPanel::~UILoadingPanel() {
    if (_shown) --s_shown;
}

bool UILoadingPanel::init() {
    if (!Node::init()) return false;
    setVisible(false);
    _layout = engine::ui::GUIReader::getInstance()->widgetFromJsonFile(kLayout);
    // The layout is optional here: without it the panel shows nothing, but Show() still counts and
    // blocks message boxes.
    if (_layout) {
        fitToScreen(_layout);
        addChild(_layout);
    }
    return true;
}

void UILoadingPanel::Show() {
    // Calls do not nest: two calls to Show() count once, and a single Hide() takes the panel down.
    if (_shown) return;
    _shown = true;
    ++s_shown;
    setVisible(true);
}

void UILoadingPanel::Hide() {
    if (!_shown) return;
    _shown = false;
    --s_shown;
    setVisible(false);
}
