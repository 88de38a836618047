#pragma once
// Talk-markup text: a text with colour runs and pictures, laid out in the font, place and look of
// a model text widget and cut to lines.
//
// Markup: "[c=RRGGBB]" ... "[/c]" colours the text between (runs may nest; "[/c]" goes back to
// the colour before), "[img=path]" puts a picture in the line, "\n" starts a new line, "[[" is a
// literal "[" (it never opens a tag). Anything else, a malformed tag included, is literal text.
// The model's colour is the text's own colour. A text from outside (a player's name, a value from
// a server or a web page) goes through escapeMarkup before it is put into markup, so that it shows
// as typed and can never name a picture file.
//
// setColorText(style, model, text, size): the node takes the model's position (through world
// space when the two have different parents), anchor, scale and visibility; the model itself is
// hidden, since this node shows the text in its place. A model this node hid itself gives no
// visibility: the next text on the same model (a talk's next page, another tip) keeps showing. Lines are cut at the size's width when it
// is set, else at the model's text area width, else not at all; the notice roller's style 54
// never cuts (it rolls one line). The styles the screens use: 52 Rozuz's talk, 53 the gallery tip,
// 54 the notice roll, 55 the share card.
//
// Main thread only.
#include <string>
#include <vector>

#include "engine/Node.h"
#include "engine/Ref.h"

namespace engine::ui {
class RichText;
class Text;
}  // namespace engine::ui

class UiColorText : public engine::Node {
public:
    enum eStyle { STYLE_TALK = 52, STYLE_TIP = 53, STYLE_NOTICE = 54, STYLE_SHARE = 55 };

    // One piece of parsed markup.
    struct Run {
        enum class Kind { TEXT, IMAGE, NEWLINE };
        Kind kind = Kind::TEXT;
        std::string text;  // the text, or the picture's path
        bool coloured = false;
        engine::Color3B color;
    };

    static UiColorText* create();
    UiColorText();
    ~UiColorText() override;
    bool init() override;

    // False (nothing laid out) without a model.
    bool setColorText(int style, engine::ui::Text* model, const std::string& text, const engine::Size& size);
    void clearText();
    engine::Size getTextSize() const;
    int getLineCount() const;
    int getStyle() const { return _style; }
    engine::ui::RichText* getRichText() const { return _rich; }

    static std::vector<Run> parseMarkup(const std::string& text);
    // The text with every "[" doubled: parseMarkup gives it back as one plain run.
    static std::string escapeMarkup(const std::string& text);

private:
    engine::ui::RichText* _rich = nullptr;
    int _style = 0;
    engine::RefPtr<engine::ui::Text> _hiddenModel;  // the model this node hid last
};
