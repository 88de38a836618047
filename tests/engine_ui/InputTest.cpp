/*
 * Plays touches and typing into the slider, text field, check box and edit box, and compares the
 * events they report with exact expected lists. Touches go through an InputDriver at screen
 * points, so a widget has to be in the scene before it can be tapped. Listeners append to local
 * vectors, which shows the order of the events as well as their number. Values set from code are
 * checked to stay silent where a touch would report.
 */
#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/InputDriver.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/Widgets.h"

using namespace engine;
using namespace engine::ui;

namespace {
class InputTest : public UiTest {};
}  // namespace

TEST_F(InputTest, SliderFollowsTheFinger) {
    Slider* s = Slider::create();
    s->loadBarTexture("game_field/ui/sample/slider_bar.png");  // 300 x 12
    s->loadSlidBallTextures("game_field/ui/sample/slider_ball.png");
    s->setPosition(400, 300);  // spans x 250..550
    scene->addChild(s);
    std::vector<std::pair<Slider::EventType, int>> ev;
    s->addEventListener([&](Ref*, Slider::EventType t) { ev.emplace_back(t, s->getPercent()); });

    s->setPercent(40);
    EXPECT_TRUE(ev.empty()) << "setting the percent reports nothing";
    // 40 percent of the 300 point bar is 120, and the ball sits at half the height of 12.
    EXPECT_EQ(s->getBallPosition(), Vec2(120, 6));
    s->setPercent(140);
    // Percentages above the range are clamped, so 140 is kept as 100.
    EXPECT_EQ(s->getPercent(), 100);

    InputDriver input;
    // The bar starts at x 250, so 325 is 75 points in, and 75 of 300 is 25 percent. The slider
    // jumps there on the press alone and has the new percent by the time it reports the ball as
    // down.
    input.touchDown(0, {325, 300});
    input.touchMove(0, {600, 300});  // beyond the end: 100
    // The release at x 600 lies outside the bar, yet the slider still gets it, because it follows
    // the finger that pressed it.
    input.touchUp(0, {600, 300});
    using E = Slider::EventType;
    EXPECT_EQ(ev, (std::vector<std::pair<E, int>>{{E::ON_SLIDEBALL_DOWN, 25},
                                                  {E::ON_PERCENTAGE_CHANGED, 25},
                                                  {E::ON_PERCENTAGE_CHANGED, 100},
                                                  {E::ON_SLIDEBALL_UP, 100}}));

    // Turned a quarter clockwise the slider runs top-down on the screen.
    ev.clear();
    s->setRotation(90);
    // The bar's left end is now on top, at y 450. The tap at y 419 is 31 points along, and 31 of
    // 300 makes 10 whole percent.
    input.tap({400, 300 + 150 - 31});  // 31 points below the top end: 10 percent
    ASSERT_GE(ev.size(), 2u);
    // Entry 0 is the press on the ball, so the changed percent comes second.
    EXPECT_EQ(ev[1], (std::pair<E, int>{E::ON_PERCENTAGE_CHANGED, 10}));
}

TEST_F(InputTest, TextFieldAttachesTypesAndDetaches) {
    TextField* a = TextField::create("Your name", "", 20);
    a->setMaxLengthEnabled(true);
    a->setMaxLength(4);
    a->setPosition(300, 300);
    scene->addChild(a);
    TextField* b = TextField::create("Other", "", 20);
    b->setPosition(300, 100);
    scene->addChild(b);
    using E = TextField::EventType;
    std::vector<std::string> ev;
    // Builds a listener that writes the field's letter and the number of the event type, such as
    // "a0", so both fields share one list and their order can be compared. The name is captured by
    // value and points to a literal, so it outlives the call to rec.
    auto rec = [&](const char* who) {
        return [&ev, who](Ref*, E t) { ev.push_back(std::string(who) + std::to_string(static_cast<int>(t))); };
    };
    a->addEventListener(rec("a"));
    b->addEventListener(rec("b"));

    EXPECT_EQ(a->getShownString(), "Your name");
    // An empty field takes the size of its placeholder.
    EXPECT_EQ(a->getContentSize(), Size(W("Your name", 20), LH(20)));
    a->insertText("ignored");
    EXPECT_EQ(a->getString(), "") << "typing goes nowhere while detached";

    InputDriver input;
    input.tap({300, 300});
    EXPECT_TRUE(a->isAttachedWithIME());
    // The three escaped bytes are a single UTF-8 character. The limit of 4 counts characters, not
    // bytes, so this insert uses up three and leaves room for just the "c" of the next one.
    a->insertText("ab\xe4\xb8\xad");
    a->insertText("cd");  // only one more character fits
    // The literal is split because a hex escape swallows every hex digit after it: written in one
    // piece, the "c" would become part of the last escape.
    EXPECT_EQ(a->getString(),
              "ab\xe4\xb8\xad"
              "c");
    // The first call removes the "c", the second all three bytes of the character before it.
    a->deleteBackward();
    a->deleteBackward();
    EXPECT_EQ(a->getString(), "ab");
    a->setPasswordEnabled(true);
    EXPECT_EQ(a->getShownString(), "**");

    input.tap({300, 100});  // the other field takes the keyboard
    EXPECT_FALSE(a->isAttachedWithIME());
    EXPECT_EQ(TextField::getAttachedField(), b);
    b->didNotSelectSelf();
    EXPECT_EQ(TextField::getAttachedField(), nullptr);
    // Type 0 is attaching, 1 detaching, 2 inserting and 3 deleting. Each insertText call gives one
    // event however many characters fit, and the insert made while detached gives none. "a1"
    // stands before "b0" because the old field lets go before the new one attaches.
    EXPECT_EQ(ev, (std::vector<std::string>{"a0", "a2", "a2", "a3", "a3", "a1", "b0", "b1"}));
}

