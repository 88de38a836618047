/*
 * Checks the UtilUI helpers that change widgets: label styles read from a widget's name, fonts and
 * colours, the light sweep on buttons, moving one layout's content to another, texture filtering
 * over a tree, the input box and the debug label. Each test hangs its widgets under the fixture's
 * root node, calls a helper and reads the result back from the widget or its inner label. The
 * sweep needs an armature export on disk, so tests that want it call writeSweep before the first
 * call that builds it. The current font and the input handler are global and have to be put back
 * after use.
 */
#include <string>
#include <vector>

#include "ArmatureFixture.h"
#include "Common/UtilUI.h"
#include "engine/Armature.h"
#include "engine/Scene.h"
#include "engine/Texture2D.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/Label.h"
#include "engine/ui/Widgets.h"

using engine::Color3B;
using engine::Color4B;
using engine::Label;
using engine::Node;
using engine::Size;
using engine::Vec2;
namespace ui = engine::ui;

namespace {

// The sweep helper looks for its effect under this fixed path, so the file has to be written
// exactly here.
const char* kSweepExport = "common/ui/uiarma/eff_ui_buttonlight_01.ExportJson";

// Owns the root node, which keeps the widgets added below it alive for the length of a test.
class UtilUIWidgetTest : public ArmatureFixture {
protected:
    void SetUp() override {
        ArmatureFixture::SetUp();
        root = Node::create();
        root->retain();
    }
    // The root goes first, while everything the base fixture set up is still in place. The font is
    // reset because several tests switch it.
    void TearDown() override {
        root->release();
        UtilUI::setCurrentFontTTF("fonts/SourceHanSans-Normal.otf");
        ArmatureFixture::TearDown();
    }
    // The content scale of 2 is what later makes the armature appear at scale 0.5, and "sweep" is
    // the one movement the helper can start. The picture carries the export's name plus "0", the
    // sheet name that belongs to it.
    void writeSweep() {
        writePicture("common/ui/uiarma/eff_ui_buttonlight_010.png", 4, 4);
        write(kSweepExport, R"({
          "format": "isogame-armature", "version": 1, "contentScale": 2.0,
          "armatures": [ { "name": "eff_ui_buttonlight_01",
                           "bones": [ { "name": "light", "displays": [ { "type": "sprite", "name": "l" } ] } ] } ],
          "animations": [ { "name": "eff_ui_buttonlight_01",
                            "movements": [ { "name": "sweep", "frames": 30, "loop": true } ] } ] })");
    }
    // The size of 18 and the empty font name matter to the style tests: a styled label has to keep
    // the size and take the current font.
    ui::Text* text(const std::string& name, int customTag = 0) {
        ui::Text* t = ui::Text::create("hello", "", 18.f);
        t->setName(name);
        t->setCustomTag(customTag);
        root->addChild(t);
        return t;
    }
    ui::Button* button(const Size& size) {
        ui::Button* b = ui::Button::create();
        // Switches off sizing by content first, so that the size set next is the one the button
        // keeps.
        b->ignoreContentAdaptWithSize(false);
        b->setContentSize(size);
        root->addChild(b);
        return b;
    }
    Node* root = nullptr;
};

}  // namespace

