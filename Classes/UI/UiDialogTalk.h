#pragma once
// The speech bubble over an actor ("game_field/ui/dialog/dialogTalk.ExportJson": a bubble
// picture "img_bubble" and the model text "lb_talk", whose look the talk-markup text takes).
//
// bind() lays the talk markup out (UiColorText, style 52) and fits the bubble's height to it;
// with the world-scale flag the bubble keeps its size on screen whatever its parent's scale.
// show(show, animate, move, duration, position): hides, or shows (popping in over 0.15 s when
// animated; gliding to the position over the duration when the move flag is set). The anchor is
// (0.2, 0) unless bindAnchorPoint gives one.
//
// Main thread only.
#include <string>

#include "engine/Node.h"

class UiColorText;
namespace engine::ui {
class Text;
class Widget;
}  // namespace engine::ui

class UiDialogTalk : public engine::Node {
public:
    static constexpr const char* kLayout = "game_field/ui/dialog/dialogTalk.ExportJson";
    static constexpr float kPopSeconds = 0.15f;
    struct Data {
        std::string text;
        bool worldScale = false;
    };

    static UiDialogTalk* create();
    UiDialogTalk();
    ~UiDialogTalk() override;
    bool init() override;

    void show(bool show, bool animate, bool move, float duration, const engine::Vec2& position);
    // Null: (0.2, 0).
    void bindAnchorPoint(const engine::Vec2* anchor);
    void reset();
    void setDebugCharId(int id) { _debugCharId = id; }
    int getDebugCharId() const { return _debugCharId; }
    void bind(const Data& data);
    const Data& getData() const { return _data; }
    bool isShown() const { return _shown; }
    float getShowDuration() const { return _duration; }
    UiColorText* getColorText() const { return _text; }

private:
    Data _data;
    engine::ui::Widget* _layout = nullptr;
    engine::ui::Widget* _bubble = nullptr;
    engine::ui::Text* _model = nullptr;
    UiColorText* _text = nullptr;
    int _debugCharId = -1;
    bool _shown = false;
    float _duration = 0.f;
};
