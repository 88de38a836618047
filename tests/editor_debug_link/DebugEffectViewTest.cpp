// The debug view (mode 64) and the effect view on the fixture stage, hosted by the play scene
// through the editor's link: what they take of the object view's node editing and where they
// differ from it.
#include <gtest/gtest.h>

#include <string>

#include "Editor/MapDbgEditorView.h"
#include "Editor/MapEffectEditorView.h"
#include "GameRender/Map/MapCamera.h"
#include "Stage/BuildingObjMgr.h"
#include "Stage/MapObjUserObject.h"
#include "UI/UiTipLabel.h"
#include "engine/DrawNode.h"
#include "engine/ui/Widgets.h"
#include "tests/editor_view/EditorHostFixture.h"

namespace editor_debug_link {
namespace {

using editor_test::K;
using editor_test::MouseType;
using editor_test::Nodes;
using ViewHost = editor_test::HostedEditorTest;
using editor_test::InputAnswers;
using Shape = engine::DrawNode::Shape;

size_t polygons(const engine::DrawNode* d) {
    size_t n = 0;
    for (const Shape& s : d->getShapes()) n += s.kind == Shape::Kind::SolidPolygon;
    return n;
}

// The "id:" labels on the panel.
size_t idLabels(const MapBaseEditorView* view) {
    size_t n = 0;
    for (engine::Node* c : view->getLayoutUi()->getChildren())
        if (auto* l = dynamic_cast<UiTipLabel*>(c)) n += l->getLabel()->getString().rfind("id:", 0) == 0;
    return n;
}

class DebugView : public ViewHost {
protected:
    MapDbgEditorView* startDebug() {
        view = dynamic_cast<MapDbgEditorView*>(start(UtilEditor::kModeDebug));
        return view;
    }
    engine::Node* armature(int id) const { return view->findNode_Tag(id); }
    // A rectangle around the anchors of the nodes.
    void rectAround(const Nodes& nodes) {
        PosW lo(1e9f, 1e9f), hi(-1e9f, -1e9f);
        for (engine::Node* n : nodes) {
            const PosW p = n->getParent()->convertToWorldSpace(n->getPosition());
            lo = PosW(std::min(lo.x, p.x), std::min(lo.y, p.y));
            hi = PosW(std::max(hi.x, p.x), std::max(hi.y, p.y));
        }
        drag(lo - engine::Vec2(4, 4), hi + engine::Vec2(4, 4));
    }
    MapDbgEditorView* view = nullptr;
};

TEST_F(DebugView, ModeSixtyFourHostsTheViewOverAStageThatPlaysOn) {
    ASSERT_NE(startDebug(), nullptr);
    EXPECT_FALSE(UtilEditor::editorConfig.enabled) << "the scene switches the editor off after making the view";
    EXPECT_EQ(UtilEditor::editorConfig.mode, UtilEditor::kModeDebug);
    EXPECT_EQ(MapDbgEditorView::liveCount(), 1);
    EXPECT_EQ(view->getActiveCustomTag(), 0);
    EXPECT_EQ(view->getUiNode(10110)->getPosition(), engine::Vec2(1140, 620));
    EXPECT_EQ(view->getUiNode(10112)->getPosition(), engine::Vec2(1140, 580));
    EXPECT_EQ(view->getUiNode(10125)->getPosition(), engine::Vec2(980, 670));
    for (int tag : {10114, 10115, 10116, 10117, 10118, 10126}) EXPECT_EQ(view->getUiNode(tag), nullptr) << tag;
    EXPECT_FALSE(view->getUiNode(MapBaseEditorView::kTagCopyAll)->isVisible());
    const Nodes nodes = view->activeNodes();
    ASSERT_GE(nodes.size(), 2u);
    for (engine::Node* n : nodes) EXPECT_NE(MapNodeEditing::getExData(n), nullptr);
    EXPECT_EQ(MapNodeEditing::getExData(view->findNode_Tag(1)), nullptr) << "no record for a building";
    // The stage runs on with the view.
    for (int i = 0; i < 30; ++i) {
        advance(17);
        play->update(1.f / 60.f);
    }
    stop();
    engine::AutoreleasePool::getInstance()->clear();
    EXPECT_EQ(MapDbgEditorView::liveCount(), 0);
}

// What the debug view does differently from the object view, one row each.
TEST_F(DebugView, DiffersFromTheObjectView) {
    ASSERT_NE(startDebug(), nullptr);
    engine::Node* walker = armature(fixture_stage::kWalker);
    engine::Node* trap = armature(fixture_stage::kTrap);
    engine::Node* house = view->findNode_Tag(1);
    ASSERT_TRUE(walker && trap && house);

    // Tag 0 only: with every armature hidden nothing is outlined though the buildings stand, and
    // a rectangle over a building picks nothing. (The fixture's armatures have no size of their
    // own: give them one so that their outlines are drawn.)
    for (engine::Node* n : view->activeNodes()) n->setContentSize(engine::Size(20, 40));
    view->update(0.f);
    EXPECT_EQ(polygons(view->getDrawNode()), view->activeNodes().size());
    for (engine::Node* n : view->activeNodes()) n->setVisible(false);
    view->update(0.f);
    EXPECT_EQ(polygons(view->getDrawNode()), 0u);
    EXPECT_TRUE(house->isVisible());
    for (engine::Node* n : view->activeNodes()) n->setVisible(true);
    rectAround({house});
    EXPECT_TRUE(view->getSelectNodes().empty());
    rectAround({walker});
    EXPECT_EQ(view->getSelectOrder(), Nodes{walker});

    // Fixed steps: 0.1 on the ground, 1 in height; End opens no step dialog.
    InputAnswers input;
    input.answers = {"20"};
    key(K::KEY_END);
    EXPECT_TRUE(input.requests.empty());
    const LocRf3 at = obj(walker)->getLocRf3();
    view->onKeyPressed(K::KEY_LEFT_ARROW, nullptr);
    EXPECT_EQ(view->getOpMode(), 6);
    view->onKeyReleased(K::KEY_LEFT_ARROW, nullptr);
    EXPECT_EQ(view->getOpMode(), 1);
    key(K::KEY_KP_PLUS);
    key(K::KEY_KP_MINUS);
    key(K::KEY_KP_PLUS);
    EXPECT_NEAR(obj(walker)->getLocRf3().x, at.x - 0.1f, 1e-5f);
    EXPECT_NEAR(obj(walker)->getLocRf3().z, at.z + 1.f, 1e-5f);
    key(K::KEY_F8);  // no F7 / F8 height keys here
    EXPECT_NEAR(obj(walker)->getLocRf3().z, at.z + 1.f, 1e-5f);
    EXPECT_TRUE(MapNodeEditing::getExData(walker)->isDirty);

    // F5 and I show one label per armature while held; the release of either takes all away.
    const size_t before = idLabels(view);
    for (K first : {K::KEY_F5, K::KEY_I}) {
        SCOPED_TRACE(int(first));
        const K second = first == K::KEY_F5 ? K::KEY_I : K::KEY_F5;
        view->onKeyPressed(first, nullptr);
        view->onKeyPressed(second, nullptr);
        view->onKeyPressed(first, nullptr);  // a repeated press
        EXPECT_EQ(idLabels(view), before + view->activeNodes().size());
        view->onKeyReleased(first, nullptr);
        EXPECT_EQ(idLabels(view), before);
        view->onKeyReleased(second, nullptr);
    }

    // Ctrl+C, Delete and "save" change nothing and say nothing.
    BuildingObjMgr* buildings = MapNodeEditing::getBuildingObjMgr();
    const size_t records = buildings->getDatas().size();
    const size_t armatures = view->activeNodes().size();
    engine::clearMessageBoxes();
    view->select(Nodes{walker, trap});
    view->onKeyPressed(K::KEY_CTRL, nullptr);
    key(K::KEY_C);
    view->onKeyReleased(K::KEY_CTRL, nullptr);
    key(K::KEY_DELETE);
    click(10112);
    click(MapBaseEditorView::kTagPaste);
    EXPECT_TRUE(engine::messageBoxes().empty());
    EXPECT_EQ(buildings->getDatas().size(), records);
    EXPECT_EQ(view->activeNodes().size(), armatures);
    EXPECT_EQ(view->getSelectNodes().size(), 2u);

    // Ctrl keeps the first collected node (no largest-id rule outside mode 2).
    obj(trap)->setLocRf3(obj(walker)->getLocRf3() + LocRf3(0.01f, 0.01f, 0.f));
    Nodes order;
    for (engine::Node* n : view->activeNodes())
        if (n == walker || n == trap) order.push_back(n);
    view->onKeyPressed(K::KEY_CTRL, nullptr);
    rectAround({walker, trap});
    view->onKeyReleased(K::KEY_CTRL, nullptr);
    EXPECT_EQ(view->getSelectOrder(), Nodes{order.front()});
    rectAround({walker, trap});
    EXPECT_EQ(view->getSelectNodes().size(), 2u);
}

TEST_F(DebugView, IdsAreTheActorsCopyAndFind) {
    ASSERT_NE(startDebug(), nullptr);
    engine::Node* walker = armature(fixture_stage::kWalker);
    engine::Node* trap = armature(fixture_stage::kTrap);
    InputAnswers input;
    view->select(walker);
    input.answers = {"201,101"};
    click(MapDbgEditorView::kTagId);
    EXPECT_EQ(input.requests.back().text, "101") << "the actor's object id in mode 64";
    EXPECT_EQ(view->getSelectOrder(), (Nodes{trap, walker}));
    EXPECT_EQ(play->getMapCamera()->getPosition(), map->convert_LocRf3_to_PosL(obj(trap)->getLocRf3()));

    view->select(walker);
    obj(walker)->setLocRf3(LocRf3(1.25f, 2.5f, 0.f));
    walker->setAnchorPoint(engine::Vec2(0.5f, 0.f));
    const struct {
        K key;
        const char* text;
    } copies[] = {{K::KEY_X, "[1.25,2.50,0.00]"}, {K::KEY_Z, "[1.25,2.50,0.00]"}, {K::KEY_A, "[0.50,0.00]"}};
    for (const auto& c : copies) {
        clip.clear();
        view->onKeyPressed(c.key, nullptr);
        click(MapBaseEditorView::kTagCopy);
        EXPECT_EQ(clip, c.text);
        view->onKeyReleased(c.key, nullptr);
    }
    const int before = puts;
    click(MapBaseEditorView::kTagCopy);
    EXPECT_EQ(puts, before) << "nothing to copy in mode 1";
    clipIn = std::to_string(fixture_stage::kTrap);
    click(MapBaseEditorView::kTagFind);
    EXPECT_EQ(play->getMapCamera()->getPosition(), trap->getPosition());
}

// ---- the effect view -----------------------------------------------------------------------------

// No mode makes the effect view; these tests let mode 3 make it so the scene sets it up as it
// sets up the others (custom tag 0 there).
class EffectView : public ViewHost {
protected:
    MapEffectEditorView* startEffect() {
        EditorViews::setCreator(UtilEditor::kModeMutual,
                                [] { return static_cast<MapBaseEditorView*>(MapEffectEditorView::create()); });
        view = dynamic_cast<MapEffectEditorView*>(start(UtilEditor::kModeMutual));
        if (!view) return nullptr;
        // The fixture's armatures have no size of their own: give them one to outline and pick.
        for (engine::Node* n : view->activeNodes()) n->setContentSize(engine::Size(20, 40));
        walker = view->findNode_Tag(fixture_stage::kWalker);
        return view;
    }
    MapEffectEditorView* view = nullptr;
    engine::Node* walker = nullptr;
};

TEST_F(EffectView, PasteReadsThePlaceInModeOneOnly) {
    ASSERT_NE(startEffect(), nullptr);
    ASSERT_NE(walker, nullptr);
    EXPECT_EQ(view->getActiveCustomTag(), 0);
    EXPECT_EQ(MapNodeEditing::getExData(walker), nullptr) << "no editor records";
    view->select(walker);
    const struct {
        const char* text;
        LocRf3 place;
    } cases[] = {
        {"[1.50, 2.00, 0.25]", {1.5f, 2.f, 0.25f}},
        {"4,5", {4.f, 5.f, 0.f}},
        {"12", {0.f, 0.f, 0.f}},
        {"", {0.f, 0.f, 0.f}},
        {"\t[3,\r\n4]", {3.f, 4.f, 0.f}},
        {"1,x,3", {1.f, 0.f, 0.f}},
        {"1,2,3,4", {0.f, 0.f, 0.f}},
        {"nan,inf,-inf", {0.f, 0.f, 0.f}},
        {"1e99,7", {0.f, 7.f, 0.f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        obj(walker)->setLocRf3(LocRf3(9.f, 9.f, 9.f));
        clipIn = c.text;
        click(MapBaseEditorView::kTagPaste);
        EXPECT_EQ(obj(walker)->getLocRf3(), c.place);
    }
    clipIn = "4,5";
    obj(walker)->setLocRf3(LocRf3(9.f, 9.f, 9.f));
    for (K k : {K::KEY_Z, K::KEY_A}) {
        view->onKeyPressed(k, nullptr);
        click(MapBaseEditorView::kTagPaste);
        view->onKeyReleased(k, nullptr);
    }
    EXPECT_EQ(obj(walker)->getLocRf3(), LocRf3(9.f, 9.f, 9.f)) << "no paste in modes 2 and 3";
    view->select_cancel_all();
    click(MapBaseEditorView::kTagPaste);
    EXPECT_EQ(obj(walker)->getLocRf3(), LocRf3(9.f, 9.f, 9.f));
}

TEST_F(EffectView, CopyKeysAndTheHeightDrag) {
    ASSERT_NE(startEffect(), nullptr);
    view->select(walker);
    walker->setAnchorPoint(engine::Vec2(0.5f, 0.f));
    obj(walker)->setLocRf3(LocRf3(1.f, 2.f, 0.f));
    click(MapBaseEditorView::kTagCopy);
    EXPECT_EQ(clip, "[1.00,2.00,0.00]");
    view->onKeyPressed(K::KEY_A, nullptr);
    EXPECT_EQ(view->getOpMode(), MapEffectEditorView::kEffect_ApMove);
    click(MapBaseEditorView::kTagCopy);
    EXPECT_EQ(clip, "[0.50,0.00]");
    view->update(0.f);
    EXPECT_EQ(view->getTipLabel()->getLabel()->getString(), "Ap:(0.50,0.00)");
    view->onKeyReleased(K::KEY_A, nullptr);

    // Keypad + raises by 1 and sets mode 1, even from a held Z.
    view->onKeyPressed(K::KEY_Z, nullptr);
    key(K::KEY_KP_PLUS);
    EXPECT_EQ(view->getOpMode(), MapEffectEditorView::kEffect_MoveXY);
    EXPECT_EQ(obj(walker)->getLocRf3(), LocRf3(1.f, 2.f, 1.f));
    key(K::KEY_LEFT_ARROW);
    EXPECT_NEAR(obj(walker)->getLocRf3().x, 0.9f, 1e-5f);
    view->update(0.f);
    EXPECT_EQ(view->getTipLabel()->getLabel()->getString(), "locRf3:(0.90,2.00,1.00)");

    // Z and a right-button drag from the walker: the press picks it, only the height changes, by
    // a hundredth of the vertical distance.
    view->select_cancel_all();
    view->onKeyPressed(K::KEY_Z, nullptr);
    const engine::Size size = walker->getContentSize();
    ASSERT_GT(size.width * size.height, 0.f);
    const PosW p = walker->convertToWorldSpace(engine::Vec2(size.width / 2, size.height / 2));
    const LocRf3 before = obj(walker)->getLocRf3();
    mouse(MouseType::MOUSE_DOWN, p);
    ASSERT_EQ(view->getSelectOne(), walker);
    mouse(MouseType::MOUSE_MOVE, p + engine::Vec2(30, 50));
    EXPECT_EQ(obj(walker)->getLocRf3(), before) << "the first move is ignored";
    mouse(MouseType::MOUSE_MOVE, p + engine::Vec2(30, 100));
    mouse(MouseType::MOUSE_UP, p + engine::Vec2(60, 150));
    EXPECT_EQ(obj(walker)->getLocRf3().x, before.x);
    EXPECT_EQ(obj(walker)->getLocRf3().y, before.y);
    EXPECT_NEAR(obj(walker)->getLocRf3().z, before.z + 1.5f, 1e-4f);
    view->onKeyReleased(K::KEY_Z, nullptr);
    EXPECT_EQ(view->getOpMode(), MapEffectEditorView::kEffect_MoveXY);

    // A press over nothing picks nothing.
    mouse(MouseType::MOUSE_DOWN, worldOf(LocRf3(-50.f, -50.f, 0.f)));
    EXPECT_EQ(view->getSelectOne(), nullptr);
}

TEST_F(EffectView, LockThreeIsOutlinedLockTwoIsNot) {
    ASSERT_NE(startEffect(), nullptr);
    const size_t all = view->activeNodes().size();
    ASSERT_GT(all, 0u);
    walker->setVisible(false);  // hidden nodes are outlined too
    view->update(0.f);
    EXPECT_EQ(polygons(view->getDrawNode()), all);
    obj(walker)->setLockEdit(3);
    view->update(0.f);
    EXPECT_EQ(polygons(view->getDrawNode()), all);
    obj(walker)->setLockEdit(2);
    view->update(0.f);
    EXPECT_EQ(polygons(view->getDrawNode()), all - 1);
}

}  // namespace
}  // namespace editor_debug_link
