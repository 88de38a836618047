/*
 * Checks the markup parser that cuts tagged text into runs, the coloured text that lays those runs
 * out in place of a model label, and the tip strip, dialogs and check box. The parser tests need
 * no scene; most widgets are added to the fixture's scene, and frames are run where an animation
 * has to end. Expected text sizes are computed with W and LH for the font size in use, so line
 * cuts and widths are compared with measured text.
 */
#include <string>
#include <vector>

#include "UI/UiColorText.h"
#include "UI/UiDialogTalk.h"
#include "UI/UiDialogTiny.h"
#include "UI/UiTextCheckBox.h"
#include "UI/UiTipLabel.h"
#include "UiFixture.h"
#include "tests/support/TextSizes.h"

using test_support::LH;
using test_support::W;
#include "engine/ui/Helper.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Widgets.h"

namespace {

using ui_test::UiTest;
using MarkupRun = UiColorText::Run;

TEST(ColorTextMarkupTest, RunsOfTheMarkup) {
    struct Case {
        const char* text;
        std::vector<std::string> expected;  // kind letter, colour or '-', then the text
    };
    // Flattens each run to one string so that a failure prints readably: a red run "red" becomes
    // "TFF0000:red", a line break "N-:".
    auto show = [](const std::vector<MarkupRun>& runs) {
        std::vector<std::string> out;
        for (const MarkupRun& r : runs) {
            std::string s = r.kind == MarkupRun::Kind::TEXT ? "T" : r.kind == MarkupRun::Kind::IMAGE ? "I" : "N";
            if (r.coloured) {
                // Six hex digits and the closing zero need seven bytes.
                char buf[8];
                std::snprintf(buf, sizeof buf, "%02X%02X%02X", r.color.r, r.color.g, r.color.b);
                s += buf;
            } else {
                s += "-";
            }
            out.push_back(s + ":" + r.text);
        }
        return out;
    };
    // Colours nest, so [/c] goes back to the colour around it: the third row ends in 00FF00 again.
    // A colour left open runs to the end, a [/c] with nothing open stays text, and empty text
    // gives no run at all. Brackets pair from the left: in "a[[[c=00FF00]b[/c]" the first two make
    // a literal "[" and the third opens the tag.
    const Case cases[] = {
        {"plain", {"T-:plain"}},
        {"a[c=FF0000]red[/c]b", {"T-:a", "TFF0000:red", "T-:b"}},
        {"[c=00ff00]g[c=0000FF]b[/c]g[/c]", {"T00FF00:g", "T0000FF:b", "T00FF00:g"}},
        {"x[img=game_field/img/ui/skull.png]y", {"T-:x", "I-:game_field/img/ui/skull.png", "T-:y"}},
        {"one\ntwo", {"T-:one", "N-:", "T-:two"}},
        // Malformed or unknown tags stay literal.
        {"[c=GG0000]x[/c]", {"T-:[c=GG0000]x[/c]"}},
        {"[c=FF00]x", {"T-:[c=FF00]x"}},
        {"[b]bold[/b] [img=]", {"T-:[b]bold[/b] [img=]"}},
        {"open [c=FF0000", {"T-:open [c=FF0000"}},
        {"[c=FF0000]never closed", {"TFF0000:never closed"}},
        {"", {}},
        // "[[" is a literal "[" and never opens a tag.
        {"[[c=FF0000]x", {"T-:[c=FF0000]x"}},
        {"a[[[c=00FF00]b[/c]", {"T-:a[", "T00FF00:b"}},
        {"[[img=secret.png]", {"T-:[img=secret.png]"}},
        {"[[[[", {"T-:[["}},
    };
    for (const Case& c : cases) EXPECT_EQ(show(UiColorText::parseMarkup(c.text)), c.expected) << c.text;
}

TEST(ColorTextMarkupTest, AnEscapedTextComesBackAsTyped) {
    // "[[" is the hard one, as it is itself the escape for a single bracket: it must come out as
    // two brackets, not one.
    for (const char* typed : {"[c=ff0000]Bob[/c]", "[img=game_field/config/language.slk]", "[[", "a]b[", "plain", ""}) {
        const auto runs = UiColorText::parseMarkup(UiColorText::escapeMarkup(typed));
        std::string shown;
        // The pieces are joined before the comparison, so the number of runs does not matter; for
        // "" there may be none.
        for (const MarkupRun& r : runs) {
            EXPECT_EQ(r.kind, MarkupRun::Kind::TEXT) << typed;
            EXPECT_FALSE(r.coloured) << typed;
            shown += r.text;
        }
        EXPECT_EQ(shown, typed);
    }
    // Escaped text inside markup: the markup around it still applies.
    const auto runs = UiColorText::parseMarkup("[c=00FF00]" + UiColorText::escapeMarkup("[/c]") + "[/c]");
    // One run means that the escaped [/c] did not end the colour; only the real one behind it did.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, "[/c]");
    EXPECT_TRUE(runs[0].coloured);
}

class TextWidgetsTest : public UiTest {};

TEST_F(TextWidgetsTest, ColorTextTakesTheModelsPlaceAndCutsLines) {
    auto* panel = engine::Node::create();
    scene->addChild(panel);
    // The model lends its font size, colour, area, position and anchor. It is hidden once the
    // coloured text takes its place.
    engine::ui::Text* model = engine::ui::Text::create("", "fonts/x.ttf", 20.f);
    model->setTextColor(engine::Color4B(10, 20, 30, 255));
    model->setTextAreaSize(engine::Size(200, 0));
    model->setPosition(300, 400);
    model->setAnchorPoint(engine::Vec2(0, 1));
    panel->addChild(model);
    auto* ct = UiColorText::create();
    panel->addChild(ct);

    // Two words and a space do not fit in 200 at size 20.
    ASSERT_TRUE(ct->setColorText(52, model, "aaaaaaaaaa [c=FF0000]bbbbbbbbbb[/c] cccccccccc", engine::Size(0, 0)));
    EXPECT_FALSE(model->isVisible());
    EXPECT_TRUE(ct->isVisible());
    // The next page over the same model, hidden since the first, shows as well.
    ASSERT_TRUE(ct->setColorText(52, model, "dd", engine::Size(0, 0)));
    // The model's visibility cannot be copied over, since the first call has already turned it
    // off.
    EXPECT_TRUE(ct->isVisible());
    ASSERT_TRUE(ct->setColorText(52, model, "aaaaaaaaaa [c=FF0000]bbbbbbbbbb[/c] cccccccccc", engine::Size(0, 0)));
    EXPECT_EQ(ct->getPosition().x, 300.f);
    EXPECT_EQ(ct->getAnchorPoint().y, 1.f);
    EXPECT_EQ(ct->getLineCount(), 3);
    EXPECT_LE(ct->getTextSize().width, 200.f);
    EXPECT_NEAR(ct->getTextSize().height, 3 * LH(20), 0.01);
    // Elements follow the runs of the markup, not the lines: plain, red, plain. Plain runs take
    // the model's colour, hence blue 30 in the first, while the tag gives the second its red of
    // 255.
    ASSERT_EQ(ct->getRichText()->getElements().size(), 3u);
    EXPECT_EQ(ct->getRichText()->getElements().at(1)->getColor().r, 255);
    EXPECT_EQ(ct->getRichText()->getElements().at(0)->getColor().b, 30);

    // The notice roller's style never cuts; a size given wins over the model's area.
    ct->setColorText(54, model, "aaaaaaaaaa bbbbbbbbbb cccccccccc", engine::Size(0, 0));
    EXPECT_EQ(ct->getLineCount(), 1);
    EXPECT_NEAR(ct->getTextSize().width, W("aaaaaaaaaa bbbbbbbbbb cccccccccc", 20), 0.01);
    // One word plus 5 leaves no room for a space and a second word, so each of the three words
    // gets its own line.
    ct->setColorText(53, model, "aaaaaaaaaa bbbbbbbbbb cccccccccc", engine::Size(W("bbbbbbbbbb", 20) + 5, 0));
    EXPECT_EQ(ct->getLineCount(), 3);

    // The rich text object itself goes, so a pointer taken from getRichText() must not be kept
    // over this call.
    ct->clearText();
    EXPECT_EQ(ct->getRichText(), nullptr);
    EXPECT_EQ(ct->getTextSize().width, 0.f);
    // Without a model there is no font, colour or place to take over, so the call is refused.
    EXPECT_FALSE(ct->setColorText(52, nullptr, "x", engine::Size(0, 0)));
}

// The strip starts 400 wide; from the first text on its width follows the measured text, while the
// height stays 13.
TEST_F(TextWidgetsTest, TipLabelFitsItsStrip) {
    UiTipLabel* tip = UiTipLabel::create();
    scene->addChild(tip);
    EXPECT_EQ(tip->getContentSize().width, 400.f);
    EXPECT_EQ(tip->getContentSize().height, 13.f);
    EXPECT_EQ(tip->getBackGroundColorOpacity(), 128);
    tip->setText("grid 12,7");
    EXPECT_FLOAT_EQ(tip->getContentSize().width, W("grid 12,7", 13));
    EXPECT_EQ(tip->getContentSize().height, 13.f);
    // Text and position are set in one call, and the width must shrink to the shorter text.
    tip->bindInfo("ab", engine::Vec2(10, 20));
    EXPECT_EQ(tip->getPosition().y, 20.f);
    EXPECT_FLOAT_EQ(tip->getContentSize().width, W("ab", 13));
    EXPECT_EQ(tip->getLabel()->getString(), "ab");
}

TEST_F(TextWidgetsTest, DialogTinyBindsAndShows) {
    UiDialogTiny* d = UiDialogTiny::create();
    scene->addChild(d);
    ASSERT_NE(d->getLayout(), nullptr);
    d->setPosition(200, 100);
    // The home position is stored apart from the node's own, because the animation moves the node
    // and needs a place to return to.
    d->setInitPosL(engine::Vec2(200, 100));
    // The parameters belong to the dialog and are reused: after the reset to defaults each step
    // changes a few fields, and the rest carry over to the next show().
    UiDialogTiny::ShowParam* p = d->getShowParam();
    *p = UiDialogTiny::ShowParam();
    p->target = engine::Vec2(20, 70);
    // In fresh parameters the show flag is off, so this call leaves the dialog hidden.
    d->show(p);
    EXPECT_FALSE(d->isVisible());

    d->bind({1, 1002, "Mayor", "Out of my way!"});
    using engine::ui::Helper;
    EXPECT_EQ(Helper::seekByName<engine::ui::Text>(d->getLayout(), "lb_name")->getString(), "Mayor");
    EXPECT_EQ(Helper::seekByName<engine::ui::ImageView>(d->getLayout(), "img_portrait")->getTextureFile(),
              "game_field/ui/dialog/portrait_1.png");
    p->show = true;
    p->animate = true;
    p->fromPos = true;
    p->fromPosition = engine::Vec2(640, 360);
    d->show(p);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->getPosition().x, 640.f);
    // No frame has run yet, so this is the start of the animation: at fromPosition with scale 0.
    // The 20 frames below bring x from 640 to 200 and the scale to 1.
    EXPECT_EQ(d->getScale(), 0.f);
    Frames(20);
    EXPECT_NEAR(d->getScale(), 1.f, 1e-4);
    EXPECT_NEAR(d->getPosition().x, 200.f, 1e-3);  // home, as the move flag is off

