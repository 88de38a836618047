/*
 * Checks when the scheduler calls its targets: per-frame updates by priority, timers with
 * interval, repeat and delay, pausing, and changes made from inside callbacks. Probe nodes write
 * each call to g_log. Most tests start from runningScene, schedule work on nodes in that scene,
 * step the Director by fixed frame times and compare the log or a local record. Tests that loop
 * over cases destroy the Director after each case, so no entry is carried into the next.
 */
#include <functional>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Scheduler.h"

using namespace engine;

namespace {
std::vector<std::string> g_log;

class Probe : public Node {
public:
    static Probe* create(const std::string& n) {
        auto* p = new Probe();
        p->setName(n);
        p->autorelease();
        return p;
    }
    // Runs after the name is logged, so a probe that removes itself here still shows up in the log
    // for that pass.
    std::function<void(Probe*)> onUpdate;
    void update(float dt) override {
        g_log.push_back(getName());
        if (onUpdate) onUpdate(this);
    }
    void tick(float dt) { g_log.push_back(getName() + ".tick"); }
};

// The empty frame brings the scene in, so nodes added afterwards are running and their entries are
// active in the next frame. Clearing the log last leaves it empty for the caller's own frames.
Scene* runningScene() {
    Scene* s = Scene::create();
    Director::getInstance()->runWithScene(s);
    Director::getInstance()->mainLoop(0.f);  // the scene enters
    g_log.clear();
    return s;
}
}  // namespace

class SchedulerTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        g_log.clear();
    }
};

TEST_F(SchedulerTest, UpdatesRunByPriorityThenArrival) {
    // Lower numbers run first, so -99, -98 and -97 come ahead of 0, and 1 comes last. Equal
    // priorities keep the order of scheduling, as with a before e.
    struct Case {
        std::vector<std::pair<std::string, int>> scheduled;
        std::vector<std::string> expected;
    } cases[] = {
        {{{"a", 0}, {"b", -99}, {"c", 1}, {"d", -97}, {"e", 0}, {"f", -98}}, {"b", "f", "d", "a", "e", "c"}},
        {{{"x", 5}, {"y", 5}, {"z", 5}}, {"x", "y", "z"}},
        {{{"p", 0}, {"q", -1}}, {"q", "p"}},
    };
    for (const Case& c : cases) {
        Scene* s = runningScene();
        for (auto& [name, prio] : c.scheduled) {
            Probe* p = Probe::create(name);
            s->addChild(p);
            p->scheduleUpdateWithPriority(prio);
        }
        Director::getInstance()->mainLoop(1.f / 60);
        EXPECT_EQ(g_log, c.expected);
        // Ends the scene and its probes, which would otherwise still log in the next case.
        Director::destroyInstance();
    }
}

TEST_F(SchedulerTest, ReschedulingWithAnotherPriorityMoves) {
    Scene* s = runningScene();
    Probe* a = Probe::create("a");
    Probe* b = Probe::create("b");
    s->addChild(a);
    s->addChild(b);
    a->scheduleUpdateWithPriority(0);
    b->scheduleUpdateWithPriority(0);
    // If this counted as a new arrival, a would fall behind b and the log would read b, a.
    a->scheduleUpdateWithPriority(0);  // same priority keeps its place
    Director::getInstance()->mainLoop(0.1f);
    EXPECT_EQ(g_log, (std::vector<std::string>{"a", "b"}));
    g_log.clear();
    // A changed priority does move the entry: 1 places a behind b, which is still at 0.
    a->scheduleUpdateWithPriority(1);
    Director::getInstance()->mainLoop(0.1f);
    EXPECT_EQ(g_log, (std::vector<std::string>{"b", "a"}));
}

TEST_F(SchedulerTest, ChangesDuringThePassAreSafe) {
    Scene* s = runningScene();
    Probe* a = Probe::create("a");
    Probe* b = Probe::create("b");
    Probe* c = Probe::create("c");
    for (Probe* p : {a, b, c}) {
        s->addChild(p);
        p->scheduleUpdate();
    }
    Probe* late = Probe::create("late");
    s->addChild(late);
    // a removes b (the last reference: b is destroyed during the pass) and schedules "late";
    // c removes itself.
    a->onUpdate = [&](Probe*) {
        // b has the same priority as a and was scheduled later, so its turn is still to come in
        // this pass. Removing it has to cancel that turn.
        s->removeChild(b);
        // With -5 it sorts ahead of a, but the pass has already started. It therefore runs first
        // in the next pass and not in this one.
        late->scheduleUpdateWithPriority(-5);
        a->onUpdate = nullptr;
    };
    c->onUpdate = [](Probe* self) { self->removeFromParent(); };
    Director::getInstance()->mainLoop(0.1f);
    EXPECT_EQ(g_log, (std::vector<std::string>{"a", "c"}));  // b never ran, late waits a pass
    g_log.clear();
    Director::getInstance()->mainLoop(0.1f);
    EXPECT_EQ(g_log, (std::vector<std::string>{"late", "a"}));
    // The two left are a and late.
    EXPECT_EQ(s->getChildrenCount(), 2u);
}

