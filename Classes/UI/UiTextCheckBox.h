#pragma once
// The editor's check box with a text: a 20 x 20 box, a tick shown while checked, a label at x 24
// in font size 12. setStateText gives a label text per state (0 unchecked, 1 checked) and
// switches their use. setIsChecked(checked, force) does nothing when the state is unchanged and
// not forced; otherwise it shows or hides the tick, shows the state's text when state texts are
// on, and calls the callback. A click toggles the same way.
#include <functional>
#include <string>

#include "engine/ui/Widget.h"

namespace engine::ui {
class Text;
}

class UiTextCheckBox : public engine::ui::Widget {
public:
    enum eCheckBoxEventType { CHECKBOX_SELECTED = 0, CHECKBOX_UNSELECTED = 1 };
    using Callback = std::function<void(UiTextCheckBox* box, eCheckBoxEventType event)>;

    static UiTextCheckBox* create();
    bool init() override;

    void setText(const std::string& text);
    std::string getText() const;
    void setStateText(const std::string texts[2], bool on);
    void setIsChecked(bool checked, bool force);
    bool getIsChecked() const { return _checked; }
    void setCheckBoxEventCallback(const Callback& cb) { _callback = cb; }
    engine::Node* getTick() const { return _tick; }

private:
    UiTextCheckBox() = default;
    engine::ui::Layout* _box = nullptr;
    engine::ui::Layout* _tick = nullptr;
    engine::ui::Text* _label = nullptr;
    std::string _stateTexts[2];
    bool _stateTextOn = false;
    bool _checked = false;
    Callback _callback;
};

// The editor's text area: an engine node whose creation adds a close button; its text and show
// operations do nothing in this game.
class UiTextArea : public engine::Node {
public:
    static UiTextArea* create();
    bool init() override;
    void setText(const std::string& text) {}
    void show(bool visible) {}
    engine::Node* getCloseButton() const { return _close; }

private:
    UiTextArea() = default;
    engine::Node* _close = nullptr;
};
