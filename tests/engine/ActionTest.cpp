/*
 * Pins down the timing of actions: which value a node has on which frame, and on which frame the
 * action is gone. The main table runs one action per node through the director's loop, and the
 * tests after it cover callbacks that change the running actions, tags, order of stepping,
 * separate managers, pausing and reversal. Throughout, an action's first step counts as time 0, so
 * on frame f it has run for (f - 1) x 0.125 s. Tests that use their own manager hand their nodes
 * back to the director's manager before releasing it.
 */
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/ActionEase.h"
#include "engine/ActionManager.h"
#include "engine/Actions.h"
#include "engine/Scene.h"

using namespace engine;

namespace {
// Steps of 1/8 s are exact in float, so "ends exactly on its frame" is exact too.
constexpr float kDt = 0.125f;

class ActionTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        // A step of zero length makes the scene the running one without using up any time.
        Director::getInstance()->mainLoop(0.f);
        node = Node::create();
        scene->addChild(node);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) Director::getInstance()->mainLoop(kDt);
    }
    Scene* scene = nullptr;
    Node* node = nullptr;
};

float X(Node* n) { return n->getPositionX(); }
float Y(Node* n) { return n->getPositionY(); }
}  // namespace

// A 0.5 s action is a quarter done on frame 2, half done on frame 3 and finished on frame 5. The
// eased cases follow their curve at those points. Opacity and colour are whole numbers, so half of
// 255 reads as 127.
TEST_F(ActionTest, TimingTable) {
    struct Case {
        const char* name;
        std::function<Action*()> make;
        std::function<float(Node*)> read;
        // Has to be in rising frame order: the loop below walks the list once and would never
        // reach an entry that is out of order.
        std::vector<std::pair<int, float>> expect;  // frame (1 = the first step) -> value
        // 0 stands for an action that never ends and turns off the check of the running count.
        int doneFrame;                              // the frame after which the action is gone
    };
    const BezierConfig bz{{100, 0}, {0, 100}, {100, 100}};
    Case cases[] = {
        {"MoveBy",
         [] {
             // On frame 2, 0.125 of 0.5 s has passed, a quarter of the way: 25.
             return MoveBy::create(0.5f, {100, 0});
         },
         X,
         {{1, 0}, {2, 25}, {3, 50}, {5, 100}},
         5},
        {"MoveTo",
         [] {
             return MoveTo::create(0.5f, {100, 40});
         },
         Y,
         {{3, 20}, {5, 40}},
         5},
        {"zero duration",
         [] {
             // Even without a duration the first step only starts the action; the whole distance
             // comes on frame 2.
             return MoveBy::create(0.f, {10, 0});
         },
         X,
         {{1, 0}, {2, 10}},
         2},
        {"EaseSineInOut",
         [] {
             // At a quarter of the time the curve gives (1 - cos 45°) / 2 = 0.1464.
             return EaseSineInOut::create(MoveBy::create(0.5f, {100, 0}));
         },
         X,
         {{2, 14.644661f}, {3, 50}, {5, 100}},
         5},
        {"EaseSineIn",
         [] {
             // Halfway, 1 - cos 45° = 0.2929; the sine-out case below gives sin 45° = 0.7071.
             return EaseSineIn::create(MoveBy::create(0.5f, {100, 0}));
         },
         X,
         {{3, 29.289322f}},
         5},
        {"EaseSineOut",
         [] {
             return EaseSineOut::create(MoveBy::create(0.5f, {100, 0}));
         },
         X,
         {{3, 70.710678f}},
         5},
        {"EaseExponentialOut",
         [] {
             // 1 - 2^(-10 x 0.25) = 0.8232. The curve never quite reaches 1 by itself, so the
             // exact 100 on frame 5 also checks its end.
             return EaseExponentialOut::create(MoveBy::create(0.5f, {100, 0}));
         },
         X,
         {{2, 82.32233f}, {5, 100}},
         5},
        {"EaseExponentialIn",
         [] {
             // Halfway, 2^(-5) - 0.001 = 0.03025. The small offset is part of the curve, and the
             // exact 0 on frame 1 checks that it does not show at the start.
             return EaseExponentialIn::create(MoveBy::create(0.5f, {100, 0}));
         },
         X,
         {{1, 0}, {3, 3.0250001f}},
         5},
        {"EaseQuadraticActionIn",
         [] {
             // Halfway, 0.5 squared is 0.25; the quadratic-out case is its mirror image, 0.75.
             return EaseQuadraticActionIn::create(MoveBy::create(0.5f, {100, 0}));
         },
         X,
         {{3, 25}},
         5},
        {"EaseQuadraticActionOut",
         [] {
             return EaseQuadraticActionOut::create(MoveBy::create(0.5f, {100, 0}));
         },
         X,
         {{3, 75}},
         5},
        {"EaseElasticInOut",
         [] {
             // The curve is symmetric about its middle, so halfway is 50 whatever the period.
             return EaseElasticInOut::create(MoveBy::create(0.5f, {100, 0}), 0.3f);
         },
         X,
         {{3, 50}, {5, 100}},
         5},
        {"EaseBounceOut",
         [] {
             return EaseBounceOut::create(MoveBy::create(0.5f, {100, 0}));
         },
         X,
         {{3, 76.5625f}},
         5},
        {"EaseBackIn",
         [] {
             // This curve first pulls back: halfway the node is still 8.77 behind its start.
             return EaseBackIn::create(MoveBy::create(0.5f, {100, 0}));
         },
         X,
         {{3, -8.76975f}},
         5},
        {"EaseIn rate 3",
         [] {
             // The rate is the exponent: 0.5^3 = 0.125. EaseOut uses its inverse, so on frame 2 it
             // gives 0.25^(1/2) = 0.5.
             return EaseIn::create(MoveBy::create(0.5f, {100, 0}), 3.f);
         },
         X,
         {{3, 12.5f}},
         5},
        {"EaseOut rate 2",
         [] {
             return EaseOut::create(MoveBy::create(0.5f, {100, 0}), 2.f);
         },
         X,
         {{2, 50}},
         5},
        {"EaseTween 29",
         [] {
             // The same curve as EaseBounceOut, here picked by its enum value, so the same number
             // is expected.
             return EaseTween::create(MoveBy::create(0.5f, {100, 0}), tweenfunc::Bounce_EaseOut);
         },
         X,
         {{3, 76.5625f}},
         5},
        {"ScaleTo", [] { return ScaleTo::create(0.5f, 2.f); }, [](Node* n) { return n->getScaleX(); }, {{3, 1.5f}}, 5},
        {"ScaleBy per axis",
         [] { return ScaleBy::create(0.5f, 2.f, 3.f); },
         [](Node* n) { return n->getScaleY(); },
         {{5, 3.f}},
         5},
        {"RotateTo the short way",
         [] { return RotateTo::create(0.5f, 270.f); },
         [](Node* n) { return n->getRotation(); },
         {{3, -45}, {5, -90}},
         5},
        {"RotateBy",
         [] { return RotateBy::create(0.5f, 270.f); },
         [](Node* n) { return n->getRotation(); },
         {{5, 270}},
         5},
        {"FadeOut",
         [] { return FadeOut::create(0.5f); },
         [](Node* n) { return float(n->getOpacity()); },
         {{3, 127}, {5, 0}},
         5},
        {"FadeTo",
         [] { return FadeTo::create(0.5f, 55); },
         [](Node* n) { return float(n->getOpacity()); },
         {{5, 55}},
         5},
        {"TintTo",
         [] { return TintTo::create(0.5f, 0, 0, 0); },
         [](Node* n) { return float(n->getColor().g); },
         {{3, 127}, {5, 0}},
         5},
        {"Blink",
         [] { return Blink::create(1.f, 2); },
         [](Node* n) { return float(n->isVisible()); },
         {{3, 0}, {4, 1}, {9, 1}},
         9},
        {"BezierBy", [bz] { return BezierBy::create(0.5f, bz); }, Y, {{3, 75}, {5, 0}}, 5},
        {"BezierTo", [bz] { return BezierTo::create(0.5f, bz); }, X, {{3, 50}, {5, 100}}, 5},
        {"Sequence",
         [] {
             // Read as x + y, so one number covers both halves. On frame 3 the first move is
             // complete, and frame 4 is halfway through the second.
             return Sequence::create(MoveBy::create(0.25f, {100, 0}), MoveBy::create(0.25f, {0, 100}));
         },
         [](Node* n) { return X(n) + Y(n); },
         {{2, 50}, {3, 100}, {4, 150}, {5, 200}},
         5},
        {"Spawn",
         [] {
             // The rotation is done after 0.25 s, so frame 3 reads 50 + 90. The spawn itself lasts
             // as long as its longest part.
             return Spawn::create(MoveBy::create(0.5f, {100, 0}), RotateBy::create(0.25f, 90.f));
         },
         [](Node* n) { return X(n) + n->getRotation(); },
         {{3, 140}, {5, 190}},
         5},
        {"Repeat",
         [] {
             // Frame 4 is at 0.375 s, one and a half rounds of 10. Three rounds take 0.75 s and
             // end on frame 7.
             return Repeat::create(MoveBy::create(0.25f, {10, 0}), 3);
         },
         X,
         {{4, 15}, {7, 30}},
         7},
        {"RepeatForever",
         [] {
             // Frame 9 is at 1 s, four rounds. There is no done frame, so the running count is not
             // checked.
             return RepeatForever::create(MoveBy::create(0.25f, {10, 0}));
         },
         X,
         {{3, 10}, {9, 40}},
         0},
        {"Delay then Place",
         [] {
             // Place takes no time of its own, so it acts on the very frame on which the delay
             // runs out.
             return Sequence::create(DelayTime::create(0.25f), Place::create({7, 7}), nullptr);
         },
         X,
         {{2, 0}, {3, 7}},
         3},
        {"Hide", [] { return Hide::create(); }, [](Node* n) { return float(n->isVisible()); }, {{1, 0}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* n = Node::create();
        scene->addChild(n);
        n->runAction(c.make());
        int last = 0;
        for (auto& e : c.expect) last = std::max(last, e.first);
        // Runs on to the done frame even if the last expected value comes earlier.
        last = std::max(last, c.doneFrame);
        size_t k = 0;
        for (int f = 1; f <= last; ++f) {
            frames(1);
            if (k < c.expect.size() && c.expect[k].first == f) {
                EXPECT_NEAR(c.read(n), c.expect[k].second, 1e-3f) << "frame " << f;
                ++k;
            }
            if (c.doneFrame > 0) {
                // The action still counts as running before its done frame and must be gone once
                // that step returns.
                EXPECT_EQ(n->getNumberOfRunningActions(), f < c.doneFrame ? 1u : 0u) << "frame " << f;
            }
        }
        n->removeFromParent();
    }
}

TEST_F(ActionTest, SequenceEndsOnItsFrameAndCallsBack) {
    int calledAt = 0, frame = 0;
    node->runAction(Sequence::create(MoveBy::create(0.25f, {8, 0}), CallFuncN::create([&](Node* n) {
                                         calledAt = frame;
                                         // The move must have reached its exact end before the
                                         // call that follows it in the same step.
                                         EXPECT_EQ(n->getPositionX(), 8.f);
                                     }),
                                     nullptr));
    // The callback reads this same variable, so it records the number of the step that is running.
    for (frame = 1; frame <= 5; ++frame) frames(1);
    EXPECT_EQ(calledAt, 3);  // first step at 0, then 0.125, then 0.25: the move and the call end together
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

// The manager is in the middle of stepping this sequence when its callback stops it, takes its
// node off the scene and swaps the actions of another node. The manager must survive all three
// changes during the pass.
TEST_F(ActionTest, ActionRemovesItsNodeInItsOwnCallback) {
    Node* other = Node::create();
    scene->addChild(other);
    other->runAction(MoveBy::create(1.f, {10, 0}));
    node->runAction(Sequence::create(DelayTime::create(0.125f), CallFuncN::create([other](Node* n) {
                                         n->stopAllActions();  // stops the sequence that is calling
                                         n->removeFromParent();
                                         other->stopAllActions();
                                         other->runAction(RotateBy::create(0.125f, 45.f));
                                     }),
                                     MoveBy::create(1.f, {100, 0}), nullptr));
    frames(6);
    EXPECT_EQ(scene->getChildrenCount(), 1u);
    // The 0.125 s rotation was started inside the pass and still has enough of the six frames to
    // finish.
    EXPECT_EQ(other->getRotation(), 45.f);
    EXPECT_GT(other->getPositionX(), 0.f);  // it moved for one step before it was stopped
    EXPECT_LT(other->getPositionX(), 10.f);
    EXPECT_EQ(Director::getInstance()->getActionManager()->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, TagsAndCounts) {
    Action* a = node->runAction(MoveBy::create(1.f, {1, 0}));
    Action* b = node->runAction(MoveBy::create(1.f, {1, 0}));
    Action* c = node->runAction(RotateBy::create(1.f, 1.f));
    a->setTag(12001);
    b->setTag(12001);
    c->setTag(12003);
    EXPECT_EQ(node->getNumberOfRunningActions(), 3u);
    EXPECT_EQ(node->getNumberOfRunningActionsByTag(12001), 2u);
    EXPECT_EQ(node->getActionByTag(12001), b);  // the newest
    // Stops one action only, the newest with the tag, which leaves the older one to be found next.
    node->stopActionByTag(12001);
    EXPECT_EQ(node->getActionByTag(12001), a);
    // Gives the tag two holders again, so that stopping all of them is put to the test.
    node->runAction(DelayTime::create(1.f))->setTag(12001);
    node->stopAllActionsByTag(12001);
    EXPECT_EQ(node->getNumberOfRunningActionsByTag(12001), 0u);
    EXPECT_EQ(node->getActionByTag(99), nullptr);
    node->stopAction(c);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    // Finish first: the action jumps to its end before it goes.
    node->runAction(MoveTo::create(1.f, {50, 0}))->setTag(7);
    Director::getInstance()->getActionManager()->removeActionByTag(7, node, true);
    EXPECT_EQ(node->getPositionX(), 50.f);
}

// Targets stopped between passes: the others keep their actions and their order, a stopped
// target that runs again steps after the rest, and the counts hold however many are stopped.
TEST_F(ActionTest, TargetsStoppedBetweenPassesKeepTheRestInOrder) {
    auto* mine = new ActionManager();
    std::vector<int> order;
    std::vector<Node*> nodes;
    for (int i = 0; i < 8; ++i) {
        Node* n = Node::create();
        scene->addChild(n);
        // Has to come before runAction, which starts the action in whichever manager the node has
        // at that time.
        n->setActionManager(mine);
        // The call takes no time and the delay exactly one step, so each node writes its number
        // once per pass.
        n->runAction(RepeatForever::create(
            Sequence::create(CallFunc::create([&order, i] { order.push_back(i); }), DelayTime::create(kDt), nullptr)));
        n->runAction(MoveBy::create(1.f, {8, 0}))->setTag(5);
        nodes.push_back(n);
    }
    mine->update(kDt);
    nodes[2]->stopAllActions();
    nodes[5]->stopActionByTag(5);
    // Eight nodes with two actions each make 16; node 2 lost both and node 5 one.
    EXPECT_EQ(mine->getNumberOfRunningActions(), 13u);
    EXPECT_EQ(nodes[5]->getNumberOfRunningActions(), 1u);
    // Node 2 has no place left in the manager and joins at the end, which is why it comes last in
    // the order below.
    nodes[2]->runAction(RepeatForever::create(
        Sequence::create(CallFunc::create([&order] { order.push_back(2); }), DelayTime::create(kDt), nullptr)));
    order.clear();
    mine->update(kDt);
    mine->update(kDt);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 3, 4, 5, 6, 7, 2, 0, 1, 3, 4, 5, 6, 7, 2}));
    for (int i : {0, 1, 3, 4, 6}) nodes[i]->stopAllActions();
    // The new action of node 2 made 14, and five nodes with two each are now gone. One is left on
    // 5, two on 7 and one on 2.
    EXPECT_EQ(mine->getNumberOfRunningActions(), 4u);
    order.clear();
    mine->update(kDt);
    EXPECT_EQ(order, (std::vector<int>{5, 7, 2}));
    // Four passes so far, the first at time 0, so the move has run for three steps at 8 units a
    // second.
    EXPECT_FLOAT_EQ(nodes[7]->getPositionX(), 3 * 8 * kDt);
    for (Node* n : nodes) {
        n->stopAllActions();
        // The nodes stay in the scene after this manager is released, so they must not keep
        // pointing at it.
        n->setActionManager(Director::getInstance()->getActionManager());
    }
    EXPECT_EQ(mine->getNumberOfRunningActions(), 0u);
    mine->release();
}

TEST_F(ActionTest, OwnManagerSteppedBySubStepsAndRewind) {
    auto* mine = new ActionManager();
    node->setActionManager(mine);
    auto* move = MoveBy::create(1.f, {100, 0});
    node->runAction(move);
    frames(3);  // the director's manager does not step it
    EXPECT_EQ(node->getPositionX(), 0.f);
    for (int i = 0; i < 4; ++i) mine->update(0.125f);  // first step, then 3 x 0.125
    EXPECT_FLOAT_EQ(node->getPositionX(), 37.5f);
    EXPECT_FLOAT_EQ(move->getElapsed(), 0.375f);
    // A paused move rewinds its timing.
    float elapsed = move->getElapsed();
    mine->update(0.125f);
    move->setElapsed(elapsed);
    // With the flag off, the next step adds its 0.125 to the restored 0.375. With it on, the step
    // would count as the start of the action and set the time back to 0.
    move->setFirstTick(false);
    mine->update(0.125f);
    EXPECT_FLOAT_EQ(move->getElapsed(), 0.5f);
    EXPECT_FALSE(move->isFirstTick());
    node->stopAllActions();
    node->setActionManager(Director::getInstance()->getActionManager());
    mine->release();
}

TEST_F(ActionTest, PausedNodesAndReversals) {
    node->runAction(MoveBy::create(0.5f, {100, 0}));
    // Paused before its first step, so the move has not started: after resuming, one frame starts
    // it and the second covers a quarter.
    node->pause();
    frames(4);
    EXPECT_EQ(node->getPositionX(), 0.f);
    node->resume();
    frames(2);
    EXPECT_FLOAT_EQ(node->getPositionX(), 25.f);
    node->stopAllActions();
    // A move to a fixed point does not know where it came from, so it has no reverse. A sequence
    // with one such part has none either.
    EXPECT_EQ(MoveTo::create(1.f, {1, 1})->reverse(), nullptr);
    EXPECT_EQ(Sequence::create(MoveBy::create(1.f, {1, 0}), MoveTo::create(1.f, {0, 0}))->reverse(), nullptr);
    // Reversing turns round both the order and the directions: first y by -10, then x by -10.
    // After three frames, 0.25 s, only the first part is done.
    auto* r = Sequence::create(MoveBy::create(0.25f, {10, 0}), MoveBy::create(0.25f, {0, 10}))->reverse();
    ASSERT_NE(r, nullptr);
    node->setPosition(0, 0);
    node->runAction(r);
    frames(3);
    EXPECT_FLOAT_EQ(node->getPositionY(), -10.f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 0.f);
    // Reversing an ease also swaps the curve, so an ease out played backwards becomes an ease in.
    auto* e = EaseExponentialOut::create(MoveBy::create(1.f, {1, 0}))->reverse();
    EXPECT_NE(dynamic_cast<EaseExponentialIn*>(e), nullptr);
}