TEST_F(SchedulerTest, PauseAndResumeAndNotRunningNodes) {
    Scene* s = runningScene();
    Probe* a = Probe::create("a");
    // The next frame drains the pool, and a has no parent yet, so this reference keeps it alive.
    a->retain();
    a->scheduleUpdate();  // not in a running tree yet: paused
    Director::getInstance()->mainLoop(0.1f);
    EXPECT_TRUE(g_log.empty());
    s->addChild(a);  // enters, so it resumes
    Director::getInstance()->mainLoop(0.1f);
    EXPECT_EQ(g_log, (std::vector<std::string>{"a"}));
    g_log.clear();
    // Pausing keeps the entry, so resume is enough to get updates again without a new schedule
    // call.
    a->pause();
    Director::getInstance()->mainLoop(0.1f);
    EXPECT_TRUE(g_log.empty());
    a->resume();
    Director::getInstance()->mainLoop(0.1f);
    EXPECT_EQ(g_log, (std::vector<std::string>{"a"}));
    g_log.clear();
    a->removeFromParentAndCleanup(false);  // exit pauses; without cleanup the entry stays
    EXPECT_TRUE(Director::getInstance()->getScheduler()->isUpdateScheduled(a));
    EXPECT_TRUE(Director::getInstance()->getScheduler()->isTargetPaused(a));
    Director::getInstance()->mainLoop(0.1f);
    EXPECT_TRUE(g_log.empty());
    a->release();                                                                // destroyed: its entry goes with it
    EXPECT_EQ(Director::getInstance()->getScheduler()->updateEntryCount(), 1u);  // the action manager's
}

TEST_F(SchedulerTest, TimersIntervalRepeatDelay) {
    // The repeat count is the number of calls after the first, so 0 gives one call and 2 gives
    // three. Time past an interval is carried over: with 0.25 and steps of 0.1 the calls are due
    // at 0.25, 0.5 and 0.75, which frames 3, 5 and 8 are the first to reach. Restarting from zero
    // at each call would give 3 and 6.
    struct Case {
        float interval;
        unsigned repeat;
        float delay;
        int frames;
        std::vector<int> expectedFrames;  // 1-based frames in which the callback fires (dt 0.1)
    } cases[] = {
        {0.f, Scheduler::REPEAT_FOREVER, 0.f, 3, {1, 2, 3}},
        {0.25f, Scheduler::REPEAT_FOREVER, 0.f, 8, {3, 5, 8}},
        {0.2f, 1, 0.f, 8, {2, 4}},       // repeat 1: two calls in all
        {0.f, 0, 0.35f, 8, {4}},         // once after a delay
        {0.3f, 2, 0.1f, 10, {1, 4, 7}},  // delay, then every 0.3
    };
    for (const Case& c : cases) {
        Scene* s = runningScene();
        Node* n = Node::create();
        s->addChild(n);
        std::vector<int> fired;
        int frame = 0;
        n->schedule([&](float) { fired.push_back(frame); }, c.interval, c.repeat, c.delay, "k");
        // The loop counts with the same variable that the callback captured, so each call records
        // the frame it fired in.
        for (frame = 1; frame <= c.frames; ++frame) Director::getInstance()->mainLoop(0.1f);
        EXPECT_EQ(fired, c.expectedFrames) << "interval " << c.interval << " delay " << c.delay;
        Director::destroyInstance();
    }
}

TEST_F(SchedulerTest, EmptyCallbackSchedulesNothing) {
    Scene* s = runningScene();
    Node* n = Node::create();
    s->addChild(n);
    n->schedule(std::function<void(float)>(), 0.f, "empty");
    EXPECT_FALSE(n->isScheduled("empty"));
    int fired = 0;
    // An interval of 0 fires once per frame. Two frames therefore give two calls, which shows that
    // the empty callback neither replaced nor removed this one.
    n->schedule([&](float) { ++fired; }, 0.f, "k");
    n->schedule(std::function<void(float)>(), 0.f, "k");  // keeps the callback it has
    Director::getInstance()->mainLoop(0.1f);
    Director::getInstance()->mainLoop(0.1f);
    EXPECT_EQ(fired, 2);
    Director::destroyInstance();
}

TEST_F(SchedulerTest, KeyedAndSelectorCallbacksAndTimeScale) {
    Scene* s = runningScene();
    Probe* p = Probe::create("p");
    s->addChild(p);
    // A member function and a string key are separate timers on the same node, so one can be
    // removed while the other goes on.
    p->schedule(&Probe::tick, 0.f);
    int keyed = 0;
    float seen = 0.f;
    p->schedule(
        [&](float dt) {
            ++keyed;
            seen = dt;
            // The timer removes itself during its second call, so the third frame must not reach
            // it.
            if (keyed == 2) p->unschedule("k");
        },
        "k");
    EXPECT_TRUE(p->isScheduled("k"));
    EXPECT_TRUE(p->isScheduled(&Probe::tick));
    Director::getInstance()->getScheduler()->setTimeScale(0.5f);
    // Half speed turns each step of 0.2 into 0.1, the value the callback sees. The tick timer runs
    // in all three frames and leaves three entries.
    for (int i = 0; i < 3; ++i) Director::getInstance()->mainLoop(0.2f);
    EXPECT_EQ(keyed, 2);
    EXPECT_FLOAT_EQ(seen, 0.1f);
    EXPECT_FALSE(p->isScheduled("k"));
    EXPECT_EQ(g_log.size(), 3u);
    p->unschedule(&Probe::tick);
    p->unscheduleAllCallbacks();
    Director::getInstance()->mainLoop(0.2f);
    EXPECT_EQ(g_log.size(), 3u);
}

TEST_F(SchedulerTest, CallbackReschedulesItsOwnKey) {
    Scene* s = runningScene();
    Node* n = Node::create();
    s->addChild(n);
    std::vector<std::string> calls;
    n->scheduleOnce(
        [&](float) {
            calls.push_back("first");
            // The new timer takes the key of the one that is just firing. Finishing the old
            // one-shot must not remove its successor, or "second" would never be recorded.
            n->scheduleOnce([&](float) { calls.push_back("second"); }, 0.1f, "k");
        },
        0.1f, "k");
    // Four frames leave room for an extra call, so the comparison also shows that each callback
    // ran once.
    for (int i = 0; i < 4; ++i) Director::getInstance()->mainLoop(0.1f);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
}
