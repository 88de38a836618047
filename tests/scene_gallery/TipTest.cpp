// The found-item notices and the shine hints over the meadow stage's objects.
#include "Scene/GameGalleryTip.h"
#include "Scene/SceneUtil.h"
#include "tests/scene_gallery/GalleryFixture.h"
#include "tests/support/TextSizes.h"

using engine::ui::Helper;
using engine::ui::Widget;

namespace gallery_test {
namespace {

// Each test gets a fresh notice layer in the scene, and counts collects what it reports through
// the gallery button callback. Two clocks are at work: notices move as Frames() steps the scene,
// while hints come due on the game tick, which hint() moves with advance() before it calls
// update() by hand. A test of hints therefore puts objects on the stage, marks some as found and
// then asks hint() which one shone.
class Tips : public Gallery {
protected:
    void SetUp() override {
        Gallery::SetUp();
        tips = GameGalleryTip::create();
        ASSERT_NE(tips, nullptr);
        scene->addChild(tips, 15);
        tips->setGalleryBtnCallback([this](int n) { counts.push_back(n); });
    }
    // The notices under way (the template excepted).
    std::vector<Widget*> notices() {
        std::vector<Widget*> out;
        for (engine::Node* c : tips->getChildren())
            if (c != tips->getTemplate())
                if (auto* w = dynamic_cast<Widget*>(c)) out.push_back(w);
        return out;
    }
    // Lets the clock reach the next hint and runs the frame step; the object that shone, or 0.
    int hint() {
        // Taken before the update, as a shine is recognised by one more live effect. The last
        // object's id alone would not do, since the same object may shine twice in a row.
        const size_t live = EffectPlayMgr::getInstance()->liveCount();
        const uint32_t now = CityMgr::getGameTick();
        // The ticks are unsigned, so the difference is formed only when the due time lies ahead;
        // otherwise it would wrap to a huge step.
        if (tips->getNextEffectTime() > now) advance(tips->getNextEffectTime() - now);
        tips->update(1.f / 60.f);
        const bool shone = EffectPlayMgr::getInstance()->liveCount() == live + 1;
        return shone ? tips->getLastEffectObj() : 0;
    }
    // Objects 1 to 4 on screen and tracked; the first n of the hidden ones found.
    void stageWithFinds(int n) {
        // Puts the objects at x = 300, 400, 500 and 600, all within the 1280 wide screen.
        for (int id = 1; id <= 4; ++id) tips->onObjCreate(placed(id, 200.f + 100.f * id, 300.f));
        for (int id = 1; id <= n; ++id) ASSERT_TRUE(discover(id));
        // Comes after the finds because it reports their number to the callback: three finds leave
        // {3} in counts, none leaves {0}.
        tips->initCurCount();
    }

