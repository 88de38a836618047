#pragma once
// The shared message box and the loading panel.
//
// UIMsgBox: a panel from "game_field/ui/msgBox/msgBox.ExportJson" (a dark cover "img_dark",
// the box "img_bg" with "lb_title", "lb_msg", "btn_ok" (tag 20003) and "btn_cancel" (20004)).
// SetStyle takes bits: 0x01 the OK button, 0x02 the Cancel button, 0x10 the dark cover (17, 18
// and 19 are what the screens use). Show() shows the box and says whether it did: it refuses
// while a box (this or another) or the loading panel is up, and when the layout could not be
// read. The box closes with a code: 1 OK, 2 Cancel, 4 forced (CloseMandatory, or any close
// that was not a button). The callback runs after the close with that code, once; it is dropped
// before it runs, so it may open the box again with a new callback. The caller's tag (the node
// tag each screen sets when it opens the box) goes back to -1 at the close.
//
// Screens open the box with Open(), which touches nothing on a box it cannot show: a box another
// screen has up keeps its text, callback and tag. A screen whose callback reaches into it passes
// itself as the owner and calls Disown() when it goes; the box it left up closes without calling
// back.
//
// UILoadingPanel: a touch-swallowing cover from "game_field/ui/msgBox/loading.ExportJson"; while
// it is up no box shows.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/Node.h"

namespace engine::ui {
class Button;
class Text;
class Widget;
}  // namespace engine::ui

class UIMsgBox : public engine::Node {
public:
    enum eStyle : unsigned { STYLE_OK = 0x01, STYLE_CANCEL = 0x02, STYLE_DARK = 0x10 };
    enum eCode : unsigned short { CODE_OK = 1, CODE_CANCEL = 2, CODE_FORCED = 4 };
    static constexpr int TAG_BTN_OK = 20003;
    static constexpr int TAG_BTN_CANCEL = 20004;
    static constexpr const char* kLayout = "game_field/ui/msgBox/msgBox.ExportJson";
    using Callback = std::function<void(unsigned short code)>;

    static UIMsgBox* create();
    ~UIMsgBox() override;
    bool init() override;

    void SetStyle(unsigned style);
    unsigned GetStyle() const { return _style; }
    // caption: null or empty for none.
    void InitTexts(const char* caption, const char* text);
    void SetCallback(const Callback& callback) { _callback = callback; }
    bool Show();
    bool IsShown() const { return _shown; }
    // Show() would succeed now.
    bool CanShow() const;
    // Sets the style, the texts (caption may be null), the callback, the tag and the owner and
    // shows the box, only when it can show; false, with the box untouched, when it cannot.
    bool Open(unsigned style, const char* caption, const char* text, Callback callback, int tag,
              const void* owner = nullptr);
    // The box is up for this owner (not null).
    bool IsOwnedBy(const void* owner) const { return _shown && owner && _owner == owner; }
    // The owner goes: a box it opened drops the callback and closes (code 4, to no one).
    void Disown(const void* owner);
    // A shown box closes at once with code 4; a hidden one is left alone.
    void CloseMandatory();
    // Closes a shown box with the code (what the buttons do).
    void Close(unsigned short code);
    void onClickUiW(engine::Ref* sender);

    // Boxes shown at the moment, over every instance.
    static int ShownCount() { return s_shown; }
    engine::ui::Widget* getLayout() const { return _layout; }
    std::string GetMessageText() const;
    std::string GetCaptionText() const;

private:
    UIMsgBox() = default;
    void applyStyle();

    engine::ui::Widget* _layout = nullptr;
    engine::ui::Widget* _dark = nullptr;
    engine::ui::Widget* _box = nullptr;
    engine::ui::Text* _caption = nullptr;
    engine::ui::Text* _message = nullptr;
    engine::ui::Button* _ok = nullptr;
    engine::ui::Button* _cancel = nullptr;
    unsigned _style = STYLE_OK | STYLE_DARK;
    bool _shown = false;
    Callback _callback;
    const void* _owner = nullptr;
    static int s_shown;
};

class UILoadingPanel : public engine::Node {
public:
    static constexpr const char* kLayout = "game_field/ui/msgBox/loading.ExportJson";
    static UILoadingPanel* create();
    ~UILoadingPanel() override;
    bool init() override;
    void Show();
    void Hide();
    bool IsShown() const { return _shown; }
    // A loading panel is up somewhere.
    static bool AnyShown() { return s_shown > 0; }

private:
    UILoadingPanel() = default;
    engine::ui::Widget* _layout = nullptr;
    bool _shown = false;
    static int s_shown;
};
