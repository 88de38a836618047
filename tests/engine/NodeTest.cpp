/*
 * Checks the scene graph's rules on live nodes: the order of life-cycle calls, how children are
 * sorted and found, transforms, inherited opacity and colour, and reference counts. Life nodes
 * write their life-cycle calls to g_events, which the first test compares as whole sequences and
 * empties between steps. Created nodes belong to the autorelease pool until mainLoop drains it, so
 * a node that must outlive a frame needs a parent or a retain.
 */
#include <cmath>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/Node.h"
#include "engine/Scene.h"

using namespace engine;

namespace {
std::vector<std::string> g_events;

// Where an override logs relative to the Node call fixes the order the tests expect. The enter
// pair logs after Node has visited the children, so a child comes before its parent. The exit pair
// and cleanup log first, so the parent comes before its child.
class Life : public Node {
public:
    static Life* create(const std::string& n) {
        auto* p = new Life();
        p->setName(n);
        p->autorelease();
        return p;
    }
    void onEnter() override {
        Node::onEnter();
        g_events.push_back("enter " + getName());
    }
    void onEnterTransitionDidFinish() override {
        Node::onEnterTransitionDidFinish();
        g_events.push_back("finish " + getName());
    }
    void onExitTransitionDidStart() override {
        g_events.push_back("exitStart " + getName());
        Node::onExitTransitionDidStart();
    }
    void onExit() override {
        g_events.push_back("exit " + getName());
        Node::onExit();
    }
    void cleanup() override {
        g_events.push_back("cleanup " + getName());
        Node::cleanup();
    }
};

::testing::AssertionResult near(Vec2 a, Vec2 b) {
    // Both axes must be within 0.001, which absorbs float rounding from rotation and scaling.
    // Exact equality would be too strict for these results.
    if (std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ") vs (" << b.x << ", " << b.y << ")";
}
}  // namespace

class NodeTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The log outlives a single test, so entries left by an earlier one would break the
        // sequence comparisons.
        g_events.clear();
    }
};

TEST_F(NodeTest, EnterAndExitOrder) {
    Scene* s = Scene::create();
    Director::getInstance()->runWithScene(s);
    // The scene enters during this frame. After it, adding a child to the scene makes that child
    // enter at once.
    Director::getInstance()->mainLoop(0.f);
    Life* a = Life::create("a");
    Life* b = Life::create("b");
    a->addChild(b);
    EXPECT_TRUE(g_events.empty());  // not running yet
    s->addChild(a);
    EXPECT_EQ(g_events, (std::vector<std::string>{"enter b", "enter a", "finish b", "finish a"}));
    EXPECT_TRUE(a->isRunning());
    EXPECT_TRUE(b->isRunning());
    g_events.clear();
    // Keeps a owned while it has no parent. The release further down pairs with it.
    a->retain();
    a->removeFromParentAndCleanup(false);
    EXPECT_EQ(g_events, (std::vector<std::string>{"exitStart a", "exitStart b", "exit a", "exit b"}));
    EXPECT_FALSE(b->isRunning());
    g_events.clear();
    s->addChild(a);
    // Drops the enter and finish entries of the second add, so the last comparison sees the
    // removal alone.
    g_events.clear();
    a->release();
    // Without the false argument the removal also cleans up, which adds the two cleanup entries
    // after the exits.
    a->removeFromParent();
    EXPECT_EQ(g_events,
              (std::vector<std::string>{"exitStart a", "exitStart b", "exit a", "exit b", "cleanup a", "cleanup b"}));
}

