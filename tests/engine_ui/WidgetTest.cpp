/*
 * Drives buttons, panels and images and checks what they report: touch phases, shown state, size
 * and copies. The touch tests build one nest of panel and button, hook listeners that write into a
 * shared event list, then send touches through InputDriver and compare the list. The list grows
 * across touches, so it is cleared before a new gesture is checked.
 */
#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/InputDriver.h"
#include "engine/ui/Helper.h"
#include "engine/ui/Widgets.h"

using namespace engine;
using namespace engine::ui;

namespace {
const char* kNormal = "game_field/ui/sample/btn_normal.png";  // 120 x 48
const char* kPressed = "game_field/ui/sample/btn_pressed.png";
const char* kDisabled = "game_field/ui/sample/btn_disabled.png";

class WidgetTest : public UiTest {
protected:
    // Records "name:phase" for every touch event of a widget.
    void watch(Widget* w) {
        // The phase value is used as an index, so the names must stand in the order of
        // TouchEventType. The listener writes into this fixture's list through the captured
        // pointer, and so must not fire once the fixture is gone.
        w->addTouchEventListener([this](Ref* sender, Widget::TouchEventType t) {
            static const char* names[] = {"began", "moved", "ended", "cancelled"};
            events.push_back(static_cast<Widget*>(sender)->getName() + ":" + names[static_cast<int>(t)]);
        });
    }
    std::vector<std::string> events;
};

// A touchable 400 x 300 panel at (100, 100) holding a button centred at (200, 150) inside it.
struct Nest {
    Layout* panel;
    Button* button;
};
// In world points the panel covers x 100 to 500 and y 100 to 400. The button's centre falls at
// (300, 250), and at 120 x 48 it covers x 240 to 360 and y 226 to 274; the touch points in the
// tests rely on these numbers.
Nest makeNest(Scene* scene) {
    Layout* panel = Layout::create();
    panel->setName("panel");
    panel->setContentSize(Size(400, 300));
    panel->setPosition(100, 100);
    panel->setTouchEnabled(true);
    Button* button = Button::create(kNormal, kPressed, kDisabled);
    button->setName("button");
    button->setPosition(200, 150);
    panel->addChild(button);
    scene->addChild(panel);
    return {panel, button};
}
}  // namespace

TEST_F(WidgetTest, TouchPhasesAndSwallowingOnNestedWidgets) {
    Nest n = makeNest(scene);
    watch(n.panel);
    watch(n.button);
    int clicks = 0;
    n.button->addClickEventListener([&](Ref*) { ++clicks; });
    InputDriver input;

    // On the button: the button swallows the touch, the panel hears nothing.
    input.touchDown(0, {300, 250});
    EXPECT_TRUE(n.button->isHighlighted());
    EXPECT_EQ(n.button->getShownState(), Button::State::PRESSED);
    input.touchMove(0, {305, 250});
    input.touchUp(0, {305, 250});
    EXPECT_EQ(events, (std::vector<std::string>{"button:began", "button:moved", "button:ended"}));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(n.button->getShownState(), Button::State::NORMAL);

    // Sliding off the button before lifting cancels the click.
    events.clear();
    input.touchDown(0, {300, 250});
    // x 450 is past the button's right edge at 360 but still over the panel, which stays silent
    // because the button took the touch when it began.
    input.touchMove(0, {450, 250});
    EXPECT_FALSE(n.button->isHighlighted());
    input.touchUp(0, {450, 250});
    EXPECT_EQ(events, (std::vector<std::string>{"button:began", "button:moved", "button:cancelled"}));
    EXPECT_EQ(clicks, 1);

    // Beside the button the panel takes the touch.
    events.clear();
    // (120, 120) is inside the panel but left of and below the button. A tap has no move, hence
    // two events.
    input.tap({120, 120});
    EXPECT_EQ(events, (std::vector<std::string>{"panel:began", "panel:ended"}));

    // A button that does not swallow lets the panel behind it hear the touch too.
    events.clear();
    // Within each phase the button is told before the panel, as the expected order shows.
    n.button->setSwallowTouches(false);
    input.tap({300, 250});
    EXPECT_EQ(events, (std::vector<std::string>{"button:began", "panel:began", "button:ended", "panel:ended"}));
}