// A style is a tail on the widget's name: a '+' followed by JSON in which '/' stands for the quote
// character. HandleCustomLabel cuts the tail off the name and applies fill, stroke and outline
// size. The tail takes effect as a whole or not at all: one value of the wrong type or length
// leaves the label unstyled.
TEST_F(UtilUIWidgetTest, StyleTails) {
    // White is the text colour of a label left alone. Black is what a styled label gets for a fill
    // or stroke its tail does not give.
    const Color4B white(255, 255, 255, 255), black(0, 0, 0, 255);
    struct Case {
        const char* name;
        int customTag;
        const char* plainName;
        bool styled;
        Color4B fill, stroke;
        int outline;
    } cases[] = {
        {"lb_x+{/fill/:[255,0,0]}", 0, "lb_x", true, {255, 0, 0, 255}, black, 0},
        {"lb_title+{/fill/:[255,230,120],/stroke/:[60,20,0],/r/:2}",
         0,
         "lb_title",
         true,
         {255, 230, 120, 255},
         {60, 20, 0, 255},
         2},
        {"lb_low+{/stroke/:[256,-1,511]}", 0, "lb_low", true, black, {0, 255, 255, 255}, 0},
        {"lb_empty+{}", 0, "lb_empty", true, black, black, 0},
        {"lb_a+b+{/r/:3}", 0, "lb_a", false, white, black, 0},  // the tail starts at the first '+'
        {"lb_bad+{fill:[1,2,3]}", 0, "lb_bad", false, white, black, 0},
        {"lb_str+{/fill/:/red/}", 0, "lb_str", false, white, black, 0},
        {"lb_short+{/fill/:[1,2]}", 0, "lb_short", false, white, black, 0},
        {"lb_long+{/stroke/:[1,2,3,4]}", 0, "lb_long", false, white, black, 0},
        {"lb_real+{/fill/:[1.5,2,3]}", 0, "lb_real", false, white, black, 0},
        {"lb_size+{/r/:/2/}", 0, "lb_size", false, white, black, 0},
        {"lb_arr+[1,2,3]", 0, "lb_arr", false, white, black, 0},
        {"lb_neg+{/fill/:[255,0,0]}", -5, "lb_neg+{/fill/:[255,0,0]}", false, white, black, 0},
    };
    // Colour parts keep only their low eight bits, so [256,-1,511] becomes 0, 255, 255. In
    // "lb_a+b+{/r/:3}" the tail is "b+{/r/:3}", which is not JSON: the name is still cut to
    // "lb_a", but no style is set. With the negative custom tag the label is skipped entirely and
    // even its name stays whole.
    for (const Case& c : cases) {
        ui::Text* t = text(c.name, c.customTag);
        UtilUI::HandleCustomLabel(t);
        Label* label = t->getLabelRenderer();
        EXPECT_EQ(t->getName(), c.plainName) << c.name;
        EXPECT_EQ(label->getLabelType() == Label::LabelType::TTF, c.styled) << c.name;
        // A styled label has its outline switched on even when the size is 0, as with "{}", so the
        // flag alone does not mean that an outline has any width.
        EXPECT_EQ(label->isOutlineEnabled(), c.styled) << c.name;
        EXPECT_EQ(label->getTextColor(), c.fill) << c.name;
        if (c.styled) {
            EXPECT_EQ(label->getTTFConfig().fontFilePath, UtilUI::getCurrentFontTTF()) << c.name;
            EXPECT_EQ(label->getTTFConfig().fontSize, 18.f) << c.name;
            EXPECT_EQ(label->getOutlineColor(), c.stroke) << c.name;
            EXPECT_EQ(label->getOutlineSize(), c.outline) << c.name;
        }
    }

    // Without a tail only the custom-font flag counts.
    UtilUI::setCurrentFontTTF("fonts/NotoSerif-Regular.ttf");
    ui::Text* flagged = text("lb_f", UtilUI::CUSTOM_TAG_BIT_CUSTOM_FONT);
    // The low number 7 makes this tag a kind, so its font bit is not read as a flag and the label
    // keeps its old type.
    ui::Text* kinded = text("lb_k", UtilUI::CUSTOM_TAG_BIT_CUSTOM_FONT | 7);
    UtilUI::HandleCustomLabel(flagged);
    UtilUI::HandleCustomLabel(kinded);
    EXPECT_EQ(flagged->getLabelRenderer()->getTTFConfig().fontFilePath, "fonts/NotoSerif-Regular.ttf");
    // The flag changes the font only; an outline comes with a tail.
    EXPECT_FALSE(flagged->getLabelRenderer()->isOutlineEnabled());
    EXPECT_NE(kinded->getLabelRenderer()->getLabelType(), Label::LabelType::TTF);
    // Null and nodes that are not text widgets are ignored, which lets a caller pass in whatever a
    // tree contains.
    UtilUI::HandleCustomLabel(nullptr);
    UtilUI::HandleCustomLabel(root);  // not a text widget

    rapidjson::Document d;
    d.Parse(R"({"c":[1,2,3],"bad":[1,2],"s":"x"})");
    // A list of the wrong length, a value of another type and a missing key all give black. A
    // caller that has to tell bad input from real black must check the value beforehand.
    EXPECT_EQ(UtilUI::readColor3B(d, "c"), Color3B(1, 2, 3));
    EXPECT_EQ(UtilUI::readColor3B(d, "bad"), Color3B::BLACK);
    EXPECT_EQ(UtilUI::readColor3B(d, "s"), Color3B::BLACK);
    EXPECT_EQ(UtilUI::readColor3B(d, "none"), Color3B::BLACK);
}