TEST_F(NodeTest, ChildrenByZThenArrivalAndLookups) {
    Node* root = Node::create();
    // Sorted by z, b and e (-1) come first, then a and c (0), then d (2). Equal z keeps the order
    // of adding, which gives "beacd".
    struct {
        const char* name;
        int z;
        int tag;
    } adds[] = {{"a", 0, 1}, {"b", -1, 2}, {"c", 0, 3}, {"d", 2, 4}, {"e", -1, 5}};
    for (auto& a : adds) {
        Node* n = Node::create();
        root->addChild(n, a.z, a.tag);
        n->setName(a.name);
    }
    auto names = [&] {
        std::string s;
        for (Node* c : root->getChildren()) s += c->getName();
        return s;
    };
    EXPECT_EQ(names(), "beacd");
    // The z value stays 0, yet a moves behind c, its only neighbour with the same z.
    root->getChildByName("a")->setLocalZOrder(0);  // reordering counts as a new arrival
    EXPECT_EQ(names(), "becad");
    EXPECT_EQ(root->getChildByTag(4)->getName(), "d");
    EXPECT_EQ(root->getChildByTag(99), nullptr);
    EXPECT_EQ(root->getChildByName("zz"), nullptr);
    root->removeChildByTag(2);
    EXPECT_EQ(names(), "ecad");
    root->removeChildByName("d");
    EXPECT_EQ(names(), "eca");
    root->getChildByName("c")->removeFromParent();
    EXPECT_EQ(names(), "ea");
    root->removeAllChildren();
    EXPECT_EQ(root->getChildrenCount(), 0u);
    // A node with a parent, or an ancestor, is not added again.
    Node* x = Node::create();
    Node* y = Node::create();
    root->addChild(x);
    x->addChild(y);
    // root is y's grandparent, so taking it as a child would close a loop from root through x and
    // y back to root. In the next call x is both y's parent and already a child of root.
    y->addChild(root);
    y->addChild(x);
    EXPECT_EQ(root->getParent(), nullptr);
    EXPECT_EQ(x->getParent(), root);
}

TEST_F(NodeTest, TransformsAndConversions) {
    Node* parent = Node::create();
    parent->setPosition(100, 50);
    parent->setScale(2.f);
    Node* n = Node::create();
    n->setContentSize(Size(40, 20));
    n->setAnchorPoint(Vec2(0.5f, 0.5f));
    n->setPosition(10, 10);
    parent->addChild(n);
    EXPECT_EQ(n->getAnchorPointInPoints(), Vec2(20, 10));
    // The anchor lies at (20, 10) in the node, so the node's own origin sits at (-10, 0) in the
    // parent. Doubled and moved by (100, 50), that is (80, 50).
    EXPECT_TRUE(near(n->convertToWorldSpace(Vec2(0, 0)), Vec2(100 + 2 * (10 - 20), 50 + 2 * (10 - 10))));
    // Here the point is measured from the anchor, which sits at the node's position: 2 * 10 + 100
    // = 120 and 2 * 10 + 50 = 70.
    EXPECT_TRUE(near(n->convertToWorldSpaceAR(Vec2(0, 0)), Vec2(120, 70)));
    EXPECT_TRUE(near(n->convertToNodeSpaceAR(Vec2(120, 70)), Vec2(0, 0)));
    // The box is in the parent's space, so the parent's scale of 2 does not show in it.
    Rect bb = n->getBoundingBox();
    EXPECT_TRUE(near(bb.origin, Vec2(-10, 0)));
    EXPECT_TRUE(near(Vec2(bb.size.width, bb.size.height), Vec2(40, 20)));

    // Each case works on the offset from the anchor (20, 10) and then adds the position (10, 10).
    // For the rotation, (30, 10) is offset (10, 0), turns to (0, -10) and lands on (10, 0). For
    // the skew, (20, 20) is offset (0, 10), becomes (10, 10) and lands on (20, 20).
    struct Case {
        float rotation, scaleX, scaleY, skewX;
        Vec2 local, expectedInParent;
    } cases[] = {
        {90.f, 1.f, 1.f, 0.f, {30, 10}, {10, 0}},   // clockwise: +x goes to -y
        {0.f, -1.f, 1.f, 0.f, {30, 10}, {0, 10}},   // a negative scale mirrors about the anchor
        {0.f, 1.f, 1.f, 45.f, {20, 20}, {20, 20}},  // skew x moves x by tan(skew)·y
    };
    for (const Case& c : cases) {
        Node* m = Node::create();
        m->setContentSize(Size(40, 20));
        m->setAnchorPoint(Vec2(0.5f, 0.5f));
        m->setPosition(10, 10);
        m->setRotation(c.rotation);
        m->setScaleX(c.scaleX);
        m->setScaleY(c.scaleY);
        m->setSkewX(c.skewX);
        EXPECT_TRUE(near(m->getNodeToParentTransform().apply(c.local), c.expectedInParent));
        Vec2 back = m->getParentToNodeTransform().apply(c.expectedInParent);
        EXPECT_TRUE(near(back, c.local));
    }
    // A layer ignores its anchor for its position.
    Layer* l = Layer::create();
    l->setContentSize(Size(100, 100));
    l->setPosition(5, 5);
    EXPECT_TRUE(near(l->convertToWorldSpace(Vec2(0, 0)), Vec2(5, 5)));
}