    GameGalleryTip* tips = nullptr;
    std::vector<int> counts;
};

TEST_F(Tips, TheNoticeIsAtLeast200WideAndGrowsWithTheTitle) {
    // A title exactly 150 wide: the template's name text takes the size that makes it so.
    const std::string title = "Lantern of the old mill";
    auto* model = Helper::seekByName<engine::ui::Text>(tips->getTemplate(), "lb_name");
    // Relies on text width growing in proportion to font size: a title 100 wide at size 20 would
    // get size 30. The assertion below confirms it before any width is judged.
    model->setFontSize(model->getFontSize() * 150.f / test_support::W(title, model->getFontSize()));
    ASSERT_NEAR(test_support::W(title, model->getFontSize()), 150.f, 0.01f);
    const struct {
        // "Cup" is short enough to fall to the minimum of 200. The other title needs 150 + 120 =
        // 270.
        std::string title;
        float width;
    } cases[] = {{"Cup", 200.f}, {title, 270.f}};
    for (const auto& c : cases) {
        MutualObj* o = placed(1);
        o->m_strTipsTitle = c.title;
        tips->addGalleryTip(o);
        // The notice of the earlier case is still there, as no frame has run, so the newest is
        // taken from the end.
        Widget* notice = notices().back();
        EXPECT_NEAR(Helper::seekWidgetByName(notice, "img_BG")->getContentSize().width, c.width, 0.01f) << c.title;
        EXPECT_FLOAT_EQ(Helper::seekWidgetByName(notice, "img_BG")->getContentSize().height, 60.f);
        // The contents move left by as much as the background widens: the mark stands at 3 for a
        // width of 200 and at -67 for 270, the two texts at 23 and -47.
        EXPECT_NEAR(Helper::seekWidgetByName(notice, "img_exclamation")->getPositionX(), 203.f - c.width, 0.01f);
        EXPECT_NEAR(Helper::seekWidgetByName(notice, "lb_name")->getPositionX(), 223.f - c.width, 0.01f);
        EXPECT_NEAR(Helper::seekWidgetByName(notice, "lb_find")->getPositionX(), 223.f - c.width, 0.01f);
        EXPECT_EQ(Helper::seekByName<engine::ui::Text>(notice, "lb_find")->getString(), scene_util::Word(11));
        EXPECT_EQ(Helper::seekByName<engine::ui::Text>(notice, "lb_name")->getString(), c.title);
        // It starts right of its place.
        EXPECT_NEAR(notice->getPositionX(), c.width + 25.f, 0.01f);
    }
    EXPECT_EQ(scene_util::Word(11), "Found!");
}

TEST_F(Tips, TheHudHearsTheCountOnlyWhenTheNoticeHasDropped) {
    ASSERT_TRUE(discover(2));
    tips->addGalleryTip(placed(2));
    EXPECT_EQ(played(), "newitem_found");
    EXPECT_EQ(tips->getCurCount(), 1);
    ASSERT_EQ(notices().size(), 1u);
    Widget* notice = notices()[0];
    // At 60 frames a second this is just over 0.3 s, enough for the slide to end at x = 25.
    Frames(19);  // 0.3 s: in place
    EXPECT_NEAR(notice->getPositionX(), 25.f, 0.5f);
    Frames(120);  // 2.3 s in all, less a frame
    EXPECT_TRUE(counts.empty());
    // The wide tolerance allows for the last step of a fall that is still going on. The drop
    // height is 720 x 0.5 - 50 = 310.
    EXPECT_NEAR(notice->getPositionY(), -tips->getDropHeight(), 8.f);
    Frames(3);
    EXPECT_EQ(counts, (std::vector<int>{1}));
    EXPECT_TRUE(notices().empty());
    EXPECT_FLOAT_EQ(tips->getDropHeight(), 720.f * 0.5f - 50.f);
}

TEST_F(Tips, TwoNoticesAtOnceEachReportTheCount) {
    ASSERT_TRUE(discover(1));
    ASSERT_TRUE(discover(2));
    tips->addGalleryTip(placed(1));
    // Half a second: the first notice is still on its way when the second joins it.
    Frames(30);
    tips->addGalleryTip(placed(2));
    EXPECT_EQ(notices().size(), 2u);
    Frames(200);
    // The first notice reports 2 as well, because both objects were found long before it dropped.
    EXPECT_EQ(counts, (std::vector<int>{2, 2}));
}

TEST_F(Tips, TheFirstFindShowsTheGuideTip) {
    ASSERT_TRUE(discover(1));
    tips->addGalleryTip(placed(1));
    EXPECT_EQ(city->getPendingTip(), GameGalleryTip::kGuideTip);
    // Only the first time.
    city->JackarooTipProcess(nullptr, -1);
    ASSERT_TRUE(discover(2));
    tips->addGalleryTip(placed(2));
    EXPECT_EQ(city->getPendingTip(), -1);
}

TEST_F(Tips, ThreeFoundObjectsShineInAscendingIdOrder) {
    stageWithFinds(3);
    EXPECT_EQ(counts, (std::vector<int>{3}));
    // The barrel (4) is not hidden, so never found: it never shines.
    std::vector<int> shone;
    // Seven hints make two full rounds and the start of a third, so the return to the lowest id is
    // seen twice.
    for (int i = 0; i < 7; ++i) shone.push_back(hint());
    EXPECT_EQ(shone, (std::vector<int>{1, 2, 3, 1, 2, 3, 1}));
}

TEST_F(Tips, HintsComeEvery1200To4800Ms) {
    stageWithFinds(1);
    // Repeated because the gap varies from hint to hint.
    for (int i = 0; i < 20; ++i) {
        hint();
        const uint32_t gap = tips->getNextEffectTime() - CityMgr::getGameTick();
        EXPECT_GE(gap, 1200u);
        EXPECT_LE(gap, 4800u);
        // With the two bounds this leaves 1200, 1600 and so on up to 4800.
        EXPECT_EQ(gap % 400, 0u);
        // Before the due time nothing shines.
        advance(gap - 1);
        const int before = tips->getLastEffectObj();
        const size_t live = EffectPlayMgr::getInstance()->liveCount();
        tips->update(1.f / 60.f);
        EXPECT_EQ(EffectPlayMgr::getInstance()->liveCount(), live);
        EXPECT_EQ(tips->getLastEffectObj(), before);
    }
}

TEST_F(Tips, ObjectsOffScreenOrAtRestAreSkipped) {
    stageWithFinds(3);
    // Moves an object that is already tracked, so it is its position that rules it out.
    placed(2, 2000.f, 300.f);            // off screen
    mutual->find(3)->aoState(1, -1, 0);  // field 1 cleared
    EXPECT_EQ(hint(), 1);
    // With 2 and 3 skipped, the search comes round to 1 again.
    EXPECT_EQ(hint(), 1);
    placed(2, 640.f, 300.f);
    // The order goes on from 1, so object 2 shines as soon as it is back on screen.
    EXPECT_EQ(hint(), 2);
}

TEST_F(Tips, RemovingTheLastHintedObjectStartsAgainAtTheLowestId) {
    stageWithFinds(3);
    EXPECT_EQ(hint(), 1);
    EXPECT_EQ(hint(), 2);
    // Removes the object that shone last. The next hint is 1, not 3: the place in the order is
    // lost with the object.
    tips->onObjRemove(mutual->find(2));
    EXPECT_EQ(tips->getTrackedObjs().count(2), 0u);
    EXPECT_EQ(hint(), 1);
    EXPECT_EQ(hint(), 3);
    // Removing everything: no hint, and no harm.
    for (int id = 1; id <= 4; ++id) tips->onObjRemove(mutual->find(id));
    EXPECT_EQ(hint(), 0);
}

TEST_F(Tips, AnIdTrackedTwiceKeepsItsFirstObject) {
    MutualObj* first = placed(1);
    tips->onObjCreate(first);
    MutualObj* other = placed(2);
    const int32_t id = other->m_mutualObjID;
    // Borrows the id of the first object to force a clash in the tracking; the test gives the old
    // id back at its end.
    other->m_mutualObjID = 1;
    tips->onObjCreate(other);
    EXPECT_EQ(tips->getTrackedObjs().at(1), first);
    // The id matches a tracked entry but the object does not, so removal must compare the object
    // too.
    tips->onObjRemove(other);  // never tracked: the first stays
    EXPECT_EQ(tips->getTrackedObjs().at(1), first);
    other->m_mutualObjID = id;
}

TEST_F(Tips, NoShineBeforeAFindOrWhilePaused) {
    stageWithFinds(0);
    EXPECT_EQ(counts, (std::vector<int>{0}));
    EXPECT_EQ(hint(), 0);
    // Still the starting value, which shows that no object was chosen at all.
    EXPECT_EQ(tips->getLastEffectObj(), -1);
    // The first find comes with its notice.
    ASSERT_TRUE(discover(2));
    tips->addGalleryTip(mutual->find(2));
    tips->pauseEffect(true);
    // The due time is reached here, so it is the pause that holds the shine back.
    EXPECT_EQ(hint(), 0);
    tips->pauseEffect(false);
    EXPECT_EQ(hint(), 2);
    tips->setZoomedOut(true);  // the zoom changes nothing
    EXPECT_FALSE(tips->getZoomedOut());
    EXPECT_EQ(hint(), 2);
}

}  // namespace
}  // namespace gallery_test
