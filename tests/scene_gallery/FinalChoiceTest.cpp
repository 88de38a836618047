// The final choice panel: its set-up, the clicks it hides on and forwards, and the share card.
#include "Common/UtilUI.h"
#include "Scene/FinalChoice.h"
#include "Scene/GameShare.h"
#include "Scene/SceneUtil.h"
#include "tests/scene_gallery/GalleryFixture.h"

using engine::ui::Helper;
using engine::ui::Widget;

namespace gallery_test {
namespace {

// Puts a FinalChoice panel into the fixture's scene and passes touches straight to its onClickUiW.
// An owner callback, installed by own(), writes each forwarded click into a shared list with the
// sender's tag, the touch phase and whether the panel was visible at that moment. The tests
// compare that list, the panel's visibility and the last sound played. A test that needs a fresh
// list clears it first.
class Choice : public Gallery {
protected:
    void SetUp() override {
        Gallery::SetUp();
        panel = FinalChoice::create();
        ASSERT_NE(panel, nullptr);
        scene->addChild(panel, 1);
    }
    Widget* widget(const char* name) { return Helper::seekWidgetByName(panel->getLayout(), name); }
    // Visibility is read inside the callback, so an entry ending in "hidden" proves that the panel
    // was hidden before the owner was told, not just afterwards.
    void own() {
        panel->setOnClickWCallback([this](engine::Ref* s, Touch t) {
            heard.push_back(std::to_string(dynamic_cast<Widget*>(s)->getTag()) +
                            (t == Touch::ENDED ? " end" : " other") + (panel->isVisible() ? " shown" : " hidden"));
        });
    }

    FinalChoice* panel = nullptr;
    std::vector<std::string> heard;
};

TEST_F(Choice, SetUp) {
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->getLayout()->getLocalZOrder(), 1);
    EXPECT_TRUE(widget("img_bg")->isTouchEnabled());
    EXPECT_EQ(widget("btn_save")->getTag(), FinalChoice::kTagSave);
    EXPECT_EQ(widget("btn_not")->getTag(), FinalChoice::kTagNot);
    EXPECT_EQ(widget("btn_x")->getTag(), FinalChoice::kTagClose);
    EXPECT_TRUE(widget("btn_save")->isVisible());
    EXPECT_TRUE(widget("btn_not")->isVisible());
    EXPECT_FALSE(widget("btn_x")->isVisible());
    EXPECT_FALSE(widget("btn_share")->isVisible());
    // The text of word 20 below "img_text", in the middle of the screen.
    engine::ui::Text* label = nullptr;
    // The label is found by its type among the direct children of the layout; if there were
    // several texts, the last would be taken.
    for (engine::Node* c : panel->getLayout()->getChildren())
        if (auto* t = dynamic_cast<engine::ui::Text*>(c)) label = t;
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), scene_util::Word(20));
    EXPECT_FALSE(label->getString().empty());
    EXPECT_FLOAT_EQ(label->getFontSize(), 20.f);
    EXPECT_FLOAT_EQ(label->getPositionX(), 640.f);
    EXPECT_FLOAT_EQ(label->getPositionY(), widget("img_text")->getPositionY() - 50.f + UtilUI::FONT_POS_OFFSET);
}

TEST_F(Choice, AChoiceHidesThePanelBeforeTheOwnerHearsIt) {
    for (const char* name : {"btn_save", "btn_not"}) {
        // The choice of the previous pass hid the panel, so it is shown again; otherwise "hidden"
        // would prove nothing for the second button.
        panel->ShowFinalScene(true);
        own();
        heard.clear();
        // The tap sends BEGAN and then ENDED, yet one entry is expected: only the end of the touch
        // counts.
        tap(widget(name), [this](engine::Ref* s, Touch t) { panel->onClickUiW(s, t); });
        EXPECT_EQ(heard, (std::vector<std::string>{std::to_string(widget(name)->getTag()) + " end hidden"})) << name;
        EXPECT_EQ(played(), "nom_button_click");
    }
    // The close button hides the panel too, and is forwarded.
    panel->ShowFinalScene(true);
    heard.clear();
    // The callback from the loop is still installed, so this click is recorded as well.
    panel->onClickUiW(widget("btn_x"), Touch::ENDED);
    EXPECT_EQ(heard, (std::vector<std::string>{"20685 end hidden"}));
}

TEST_F(Choice, WithoutAClickFunctionClicksStillSoundAndHide) {
    SoundEnvelope::m_sSingleton->PlayEnve("click", 10, 1024);
    // No callback has been installed here, so hiding and the sound must not depend on one.
    panel->onClickUiW(widget("btn_not"), Touch::ENDED);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(played(), "nom_button_click");
}

TEST_F(Choice, TheShareButtonStaysHiddenAndTheShareTagOpensTheCard) {
    panel->showShareBtn(true);
    EXPECT_FALSE(widget("btn_share")->isVisible());
    own();
    // A bare widget that carries only the tag is enough, because the click is told apart by the
    // sender's tag. This reaches the share branch although the real button is hidden.
    Widget* shareClick = Widget::create();
    shareClick->setTag(FinalChoice::kTagShare);
    // Without a card: only forwarded.
    panel->onClickUiW(shareClick, Touch::ENDED);
    EXPECT_TRUE(panel->isVisible());
    GameShare* card = GameShare::create();
    scene->addChild(card);
    panel->setShareUiData(card);
    panel->onClickUiW(shareClick, Touch::ENDED);
    EXPECT_TRUE(card->isVisible());
    // Both entries say "shown": unlike a choice, sharing leaves the panel open, with or without a
    // card.
    EXPECT_EQ(heard, (std::vector<std::string>{"20684 end shown", "20684 end shown"}));
    // Other touch phases do nothing and are not forwarded.
    panel->onClickUiW(widget("btn_save"), Touch::BEGAN);
    EXPECT_TRUE(panel->isVisible());
    // Still the two share clicks, so the touch that only began added nothing.
    EXPECT_EQ(heard.size(), 2u);
}

}  // namespace
}  // namespace gallery_test