    p->show = false;
    d->show(p);
    // Hiding is animated as well, since the animate flag is still set; the dialog is checked only
    // after the frames that end it.
    Frames(20);
    EXPECT_FALSE(d->isVisible());
}

TEST_F(TextWidgetsTest, DialogTalkBubble) {
    UiDialogTalk* t = UiDialogTalk::create();
    scene->addChild(t);
    EXPECT_EQ(t->getAnchorPoint().x, 0.2f);
    engine::Vec2 a(0.5f, 0.f);
    t->bindAnchorPoint(&a);
    EXPECT_EQ(t->getAnchorPoint().x, 0.5f);
    // Set before reset() and checked at the very end: the tag has to survive the reset, the new
    // text and the showing. The id set after the reset has to survive the last two.
    t->setTag(20614);
    t->show(false, false, false, 3.f, engine::Vec2(20, 70));
    EXPECT_FALSE(t->isVisible());
    t->reset();
    t->setDebugCharId(7);
    t->bind({"Hello [c=FF0000]there[/c], a long line that goes on and on to wrap", true});
    // Only a minimum is asked for, since where the text wraps depends on its measured width.
    EXPECT_GE(t->getColorText()->getLineCount(), 2);
    EXPECT_GT(t->getContentSize().height, 64.f - 1.f);
    t->show(true, true, false, 3.f, engine::Vec2(20, 70));
    EXPECT_TRUE(t->isVisible());
    Frames(10);
    EXPECT_NEAR(t->getScale(), 1.f, 1e-4);
    EXPECT_EQ(t->getTag(), 20614);
    EXPECT_EQ(t->getDebugCharId(), 7);
}