TEST_F(UtilUIWidgetTest, LabelStylesAndColours) {
    ui::Text* t = text("lb");
    // The empty font name stands for the current font, and the size loses its fraction: 21.7
    // becomes 21.
    UtilUI::setLabelCustomFontIsAntiAliasStyle(t, false, true, 21.7f, "");
    Label* label = t->getLabelRenderer();
    EXPECT_FALSE(label->isAntiAliasEnabled());
    EXPECT_TRUE(label->isShadowEnabled());
    EXPECT_EQ(label->getShadowColor(), Color4B(76, 76, 76, 255));
    EXPECT_EQ(label->getShadowOffset(), Size(2, -2));
    EXPECT_EQ(label->getShadowBlurRadius(), 1);
    EXPECT_EQ(label->getTTFConfig().fontFilePath, "fonts/SourceHanSans-Normal.otf");
    EXPECT_EQ(label->getTTFConfig().fontSize, 21.f);
    EXPECT_TRUE(label->getTTFConfig().distanceFieldEnabled);
    // The same helper also takes the inner label directly. The second call has to undo what the
    // first one set, so the smoothing and distance field settings are both checked in their other
    // state.
    UtilUI::setLabelCustomFontIsAntiAliasStyle(label, true, false, 16.f, "fonts/Other.ttf");
    EXPECT_TRUE(label->isAntiAliasEnabled());
    EXPECT_FALSE(label->getTTFConfig().distanceFieldEnabled);
    EXPECT_EQ(label->getTTFConfig().fontFilePath, "fonts/Other.ttf");

    // On a text widget the size is cut to a whole number, 19.9 to 19. On a bare label, further
    // down, 14.5 is kept.
    UtilUI::setLabelSystemFontIsAntiAliasStyle(t, false, false, 19.9f, "");
    EXPECT_EQ(t->getFontName(), UtilUI::getCurrentFontSys());
    EXPECT_EQ(t->getFontSize(), 19.f);
    Label* plain = Label::create();
    plain->retain();
    plain->setScale(3.f);
    UtilUI::setLabelSystemFontIsAntiAliasStyle(plain, true, false, 14.5f, "Serif");
    EXPECT_EQ(plain->getSystemFontName(), "Serif");
    EXPECT_EQ(plain->getSystemFontSize(), 14.5f);
    // The helper also sets the label back to scale 1, so a scale of one's own has to be applied
    // after this call.
    EXPECT_EQ(plain->getScale(), 1.f);
    plain->release();

    ui::Text* c = text("lb_c");
    // Gives the font settings an outline size of 4, which the next call has to pick up.
    c->getLabelRenderer()->setTTFConfig(
        engine::TTFConfig("f.ttf", 12.f, engine::GlyphCollection::DYNAMIC, nullptr, false, 4));
    // An outline size of -1 means "use the one in the font settings", here 4. The 6 passed further
    // down replaces it.
    UtilUI::setCustomLabelColor(c, Color4B(1, 2, 3, 0), Color4B(9, 9, 9, 255), -1);
    EXPECT_EQ(c->getTextColor(), Color4B(255, 255, 255, 255));  // a fill without alpha is skipped
    EXPECT_TRUE(c->getLabelRenderer()->isOutlineEnabled());
    EXPECT_EQ(c->getLabelRenderer()->getOutlineSize(), 4);
    UtilUI::setCustomLabelColor(c, Color4B(1, 2, 3, 255), Color4B(9, 9, 9, 255), 6);
    EXPECT_EQ(c->getTextColor(), Color4B(1, 2, 3, 255));
    EXPECT_EQ(c->getLabelRenderer()->getOutlineSize(), 6);

    UtilUI::setCustomFont(c);
    EXPECT_EQ(c->getFontName(), "fonts/SourceHanSans-Normal.otf");
    c->setPosition(10, 10);
    UtilUI::setCurrentFontTTF("fonts/NotoSerif-Regular.ttf");
    // Adds the current font's offset to the position: 10 + 5 = 15.
    UtilUI::setTextPositionOffset(c);
    EXPECT_EQ(c->getPosition(), Vec2(10, 15));
    UtilUI::setCurrentFontTTF("fonts/NotoSerif-Regular.ttfx");
    // The offset is 0 now, and y stays at 15 instead of going back to 10. The shift adds to the
    // present position and is not undone by a change of font, so a label should be shifted once
    // per placement.
    UtilUI::setTextPositionOffset(c);
    EXPECT_EQ(c->getPosition(), Vec2(10, 15));
}

