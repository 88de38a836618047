/*
 * Checks the tween, lookup, geometry and conversion helpers of UtilNode on a live scene. The
 * fixture runs a fresh director with one empty node, and frames() drives it in equal steps of 1/8
 * s, so that positions, scales and callbacks can be compared at known times. A new action spends
 * its first frame starting, so n frames after a call the tween stands at (n - 1) / 8 s. TearDown
 * destroys the director and expects the count of live engine objects to be back where it began.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "Common/UtilNode.h"
#include "engine/ActionEase.h"
#include "engine/Actions.h"
#include "engine/Director.h"
#include "engine/Event.h"
#include "engine/Node.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/Tween.h"

using engine::Director;
using engine::Node;
using engine::Vec2;

namespace {

// Steps of 1/8 s are exact in float.
constexpr float kDt = 0.125f;

class UtilNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        Director::destroyInstance();
        live = engine::Ref::liveObjects();
        scene = engine::Scene::create();
        Director::getInstance()->runWithScene(scene);
        // A frame of zero length passes before the node exists, so that the frames a test counts
        // come after the scene's first one.
        Director::getInstance()->mainLoop(0.f);
        node = Node::create();
        scene->addChild(node);
    }
    void TearDown() override {
        // Destroying the director has to come before the count, because it is what keeps the
        // running scene, and with it the node, alive.
        Director::destroyInstance();
        EXPECT_EQ(engine::Ref::liveObjects(), live) << "reference counts are not balanced";
    }
    // Five frames after starting an action make 0.5 s of its time, and nine make 1 s.
    void frames(int n) {
        for (int i = 0; i < n; ++i) Director::getInstance()->mainLoop(kDt);
    }
    long live = 0;
    engine::Scene* scene = nullptr;
    Node* node = nullptr;
};

}  // namespace

TEST_F(UtilNodeTest, ZeroDurationWithAndWithoutDelay) {
    int calls = 0;
    // With neither duration nor delay the target is set and the callback run inside the call
    // itself, and no action is left on the node.
    UtilNode::playAction_Move(node, Vec2(10, 20), 0.f, 0.f, [&](Node* n) {
        EXPECT_EQ(n->getPosition(), Vec2(10, 20));
        ++calls;
    });
    EXPECT_EQ(calls, 1);  // before the call returns
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);

    std::vector<Vec2> seen;
    UtilNode::playAction_Move(node, Vec2(30, 40), 0.f, 0.5f, [&](Node* n) { seen.push_back(n->getPosition()); });
    EXPECT_EQ(node->getPosition(), Vec2(10, 20));
    int frame = 0;
    // The bound of 20 frames ends the loop if the callback never comes; the size check after it
    // then reports the failure.
    while (seen.empty() && frame < 20) {
        EXPECT_EQ(node->getPosition(), Vec2(10, 20)) << frame;
        frames(1);
        ++frame;
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], Vec2(30, 40));  // the jump comes first, then the call
    EXPECT_EQ(frame, 5);               // the first step starts the delay, 4 more make 0.5 s

    // The other single-property tweens take the same road.
    UtilNode::playAction_Scale(node, 3.f, 0.f, 0.f);
    UtilNode::playAction_Rotate(node, 45.f, 0.f, 0.f);
    UtilNode::playAction_Opacity(node, 12, 0.f, 0.f);
    EXPECT_EQ(node->getScale(), 3.f);
    EXPECT_EQ(node->getRotation(), 45.f);
    EXPECT_EQ(node->getOpacity(), 12);
}

TEST_F(UtilNodeTest, NewScaleTweenReplacesTheRunningOne) {
    UtilNode::playAction_Move(node, Vec2(100, 0), 1.f);
    UtilNode::playAction_Scale(node, 3.f, 1.f);  // linear from 1 to 3
    frames(5);                                   // 0.5 s in
    EXPECT_FLOAT_EQ(node->getScale(), 2.f);
    int done = 0;
    UtilNode::playAction_Scale(node, 0.f, 1.f, 0.f, [&](Node*) { ++done; });
    // Tweens of one kind share a tag, and starting a new one removes the old. The move has its own
    // tag and keeps running.
    EXPECT_EQ(node->getNumberOfRunningActionsByTag(UtilNode::TAG_ACTION_SCALE), 1u);
    EXPECT_EQ(node->getNumberOfRunningActionsByTag(UtilNode::TAG_ACTION_MOVE), 1u);
    frames(1);
    EXPECT_FLOAT_EQ(node->getScale(), 2.f);  // the new one starts where the old one stopped
    // The sixth frame since the move began: five steps of 0.125 s make 0.625 of the way to 100.
    EXPECT_FLOAT_EQ(node->getPositionX(), 62.5f);
    frames(4);
    // Five frames into the new tween is half its second, so the scale is halfway from 2 to 0.
    EXPECT_FLOAT_EQ(node->getScale(), 1.f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 100.f);  // the move was left alone
    frames(4);
    EXPECT_FLOAT_EQ(node->getScale(), 0.f);
    EXPECT_EQ(done, 1);

    UtilNode::playAction_Rotate(node, 90.f, 1.f);
    frames(3);
    // Stopping leaves the node where the tween had brought it: three frames make 0.25 s, and a
    // quarter of 90 degrees is 22.5.
    UtilNode::stopAction_Rotate(node);
    const float stoppedAt = node->getRotation();
    frames(4);
    EXPECT_EQ(node->getRotation(), stoppedAt);
    EXPECT_FLOAT_EQ(stoppedAt, 22.5f);
}

TEST_F(UtilNodeTest, MoveScaleStopsBothAndSetsBoth) {
    UtilNode::playAction_Move(node, Vec2(100, 0), 1.f);
    UtilNode::playAction_Scale(node, 3.f, 1.f);
    frames(2);
    int calls = 0;
    // With zero duration both running tweens are removed and the targets set at once. The ten
    // frames after it would show a surviving tween dragging the node away again.
    UtilNode::playAction_MoveScale(node, Vec2(-5, 6), Vec2(2, 4), 0.f, 0.f, [&](Node*) { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(node->getPosition(), Vec2(-5, 6));
    EXPECT_EQ(node->getScaleX(), 2.f);
    EXPECT_EQ(node->getScaleY(), 4.f);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    frames(10);
    EXPECT_EQ(node->getPosition(), Vec2(-5, 6));

    // The uniform form, eased, ends exactly on its targets.
    UtilNode::playAction_MoveScale(node, Vec2(7, 7), 0.5f, 1.f, 0.f, nullptr, engine::tweenfunc::Elastic_EaseInOut);
    // The combined tween is a single action and is found under the move tag.
    EXPECT_EQ(node->getNumberOfRunningActionsByTag(UtilNode::TAG_ACTION_MOVE), 1u);
    frames(10);
    // Compared without tolerance: the elastic curve swings around the target, but the last step
    // must land on it.
    EXPECT_EQ(node->getPosition(), Vec2(7, 7));
    EXPECT_EQ(node->getScaleX(), 0.5f);
    EXPECT_EQ(node->getScaleY(), 0.5f);
}

TEST_F(UtilNodeTest, EaseSelection) {
    using namespace engine;
    // Each check asks by dynamic_cast which wrapper was chosen. 17 and -1 get EaseExponentialOut
    // just like 21, so a number without a wrapper of its own does not mean linear motion.
    struct Case {
        int type;
        bool (*is)(ActionInterval*);
    } cases[] = {
        {3, [](ActionInterval* a) { return dynamic_cast<EaseSineInOut*>(a) != nullptr; }},
        {21, [](ActionInterval* a) { return dynamic_cast<EaseExponentialOut*>(a) != nullptr; }},
        {29, [](ActionInterval* a) { return dynamic_cast<EaseBounceOut*>(a) != nullptr; }},
        {17, [](ActionInterval* a) { return dynamic_cast<EaseExponentialOut*>(a) != nullptr; }},
        {-1, [](ActionInterval* a) { return dynamic_cast<EaseExponentialOut*>(a) != nullptr; }},
        {24,
         [](ActionInterval* a) {
             // The elastic wrapper also carries a parameter, and it has to be 0.3.
             auto* e = dynamic_cast<EaseElasticInOut*>(a);
             return e && e->getParam() == 0.3f;
         }},
    };
    for (const Case& c : cases) {
        MoveTo* move = MoveTo::create(1.f, Vec2(1, 1));
        ActionInterval* eased = UtilNode::createEaseAction(move, c.type);
        EXPECT_TRUE(c.is(eased)) << c.type;
        EXPECT_NE(eased, move) << c.type;
    }
    // Type 0 adds no wrapper: the same pointer comes back.
    MoveTo* plain = MoveTo::create(1.f, Vec2(1, 1));
    EXPECT_EQ(UtilNode::createEaseAction(plain, 0), plain);

    // The move-and-scale tween's own reading, seen on its timeline a quarter of the way in.
    struct Timeline {
        // The numbers do not mean the same here as in createEaseAction: 21 is the sine curve here
        // and exponential there, and 3 the other way round. With 29 the position and the scale
        // even follow different curves.
        int type;
        float (*move)(float);
        float (*scale)(float);
    } timelines[] = {
        {0, tweenfunc::linear, tweenfunc::linear},
        {21, tweenfunc::sineEaseInOut, tweenfunc::sineEaseInOut},
        {29, tweenfunc::expoEaseOut, tweenfunc::bounceEaseOut},
        {3, tweenfunc::expoEaseOut, tweenfunc::expoEaseOut},
    };
    for (const Timeline& t : timelines) {
        // Starting from position 0 and scale 0 with targets 100 and 1, the readings are the
        // curve's value times 100 and the value itself.
        node->setPosition(0, 0);
        node->setScale(0.f);
        UtilNode::playAction_MoveScale(node, Vec2(100, 0), 1.f, 1.f, 0.f, nullptr, t.type);
        frames(3);  // the first step starts it, two more make 0.25 s
        EXPECT_NEAR(node->getPositionX(), 100.f * t.move(0.25f), 1e-3) << t.type;
        EXPECT_NEAR(node->getScaleX(), t.scale(0.25f), 1e-5) << t.type;
        // Eleven frames in total make 1.25 s, past the end of the tween, so the exact targets are
        // due.
        frames(8);
        EXPECT_EQ(node->getPositionX(), 100.f) << t.type;
        EXPECT_EQ(node->getScaleX(), 1.f) << t.type;
    }
}

TEST_F(UtilNodeTest, DelayedCalls) {
    std::vector<int> order;
    UtilNode::playAction_Delay(node, 0.f, [&](Node*) { order.push_back(0); });
    EXPECT_EQ(order, std::vector<int>{0});
    UtilNode::playAction_Delay(node, 0.25f, [&](Node*) { order.push_back(1); });
    // Delayed calls may wait side by side under one tag; a new one does not replace the earlier
    // ones unless the last argument is true.
    UtilNode::playAction_Delay(node, 0.25f, [&](Node*) { order.push_back(2); });
    UtilNode::playAction_Delay(
        node, 0.5f, [&](Node*) { order.push_back(3); }, true);  // drops 1 and 2
    // No callback: nothing is run and nothing is called.
    UtilNode::playAction_Delay(node, 0.f, UtilNode::Callback());
    UtilNode::playAction_Delay(node, 0.25f, UtilNode::Callback());
    // Only call 3 is still waiting: it dropped the two before it, and the empty callbacks added
    // nothing.
    EXPECT_EQ(node->getNumberOfRunningActionsByTag(UtilNode::TAG_ACTION_DELAY), 1u);
    frames(10);
    EXPECT_EQ(order, (std::vector<int>{0, 3}));

    UtilNode::playAction_Delay(node, 0.25f, [&](Node*) { order.push_back(4); });
    UtilNode::playAction_Delay(node, 0.25f, [&](Node*) { order.push_back(5); });
    // Stopping removes both waiting calls, not just the latest.
    UtilNode::stopAction_Delay(node);
    frames(10);
    EXPECT_EQ(order, (std::vector<int>{0, 3}));
}

TEST_F(UtilNodeTest, ShakeTwiceVisitsItsSwings) {
    node->setPosition(0, 0);
    bool done = false;
    UtilNode::playAction_MoveShakeTwice(node, Vec2(10, 0), kDt, 0.f, [&](Node*) { done = true; });
    std::vector<float> xs;
    for (int i = 0; i < 8; ++i) {
        frames(1);
        xs.push_back(node->getPositionX());
        EXPECT_EQ(node->getPositionY(), 0.f);
    }
    // After the starting frame come half the amplitude, 5, then 0.8 times as much the other way,
    // -4, and then 0.8 times those two points, 4 and -3.2. The node stays at the last point and is
    // not put back to 0.
    const std::vector<float> want = {0.f, 5.f, -4.f, 4.f, -3.2f, -3.2f, -3.2f, -3.2f};
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(xs[i], want[i], 1e-5) << i;
    EXPECT_TRUE(done);

    // The inner points scale the absolute positions toward the parent's origin.
    node->setPosition(100, 0);
    UtilNode::playAction_MoveShakeTwice(node, Vec2(10, 0), kDt);
    frames(4);
    // From 100 the first two points are 105 and 96. The last two are 0.8 times these positions, 84
    // and 76.8, and not swings around 100.
    EXPECT_NEAR(node->getPositionX(), 0.8f * 105.f, 1e-4);
    frames(1);
    EXPECT_NEAR(node->getPositionX(), 0.8f * 96.f, 1e-4);

    node->setPosition(1, 2);
    int calls = 0;
    // With zero duration there is no shake: the callback runs once and the position is not
    // touched.
    UtilNode::playAction_MoveShakeTwice(node, Vec2(10, 0), 0.f, 0.f, [&](Node*) { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(node->getPosition(), Vec2(1, 2));
}

TEST_F(UtilNodeTest, ShakeFreeSwingsAtLeastHalfTheAmplitude) {
    // A fixed seed makes the 40 random swings the same on each run.
    std::srand(12345);
    for (int trial = 0; trial < 40; ++trial) {
        node->setPosition(0, 0);
        UtilNode::playAction_MoveShakeFree(node, 10.f, kDt);
        frames(2);  // the swing ends
        // The swing may go either way on each axis, so the bounds are set on the absolute values:
        // 5 to 10 for an amplitude of 10.
        const Vec2 swing = node->getPosition();
        EXPECT_GE(std::fabs(swing.x), 5.f) << trial;
        EXPECT_GE(std::fabs(swing.y), 5.f) << trial;
        EXPECT_LE(std::fabs(swing.x), 10.f) << trial;
        EXPECT_LE(std::fabs(swing.y), 10.f) << trial;
        frames(1);  // the wait ends and the node is put back
        EXPECT_EQ(node->getPosition(), Vec2(0, 0)) << trial;
    }
}

TEST(UtilNodeGeometry, SpheresAndRectangles) {
    // Radii 1 and 3. At distance 1 the small sphere reaches only to 2 and lies wholly inside,
    // giving 3. At 2.5 it sticks out and gives 2, touching at exactly 4 still gives 1, and 4.5
    // gives 0.
    struct Sphere {
        float distance;
        int want;
    } spheres[] = {{0.f, 3}, {1.f, 3}, {2.5f, 2}, {3.f, 2}, {4.f, 1}, {4.5f, 0}};
    for (const Sphere& s : spheres) {
        EXPECT_EQ(UtilNode::check_isIntersect_Sphere(Vec2(0, 0), 1.f, Vec2(s.distance, 0), 3.f), s.want) << s.distance;
        // Swaps the two spheres and uses the other axis; the result must not depend on either.
        EXPECT_EQ(UtilNode::check_isIntersect_Sphere(Vec2(0, s.distance), 3.f, Vec2(0, 0), 1.f), s.want) << s.distance;
    }
    struct P3 {
        float x, y, z;
    };
    // A type local to the test is accepted as long as it has x, y and z. If z were left out the
    // distance would be 0 and the result 3.
    EXPECT_EQ(UtilNode::check_isIntersect_Sphere(P3{0, 0, 0}, 1.f, P3{0, 0, 2.5f}, 3.f), 2);

    // Points on the edges and corners count as inside. The rectangle is given by two opposite
    // corners in either order, so both diagonals are tried.
    struct Point {
        Vec2 p;
        bool in;
    } points[] = {{{0, 5}, true}, {{10, 10}, true}, {{5, 5}, true}, {{10.01f, 5}, false}, {{5, -0.01f}, false}};
    for (const Point& p : points) {
        EXPECT_EQ(UtilNode::checkIsPointInRect(p.p, Vec2(10, 10), Vec2(0, 0)), p.in) << p.p.x << "," << p.p.y;
        EXPECT_EQ(UtilNode::checkIsPointInRect(p.p, Vec2(0, 10), Vec2(10, 0)), p.in) << p.p.x << "," << p.p.y;
    }
}

TEST_F(UtilNodeTest, FindByPathAndTag) {
    auto add = [](Node* parent, const char* name, int tag) {
        Node* n = Node::create();
        n->setName(name);
        n->setTag(tag);
        parent->addChild(n);
        return n;
    };
    Node* root = add(node, "root", 1);
    Node* list = add(root, "pn_list", 2);
    // Two children share the name "item", so only the tags 11 and 12 tell them apart in a path.
    add(list, "item", 11);
    Node* item12 = add(list, "item", 12);
    Node* label = add(item12, "lb_name", 3);
    Node* unnamed = add(node, "", 4);

    // index is the number of characters to skip before reading the path: 2 in "xxroot/pn_list"
    // starts at "root". Null is expected when a step finds no child and for an empty path at index
    // 0.
    struct Case {
        const char* path;
        int index;
        Node* want;
    } cases[] = {
        {"root/pn_list/#12/lb_name", 0, label},
        {"root/pn_list/1#2/lb_name", 0, label},  // '#' anywhere marks a tag
        {"root/pn_list/#12/", 0, item12},        // a trailing '/' ends at the last child found
        {"root/pn_list/#13/lb_name", 0, nullptr},
        {"root/nothing", 0, nullptr},
        {"xxroot/pn_list", 2, list},
        {"root", 10, unnamed},  // past the end: the child with the empty name
        {"", 0, nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(UtilNode::findNodeByPath(c.path, node, c.index), c.want) << c.path;
    EXPECT_EQ(UtilNode::findNodeByPath("root", nullptr, 0), nullptr);

    // Depth first, each child before its own descendants.
    EXPECT_EQ(UtilNode::findNodeByTag(3, node), label);
    EXPECT_EQ(UtilNode::findNodeByTag(12, node, true), item12);
    EXPECT_EQ(UtilNode::findNodeByTag(4, node), unnamed);
    // Added after unnamed and with the same tag 4, but deeper in the tree, under root.
    Node* deepFirst = add(list, "other", 4);
    EXPECT_EQ(UtilNode::findNodeByTag(4, node), deepFirst);  // root's subtree comes before the later child
    EXPECT_EQ(UtilNode::findNodeByTag(99, node), nullptr);
    EXPECT_EQ(UtilNode::findNodeByTag(1, nullptr), nullptr);
}

TEST_F(UtilNodeTest, SubtreeSettings) {
    engine::Sprite* sprite = engine::Sprite::create();
    Node* holder = Node::create();
    holder->addChild(sprite);
    node->addChild(holder);
    holder->setPosition(3, 4);
    // The setter goes through the plain holder to reach the sprite but changes only the sprite's
    // flag.
    UtilNode::setIsVisiableForSpriteRecursive(node, false);
    EXPECT_FALSE(sprite->isVisible());
    EXPECT_TRUE(holder->isVisible());
    EXPECT_TRUE(node->isVisible());
    UtilNode::setIsVisiableForSpriteRecursive(node, true);
    EXPECT_TRUE(sprite->isVisible());
    // Marks transforms for recalculation only; the positions themselves stay.
    UtilNode::setTransformDirtyRecursive(node);
    EXPECT_EQ(holder->getPosition(), Vec2(3, 4));
    UtilNode::setTextureAntiAliasRecursive(node, false);  // a sprite without a texture is passed over
}

TEST_F(UtilNodeTest, Conversions) {
    Node* child = Node::create();
    // 40 x 20 around a centred anchor, at twice the size. The AR form takes points relative to
    // that anchor, so (0, 0) maps to the node's position, (100, 50).
    child->setContentSize(engine::Size(40, 20));
    child->setAnchorPoint(Vec2(0.5f, 0.5f));
    child->setPosition(100, 50);
    child->setScale(2.f);
    node->addChild(child);
    const Vec2 p(3, 7);
    const Vec2 w = UtilNode::convertToWorldSpace(child, p);
    const Vec2 back = UtilNode::convertToNodeSpace(child, w);
    EXPECT_NEAR(back.x, p.x, 1e-4);
    EXPECT_NEAR(back.y, p.y, 1e-4);
    EXPECT_EQ(UtilNode::convertToWorldSpaceAR(child, Vec2(0, 0)), Vec2(100, 50));
    const Vec2 ar = UtilNode::convertToNodeSpaceAR(child, Vec2(100, 50));
    EXPECT_NEAR(ar.x, 0.f, 1e-4);
    EXPECT_NEAR(ar.y, 0.f, 1e-4);
    // (1, 1) of the content size is the top-right corner, in the parent's space.
    const Vec2 corner = UtilNode::convertApToParentSpace(child, Vec2(1, 1));
    // The corner is (20, 10) from the anchor; doubled and added to (100, 50) that is (140, 70).
    EXPECT_NEAR(corner.x, 140.f, 1e-4);
    EXPECT_NEAR(corner.y, 70.f, 1e-4);

    engine::EventMouse scroll(engine::EventMouse::MouseEventType::MOUSE_SCROLL);
    scroll.setCursorPosition(10, 20);
    engine::EventMouse move(engine::EventMouse::MouseEventType::MOUSE_MOVE);
    move.setCursorPosition(10, 20);
    EXPECT_EQ(UtilNode::convert_mouseEvent_to_posW(&move), Vec2(10, 20));
    const float h = Director::getInstance()->getVisibleSize().height;
    // One conversion keeps the cursor's y of 20, while the other measures it from the opposite
    // edge of the visible area, h - 20.
    EXPECT_EQ(UtilNode::convert_mouseEvent_to_posS(&move), Vec2(10, h - 20));
}