TEST_F(NodeTest, OpacityAndColourCascade) {
    Node* p = Node::create();
    Node* c = Node::create();
    Node* g = Node::create();
    p->addChild(c);
    c->addChild(g);
    p->setOpacity(128);
    EXPECT_EQ(c->getDisplayedOpacity(), 255);  // no cascade by default
    p->setCascadeOpacityEnabled(true);
    EXPECT_EQ(c->getDisplayedOpacity(), 128);
    EXPECT_EQ(g->getDisplayedOpacity(), 255);  // c does not cascade
    c->setCascadeOpacityEnabled(true);
    c->setOpacity(128);
    // Opacities multiply down the tree: 128 * 128 / 255 is 64 after rounding down. The node's own
    // value, checked next, is left alone.
    EXPECT_EQ(g->getDisplayedOpacity(), 64);
    EXPECT_EQ(c->getOpacity(), 128);
    Node* late = Node::create();
    // A child added after the opacities were set must take over the parent's displayed value on
    // arrival.
    c->addChild(late);
    EXPECT_EQ(late->getDisplayedOpacity(), 64);
    p->setCascadeColorEnabled(true);
    p->setColor(Color3B(255, 0, 128));
    EXPECT_EQ(c->getDisplayedColor(), Color3B(255, 0, 128));
    EXPECT_EQ(c->getColor(), Color3B::WHITE);
    p->setCascadeColorEnabled(false);
    EXPECT_EQ(c->getDisplayedColor(), Color3B::WHITE);
}

TEST_F(NodeTest, UserObjectAndTagsAreKept) {
    Node* n = Node::create();
    Node* obj = Node::create();
    n->setUserObject(obj);
    // One reference belongs to the pool and one to n. Setting the same object again must not add a
    // third or drop one.
    EXPECT_EQ(obj->getReferenceCount(), 2u);
    n->setUserObject(obj);
    EXPECT_EQ(obj->getReferenceCount(), 2u);
    n->setCustomTag(7);
    n->setTag(3);
    int payload = 5;
    n->setUserData(&payload);
    EXPECT_EQ(n->getCustomTag(), 7);
    EXPECT_EQ(n->getTag(), 3);
    EXPECT_EQ(n->getUserData(), &payload);
    // The fixture's balance check covers the user object's release.
}

TEST_F(NodeTest, AutoreleasePoolDrainsOncePerFrame) {
    Node* kept = Node::create();
    kept->retain();
    Node::create();
    // The retain adds a reference but no second pool entry, so two nodes give two entries.
    EXPECT_EQ(AutoreleasePool::getInstance()->size(), 2u);
    Director::getInstance()->mainLoop(0.f);
    EXPECT_EQ(AutoreleasePool::getInstance()->size(), 0u);
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    kept->release();
}