TEST_F(UtilUIWidgetTest, LightSweepIsBuiltOnce) {
    writeSweep();
    ui::Button* b = button(Size(100, 50));
    UtilUI::setCustomButtonEffectStreamLight(b, true);
    // Asking again has to reuse the panel found by its name; without that, each call would stack
    // another sweep on the button.
    UtilUI::setCustomButtonEffectStreamLight(b, true);
    ASSERT_EQ(b->getChildrenCount(), 1u);
    auto* panel = dynamic_cast<ui::Layout*>(b->getChildByName("eff_stream_light"));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->isClippingEnabled());
    // The clipping panel is smaller than the button and centred on it: 100 - 86 leaves 7 on each
    // side, and 50 - 40 leaves 5 above and below, which matches the position checked next.
    EXPECT_EQ(panel->getContentSize(), Size(86, 40));
    EXPECT_EQ(panel->getAnchorPoint(), Vec2(0, 0));
    EXPECT_EQ(panel->getPosition(), Vec2(7, 5));
    auto* light = dynamic_cast<engine::Armature*>(panel->getChildByTag(1));
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->getScaleX(), 0.5f);  // divided by the export's content scale
    EXPECT_EQ(light->getScaleY(), 0.5f);
    // The middle of the panel, half of 86 x 40, and not the middle of the button.
    EXPECT_EQ(light->getPosition(), Vec2(43, 20));
    EXPECT_TRUE(light->getAnimation()->isPlaying());
    EXPECT_EQ(light->getAnimation()->getCurrentMovementID(), "sweep");

    // Switching off hides the panel but keeps it, so the pointer fetched above stays valid for the
    // checks that follow.
    UtilUI::setCustomButtonEffectStreamLight(b, false);
    EXPECT_FALSE(panel->isVisible());
    // This helper shows or hides a panel that has already been built.
    UtilUI::setEffectStreamLightEnabled(b, true);
    EXPECT_TRUE(panel->isVisible());
    b->setBright(false);  // a disabled look hides the sweep even when asked to show it
    UtilUI::setCustomButtonEffectStreamLight(b, true);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(b->getChildrenCount(), 1u);

    // Any other widget: the switch alone decides.
    ui::Widget* w = ui::Widget::create();
    w->setBright(false);
    root->addChild(w);
    UtilUI::setCustomButtonEffectStreamLight(w, true);
    ASSERT_NE(w->getChildByName("eff_stream_light"), nullptr);
    EXPECT_TRUE(w->getChildByName("eff_stream_light")->isVisible());
}

