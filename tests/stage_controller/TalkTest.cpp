/*
 * Checks the villager talk controller through its public calls: plot talks asked for by id from a
 * table, and random lines that start by themselves after an interval. The fixture writes the
 * table, makes the two nodes and calls init, then each test registers actors and moves time by
 * hand. Two clocks are kept apart: talk.update runs the random interval, while run steps the
 * action manager, whose actions close open bubbles. Results are read back as a bubble index, the
 * talk state and the random phase.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "GameRender/Map/AttachComponent.h"
#include "GameRender/Map/MapObjArmature.h"
#include "Stage/VillagerTalkCtrl.h"
#include "UI/UiDialogTalk.h"
#include "engine/ActionManager.h"
#include "engine/Director.h"
#include "engine/Ref.h"
#include "tests/stage_controller/ControllerFixture.h"

using namespace controller_test;

namespace {

// Puts the column names first and a row with the single cell "=0" second, so the caller's rows
// begin at the third. Numbers are written with a leading "=", as in "=1", and a row may stop short
// of the last column.
std::string talkTable(const std::vector<std::vector<std::string>>& rows,
                      std::vector<std::string> columns = {"talkID", "UseStage", "lang_idx", "content", "priority"}) {
    std::vector<std::vector<std::string>> g{std::move(columns), {"=0"}};
    g.insert(g.end(), rows.begin(), rows.end());
    return sylk_text::fromGrid(g);
}

class Talks : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        std::srand(7);
        // The table must be in place before init. Its odd rows are there for the tests: id 1
        // appears twice and the lookup gives "Plot one", the first; id 5 names another stage; id 6
        // has no priority cell.
        put(VillagerTalkCtrl::kTablePath, talkTable({{"=1", "", "", "Plot one", "=0"},
                                                     {"=2", "", "", "Plot two", "=0"},
                                                     {"=3", "", "", "Plot three", "=0"},
                                                     {"=4", "", "", "Important", "=1"},
                                                     {"=5", "dock", "", "Elsewhere", "=0"},
                                                     {"=1", "", "", "Second row of 1", "=0"},
                                                     {"=6", "", "", "No priority"}}));
        actionNode = engine::Node::create();
        // This reference is held until TearDown releases it, so the node outlives a clearing of
        // the autorelease pool during a test.
        actionNode->retain();
        layer = engine::Node::create();
        layer->retain();
        talk.init(actionNode, layer);
        actionNode->onEnter();  // on the running scene: the bubbles' delays run
        engine::Director* d = engine::Director::getInstance();
        centre = d->getVisibleOrigin() + engine::Vec2(d->getVisibleSize().width / 2, d->getVisibleSize().height / 2);
    }
    // The controller is destroyed first, while the nodes it was given still exist. The reference
    // talk dangles from then on. The pool is cleared before the base fixture takes its own set-up
    // down.
    void TearDown() override {
        talkPtr.reset();
        actionNode->onExit();
        actionNode->release();
        layer->release();
        engine::AutoreleasePool::getInstance()->clear();
        ControllerFixture::TearDown();
    }
    // A registered actor with lines, alive, shown at the screen point.
    TestActor* talker(int id, const engine::Vec2& at, const std::string& lines = "hello|bye") {
        // The lines, state word and position are set before onMapObjCreate registers the actor. A
        // test that needs an unregistered actor calls placed directly.
        TestActor* a = placed(id);
        a->m_strTalks = lines;
        a->m_aoState = 1;  // first field of the state word set
        a->getArma()->setPosition(at);
        talk.onMapObjCreate(a);
        return a;
    }
    static void run(float seconds) {
        engine::ActionManager* m = engine::Director::getInstance()->getActionManager();
        // A step of zero lets an action added since the last update take its first step, so that
        // the whole of the seconds passed next counts for it.
        m->update(0.f);
        m->update(seconds);
    }
    // Matches on the actor's id and gives the index of its bubble, 0 being the first, or -1 when
    // no bubble is showing that actor.
    int bubbleOf(const TestActor* a) const {
        for (size_t i = 0; i < talk.items().size(); ++i)
            if (talk.items()[i]->actor == a->m_mutualObjID) return int(i);
        return -1;
    }
    // Waits out the random interval with one long update, then one more to start the line.
    void waitRandom() {
        // The interval is read at the moment of the call, so a newly drawn one is respected: 4 s
        // gives an update of 4.01 s. When nobody can speak, the second update draws a new interval
        // instead.
        talk.update(talk.talkInterval() + 0.01f);
        talk.update(0.01f);
    }

    std::unique_ptr<VillagerTalkCtrl> talkPtr = std::make_unique<VillagerTalkCtrl>();
    // Bound to the object made by talkPtr, so it has to be declared after it: members are
    // initialised in order of declaration.
    VillagerTalkCtrl& talk = *talkPtr;
    engine::Node* actionNode = nullptr;
    engine::Node* layer = nullptr;
    engine::Vec2 centre;
};

}  // namespace

TEST_F(Talks, PlotTalkTable) {
    std::string text;
    EXPECT_TRUE(talk.findPlotTalksMsgById(1, text));
    EXPECT_EQ(text, "Plot one");
    EXPECT_FALSE(talk.findPlotTalksMsgById(5, text)) << "another stage's row";
    // A miss also writes to the output string, so a caller has to test the result before showing
    // the text.
    EXPECT_FALSE(talk.findPlotTalksMsgById(42, text));
    EXPECT_EQ(text, "unknown talks msgID = 42");
    ASSERT_NE(talk.findTalkDataById(6), nullptr);
    EXPECT_EQ(talk.findTalkDataById(6)->priority, 0);
    EXPECT_EQ(talk.findTalkDataById(4)->priority, 1);

    put(VillagerTalkCtrl::kTablePath, talkTable({{"=1", "", "Plot"}}, {"talkID", "UseStage", "content"}));
    // The new table counts from this call on. Id 1 was found before it and is gone after, so the
    // reload drops the earlier rows too.
    talk.reloadCurrentStageTalks();
    EXPECT_EQ(talk.findTalkDataById(1), nullptr) << "a table without lang_idx has no talks";
}

TEST_F(Talks, RandomLinesOnlyForLivingVisibleActorsOnScreen) {
    talk.start();
    // Nobody on screen: a new interval of 3 to 10 s and the wait starts again.
    TestActor* away = talker(1, centre + engine::Vec2(-1e5f, 0.f));
    TestActor* dead = talker(2, centre);
    dead->m_iRozuzType = 4;
    TestActor* hidden = talker(3, centre);
    hidden->getArma()->setVisible(false);
    waitRandom();
    EXPECT_EQ(talk.randomPhase(), 1);
    EXPECT_GE(talk.talkInterval(), 3.f);
    EXPECT_LE(talk.talkInterval(), 10.f);
    for (TestActor* a : {away, dead, hidden}) EXPECT_EQ(bubbleOf(a), -1);

    TestActor* speaker = talker(4, centre, "only line");
    waitRandom();
    ASSERT_EQ(bubbleOf(speaker), 0) << "random lines take the first bubble";
    EXPECT_EQ(talk.items()[0]->kind, 1);
    ASSERT_NE(speaker->getArma()->getAttachComponent(), nullptr);
    EXPECT_NE(speaker->getArma()->getAttachComponent()->find(VillagerTalkCtrl::kAttachTag), nullptr);

    // The bubble closes 3.5 s after it opened; the wait starts again.
    run(3.4f);
    // At 3.4 s the bubble is still open; the next 0.2 s brings the total to 3.6 s, past its 3.5 s.
    EXPECT_EQ(bubbleOf(speaker), 0);
    run(0.2f);
    EXPECT_EQ(bubbleOf(speaker), -1);
    EXPECT_EQ(talk.randomPhase(), 1);
    EXPECT_EQ(speaker->getArma()->getAttachComponent()->find(VillagerTalkCtrl::kAttachTag), nullptr);
}

TEST_F(Talks, PlotTalksByPriority) {
    talk.start();
    TestActor* a = talker(1, centre);
    TestActor* b = talker(2, centre);
    TestActor* c = talker(3, centre);
    TestActor* off = talker(4, centre + engine::Vec2(0.f, -1e5f));
    talk.playTalks(off, 1);
    talk.playTalks(a, 42);
    EXPECT_EQ(talk.plotTalkCount(), 0) << "off screen, or no such talk";

    talk.playTalks(a, 1);
    talk.playTalks(b, 2);
    EXPECT_EQ(bubbleOf(a), 0);
    EXPECT_EQ(bubbleOf(b), 1);
    EXPECT_EQ(talk.state(), 2);
    // Both bubbles now hold priority 0 talks. Talk 4, with priority 1, cannot displace either,
    // while talk 3, with priority 0, replaces the one opened first. The count stays at 2 because
    // a's talk ends as c's begins.
    talk.playTalks(c, 4);  // priority 1 waits for no one
    EXPECT_EQ(bubbleOf(c), -1);
    talk.playTalks(c, 3);  // priority 0 takes the earliest bubble
    EXPECT_EQ(bubbleOf(c), 0);
    EXPECT_EQ(bubbleOf(a), -1);
    EXPECT_EQ(talk.plotTalkCount(), 2);

    // No random line while plot talks show; the wait starts again when the last one closes.
    waitRandom();
    EXPECT_EQ(talk.state(), 2);
    // Removing the actor closes its bubble without the action clock moving. The talk of c is still
    // open, so the state stays 2 until run(3.6f) closes that one as well.
    talk.onMapObjRemove(b);  // closes at once
    EXPECT_EQ(bubbleOf(b), -1);
    EXPECT_EQ(talk.plotTalkCount(), 1);
    EXPECT_EQ(talk.state(), 2);
    run(3.6f);
    EXPECT_EQ(talk.plotTalkCount(), 0);
    EXPECT_EQ(talk.state(), 1);
    EXPECT_EQ(talk.randomPhase(), 1);

    // A plot talk of an actor whose state word's first field is 0 is not shown.
    a->m_aoState = 0;
    talk.playTalks(a, 1);
    EXPECT_EQ(bubbleOf(a), -1);
}

TEST_F(Talks, LowBubblesSitHigher) {
    // Offsets below 20 are raised by 4, so 10 gives 14 and 19 gives 23, while 20 is left as it is.
    // The result is therefore not monotonic: 19 ends up above 20.
    EXPECT_EQ(VillagerTalkCtrl::bubbleOffset(10.f), 14.f);
    EXPECT_EQ(VillagerTalkCtrl::bubbleOffset(19.f), 23.f);
    EXPECT_EQ(VillagerTalkCtrl::bubbleOffset(20.f), 20.f);
}

// A plot talk shown while the talks were stopped (a camera trace) keeps its bubble when they start
// again: the random line that would take the first bubble waits for a new interval, and once the
// plot talk closes the random talk goes on.
TEST_F(Talks, ARandomLineDoesNotTakeAPlotTalksBubble) {
    // Neither registered nor given lines: a plot talk takes its text from the table and needs only
    // the actor passed to playTalks.
    TestActor* plot = placed(1);
    plot->m_aoState = 1;
    plot->getArma()->setPosition(centre);
    TestActor* speaker = talker(2, centre, "only line");
    talk.playTalks(plot, 1);
    ASSERT_EQ(bubbleOf(plot), 0);
    talk.start();
    waitRandom();
    EXPECT_EQ(bubbleOf(plot), 0);
    // Kind 2 marks a plot talk and kind 1 a random line, so this shows that the bubble was not
    // reused for the speaker.
    EXPECT_EQ(talk.items()[0]->kind, 2);
    EXPECT_EQ(bubbleOf(speaker), -1);
    EXPECT_EQ(talk.randomPhase(), 1) << "handled as no line: a new interval";
    run(3.6f);
    EXPECT_EQ(talk.plotTalkCount(), 0);
    EXPECT_EQ(talk.state(), 1);
    waitRandom();
    EXPECT_EQ(bubbleOf(speaker), 0);
    EXPECT_EQ(talk.items()[0]->kind, 1);
}

TEST_F(Talks, SpeakersAndBubblesLookedUp) {
    TestActor* a = talker(1, centre);
    TestActor* b = talker(2, centre);
    talker(3, centre + engine::Vec2(1e5f, 0.f));  // off screen
    TestActor* dead = talker(4, centre);
    dead->m_iRozuzType = 6;
    TestActor* silent = placed(5);
    silent->getArma()->setPosition(centre);
    EXPECT_EQ(talk.findMapObjInScreen(1), a);
    // In turn: off screen, dead, never registered, and an id that no actor has.
    for (int id : {3, 4, 5, 99}) EXPECT_EQ(talk.findMapObjInScreen(id), nullptr) << id;
    EXPECT_EQ(VillagerTalkCtrl::findMapObjInScreen_old(), nullptr);
    // The pick is random, so it is repeated; each draw must be one of the two actors able to
    // speak.
    for (int i = 0; i < 20; ++i) {
        VillagerBase* pick = talk.findMapObjInScreen();
        EXPECT_TRUE(pick == a || pick == b);
    }

    EXPECT_EQ(talk.findTalkItem_PriorityLower(0).size(), 2u);
    EXPECT_TRUE(talk.findTalkItem_PriorityLower(1).empty());
    EXPECT_EQ(VillagerTalkCtrl::findTalkItem_Earlier({}), nullptr);
    talk.playTalks(a, 1);
    talk.playTalks(b, 2);
    VillagerTalkCtrl::TalkItem* first = talk.items()[0].get();
    VillagerTalkCtrl::TalkItem* second = talk.items()[1].get();
    EXPECT_EQ(talk.findTalkItem_PriorityLower(2), (std::vector<VillagerTalkCtrl::TalkItem*>{first, second}));
    // Passed in reverse order, so the opening time decides and not the place in the list. Further
    // down, a free bubble is preferred to an open one.
    EXPECT_EQ(VillagerTalkCtrl::findTalkItem_Earlier({second, first}), first) << "opened earlier";
    talk.onMapObjRemove(a);
    EXPECT_EQ(talk.findTalkItem_PriorityLower(1), (std::vector<VillagerTalkCtrl::TalkItem*>{second}));
    EXPECT_EQ(VillagerTalkCtrl::findTalkItem_Earlier({second, first}), first) << "free";
}

TEST_F(Talks, ARandomTalkStepAndTheReleases) {
    TestActor* speaker = talker(1, centre, "only line");
    talk.start();
    talk.playRandomTalk();  // ten seconds: the interval is over
    // The interval is at most 10 s, so the first ten-second step ends any wait and this second one
    // opens the line.
    talk.playRandomTalk();
    ASSERT_EQ(bubbleOf(speaker), 0);
    TestActor* plot = talker(2, centre);
    talk.playTalks(plot, 1);
    ASSERT_EQ(bubbleOf(plot), 1);

    // Drops the bubbles and detaches them from both actors but keeps the loaded table; release
    // further down drops the table as well.
    talk.release_item();
    EXPECT_TRUE(talk.items().empty());
    EXPECT_EQ(talk.plotTalkCount(), 0);
    for (TestActor* a : {speaker, plot})
        EXPECT_EQ(a->getArma()->getAttachComponent()->find(VillagerTalkCtrl::kAttachTag), nullptr);
    EXPECT_NE(talk.findTalkDataById(1), nullptr) << "the plot talks stay";
    talk.release();
    EXPECT_EQ(talk.findTalkDataById(1), nullptr);
}
