#pragma once
// A one-line input box. There is no keyboard here: opening the input (a touch released on the
// box, or openKeyboard()) hands an InputRequest to the input handler that the host or a test
// installs. A handler that answers true gives the typed text (cut to the maximum length in
// characters, when one is set above 0); the box takes it, and its delegate hears, in order,
// editing began, text changed (only when the text differs), return, and editing ended with the
// RETURN action. A handler that answers false, or no handler at all, cancels: the delegate hears
// editing began and editing ended with UNKNOWN, and the text stays.
#include <functional>
#include <string>

#include "engine/ui/Label.h"
#include "engine/ui/Widget.h"

namespace engine {
namespace ui {

class EditBox;

class EditBoxDelegate {
public:
    enum class EditBoxEndAction { UNKNOWN, TAB_TO_NEXT, TAB_TO_PREVIOUS, RETURN };
    virtual ~EditBoxDelegate() = default;
    virtual void editBoxEditingDidBegin(EditBox* box) {}
    virtual void editBoxTextChanged(EditBox* box, const std::string& text) {}
    virtual void editBoxEditingDidEndWithAction(EditBox* box, EditBoxEndAction action) {}
    virtual void editBoxReturn(EditBox* box) = 0;
};

class EditBox : public Widget {
public:
    enum class InputMode { ANY, EMAIL_ADDRESS, NUMERIC, PHONE_NUMBER, URL, DECIMAL, SINGLE_LINE };
    enum class InputFlag {
        PASSWORD,
        SENSITIVE,
        INITIAL_CAPS_WORD,
        INITIAL_CAPS_SENTENCE,
        INITIAL_CAPS_ALL_CHARACTERS,
        LOWERCASE_ALL_CHARACTERS
    };
    enum class KeyboardReturnType { DEFAULT, DONE, SEND, SEARCH, GO, NEXT };

    struct InputRequest {
        EditBox* box = nullptr;
        std::string text, placeholder, title;
        InputMode mode = InputMode::ANY;
        InputFlag flag = InputFlag::INITIAL_CAPS_ALL_CHARACTERS;
        int maxLength = -1;
    };
    // True and the typed text in *answer, or false to cancel.
    using InputHandler = std::function<bool(const InputRequest& request, std::string* answer)>;
    // Installs the handler for every box; returns the previous one.
    static InputHandler setInputHandler(InputHandler handler);

    // The background may be empty (no picture).
    static EditBox* create(const Size& size, const std::string& normalBackground,
                           TextureResType type = TextureResType::LOCAL);
    bool init() override;
    std::string getDescription() const override { return "EditBox"; }

    void setText(const std::string& text);
    const std::string& getText() const { return _text; }
    void setPlaceHolder(const std::string& text);
    const std::string& getPlaceHolder() const { return _placeholder; }
    // The caption the platform's input box shows over the field.
    void setTitle(const std::string& title) { _title = title; }
    const std::string& getTitle() const { return _title; }
    void setFont(const std::string& name, float size);
    void setFontName(const std::string& name) { setFont(name, _fontSize); }
    void setFontSize(float size) { setFont(_fontName, size); }
    const std::string& getFontName() const { return _fontName; }
    float getFontSize() const { return _fontSize; }
    void setFontColor(const Color4B& c) {
        _fontColor = c;
        refresh();
    }
    const Color4B& getFontColor() const { return _fontColor; }
    void setPlaceholderFontColor(const Color4B& c) {
        _placeholderColor = c;
        refresh();
    }
    void setMaxLength(int length) { _maxLength = length; }
    int getMaxLength() const { return _maxLength; }
    void setInputMode(InputMode m) { _mode = m; }
    InputMode getInputMode() const { return _mode; }
    void setInputFlag(InputFlag f) {
        _flag = f;
        refresh();
    }
    InputFlag getInputFlag() const { return _flag; }
    void setReturnType(KeyboardReturnType t) { _returnType = t; }
    KeyboardReturnType getReturnType() const { return _returnType; }
    void setTextHorizontalAlignment(TextHAlignment a) { _label->setHorizontalAlignment(a); }
    void setDelegate(EditBoxDelegate* d) { _delegate = d; }
    EditBoxDelegate* getDelegate() const { return _delegate; }
    const std::string& getBackgroundFile() const { return _background; }

    void openKeyboard();
    // A touch event of the box's own: the end of a touch opens the input.
    void touchDownAction(Ref* sender, TouchEventType type) {
        if (type == TouchEventType::ENDED) openKeyboard();
    }
    void onTouchEnded(Touch* touch, Event* event) override;
    Label* getLabelRenderer() const { return _label; }
    Size getVirtualRendererSize() const override { return _contentSize; }

protected:
    EditBox() = default;
    Widget* createCloneInstance() const override;
    void copySpecialProperties(const Widget* model) override;
    void onSizeChanged() override;
    void refresh();
    std::string cut(const std::string& text) const;

    static InputHandler& handler();
    Sprite* _backgroundRenderer = nullptr;
    Label* _label = nullptr;
    std::string _text, _placeholder, _title, _fontName, _background;
    TextureResType _backgroundType = TextureResType::LOCAL;
    float _fontSize = 20.f;
    Color4B _fontColor = Color4B::WHITE, _placeholderColor = Color4B(127, 127, 127, 255);
    int _maxLength = -1;
    InputMode _mode = InputMode::SINGLE_LINE;
    InputFlag _flag = InputFlag::INITIAL_CAPS_ALL_CHARACTERS;
    KeyboardReturnType _returnType = KeyboardReturnType::DEFAULT;
    EditBoxDelegate* _delegate = nullptr;  // not owned
};

}  // namespace ui
}  // namespace engine