// One walk over the tree handles both kinds of work: sweeps on flagged buttons and style tails on
// labels. The label hangs below a button inside a panel, so it is reached only if the walk goes on
// into the children of buttons.
TEST_F(UtilUIWidgetTest, CustomWidgetsOverATree) {
    writeSweep();
    ui::Layout* panel = ui::Layout::create();
    root->addChild(panel);
    ui::Button* lit = ui::Button::create();
    lit->setCustomTag(UtilUI::CUSTOM_TAG_BIT_STREAM_LIGHT);
    ui::Button* kind = ui::Button::create();
    // The added 1 turns the tag into a kind number, so this button must stay without a sweep
    // although the bit is set.
    kind->setCustomTag(UtilUI::CUSTOM_TAG_BIT_STREAM_LIGHT | 1);
    panel->addChild(lit);
    panel->addChild(kind);
    ui::Text* label = ui::Text::create("x", "", 10.f);
    label->setName("lb_t+{/fill/:[0,0,255]}");
    lit->addChild(label);
    UtilUI::fixCustomLabelRecursion(root);
    EXPECT_NE(lit->getChildByName("eff_stream_light"), nullptr);
    EXPECT_EQ(kind->getChildByName("eff_stream_light"), nullptr);
    EXPECT_EQ(label->getName(), "lb_t");
    EXPECT_EQ(label->getTextColor(), Color4B(0, 0, 255, 255));
}

// The export is left out on purpose. The panel is still added, only empty, and the failure shows
// up as a message box entry.
TEST_F(UtilUIWidgetTest, LightSweepWithoutItsExport) {
    ui::Button* b = button(Size(10, 10));
    UtilUI::setCustomButtonEffectStreamLight(b, true);
    Node* panel = b->getChildByName("eff_stream_light");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getChildrenCount(), 0u);
    // Stops the test if the list is empty, as the next line reads its first entry.
    ASSERT_FALSE(engine::messageBoxes().empty());
    EXPECT_EQ(engine::messageBoxes()[0].title, "error");
    // The empty panel counts as built, so a second call does not add another. A sweep that failed
    // to load is therefore not completed by simply asking again.
    UtilUI::setCustomButtonEffectStreamLight(b, true);
    EXPECT_EQ(b->getChildrenCount(), 1u);
}

TEST_F(UtilUIWidgetTest, TakeUi) {
    struct Case {
        ui::Layout::BackGroundColorType type;
    } cases[] = {{ui::Layout::BackGroundColorType::SOLID}, {ui::Layout::BackGroundColorType::GRADIENT}};
    // Both fill types run because only the colours belonging to the type are carried over; the
    // other ones keep the target's default of white.
    for (const Case& c : cases) {
        ui::Layout* source = ui::Layout::create();
        source->retain();
        source->setContentSize(Size(300, 200));
        source->setAnchorPoint(Vec2(0.5f, 0.5f));
        source->setPosition(640, 360);
        source->setTouchEnabled(true);
        source->setBackGroundColorType(c.type);
        source->setBackGroundColor(Color3B(10, 20, 30));
        // The two-colour form sets start and end of the gradient and leaves the plain colour
        // alone. The source thus holds values for both types, and the checks can tell which of
        // them were copied.
        source->setBackGroundColor(Color3B(1, 2, 3), Color3B(4, 5, 6));
        source->setBackGroundColorOpacity(99);
        source->setBackGroundColorVector(Vec2(1, 0));
        std::vector<Node*> kids;
        for (int i = 0; i < 3; ++i) {
            Node* k = Node::create();
            k->setTag(i);
            // The middle child gets z order -1, so a move that dropped the z order would be
            // noticed.
            source->addChild(k, i == 1 ? -1 : 0);
            kids.push_back(k);
        }
        // The order has to be copied before the call, because takeUi leaves the source without
        // children.
        const std::vector<Node*> order(source->getChildren().begin(), source->getChildren().end());
        ui::Layout* target = ui::Layout::create();
        root->addChild(target);
        UtilUI::takeUi(source, target);
        EXPECT_EQ(source->getChildrenCount(), 0u);
        EXPECT_EQ(std::vector<Node*>(target->getChildren().begin(), target->getChildren().end()), order);
        EXPECT_EQ(kids[1]->getLocalZOrder(), -1);
        EXPECT_EQ(target->getContentSize(), Size(300, 200));
        EXPECT_EQ(target->getAnchorPoint(), Vec2(0.5f, 0.5f));
        EXPECT_EQ(target->getPosition(), Vec2(640, 360));
        EXPECT_TRUE(target->isTouchEnabled());
        EXPECT_EQ(target->getBackGroundColorType(), c.type);
        EXPECT_EQ(target->getBackGroundColorOpacity(), 99);
        EXPECT_EQ(target->getBackGroundColorVector(), Vec2(1, 0));
        if (c.type == ui::Layout::BackGroundColorType::SOLID) {
            EXPECT_EQ(target->getBackGroundColor(), Color3B(10, 20, 30));
            EXPECT_EQ(target->getBackGroundStartColor(), Color3B::WHITE);
        } else {
            EXPECT_EQ(target->getBackGroundColor(), Color3B::WHITE);
            EXPECT_EQ(target->getBackGroundStartColor(), Color3B(1, 2, 3));
            EXPECT_EQ(target->getBackGroundEndColor(), Color3B(4, 5, 6));
        }
        // Released only after the checks. The children belong to the target by now and do not
        // depend on the source.
        source->release();
    }
    // Onto a plain node only the geometry and the children move.
    ui::Layout* source = ui::Layout::create();
    source->retain();
    source->addChild(Node::create());
    Node* plainTarget = Node::create();
    root->addChild(plainTarget);
    UtilUI::takeUi(source, plainTarget);
    EXPECT_EQ(plainTarget->getChildrenCount(), 1u);
    source->release();
}