// Each case blocks the touch in one way, taps, undoes the block and taps again. The second tap
// must give began and ended, which shows that the silence came from the block and that the next
// case starts from a working button.
TEST_F(WidgetTest, HiddenDisabledAndClippedWidgetsTakeNoTouch) {
    Nest n = makeNest(scene);
    watch(n.button);
    InputDriver input;
    struct Case {
        const char* what;
        std::function<void()> set, reset;
    } cases[] = {
        {"hidden parent", [&] { n.panel->setVisible(false); }, [&] { n.panel->setVisible(true); }},
        {"disabled parent", [&] { n.panel->setEnabled(false); }, [&] { n.panel->setEnabled(true); }},
        {"touch off", [&] { n.button->setTouchEnabled(false); }, [&] { n.button->setTouchEnabled(true); }},
        // The button sticks out of a clipping panel; the part outside is not touchable.
        {"clipped",
         [&] {
             n.panel->setClippingEnabled(true);
             n.button->setPosition(390, 150);
         },
         [&] {
             n.panel->setClippingEnabled(false);
             n.button->setPosition(200, 150);
         }},
    };
    for (const Case& c : cases) {
        events.clear();
        // Must run before the tap point is worked out, as the clipped case moves the button. Local
        // (110, 24) is normally world (350, 250). With the button centred at 390 its left edge is
        // at 330 in the panel, so the point lies at 440, beyond the panel's width of 400.
        c.set();
        // Near the button's right end.
        input.tap(n.button->convertToWorldSpace(Vec2(110, 24)));
        EXPECT_TRUE(events.empty()) << c.what;
        c.reset();
        input.tap(n.button->convertToWorldSpace(Vec2(110, 24)));
        EXPECT_EQ(events.size(), 2u) << c.what << " (reset)";
    }
}

TEST_F(WidgetTest, DisabledLookAndContentSize) {
    Button* b = Button::create(kNormal, kPressed, kDisabled);
    EXPECT_EQ(b->getContentSize(), Size(120, 48));
    b->setBright(false);
    EXPECT_EQ(b->getShownState(), Button::State::DISABLED);
    EXPECT_TRUE(b->getRendererDisabled()->isVisible());
    EXPECT_FALSE(b->getRendererNormal()->isVisible());
    b->setBright(true);
    EXPECT_TRUE(b->getRendererNormal()->isVisible());

    // Without a pressed picture the normal one stays, grown by the zoom scale when asked.
    Button* plain = Button::create(kNormal);
    // The zoom works on the normal picture's own renderer, which goes from scale 1 to 1.1 while
    // highlighted.
    plain->setPressedActionEnabled(true);
    plain->setHighlighted(true);
    EXPECT_TRUE(plain->getRendererNormal()->isVisible());
    EXPECT_FLOAT_EQ(plain->getRendererNormal()->getScaleX(), 1.1f);

    // A missing picture leaves the button as it was and writes a log line.
    EXPECT_FALSE(plain->loadTextureNormal("game_field/ui/sample/none.png"));
    EXPECT_EQ(plain->getNormalTexture().file, kNormal);
    EXPECT_FALSE(logs.empty());

    // A panel does not follow its children; an image follows its picture until nine-slice.
    ImageView* img = ImageView::create("game_field/ui/sample/bg_panel.png");
    EXPECT_EQ(img->getContentSize(), Size(64, 64));
    // The size is not lost: the picture's 64 x 64 wins for now, and 200 x 20 takes effect once
    // nine-slice is turned on, without being set again.
    img->setContentSize(Size(200, 20));
    EXPECT_EQ(img->getContentSize(), Size(64, 64));
    img->setScale9Enabled(true);
    EXPECT_EQ(img->getContentSize(), Size(200, 20));
}

