#include <string>
#include <vector>

#include "UI/NodesPropertyLoader.h"
#include "UI/UIDebugText.h"
#include "UI/UiAdjRoot.h"
#include "UI/UiCustomDialog.h"
#include "UI/UiParticleEffect.h"
#include "UiFixture.h"

namespace {

using engine::Vec2;
using ui_test::UiTest;

class AdjRootTest : public UiTest {};

TEST_F(AdjRootTest, LayersOnAWideFrameWithASafeArea) {
    // 2400 x 1080 with a fixed width: the design shows 1280 x 576.
    View(2400, 1080);
    engine::Device::state().safeArea = engine::Rect(64, 0, 1152, 560);
    UiAdjRoot* root = UiAdjRoot::create();
    scene->addChild(root);
    ASSERT_FLOAT_EQ(root->getContentSize().height, 576.f);
    EXPECT_FLOAT_EQ(UiAdjRoot::getUiPanelScale(), 0.8f);

    struct Case {
        int layer;
        Vec2 alignment;
        Vec2 expected;  // where the node's anchor lands (a 100 x 40 node, anchor (0.5, 0.5))
    };
    const Case cases[] = {
        {1, UiAdjRoot::AP_AS_DEFAULT, {640, 288}},  // centre of the visible area, own anchor
        {1, {0, 0}, {690, 308}},                    // bottom-left corner at the centre
        {4, {0, 0}, {50, 20}},                      // bottom-left of the visible area
        {6, {1, 0}, {1230, 20}},                    // bottom-right
        {10, {0, 1}, {114, 540}},                   // top-left of the safe area
        {13, {0.5f, 0}, {640, 20}},                 // bottom middle of the safe area
        {14, {1, 0}, {1166, 20}},                   // bottom-right of the safe area
        {15, {1, 0.5f}, {1166, 280}},               // right middle of the safe area
        {16, {1, 1}, {1166, 540}},                  // top-right of the safe area
    };
    for (const Case& c : cases) {
        engine::Node* n = engine::Node::create();
        n->setContentSize(engine::Size(100, 40));
        n->setAnchorPoint(Vec2(0.5f, 0.5f));
        root->setRelativePosition(n, 7, Vec2(0, 0), c.layer, c.alignment);
        EXPECT_EQ(n->getParent(), root);
        EXPECT_EQ(n->getLocalZOrder(), 7);
        EXPECT_NEAR(n->getPositionX(), c.expected.x, 1e-3) << "layer " << c.layer;
        EXPECT_NEAR(n->getPositionY(), c.expected.y, 1e-3) << "layer " << c.layer;
        Vec2 recorded;
        ASSERT_TRUE(root->findPosInit(n, recorded));
        EXPECT_NEAR(recorded.x, c.expected.x, 1e-3);
    }

    // The offset adds, the node's scale counts, and a node is taken from its old parent.
    engine::Node* other = engine::Node::create();
    scene->addChild(other);
    engine::Node* n = engine::Node::create();
    other->addChild(n);
    n->setContentSize(engine::Size(100, 40));
    n->setScale(2.f);
    root->setRelativePosition(n, 1, Vec2(-10, -20), 16, Vec2(1, 1));
    EXPECT_EQ(n->getParent(), root);
    EXPECT_EQ(other->getChildrenCount(), 0u);
    EXPECT_NEAR(n->getPositionX(), 1216 - 10 - 200, 1e-3);
    EXPECT_NEAR(n->getPositionY(), 560 - 20 - 80, 1e-3);

    Vec2 none;
    EXPECT_FALSE(root->findPosInit(other, none));
}

TEST_F(AdjRootTest, NarrowFrameAndNoSafeArea) {
    UiAdjRoot* root = UiAdjRoot::create();
    scene->addChild(root);
    EXPECT_FLOAT_EQ(UiAdjRoot::getUiPanelScale(), 1.f);
    EXPECT_EQ(root->getLayerAnchor(16).x, 1280.f);
    EXPECT_EQ(root->getLayerAnchor(16).y, 720.f);
    EXPECT_EQ(root->getLayerAnchor(99).x, 0.f);
    // A safe area outside the screen counts as none.
    engine::Device::state().safeArea = engine::Rect(5000, 5000, 10, 10);
    EXPECT_EQ(root->getSafeRect().size.width, 1280.f);
}

TEST_F(AdjRootTest, PropertyLoaderAndDebugTextAndConstants) {
    engine::Node* a = engine::Node::create();
    engine::Node* b = engine::Node::create();
    b->setVisible(false);
    {
        NodesPropertyLoader loader;
        loader.addNode(a);
        loader.addNode(nullptr);
        loader.addNode(b);
        loader.addNode(a);
        EXPECT_EQ(loader.size(), 2u);
        EXPECT_EQ(a->getReferenceCount(), 2u);
        loader.saveProp_visible();
        loader.setProps_visible(true);
        EXPECT_TRUE(b->isVisible());
        loader.loadProp_visible();
        EXPECT_TRUE(a->isVisible());
        EXPECT_FALSE(b->isVisible());
    }
    EXPECT_EQ(a->getReferenceCount(), 1u);

    UIDebugText* t = UIDebugText::create();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(UIDebugText::create(), nullptr);
    scene->addChild(t);
    UIDebugText::getInstance()->SetFormatDebugInfo(0xFF, 1, "instant save failed: %d!", 3);
    UIDebugText::getInstance()->SetResidentDebugInfo("video unzip failed!", 0xFF, 1);
    EXPECT_EQ(t->getChildrenCount(), 0u);  // it draws nothing
    EXPECT_EQ(t->lines(), (std::deque<std::string>{"instant save failed: 3!", "video unzip failed!"}));
    for (int i = 0; i < 40; ++i) t->SetFormatDebugInfo(0, 0, "line %d", i);
    ASSERT_EQ(t->lines().size(), UIDebugText::kKeptLines);
    EXPECT_EQ(t->lines().front(), "line 8");

    EXPECT_EQ(UiAdjRoot::AP_AS_DEFAULT.x, -10000.f);
    EXPECT_STREQ(UiCustomDialog::_gray_path, "common/ui/msgBox/bg_black.png");
    EXPECT_STREQ(UiParticleEffect::PARTICLE_IMAGE_DIR, "common/ui/uiarma");
    EXPECT_STREQ(UiParticleEffect::PARTICLE_NAME_STARTS, "parti_start.png");
}

}  // namespace