TEST_F(UtilUIWidgetTest, PictureFilteringInputAndDebugLabel) {
    writePicture("common/pic.png", 2, 2);
    ui::ImageView* image = ui::ImageView::create("common/pic.png");
    Node* holder = Node::create();
    holder->addChild(image);
    root->addChild(holder);
    // The picture sits two levels below the root, so the setting has to travel down the tree. It
    // is made on the texture and not on the widget.
    UtilUI::setIsEnableAntiAlias_node(root, false);
    ASSERT_NE(image->getRenderer()->getTexture(), nullptr);
    EXPECT_FALSE(image->getRenderer()->getTexture()->isAntialias());
    UtilUI::setIsEnableAntiAlias_node(root, true);
    EXPECT_TRUE(image->getRenderer()->getTexture()->isAntialias());

    EXPECT_EQ(UtilUI::showInputEditBox("old", "Name", "type here"), "old");  // no input handler: cancelled
    ui::EditBox::InputRequest seen;
    // The handler is global and holds a reference to the local variable seen, so the previous one
    // has to be back in place before this test ends.
    ui::EditBox::InputHandler previous = ui::EditBox::setInputHandler(
        [&](const ui::EditBox::InputRequest& request, std::string* answer) {
            seen = request;
            *answer = "typed";
            // True accepts the typed text; a cancelled input returns the old text instead, as the
            // call without a handler showed.
            return true;
        });
    EXPECT_EQ(UtilUI::showInputEditBox("old", "Name", "type here"), "typed");
    EXPECT_EQ(seen.title, "Name");
    EXPECT_EQ(seen.placeholder, "type here");
    EXPECT_EQ(seen.text, "old");
    ui::EditBox::setInputHandler(previous);

    Label* label = UtilUI::createDebugLabel(root);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getParent(), root);
    EXPECT_EQ(label->getTag(), 98765);
    EXPECT_EQ(label->getLocalZOrder(), 9999999);
    // Anchored at its upper left corner, so the text grows downwards from y 600. The very high z
    // order draws it above siblings with lower values.
    EXPECT_EQ(label->getAnchorPoint(), Vec2(0, 1));
    EXPECT_EQ(label->getPosition(), Vec2(0, 600));
    EXPECT_EQ(label->getSystemFontSize(), 20.f);
    EXPECT_EQ(label->getString(), "");
}