TEST_F(InputTest, CheckBoxTogglesOnRelease) {
    CheckBox* c = CheckBox::create("game_field/ui/sample/check_bg.png", "game_field/ui/sample/check_cross.png");
    c->setPosition(100, 100);
    scene->addChild(c);
    std::vector<CheckBox::EventType> ev;
    c->addEventListener([&](Ref*, CheckBox::EventType t) { ev.push_back(t); });
    // Selecting from code reports nothing, and it makes the first tap an UNSELECTED and the second
    // a SELECTED.
    c->setSelected(true);
    EXPECT_TRUE(ev.empty());
    InputDriver input;
    input.tap({100, 100});
    input.tap({100, 100});
    EXPECT_TRUE(c->isSelected());
    EXPECT_EQ(ev, (std::vector<CheckBox::EventType>{CheckBox::EventType::UNSELECTED, CheckBox::EventType::SELECTED}));
}

namespace {
// Turns each delegate call into a string in one list, so a test can check the order across the
// different callbacks and the text that came with them.
struct Recorder : EditBoxDelegate {
    std::vector<std::string> calls;
    void editBoxEditingDidBegin(EditBox*) override { calls.push_back("begin"); }
    void editBoxTextChanged(EditBox*, const std::string& t) override { calls.push_back("changed " + t); }
    void editBoxEditingDidEndWithAction(EditBox*, EditBoxEndAction a) override {
        // Every action other than RETURN is recorded as a plain "end".
        calls.push_back(a == EditBoxEndAction::RETURN ? "end return" : "end");
    }
    void editBoxReturn(EditBox*) override { calls.push_back("return"); }
};
}  // namespace

TEST_F(InputTest, EditBoxAsksTheInputHandler) {
    EditBox* box = EditBox::create(Size(200, 40), "");
    box->setTitle("Name");
    box->setPlaceHolder("Type here");
    box->setText("old");
    box->setMaxLength(5);
    Recorder rec;
    box->setDelegate(&rec);

    // No handler: the input closes at once.
    box->openKeyboard();
    // Even an input that closes at once reports its begin and its end as a pair, with no change in
    // between.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"begin", "end"}));
    EXPECT_EQ(box->getText(), "old");

    std::vector<EditBox::InputRequest> asked;
    // The handler is static and so shared by all edit boxes, which is why the previous one is kept
    // and put back at the end. This one holds references to locals and must not stay installed
    // after the test.
    auto old = EditBox::setInputHandler([&](const EditBox::InputRequest& r, std::string* answer) {
        asked.push_back(r);
        *answer = "Rozuzzz";
        return true;
    });
    rec.calls.clear();
    box->setPosition(300, 300);
    scene->addChild(box);
    InputDriver input;
    input.tap({300, 300});  // a touch opens the input
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Name");
    EXPECT_EQ(asked[0].text, "old");
    // The answer has seven characters and is cut to the maximum of 5. The delegate is told the cut
    // text, not the raw answer.
    EXPECT_EQ(box->getText(), "Rozuz");
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"begin", "changed Rozuz", "return", "end return"}));

    EditBox::setInputHandler([](const EditBox::InputRequest&, std::string*) { return false; });
    box->openKeyboard();
    EXPECT_EQ(box->getText(), "Rozuz") << "a cancelled input keeps the text";
    EditBox::setInputHandler(old);
}
