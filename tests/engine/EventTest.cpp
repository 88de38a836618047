/*
 * Sends touches, keys, mouse and custom events through the director's dispatcher and compares the
 * order in which listeners hear them. The fixture enters a scene on a 1920 x 1080 view with a
 * 1280-point-wide design, and its listener factories write one line per callback to a shared log.
 * An InputDriver makes the input: a press is delivered at once, while drags and held keys go on
 * with each beginFrame. The expected logs are complete, so they also prove which listeners stayed
 * silent.
 */
#include <cstdint>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/EventDispatcher.h"
#include "engine/GLView.h"
#include "engine/InputDriver.h"
#include "engine/InputScript.h"
#include "engine/Scene.h"

using namespace engine;

namespace {
// Members are public because the table's lambdas reach them through an EventTest pointer, which
// protected access would not allow.
class EventTest : public EngineTest {
public:
    void SetUp() override {
        // Must run first: it destroys the previous director and takes the object count that
        // TearDown compares with.
        EngineTest::SetUp();
        Director* d = Director::getInstance();
        GLView* v = GLView::createWithRect("t", Rect(0, 0, 1920, 1080));
        d->setOpenGLView(v);
        v->setDesignResolutionSize(1280, 720, ResolutionPolicy::FIXED_WIDTH);
        scene = Scene::create();
        d->runWithScene(scene);
        // One pass of zero seconds makes the queued scene the running one, which listeners tied to
        // its nodes depend on.
        d->mainLoop(0.f);
        dispatcher = d->getEventDispatcher();
    }
    // The scene holds the node once it is added, so the pointer is good until the children are
    // removed. A higher z is asked first for a touch.
    Node* child(int z) {
        Node* n = Node::create();
        scene->addChild(n, z);
        return n;
    }
    // claim is the answer given to began; after false, the listener gets no moved or ended for
    // that touch. swallow keeps a claimed touch from later listeners. The caller still has to
    // register the result.
    EventListenerTouchOneByOne* oneByOne(const std::string& name, bool claim, bool swallow) {
        auto* l = EventListenerTouchOneByOne::create();
        l->setSwallowTouches(swallow);
        l->onTouchBegan = [this, name, claim](Touch* t, Event*) {
            log.push_back(name + " began " + std::to_string(t->getId()));
            return claim;
        };
        l->onTouchMoved = [this, name](Touch* t, Event*) {
            log.push_back(name + " moved " + std::to_string(t->getId()));
        };
        l->onTouchEnded = [this, name](Touch* t, Event*) {
            log.push_back(name + " ended " + std::to_string(t->getId()));
        };
        return l;
    }
    EventListenerTouchAllAtOnce* allAtOnce(const std::string& name) {
        auto* l = EventListenerTouchAllAtOnce::create();
        // The callback keeps the pointer and not a copy of the text, so what must outlive the
        // listener, as string literals do.
        auto rec = [this, name](const char* what) {
            return [this, name, what](const std::vector<Touch*>& ts, Event*) {
                std::string s = name + " " + what;
                // The whole batch becomes one line, so fingers 0 and 1 arriving together give "all
                // began 0 1" and not two entries.
                for (Touch* t : ts) s += " " + std::to_string(t->getId());
                log.push_back(s);
            };
        };
        l->onTouchesBegan = rec("began");
        l->onTouchesMoved = rec("moved");
        l->onTouchesEnded = rec("ended");
        return l;
    }
    Scene* scene = nullptr;
    EventDispatcher* dispatcher = nullptr;
    std::vector<std::string> log;
};
}  // namespace

