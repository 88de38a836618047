/*
 * Checks the UtilNode functions that treat armatures differently from other nodes, using the "duo"
 * armature that the base fixture loads. The first test compares the coordinate conversions with
 * the engine's own on an armature and a plain node under the same parent. The second builds a
 * small tree with an armature one level down and a sprite beside it, and checks which nodes the
 * recursive setters and the texture collectors reach.
 */
#include <set>

#include "ArmatureFixture.h"
#include "Common/UtilNode.h"
#include "engine/Armature.h"
#include "engine/Scene.h"
#include "engine/Texture2D.h"

using engine::Armature;
using engine::Node;
using engine::Vec2;

class UtilNodeArmatureTest : public ArmatureFixture {};

TEST_F(UtilNodeArmatureTest, WorldAndNodeSpaceRoundTrips) {
    engine::Scene* scene = engine::Scene::create();
    engine::Director::getInstance()->runWithScene(scene);
    // The parent has an offset and a scale, and the armature a rotation as well, so a conversion
    // that skips one of these steps gives a visibly wrong point.
    Node* parent = Node::create();
    parent->setPosition(30, -10);
    parent->setScale(1.5f);
    scene->addChild(parent);
    Armature* arma = Armature::create("duo");
    ASSERT_NE(arma, nullptr);
    arma->setAnchorPoint(Vec2(0.5f, 0.f));
    arma->setPosition(100, 40);
    arma->setRotation(30.f);
    parent->addChild(arma);
    Node* plain = Node::create();
    plain->setContentSize(engine::Size(10, 6));
    plain->setAnchorPoint(Vec2(0.25f, 0.5f));
    plain->setPosition(5, 5);
    parent->addChild(plain);

    // With a zero anchor the shifted and the unshifted conversion would agree and the checks below
    // would prove nothing.
    const Vec2 ap = arma->getAnchorPointInPoints();
    ASSERT_NE(ap, Vec2(0, 0));
    for (const Vec2& p : {Vec2(0, 0), Vec2(3, 7), Vec2(-12.5f, 4)}) {
        // The cast gives both list elements the type Node*, which the braced list needs to deduce
        // its type.
        for (Node* n : {static_cast<Node*>(arma), plain}) {
            const Vec2 back = UtilNode::convertToNodeSpace(n, UtilNode::convertToWorldSpace(n, p));
            EXPECT_NEAR(back.x, p.x, 1e-3);
            EXPECT_NEAR(back.y, p.y, 1e-3);
        }
        // The armature's plain conversion is shifted by its anchor; the AR forms are not.
        const Vec2 w = UtilNode::convertToWorldSpace(arma, p);
        // The expected world point is the engine's for p less the anchor; for p = (0, 0) that is
        // the point -ap.
        const Vec2 engineW = arma->convertToWorldSpace(p - ap);
        EXPECT_NEAR(w.x, engineW.x, 1e-3);
        EXPECT_NEAR(w.y, engineW.y, 1e-3);
        const Vec2 ar = UtilNode::convertToNodeSpaceAR(arma, UtilNode::convertToWorldSpaceAR(arma, p));
        // For an armature the AR round trip does not return p. It matches going out by the
        // engine's AR form and back by its plain one, while the plain node below does get p back.
        const Vec2 engineAr = arma->convertToNodeSpace(arma->convertToWorldSpaceAR(p));
        EXPECT_NEAR(ar.x, engineAr.x, 1e-3);
        EXPECT_NEAR(ar.y, engineAr.y, 1e-3);
        const Vec2 plainAr = UtilNode::convertToNodeSpaceAR(plain, UtilNode::convertToWorldSpaceAR(plain, p));
        EXPECT_NEAR(plainAr.x, p.x, 1e-3);
        EXPECT_NEAR(plainAr.y, p.y, 1e-3);
    }
}

TEST_F(UtilNodeArmatureTest, TexturesAndVisibility) {
    Node* root = Node::create();
    // root has no parent to keep it alive, so the test holds a reference of its own until the
    // release at the end.
    root->retain();
    Armature* arma = Armature::create("duo");
    ASSERT_NE(arma, nullptr);
    Node* holder = Node::create();
    holder->addChild(arma);
    root->addChild(holder);
    writePicture("pic.png", 2, 2);
    engine::Sprite* sprite = engine::Sprite::create("pic.png");
    ASSERT_NE(sprite, nullptr);
    root->addChild(sprite);

    // The sheet's texture is taken from the picture the first bone currently shows.
    engine::Texture2D* sheet =
        arma->getBones()[0]->getDisplayManager()->getDisplayRenderNode()
            ? static_cast<engine::Sprite*>(arma->getBones()[0]->getDisplayRenderNode())->getTexture()
            : nullptr;
    ASSERT_NE(sheet, nullptr);
    UtilNode::setTextureAntiAliasRecursive(root, false);
    EXPECT_FALSE(sheet->isAntialias());
    EXPECT_FALSE(sprite->getTexture()->isAntialias());
    UtilNode::setTextureAntiAliasRecursive(root, true);
    EXPECT_TRUE(sheet->isAntialias());

    // One collector reads the shown pictures and the other the display lists. Both find a single
    // id, because the export's pictures lie on one sheet.
    std::set<int> shown, listed;
    UtilNode::getArmatureTextureId_by_DisplayRenderNode(arma, shown);
    UtilNode::getArmatureTextureId_by_DecorativeDisplayList(arma, listed);
    EXPECT_EQ(shown, std::set<int>{int(sheet->getName())});
    EXPECT_EQ(listed, std::set<int>{int(sheet->getName())});
    // Neither collector searches below its argument: holder gives nothing although its child is an
    // armature.
    std::set<int> none;
    UtilNode::getArmatureTextureId_by_DisplayRenderNode(sprite, none);
    UtilNode::getArmatureTextureId_by_DecorativeDisplayList(holder, none);
    EXPECT_TRUE(none.empty());

    // Only the armature is hidden; the plain node above it and the sprite keep their own flags.
    UtilNode::setIsVisiableForArmatureRecursive(root, false);
    EXPECT_FALSE(arma->isVisible());
    EXPECT_TRUE(sprite->isVisible());
    EXPECT_TRUE(holder->isVisible());
    UtilNode::setIsVisiableForArmatureRecursive(root, true);
    UtilNode::setIsVisiableForSpriteRecursive(root, false);
    EXPECT_TRUE(arma->isVisible());
    EXPECT_FALSE(sprite->isVisible());
    // The armature's own pictures are the armature's business.
    EXPECT_TRUE(arma->getBones()[0]->getDisplayRenderNode()->isVisible());
    root->release();
}