TEST_F(WidgetTest, CloneKeepsNamesTagsTexturesAndStateButNotListeners) {
    Layout* row = Layout::create();
    row->setName("pn_player");
    row->setTag(50);
    row->setCustomTag(1 << 21);
    row->setContentSize(Size(380, 72));
    row->setBackGroundColorType(Layout::BackGroundColorType::GRADIENT);
    row->setBackGroundColor(Color3B::RED, Color3B::BLUE);
    row->setBackGroundColorOpacity(100);
    row->setPosition(10, 20);
    row->setOpacity(128);
    Button* btn = Button::create(kNormal, kPressed, "");
    btn->setName("btn_lang");
    btn->setTag(20662);
    btn->setTitleText("English");
    btn->setBright(false);
    btn->setLocalZOrder(3);
    row->addChild(btn);
    Text* lb = Text::create("7", "fonts/a.ttf", 20);
    lb->setName("lb_rank");
    lb->setTextColor(Color4B(255, 0, 0, 255));
    row->addChild(lb);
    row->addChild(Node::create());  // a plain node is not copied
    int clicks = 0;
    btn->addClickEventListener([&](Ref*) { ++clicks; });

    auto* copy = dynamic_cast<Layout*>(row->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getName(), "pn_player");
    EXPECT_EQ(copy->getTag(), 50);
    EXPECT_EQ(copy->getCustomTag(), 1 << 21);
    EXPECT_EQ(copy->getContentSize(), Size(380, 72));
    EXPECT_EQ(copy->getPosition(), Vec2(10, 20));
    EXPECT_EQ(copy->getOpacity(), 128);
    EXPECT_EQ(copy->getBackGroundColorType(), Layout::BackGroundColorType::GRADIENT);
    EXPECT_EQ(copy->getBackGroundEndColor(), Color3B::BLUE);
    EXPECT_EQ(copy->getBackGroundColorOpacity(), 100);
    EXPECT_EQ(copy->getChildrenCount(), 2u);

    auto* cb = dynamic_cast<Button*>(Helper::seekWidgetByName(copy, "btn_lang"));
    ASSERT_NE(cb, nullptr);
    EXPECT_NE(cb, btn);
    EXPECT_EQ(cb->getTag(), 20662);
    EXPECT_EQ(cb->getLocalZOrder(), 3);
    EXPECT_EQ(cb->getNormalTexture().file, kNormal);
    EXPECT_EQ(cb->getPressedTexture().file, kPressed);
    EXPECT_EQ(cb->getTitleText(), "English");
    EXPECT_FALSE(cb->isBright());
    // The state stays DISABLED even while the normal renderer is the visible one, and the dimmed
    // button still has touch enabled.
    EXPECT_EQ(cb->getShownState(), Button::State::DISABLED);
    EXPECT_TRUE(cb->getRendererNormal()->isVisible()) << "no disabled picture: the normal one shows";
    EXPECT_TRUE(cb->isTouchEnabled());
    EXPECT_EQ(cb->getContentSize(), Size(120, 48));
    auto* cl = dynamic_cast<Text*>(Helper::seekWidgetByName(copy, "lb_rank"));
    ASSERT_NE(cl, nullptr);
    EXPECT_EQ(cl->getString(), "7");
    EXPECT_EQ(cl->getFontName(), "fonts/a.ttf");
    EXPECT_EQ(cl->getTextColor(), Color4B(255, 0, 0, 255));
    EXPECT_EQ(cl->getContentSize(), Size(W("7", 20), LH(20)));

    // The copy's button works but calls nobody: listeners stay with the original.
    scene->addChild(copy);
    // The original row is not in the scene, so clicks could only rise if the copy had taken the
    // listener along. The tap lands in the middle of the 120 x 48 button.
    cb->setBright(true);
    InputDriver input;
    input.tap(cb->convertToWorldSpace(Vec2(60, 24)));
    EXPECT_EQ(clicks, 0);
}