// The events show 1 for unchecked and 0 for checked. The second argument of setIsChecked forces an
// event even if the state stays the same.
TEST_F(TextWidgetsTest, CheckBoxStatesAndCallback) {
    UiTextCheckBox* c = UiTextCheckBox::create();
    scene->addChild(c);
    std::vector<int> ev;
    // The list is captured by reference, so events may arrive only while this test body runs.
    c->setCheckBoxEventCallback([&](UiTextCheckBox*, UiTextCheckBox::eCheckBoxEventType e) { ev.push_back(e); });
    c->setText("grid");
    EXPECT_EQ(c->getText(), "grid");
    c->setIsChecked(false, false);  // unchanged: nothing
    EXPECT_TRUE(ev.empty());
    c->setIsChecked(false, true);  // forced
    EXPECT_EQ(ev, std::vector<int>{1});
    const std::string texts[2] = {"off", "on"};
    // The state picks the text, texts[0] for unchecked and texts[1] for checked, and the present
    // one is applied at once.
    c->setStateText(texts, true);
    EXPECT_EQ(c->getText(), "off");
    c->setIsChecked(true, false);
    EXPECT_TRUE(c->getIsChecked());
    EXPECT_TRUE(c->getTick()->isVisible());
    EXPECT_EQ(c->getText(), "on");
    // Changing the texts sent no event: the 1 is from the forced call, the 0 from the change to
    // checked.
    EXPECT_EQ(ev, (std::vector<int>{1, 0}));

    // The area is given no parent, so its text and its showing have to work outside a scene.
    UiTextArea* area = UiTextArea::create();
    ASSERT_NE(area, nullptr);
    EXPECT_NE(area->getCloseButton(), nullptr);
    area->setText("x");
    area->show(true);
}

}  // namespace
