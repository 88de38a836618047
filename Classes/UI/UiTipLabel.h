#pragma once
// A tip strip: a panel with a black background at opacity 128 (400 x 13 at creation) holding a
// white label of font size 13 at (0, 0). setText fits the strip's width to the label and keeps
// its height; bindInfo also moves the strip.
#include <string>

#include "engine/ui/Widget.h"

namespace engine::ui {
class Text;
}

class UiTipLabel : public engine::ui::Layout {
public:
    static constexpr float kFontSize = 13.f;
    static UiTipLabel* create();
    bool init() override;

    void setText(const std::string& text);
    void bindInfo(const std::string& text, const engine::Vec2& position);
    engine::ui::Text* getLabel() const { return _label; }

private:
    UiTipLabel() = default;
    engine::ui::Text* _label = nullptr;
};
