#pragma once
// The small portrait dialog of a stage ("game_field/ui/dialog/dialogTiny.ExportJson": a panel
// with "img_portrait", "lb_name" and "lb_text").
//
// bind() fills it: the portrait is "game_field/ui/dialog/portrait_<gender>.png" (gender 0 or 1;
// any other takes 0). show(param): with show off the dialog hides (shrinking first when
// animated). With show on it appears at the start position (the given world position when the
// from-position flag is set, else where it is), pops in from scale 0 when animated, and goes to
// the target when the move flag is set, else to its home position (setInitPosL) when it has one.
// Animations take 0.2 s.
//
// Main thread only.
#include <string>

#include "engine/Node.h"

namespace engine::ui {
class ImageView;
class Text;
class Widget;
}  // namespace engine::ui

class UiDialogTiny : public engine::Node {
public:
    static constexpr const char* kLayout = "game_field/ui/dialog/dialogTiny.ExportJson";
    static constexpr float kSeconds = 0.2f;
    struct Data {
        int32_t gender = 0;
        int32_t typeId = 0;
        std::string name;
        std::string text;
    };
    struct ShowParam {
        bool show = false;
        bool animate = false;
        bool move = false;
        engine::Vec2 target;
        bool fromPos = false;
        engine::Vec2 fromPosition;  // world space
    };

    static UiDialogTiny* create();
    bool init() override;

    void bind(const Data& data);
    const Data& getData() const { return _data; }
    ShowParam* getShowParam() { return &_param; }
    void show(const ShowParam* param);
    void setInitPosL(const engine::Vec2& position);
    bool isShown() const { return _shown; }
    engine::ui::Widget* getLayout() const { return _layout; }

private:
    UiDialogTiny() = default;
    Data _data;
    ShowParam _param;
    engine::ui::Widget* _layout = nullptr;
    engine::ui::ImageView* _portrait = nullptr;
    engine::ui::Text* _name = nullptr;
    engine::ui::Text* _text = nullptr;
    engine::Vec2 _home;
    bool _hasHome = false;
    bool _shown = false;
};