TEST_F(EventTest, DispatchTable) {
    // setup registers listeners, input drives them, and expected is the entire log, not a part of
    // it.
    struct Case {
        const char* name;
        std::function<void(EventTest*)> setup;
        std::function<void(InputDriver&)> input;
        std::vector<std::string> expected;
    } cases[] = {
        {"the node on top swallows",
         [](EventTest* t) {
             // Both nodes would claim, but the one at z 5 is asked first and swallows the touch.
             // That also hides it from the all-at-once listener.
             t->dispatcher->addEventListenerWithSceneGraphPriority(t->oneByOne("low", true, true), t->child(0));
             t->dispatcher->addEventListenerWithSceneGraphPriority(t->oneByOne("top", true, true), t->child(5));
             t->dispatcher->addEventListenerWithSceneGraphPriority(t->allAtOnce("all"), t->child(1));
         },
         [](InputDriver& d) {
             d.tap({10, 10});
         },
         {"top began 0", "top ended 0"}},
        {"a listener that does not claim passes the touch on",
         [](EventTest* t) {
             // Swallowing needs a claim: top answers false, so its swallow flag has no effect and
             // low is asked. The all-at-once listener comes after the one-by-one listeners,
             // although its node at z 1 is above low at z 0.
             t->dispatcher->addEventListenerWithSceneGraphPriority(t->oneByOne("low", true, false), t->child(0));
             t->dispatcher->addEventListenerWithSceneGraphPriority(t->oneByOne("top", false, true), t->child(5));
             t->dispatcher->addEventListenerWithSceneGraphPriority(t->allAtOnce("all"), t->child(1));
         },
         [](InputDriver& d) {
             d.tap({10, 10});
         },
         {"top began 0", "low began 0", "all began 0", "low ended 0", "all ended 0"}},
        {"fixed priorities around the scene graph",
         [](EventTest* t) {
             // Registered out of order to let the priority decide: -1 goes before the scene graph,
             // then 1 and 2 follow it in rising order.
             t->dispatcher->addEventListenerWithFixedPriority(t->oneByOne("fixed+2", false, false), 2);
             t->dispatcher->addEventListenerWithSceneGraphPriority(t->oneByOne("graph", false, false), t->child(0));
             t->dispatcher->addEventListenerWithFixedPriority(t->oneByOne("fixed-1", false, false), -1);
             t->dispatcher->addEventListenerWithFixedPriority(t->oneByOne("fixed+1", false, false), 1);
         },
         [](InputDriver& d) {
             d.touchDown(0, {1, 1});
         },
         {"fixed-1 began 0", "graph began 0", "fixed+1 began 0", "fixed+2 began 0"}},
        {"two fingers arrive together at an all-at-once listener",
         [](EventTest* t) { t->dispatcher->addEventListenerWithSceneGraphPriority(t->allAtOnce("all"), t->child(0)); },
         [](InputDriver& d) {
             // With a length of one frame, a single beginFrame delivers both the move and the
             // release.
             d.pinch({640, 360}, 100, 200, 1);
             d.beginFrame();
         },
         {"all began 0 1", "all moved 0 1", "all ended 0 1"}},
        {"a node that is not in the running scene hears nothing",
         [](EventTest* t) {
             Node* off = Node::create();
             off->retain();
             t->dispatcher->addEventListenerWithSceneGraphPriority(t->oneByOne("off", true, true), off);
             off->release();  // destroyed: its listener goes with it
             // This node is in the running scene, but pausing it is enough to silence its
             // listener.
             Node* paused = t->child(0);
             t->dispatcher->addEventListenerWithSceneGraphPriority(t->oneByOne("paused", true, true), paused);
             paused->pause();
         },
         [](InputDriver& d) {
             d.tap({1, 1});
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        c.setup(this);
        // A new driver for each case, because the fixed priority case leaves finger 0 down.
        InputDriver d;
        c.input(d);
        EXPECT_EQ(log, c.expected);
        // The cases share one scene and one dispatcher, so anything left registered would write
        // into the next case's log.
        dispatcher->removeAllEventListeners();
        scene->removeAllChildren();
    }
}

TEST_F(EventTest, ListenersRemovedOrAddedDuringADispatch) {
    EventListenerKeyboard* second = EventListenerKeyboard::create();
    second->onKeyPressed = [this](KeyCode, Event*) { log.push_back("second"); };
    EventListenerKeyboard* added = EventListenerKeyboard::create();
    added->onKeyPressed = [this](KeyCode, Event*) { log.push_back("added"); };
    EventListenerKeyboard* first = EventListenerKeyboard::create();
    // Removing and adding during a dispatch differ. second is next in line but is dropped at once
    // and not called, while added waits for the following key press.
    first->onKeyPressed = [this, second, added](KeyCode k, Event*) {
        log.push_back("first " + std::to_string(static_cast<int>(k)));
        dispatcher->removeEventListener(second);
        // first runs on both key presses, so without this check the second one would register the
        // same listener again.
        if (!added->isRegistered()) dispatcher->addEventListenerWithFixedPriority(added, 5);
    };
    dispatcher->addEventListenerWithFixedPriority(first, 1);
    dispatcher->addEventListenerWithFixedPriority(second, 2);
    InputDriver d;
    d.keyDown(KeyCode::KEY_BACK);
    EXPECT_EQ(log, (std::vector<std::string>{"first 6"}));
    log.clear();
    d.keyDown(KeyCode::KEY_BACK);
    EXPECT_EQ(log, (std::vector<std::string>{"first 6", "added"}));
    // A listener that removes itself while a touch it claimed is running.
    auto* self = oneByOne("self", true, true);
    // Replaces the factory's moved callback. Removing the listener also ends its claim on touch 3,
    // so the second move and the release are not logged.
    self->onTouchMoved = [this, self](Touch*, Event*) {
        log.push_back("self moved");
        dispatcher->removeEventListener(self);
    };
    dispatcher->addEventListenerWithSceneGraphPriority(self, child(0));
    log.clear();
    d.touchDown(3, {5, 5});
    d.touchMove(3, {6, 6});
    d.touchMove(3, {7, 7});
    d.touchUp(3, {7, 7});
    EXPECT_EQ(log, (std::vector<std::string>{"self began 3", "self moved"}));
}

TEST_F(EventTest, CustomEventPayloadAndStop) {
    struct Payload {
        int id;
    } payload{42};
    int seen = 0, calls = 0;
    // The listener added first is called first and stops the event, which keeps calls at 1. The
    // one under the other name adds 100, so a delivery to the wrong name would stand out in the
    // count.
    auto* a = dispatcher->addCustomEventListener("msg_event_effect_action", [&](EventCustom* e) {
        ++calls;
        // The user data points at a local of the test, which works because the dispatch finishes
        // before dispatchCustomEvent returns.
        seen = static_cast<Payload*>(e->getUserData())->id;
        e->stopPropagation();
    });
    dispatcher->addCustomEventListener("msg_event_effect_action", [&](EventCustom*) { ++calls; });
    dispatcher->addCustomEventListener("MSG_EVENT_CAMERA_TRACE_STOP", [&](EventCustom*) { calls += 100; });
    dispatcher->dispatchCustomEvent("msg_event_effect_action", &payload);
    EXPECT_EQ(seen, 42);
    EXPECT_EQ(calls, 1);
    // Removed outside a dispatch, the listener is let go at once, not at the next dispatch.
    const unsigned held = a->getReferenceCount();
    // Keeps the listener alive so that it can still be counted. From n references this makes n +
    // 1, and the removal has to bring it back to n straight away.
    a->retain();
    dispatcher->removeEventListener(a);
    EXPECT_EQ(a->getReferenceCount(), held);
    a->release();
    // Sent without a payload, which the removed listener would have read through a null pointer.
    // Only the second listener is left, so calls goes from 1 to 2.
    dispatcher->dispatchCustomEvent("msg_event_effect_action");
    EXPECT_EQ(calls, 2);
    dispatcher->removeCustomEventListeners("msg_event_effect_action");
    dispatcher->dispatchCustomEvent("msg_event_effect_action");
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(dispatcher->hasEventListener("MSG_EVENT_CAMERA_TRACE_STOP"));
}

TEST_F(EventTest, ScriptDrivesKeysMouseAndDrags) {
    auto* keys = EventListenerKeyboard::create();
    keys->onKeyPressed = [this](KeyCode k, Event*) { log.push_back("press " + std::to_string(int(k))); };
    keys->onKeyReleased = [this](KeyCode k, Event*) { log.push_back("release " + std::to_string(int(k))); };
    dispatcher->addEventListenerWithSceneGraphPriority(keys, child(0));
    auto* mouse = EventListenerMouse::create();
    mouse->onMouseDown = [this](EventMouse* e) {
        log.push_back("down " + std::to_string(int(e->getMouseButton())) + " " + std::to_string(int(e->getCursorX())));
    };
    mouse->onMouseScroll = [this](EventMouse* e) {
        EXPECT_EQ(e->getMouseEventType(), EventMouse::MouseEventType::MOUSE_SCROLL);
        log.push_back("scroll " + std::to_string(int(e->getCursorX())) + " " + std::to_string(int(e->getScrollY())));
    };
    dispatcher->addEventListenerWithFixedPriority(mouse, 1);
    dispatcher->addEventListenerWithSceneGraphPriority(oneByOne("drag", true, true), child(1));

    // Key 6 is held for two frames, from frame 1 to 3, and key 56 for the default single frame,
    // from 2 to 3. The drag starts in frame 2, moves in frames 3, 4 and 5, and lifts in the same
    // frame as its last move.
    InputScript s = InputScript::parse(
        "at 1 key 6 2\n"
        "at 1 mouse down 100 50 2\n"
        "at 2 scroll 100 50 0 -1\n"
        "at 2 drag 0 0 30 0 3\n"
        "at 2 key 56\n");
    ASSERT_TRUE(s.errors.empty());
    InputDriver d;
    size_t next = 0;
    for (int f = 1; f <= 6; ++f) {
        log.push_back("frame " + std::to_string(f));
        // Has to come before the new commands are applied: it advances what earlier frames
        // started. The other way round, a drag would already move in the frame that began it.
        d.beginFrame();
        // The parsed commands are sorted by frame, so one index that only moves forward finds
        // those that are due.
        for (; next < s.commands.size() && s.commands[next].frame == f; ++next) d.apply(s.commands[next]);
        Director::getInstance()->mainLoop(1.f / 60);
    }
    EXPECT_FALSE(d.busy());
    EXPECT_EQ(d.fingersDown(), 0u);
    // The two mouse events report the cursor in different units. The press gives the 100 design
    // points written in the script, the scroll gives frame pixels: 100 * 1920 / 1280 = 150.
    EXPECT_EQ(log, (std::vector<std::string>{"frame 1", "press 6", "down 2 100", "frame 2", "scroll 150 -1",
                                             "drag began 0", "press 56",  // scroll cursor in frame pixels (x 1.5)
                                             "frame 3", "release 6", "drag moved 0", "release 56", "frame 4",
                                             "drag moved 0", "frame 5", "drag moved 0", "drag ended 0", "frame 6"}));
}

// The console line posts its two signed values; malformed lines are reported and skipped.
TEST_F(EventTest, ScriptConsoleLinePostsTheTwoValues) {
    std::vector<std::pair<int32_t, int32_t>> seen;
    dispatcher->addCustomEventListener(kGmCommandEvent, [&](EventCustom* e) {
        // The payload is two int32_t values in a row, and both are copied out before the callback
        // returns.
        const auto* v = static_cast<const int32_t*>(e->getUserData());
        seen.emplace_back(v[0], v[1]);
    });
    // The first two lines are good, and -2147483648 is the lowest value that fits. The others have
    // one value too few, one too many, a number one above the int32_t maximum, and a word in place
    // of a number.
    InputScript s = InputScript::parse(
        "at 1 gm 1 8\n"
        "at 2 gm 7 -2147483648\n"
        "at 3 gm 1\n"
        "at 3 gm 1 2 3\n"
        "at 3 gm 1 2147483648\n"
        "at 3 gm x 2\n");
    EXPECT_EQ(s.errors.size(), 4u);
    ASSERT_EQ(s.commands.size(), 2u);
    EXPECT_EQ(s.commands[0].text, "gm 1 8");
    EXPECT_STREQ(inputKindName(s.commands[0].kind), "gm");
    InputDriver d;
    // apply does not wait for a command's frame, so both events are posted here without
    // beginFrame.
    for (const InputCommand& c : s.commands) d.apply(c);
    EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{{1, 8}, {7, INT32_MIN}}));
}
