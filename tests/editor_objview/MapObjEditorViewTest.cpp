// The object editor view on the fixture stage, hosted by the play scene through the editor's link
// in modes 2 (buildings) and 3 (mutual objects): keys, mouse rectangles and moves, building clone,
// create and delete, ids, groups, save, the whole-map screenshot and the test object's commands.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "Common/UtilUI.h"
#include "Editor/EditorLink.h"
#include "Editor/MapObjEditorView.h"
#include "Editor/UtilEditor.h"
#include "GameRender/Map/Map45SpaceView.h"
#include "GameRender/Map/MapCamera.h"
#include "GameRender/Map/MapObjSprite.h"
#include "GameRender/Map/MapStyleView.h"
#include "GameRender/Map/MoveComponent.h"
#include "Record/GameStageStatisMgr.h"
#include "Stage/BuildingObjMgr.h"
#include "Stage/MapObjUserObject.h"
#include "Stage/ScenePlayStage.h"
#include "Task/CommonFadeScene.h"
#include "UI/UiTipLabel.h"
#include "engine/ActionManager.h"
#include "engine/Director.h"
#include "engine/DrawNode.h"
#include "engine/FileUtils.h"
#include "engine/Image.h"
#include "engine/MessageBox.h"
#include "engine/Renderer.h"
#include "engine/SpriteFrameCacheMerge.h"
#include "engine/ui/Widgets.h"
#include "tests/editor_view/EditorHostFixture.h"
#include "tests/editor_view/EditorTestSupport.h"
#include "tests/support/FixtureStage.h"

namespace {

namespace fs = std::filesystem;
using K = engine::KeyCode;
using editor_test::InputAnswers;
using editor_test::writePicture;
using Nodes = MapBaseEditorView::Nodes;

// Drives the hosted view through the same entry points a user's input takes (key presses and
// releases, mouse events, clicks on panel tags) and then compares what the object shows, what its
// record holds and what is selected. start() builds the scene and sets view, and the other helpers
// use view or play without a check, so it comes first in a test that uses them. A second start()
// replaces the view, so nodes have to be looked up again after it. Questions the editor asks are
// answered from an InputAnswers object, whose answers must be set before the key or click that
// asks.
class ObjView : public editor_test::HostedEditorTest {
protected:
    // Starts the play scene with the editor in the mode; the view it hosts.
    MapObjEditorView* start(int mode) {
        // The cast gives null when the hosted view is of another type, which the ASSERT_NE around
        // each start() turns into an early end of the test.
        view = dynamic_cast<MapObjEditorView*>(HostedEditorTest::start(mode));
        return view;
    }
    // Asked for again at each call, so nothing is kept from before a later start().
    BuildingObjMgr* buildings() const { return MapNodeEditing::getBuildingObjMgr(); }
    // A building sprite of the id at the cell.
    engine::Node* addBuilding(int id, LocRf3 at, const std::string& name = "extra") {
        // The record comes first and the sprite is built from it. The anchor (0.5, 0) is the
        // middle of the lower edge. The result is null when no sprite could be made, although the
        // record has been created by then.
        BuildingData* b = buildings()->createData(name, at, engine::Vec2(0.5f, 0.f), id);
        MapObjSprite* s = play->createMapObjSprite(b);
        return s ? s->getRender() : nullptr;
    }
    // The node's tag is the building's id, so the lookup gives null once that building has been
    // deleted.
    engine::Node* building(int id) const { return view->findNode_Tag(id); }
    std::string titleSub() const {
        // A missing label gives an empty string, so a comparison fails with a message instead of
        // dereferencing null.
        auto* l = dynamic_cast<UiTipLabel*>(view->getUiNode(MapBaseEditorView::kTagTitleSub));
        return l ? l->getLabel()->getString() : "";
    }

    // Null until start() has run.
    MapObjEditorView* view = nullptr;
};

TEST_F(ObjView, ModesTwoAndThreeHostTheViewWithItsPanelAndRecords) {
    for (int mode : {2, 3}) {
        SCOPED_TRACE(mode);
        ASSERT_NE(start(mode), nullptr);
        // The mode decides which custom tag is active: 2 gives 1 (buildings) and 3 gives 0 (mutual
        // objects).
        EXPECT_EQ(view->getActiveCustomTag(), mode == 2 ? 1 : 0);
        // As the later tests use them, 10110 asks for ids, 10112 saves, 10118 selects a group,
        // 10116 and 10117 take a group with a second number, 10114 takes the screenshot and 10115
        // cuts a picture.
        for (int tag : {10110, 10112, 10118, 10116, 10117, 10114, 10115, 10125, 10126})
            EXPECT_NE(view->getUiNode(tag), nullptr) << tag;
        EXPECT_EQ(view->getUiNode(10110)->getPosition(), engine::Vec2(1140, 620));
        EXPECT_FALSE(view->getUiNode(MapBaseEditorView::kTagCopyAll)->isVisible());
        EXPECT_EQ(titleSub(), "style:0") << "the scene hands the style view over, style 0 is applied";
        Nodes nodes = view->activeNodes();
        ASSERT_FALSE(nodes.empty());
        // Other tests read getExData(...) without a null check and rely on this.
        for (engine::Node* n : nodes) EXPECT_NE(MapNodeEditing::getExData(n), nullptr);
    }
}

// The step dialog: unreadable answers (text, NaN) give 0.1, an infinite one is clamped.
TEST_F(ObjView, KeyStepsMoveTheSelectionOncePerPress) {
    ASSERT_NE(start(2), nullptr);
    engine::Node* house = building(1);
    ASSERT_NE(house, nullptr);
    view->select(house);
    // The expected shifts are a tenth of the step: an unreadable answer gives 0.1 and moves x by
    // -0.01, while "20" moves it by -1, the shift of a step of 10. So 10 is the upper end and 0.1
    // the lower one, which "0.05" and "-inf" also reach.
    InputAnswers input;
    const struct {
        const char* answer;  // null: the start step
        float dx;
    } cases[] = {{nullptr, -0.1f}, {"20", -1.f},  {"0.05", -0.01f}, {"text", -0.01f},
                 {"nan", -0.01f},  {"inf", -1.f}, {"-inf", -0.01f}, {"$RET_CANCEL", -0.01f}};
    // The cases share one view and a step stays until the next answer, so the case that checks the
    // start step has to be the first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer ? c.answer : "start");
        if (c.answer) {
            // The answer must be in place before End is pressed, because the press opens the
            // dialog that reads it.
            input.answers = {c.answer};
            view->onKeyPressed(K::KEY_END, nullptr);
        }
        // Read again in each case because the moves add up on the same house; only the difference
        // made by this press is compared.
        const LocRf3 before = obj(house)->getLocRf3();
        view->onKeyPressed(K::KEY_LEFT_ARROW, nullptr);
        EXPECT_EQ(view->getOpMode(), 6);
        // The shift is measured after the release, so a release that moved the object a second
        // time would fail the case.
        view->onKeyReleased(K::KEY_LEFT_ARROW, nullptr);
        EXPECT_EQ(view->getOpMode(), 1);
        EXPECT_NEAR(obj(house)->getLocRf3().x - before.x, c.dx, 1e-4f);
        EXPECT_TRUE(std::isfinite(view->getMoveStep()));
    }
    // Zero can be read as a number but lies below the lower end, so it becomes 0.1 and an arrow
    // key can't end up moving nothing.
    EXPECT_EQ(MapObjEditorView::readMoveStep("0"), 0.1f);
    EXPECT_TRUE(MapNodeEditing::getExData(house)->isDirty);
    // Compared exactly, without a tolerance: the record has to hold the very location the object
    // has, not one computed a second time.
    EXPECT_EQ(MapNodeEditing::getBuildingData(house)->location, obj(house)->getLocRf3()) << "the record follows";
}

TEST_F(ObjView, HeightKeysModesTipsOutlinesPixelAndStyles) {
    ASSERT_NE(start(2), nullptr);
    engine::Node* house = building(1);
    view->select(house);
    // The base for the whole sequence: plus gives z + 1, F8 gives z + 2 and F7 goes back to z + 1.
    const float z = obj(house)->getLocRf3_z();
    view->onKeyPressed(K::KEY_KP_PLUS, nullptr);
    EXPECT_NEAR(obj(house)->getLocRf3_z(), z + 1.f, 1e-5f);
    view->onKeyReleased(K::KEY_KP_PLUS, nullptr);
    EXPECT_EQ(view->getOpMode(), 1);
    // Unlike the plus key, whose release returns to mode 1, F8 leaves the height mode on after its
    // release.
    key(K::KEY_F8);
    EXPECT_EQ(view->getOpMode(), 7) << "F8's release keeps the mode";
    EXPECT_NEAR(obj(house)->getLocRf3_z(), z + 2.f, 1e-5f);
    key(K::KEY_F7);
    EXPECT_NEAR(obj(house)->getLocRf3_z(), z + 1.f, 1e-5f);

    // Tips for the one selected object.
    view->onKeyPressed(K::KEY_A, nullptr);
    // No frames run by themselves here, so the test calls update by hand before it reads the tip.
    // Hiding the tip needs no such call: it is gone right after the release.
    view->update(0.f);
    EXPECT_TRUE(view->getTipLabel()->isVisible());
    EXPECT_EQ(view->getTipLabel()->getLabel()->getString(), "Ap:(0.50,0.00)");
    view->onKeyReleased(K::KEY_A, nullptr);
    EXPECT_FALSE(view->getTipLabel()->isVisible());
    for (K k : {K::KEY_X, K::KEY_Z}) {
        view->onKeyPressed(k, nullptr);
        view->update(0.f);
        // rfind with position 0 can match only at the very start, so this is a test for the
        // prefix. The numbers behind it are left open, as the height was changed above.
        EXPECT_EQ(view->getTipLabel()->getLabel()->getString().rfind("locRf3:(", 0), 0u);
        view->onKeyReleased(k, nullptr);
    }

    // Home hides the outlines while held.
    view->update(0.f);
    // Checked before Home is pressed, since otherwise the empty list below could simply mean that
    // nothing was outlined in the first place.
    EXPECT_FALSE(view->getDrawNode()->getShapes().empty());
    view->onKeyPressed(K::KEY_HOME, nullptr);
    view->update(0.f);
    EXPECT_TRUE(view->getDrawNode()->getShapes().empty());
    view->onKeyReleased(K::KEY_HOME, nullptr);
    view->update(0.f);
    EXPECT_FALSE(view->getDrawNode()->getShapes().empty());

    // The configuration is shared by all views. Period raises the value to 1 and comma takes it
    // back to 0, so the test leaves it at 0.
    key(K::KEY_PERIOD);
    EXPECT_EQ(UtilEditor::editorConfig.pixel, 1);
    key(K::KEY_COMMA);
    EXPECT_EQ(UtilEditor::editorConfig.pixel, 0);

    key(K::KEY_F3);
    EXPECT_EQ(titleSub(), "style:0") << "F3 needs Ctrl";
    view->onKeyPressed(K::KEY_CTRL, nullptr);
    for (int i = 0; i < 5; ++i) {
        // Relies on the codes of F1 to F5 being consecutive, so that i = 2 is F3, the key that did
        // nothing without Ctrl.
        key(K(int(K::KEY_F1) + i));
        // setStyle is called again with the same number and its return value is what the title
        // must show. The check therefore holds even when the style view settles on another style
        // than the one asked for.
        EXPECT_EQ(titleSub(), "style:" + std::to_string(play->getMapStyleView()->setStyle(i + 1)));
    }
    key(K::KEY_F12);
    EXPECT_EQ(titleSub(), "style:0");
    view->onKeyReleased(K::KEY_CTRL, nullptr);
}

TEST_F(ObjView, RightButtonRectanglesWithModifiersAndLocks) {
    ASSERT_NE(start(2), nullptr);
    // The larger id is created first and the two stand close together, so one small rectangle
    // covers both and the Ctrl rule below has to choose by id.
    engine::Node* a = addBuilding(100005, LocRf3(0.3f, 0.3f, 0.f));
    engine::Node* b = addBuilding(100003, LocRf3(0.32f, 0.32f, 0.f));
    ASSERT_TRUE(a && b);
    const PosW lo = worldOf(LocRf3(0.3f, 0.3f, 0.f)) - engine::Vec2(4, 4);
    const PosW hi = worldOf(LocRf3(0.32f, 0.32f, 0.f)) + engine::Vec2(4, 4);
    // Far enough from both buildings that a 3 by 3 rectangle touches neither, which the Ctrl drag
    // over it confirms.
    const PosW emptyLo = worldOf(LocRf3(0.9f, 0.1f, 0.f)), emptyHi = emptyLo + engine::Vec2(3, 3);

    // Without a modifier the rectangle takes everything in it. This also proves that lo and hi
    // cover both buildings, on which the later steps depend.
    drag(lo, hi);
    EXPECT_EQ(view->getSelectNodes().size(), 2u);
    view->onKeyPressed(K::KEY_CTRL, nullptr);
    drag(lo, hi);
    EXPECT_EQ(view->getSelectOrder(), Nodes{a}) << "Ctrl keeps the largest building id";
    // With Ctrl held, a rectangle over nothing clears the selection; with Shift, tested next, it
    // keeps what was selected.
    drag(emptyLo, emptyHi);
    EXPECT_TRUE(view->getSelectNodes().empty());
    view->onKeyReleased(K::KEY_CTRL, nullptr);
    view->select(a);
    view->onKeyPressed(K::KEY_SHIFT, nullptr);
    drag(emptyLo, emptyHi);
    EXPECT_EQ(view->getSelectOrder(), Nodes{a});
    // Shift adds: b joins, and a, which is in the rectangle and already selected, is not counted
    // twice.
    drag(lo, hi);
    EXPECT_EQ(view->getSelectNodes().size(), 2u);
    view->onKeyReleased(K::KEY_SHIFT, nullptr);
    view->onKeyPressed(K::KEY_ALT, nullptr);
    view->select_cancel_all();
    // Both are selected anew so that Alt has something to take out; the same rectangle then
    // removes exactly these two.
    view->select(Nodes{a, b});
    drag(lo, hi);
    EXPECT_TRUE(view->getSelectNodes().empty());
    view->onKeyReleased(K::KEY_ALT, nullptr);

    // Locked objects are never picked; 2 and 3 are not outlined either.
    for (int lock : {1, 2, 3}) {
        SCOPED_TRACE(lock);
        // The same drag selected both buildings at the start of the test, so an empty selection
        // can come only from the lock.
        obj(a)->setLockEdit(lock);
        obj(b)->setLockEdit(lock);
        drag(lo, hi);
        EXPECT_TRUE(view->getSelectNodes().empty());
    }

    // With only a press and one move, the rectangle is never moved: the first move is ignored.
    obj(a)->setLockEdit(0);
    obj(b)->setLockEdit(0);
    using T = engine::EventMouse::MouseEventType;
    mouse(T::MOUSE_DOWN, lo);
    mouse(T::MOUSE_MOVE, hi);
    // Elements 0 and 2 are still equal, so the rectangle has not opened yet although the mouse is
    // at hi. A drag that should cover an area needs at least a second move or a release.
    EXPECT_EQ(view->getPosRectToucher().getPosRect()[0], view->getPosRectToucher().getPosRect()[2]);
    mouse(T::MOUSE_UP, hi);
}

// An Alt rectangle that takes one node out empties the order of adding; the nodes still selected
// are moved, grouped, cloned, named by "id?" and turned all the same.
TEST_F(ObjView, WhatIsLeftAfterAReduceIsStillTheSelection) {
    ASSERT_NE(start(2), nullptr);
    // The three stand eight cells apart along an axis, so the small rectangle drawn around the
    // last one can't catch the others.
    engine::Node* a = addBuilding(100005, LocRf3(-4.f, 4.f, 0.f));
    engine::Node* b = addBuilding(100003, LocRf3(4.f, 4.f, 0.f));
    engine::Node* gone = addBuilding(100004, LocRf3(4.f, -4.f, 0.f));
    ASSERT_TRUE(a && b && gone);
    // Selects all three and takes the last one out with Alt. An ASSERT in a lambda leaves only the
    // lambda, so the test itself goes on after a failure in here.
    const auto reduceToAB = [&] {
        view->select(Nodes{a, b, gone});
        view->onKeyPressed(K::KEY_ALT, nullptr);
        const PosW at = worldOf(LocRf3(4.f, -4.f, 0.f));
        drag(at - engine::Vec2(4, 4), at + engine::Vec2(4, 4));
        view->onKeyReleased(K::KEY_ALT, nullptr);
        ASSERT_TRUE(view->getSelectOrder().empty());
        // Compared as a set, because the order of adding is empty at this point and promises
        // nothing.
        ASSERT_EQ(view->getSelectNodes(), (std::unordered_set<engine::Node*>{a, b}));
    };
    InputAnswers input;
    reduceToAB();
    // Taken after the reduce and before the key, so that the shift of a and b and the rest of the
    // third building can be told apart.
    const LocRf3 was[] = {obj(a)->getLocRf3(), obj(b)->getLocRf3(), obj(gone)->getLocRf3()};
    view->onKeyPressed(K::KEY_LEFT_ARROW, nullptr);
    view->onKeyReleased(K::KEY_LEFT_ARROW, nullptr);
    EXPECT_NEAR(obj(a)->getLocRf3().x - was[0].x, -0.1f, 1e-4f);
    EXPECT_NEAR(obj(b)->getLocRf3().x - was[1].x, -0.1f, 1e-4f);
    EXPECT_EQ(obj(gone)->getLocRf3(), was[2]);

    input.answers = {"9"};
    key(K::KEY_G);
    EXPECT_EQ(MapNodeEditing::getBuildingData(a)->groupId, 9);
    EXPECT_EQ(MapNodeEditing::getBuildingData(b)->groupId, 9);
    EXPECT_NE(MapNodeEditing::getBuildingData(gone)->groupId, 9);

    // The preset text of the question lists what is selected even though the order of adding is
    // empty. The cancel marker is then read as ids that name nothing, which clears the selection;
    // that is why reduceToAB() runs again below.
    input.answers = {"$RET_CANCEL"};
    click(10110);
    EXPECT_EQ(input.requests.back().text, "100005,100003");

    reduceToAB();
    // Counted just before the clone, so that the growth by two belongs to Ctrl+C alone and the
    // third building is seen not to be copied.
    const size_t records = buildings()->getDatas().size();
    view->onKeyPressed(K::KEY_CTRL, nullptr);
    key(K::KEY_C);
    view->onKeyReleased(K::KEY_CTRL, nullptr);
    EXPECT_EQ(buildings()->getDatas().size(), records + 2);
    EXPECT_EQ(view->getSelection().size(), 2u);

    // Mode 3: F turns the armatures left selected.
    ASSERT_NE(start(3), nullptr);
    // Looked up in the new scene; a, b and the earlier view are not used any more.
    engine::Node* walker = view->findNode_Tag(fixture_stage::kWalker);
    engine::Node* trap = view->findNode_Tag(fixture_stage::kTrap);
    ASSERT_TRUE(walker && trap);
    view->select(Nodes{walker, trap});
    // Does directly what the Alt rectangle did above: one node leaves and the order of adding is
    // emptied, while the walker stays selected.
    view->select_reduce(Nodes{trap});
    ASSERT_TRUE(view->getSelectOrder().empty());
    const int trapFace = obj(trap)->getFaceAngleFix();
    input.answers = {"3"};
    key(K::KEY_F);
    // The expected angle comes from calcFaceAngle itself, so the test fixes which face is passed
    // on and not how an angle is calculated.
    EXPECT_EQ(obj(walker)->getFaceAngleFix(), MapObjBase::calcFaceAngle(3, 3.f).angleFix);
    EXPECT_EQ(obj(trap)->getFaceAngleFix(), trapFace);
}

TEST_F(ObjView, MouseMovesOnTheGroundInHeightAndOfTheAnchor) {
    ASSERT_NE(start(2), nullptr);
    engine::Node* house = building(1);
    view->select(house);
    const LocRf3 start = obj(house)->getLocRf3();
    using T = engine::EventMouse::MouseEventType;
    view->onKeyPressed(K::KEY_Z, nullptr);
    const PosW p(600, 300);
    mouse(T::MOUSE_DOWN, p);
    mouse(T::MOUSE_MOVE, p + engine::Vec2(0, 50));
    EXPECT_EQ(obj(house)->getLocRf3(), start) << "the first move is ignored";
    mouse(T::MOUSE_MOVE, p + engine::Vec2(0, 100));
    mouse(T::MOUSE_UP, p + engine::Vec2(0, 200));
    // From press to release the mouse travels 200 units upwards, and the height ends 2 above the
    // start.
    EXPECT_NEAR(obj(house)->getLocRf3_z(), start.z + 2.f, 1e-4f);
    view->onKeyReleased(K::KEY_Z, nullptr);

    // Anchor move: the press picks the anchor under the point, the drag moves the dot.
    view->select_cancel_all();
    view->onKeyPressed(K::KEY_A, nullptr);
    // A node's position is where its anchor point lies in its parent's space, so this is the
    // anchor's place on screen. The selection was emptied before, which leaves it to the press to
    // find the house from that point.
    const PosW dot = house->getParent()->convertToWorldSpace(house->getPosition());
    mouse(T::MOUSE_DOWN, dot);
    EXPECT_EQ(view->getSelectOne(), house);
    // Uses up the first move, which is ignored, without leaving the spot. The release then brings
    // the dot to its target.
    mouse(T::MOUSE_MOVE, dot);
    // The point (0, 0) in node space is the lower left corner of the picture, so dropping the dot
    // there must give the anchor (0, 0).
    const PosW picture = house->convertToWorldSpace(engine::Vec2(0, 0));
    mouse(T::MOUSE_UP, picture);
    EXPECT_NEAR(house->getAnchorPoint().x, 0.f, 1e-3f);
    EXPECT_NEAR(house->getAnchorPoint().y, 0.f, 1e-3f);
    EXPECT_EQ(MapNodeEditing::getBuildingData(house)->anchor, house->getAnchorPoint());
}

TEST_F(ObjView, BuildingsCloneCreateAndDelete) {
    ASSERT_NE(start(2), nullptr);
    engine::Node* house = building(1);
    engine::Node* fence = building(2);
    // Object and record are both set by hand, because no editor move runs here that would keep the
    // two equal.
    obj(house)->setLocRf3(LocRf3(-5.f, 5.f, 2.f));
    MapNodeEditing::getBuildingData(house)->location = LocRf3(-5.f, 5.f, 2.f);
    // The screen point of cell (1, 1) at height 2. The same point belongs to another cell at
    // another height, so the copy lands on (1, 1) only if the copied height is taken into account.
    const PosW mouseAt = worldOf(LocRf3(1.f, 1.f, 2.f));
    view->setMousePosW(mouseAt);
    view->select(house);
    view->onKeyPressed(K::KEY_CTRL, nullptr);
    key(K::KEY_C);
    ASSERT_EQ(view->getSelectOrder().size(), 1u);
    engine::Node* copy = view->getSelectOne();
    EXPECT_NE(copy, house);
    EXPECT_NEAR(obj(copy)->getLocRf3().x, 1.f, 1e-3f);
    EXPECT_NEAR(obj(copy)->getLocRf3().y, 1.f, 1e-3f);
    EXPECT_EQ(obj(copy)->getLocRf3_z(), 2.f) << "drawn under the mouse at the copied height";

    // With more than one node selected the mouse position plays no part: each copy stands exactly
    // where its source stands, and the copies are selected in the order of their sources.
    view->select(Nodes{house, fence});
    key(K::KEY_C);
    ASSERT_EQ(view->getSelectOrder().size(), 2u);
    EXPECT_EQ(obj(view->getSelectOrder()[0])->getLocRf3(), obj(house)->getLocRf3());
    EXPECT_EQ(obj(view->getSelectOrder()[1])->getLocRf3(), obj(fence)->getLocRf3());
    view->onKeyReleased(K::KEY_CTRL, nullptr);

    // The pair is the writer and the reader. Insert only reads, taking the text as the name of the
    // new building, so the writer can stay null.
    UtilUI::setClipboard({nullptr, [] { return std::string("fixture_fence"); }});
    key(K::KEY_INSERT);
    ASSERT_EQ(view->getSelectOrder().size(), 1u);
    EXPECT_EQ(MapNodeEditing::getBuildingData(view->getSelectOne())->name, "fixture_fence");

    // Counted after the clones and the inserted fence, so the difference of two is the deletion
    // alone. The nodes of house and fence are not used after the Delete key.
    const size_t before = buildings()->getDatas().size();
    view->select(Nodes{house, fence});
    key(K::KEY_DELETE);
    EXPECT_TRUE(view->getSelectNodes().empty());
    EXPECT_EQ(buildings()->getDatas().size(), before - 2);
    EXPECT_EQ(building(1), nullptr);
    InputAnswers input;
    key(K::KEY_O);
    EXPECT_TRUE(input.requests.empty()) << "O needs two armatures in the selection order";

    // Mode 3 clones, creates and deletes nothing.
    ASSERT_NE(start(3), nullptr);
    for (K k : {K::KEY_INSERT, K::KEY_DELETE}) {
        // Cleared for each key, so that the message found belongs to this key and not to the one
        // before.
        engine::clearMessageBoxes();
        key(k);
        EXPECT_EQ(lastBox(), "unimplement! / info");
    }
}

TEST_F(ObjView, IdsAndFindByTag) {
    ASSERT_NE(start(2), nullptr);
    engine::Node* house = building(1);
    engine::Node* fence = building(2);
    InputAnswers input;
    view->select(house);
    const engine::Vec2 camera = play->getMapCamera()->getPosition();
    input.answers = {"2"};
    // The question opens with the id of the current selection, "1" for the house, and the answer
    // replaces that selection.
    click(10110);
    EXPECT_EQ(input.requests.back().text, "1");
    EXPECT_EQ(view->getSelectOrder(), Nodes{fence});
    EXPECT_EQ(play->getMapCamera()->getPosition(), camera) << "one id leaves the camera";
    input.answers = {"1,2"};
    click(10110);
    EXPECT_EQ(view->getSelectOrder(), (Nodes{house, fence}));
    // With two ids the camera goes to the first one named, here the house. The selection keeps the
    // order of the answer.
    EXPECT_EQ(play->getMapCamera()->getPosition(), map->convert_LocRf3_to_PosL(obj(house)->getLocRf3()));
    input.answers = {"$RET_CANCEL"};
    click(10110);
    EXPECT_TRUE(view->getSelectNodes().empty()) << "the cancel marker is read as ids, naming none";

    // Copy of the place in the move modes; find by the tag on the clipboard.
    std::string clip;
    // The writer stores into clip, while the reader gives "2" whatever has been copied, so the
    // find button below has the fence's tag to look for.
    UtilUI::setClipboard({[&](const std::string& t) { clip = t; }, [] { return std::string("2"); }});
    view->select(house);
    // X and Z copy the location and A copies the anchor, each with two decimals in brackets. The
    // last row holds no mode key.
    const struct {
        K key;
        const char* text;  // "" leaves the clipboard alone
    } copies[] = {
        {K::KEY_X, "[-5.00,5.00,0.00]"}, {K::KEY_Z, "[-5.00,5.00,0.00]"}, {K::KEY_A, "[0.50,0.00]"}, {K::KEY_NONE, ""}};
    for (const auto& c : copies) {
        // Emptied before each click, so that an empty clip in the last row means that nothing was
        // written.
        clip.clear();
        view->onKeyPressed(c.key, nullptr);
        click(MapBaseEditorView::kTagCopy);
        EXPECT_EQ(clip, c.text) << int(c.key);
        view->onKeyReleased(c.key, nullptr);
    }
    click(MapBaseEditorView::kTagFind);
    EXPECT_EQ(play->getMapCamera()->getPosition(), fence->getPosition());

    // Ids on screen follow their nodes until the key goes up.
    view->onKeyPressed(K::KEY_I, nullptr);
    auto* marker = dynamic_cast<UiTipLabel*>(view->getFollow(house));
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->getLabel()->getString(), "id:1");
    view->onKeyReleased(K::KEY_I, nullptr);
    EXPECT_EQ(view->getFollow(house), nullptr);
}

TEST_F(ObjView, GroupsSaveAndOffsets) {
    ASSERT_NE(start(2), nullptr);
    InputAnswers input;
    // The first answer is refused as a parameter. The second passes that check and fails on the
    // lookup, because nothing is put into group 7 until G is used below.
    const struct {
        const char* answer;
        const char* box;
    } cases[] = {{"3,5", "error: param is invalid! / error"}, {"7,1", "error: can't find this group id! / error"}};
    for (const auto& c : cases) {
        engine::clearMessageBoxes();
        input.answers = {c.answer};
        click(10116);
        EXPECT_EQ(lastBox(), c.box) << c.answer;
    }
    engine::Node* a = addBuilding(100005, LocRf3(3.f, 3.f, 0.f));
    engine::Node* b = addBuilding(100003, LocRf3(4.f, 4.f, 0.f));
    view->select(Nodes{a, b});
    view->saveSelectNodesProperties();
    input.answers = {"7"};
    key(K::KEY_G);
    engine::clearMessageBoxes();
    // The second number 2 on this button hides the members of the group. An empty lastBox() means
    // that no error was shown.
    input.answers = {"7,2"};
    click(10117);
    EXPECT_TRUE(lastBox().empty());
    EXPECT_FALSE(a->isVisible());
    EXPECT_FALSE(b->isVisible());
    // The hidden buildings are still selected, so G can move them from group 7 to group 5 before
    // the selection is emptied.
    input.answers = {"5"};
    key(K::KEY_G);
    view->select_cancel_all();
    input.answers = {"5"};
    click(10118);
    EXPECT_EQ(view->getSelectNodes(), (std::unordered_set<engine::Node*>{a, b}));
    input.answers = {"99"};
    click(10118);
    EXPECT_EQ(lastBox(), "error: can't find this group id! / error");
    EXPECT_EQ(view->getSelectNodes().size(), 2u) << "the selection stays";
    click(10112);  // the building table's save writes nothing

    // Mode 3: save keeps the marks when the table's save fails; O's offset with numbers that are
    // not finite counts them as 0.
    ASSERT_NE(start(3), nullptr);
    engine::Node* walker = view->findNode_Tag(fixture_stage::kWalker);
    engine::Node* trap = view->findNode_Tag(fixture_stage::kTrap);
    ASSERT_TRUE(walker && trap);
    view->select(Nodes{walker, trap});
    // The press alone already marks both records as changed; the release isn't needed for it.
    view->onKeyPressed(K::KEY_UP_ARROW, nullptr);
    Nodes dirty;
    view->find_nodes_by_dirty(dirty);
    EXPECT_EQ(dirty.size(), 2u);
    click(10112);
    // Emptied before the second search, so that the two nodes counted can't be left over from the
    // first.
    dirty.clear();
    view->find_nodes_by_dirty(dirty);
    EXPECT_EQ(dirty.size(), 2u);
    engine::clearMessageBoxes();
    click(10116);
    // This button's text has no exclamation mark, unlike those of Insert, Delete and the cut, and
    // it is compared exactly.
    EXPECT_EQ(lastBox(), "unimplement / info");

    // D plays a movement with a face and a variant, F faces every selected armature.
    view->select(walker);
    // The parts are the movement, the face and the variant. Only the face, 2, is compared here.
    input.answers = {"walk,2,1"};
    key(K::KEY_D);
    EXPECT_EQ(obj(walker)->getFaceAngleFix(), MapObjBase::calcFaceAngle(2, 2.f).angleFix);
    input.answers = {"list"};
    key(K::KEY_D);  // fewer than three parts: the movement list goes to the text area
    view->select(Nodes{walker, trap});
    input.answers = {"3"};
    key(K::KEY_F);
    for (engine::Node* n : {walker, trap})
        EXPECT_EQ(obj(n)->getFaceAngleFix(), MapObjBase::calcFaceAngle(3, 3.f).angleFix);
    EXPECT_EQ(input.requests.back().title, "input faceAngle: (int)");

    input.answers = {"[1,nan,inf]"};
    key(K::KEY_O);
    EXPECT_EQ(input.requests.back().title, "[locRf3 offset] parent->child");
    // The first node selected is the parent and the second the child, so the trap is placed
    // relative to the walker. From "[1,nan,inf]" only the 1 remains, and the trap ends one unit
    // along x from the walker.
    const LocRf3 expected = obj(walker)->getLocRf3() + LocRf3(1.f, 0.f, 0.f);
    EXPECT_EQ(obj(trap)->getLocRf3(), expected);
}

TEST_F(ObjView, ScreenshotOfTheWholeMap) {
    ASSERT_NE(start(2), nullptr);
    EXPECT_EQ(MapObjEditorView::screenshotPathOf("town"),
              MapBaseEditorView::writablePathOf("screenshot_mapView_town.png"));
    // Names with a separator or a parent folder give an empty path, so a stage name can't lead the
    // picture out of the writable folder.
    for (const char* bad : {"../up", "a/b", "a\\b", "/abs", ".."})
        EXPECT_EQ(MapObjEditorView::screenshotPathOf(bad), "") << bad;
    click(10114);
    // Lock 2 is one of the values that also take an object's outline away, as the test of the
    // rectangles describes.
    for (engine::Node* n : view->activeNodes()) EXPECT_EQ(obj(n)->getLockEdit(), 2);
    EXPECT_EQ(engine::Renderer::getInstance()->getVisibilityCheckMode(), 0);
    EXPECT_EQ(view->getLastScreenshot(), "") << "taken 0.1 s later";
    view->resume();  // the scene is not running here: let the view's actions run
    // Twelve steps of 1/60 s make 0.2 s, which is past the delay of 0.1 s with some steps to
    // spare.
    for (int i = 0; i < 12; ++i) engine::Director::getInstance()->getActionManager()->update(1.f / 60.f);
    const std::string path = MapObjEditorView::screenshotPathOf(fixture_stage::kStageName);
    EXPECT_EQ(view->getLastScreenshot(), path);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(engine::Renderer::getInstance()->getVisibilityCheckMode(), 0) << "restored";
}

TEST_F(ObjView, CuttingAWidePictureReplacesTheBuildingByItsTiles) {
    // Written before the building is made from it. At this width the cut gives two tiles, as the
    // names at the end show.
    writePicture(root / "pkg" / "game_field/img/map/map_1/wide.png", 2049, 10);
    // The tiles are written below the writable folder, where the file layer does not look: their
    // buildings still get their pictures.
    ASSERT_NE(start(2), nullptr);
    engine::Node* wide = addBuilding(100007, LocRf3(0.4f, 0.4f, 0.f), "wide");
    ASSERT_NE(wide, nullptr);
    // A value that can be recognised on the tiles: each one has to take it over from the building
    // that was cut. The node itself is not used after the click.
    MapNodeEditing::getBuildingData(wide)->funcBits = 6;
    view->select(wide);
    click(10115);
    EXPECT_EQ(lastBox(), "cut image success! / info");
    EXPECT_EQ(view->findNode_Tag(100007), nullptr) << "the cut building goes";
    EXPECT_EQ(buildings()->findDataById(100007), nullptr);
    std::vector<std::string> names;
    // The new tiles become the selection in the order in which they were cut, so the names can be
    // compared as a list.
    for (engine::Node* n : view->getSelectOrder()) {
        names.push_back(MapNodeEditing::getBuildingData(n)->name);
        EXPECT_EQ(MapNodeEditing::getBuildingData(n)->funcBits, 6);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"wide_cut0", "wide_cut1"}));

    // Nothing selected: no cut, no message; mode 3 has none.
    engine::clearMessageBoxes();
    view->select_cancel_all();
    click(10115);
    EXPECT_TRUE(lastBox().empty());
    ASSERT_NE(start(3), nullptr);
    click(10115);
    EXPECT_EQ(lastBox(), "unimplement! / info");
}

// A cut that cannot make every tile keeps the building and leaves no tile record behind: a
// picture that cannot be read gives no tile.
TEST_F(ObjView, ACutThatMakesNoTileSaysSoAndKeepsTheBuilding) {
    writePicture(root / "pkg" / "game_field/img/map/map_1/wide.png", 2049, 10);
    const struct {
        const char* name;
        const char* box;
    } cases[] = {{"missing", "error: cut image made 0 of 0 tiles, the building is kept! / error"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(start(2), nullptr);
        engine::Node* source = addBuilding(100007, LocRf3(0.4f, 0.4f, 0.f), "wide");
        ASSERT_NE(source, nullptr);
        // The sprite was made with a picture that exists. Only now does the record name one that
        // doesn't, so the building is there but the cut finds nothing to read, hence "0 of 0".
        MapNodeEditing::getBuildingData(source)->name = c.name;
        const size_t records = buildings()->getDatas().size();
        view->select(source);
        engine::clearMessageBoxes();
        click(10115);
        EXPECT_EQ(lastBox(), c.box);
        // The count includes the source building, so equality shows both that it was kept and that
        // no tile was added.
        EXPECT_EQ(buildings()->getDatas().size(), records) << "no tile record is left";
        EXPECT_EQ(view->findNode_Tag(100007), source);
        EXPECT_EQ(view->getSelection(), Nodes{source});
    }
}

TEST_F(ObjView, CommandsMoveTheTestObject) {
    ASSERT_NE(start(2), nullptr);
    view->select_test(view->findNode_Tag(fixture_stage::kWalker));  // the fixture has no test armature
    MapObjArmature* test = view->getSelectOne_test();
    ASSERT_NE(test, nullptr);
    MoveComponent* move = test->getMoveComponent();
    ASSERT_NE(move, nullptr);
    using M = MoveComponent;
    // Move type, then duration, speed and face type as the move record keeps them (-1: the
    // speed decides, so the duration read back is the computed one and not compared).
    const struct {
        const char* name;
        std::vector<std::string> args;
        int type;
        float duration, speed;
        int face;
    } cases[] = {{"moveTo", {"x", "2", "5"}, M::kMove_Straight, 2.f, -1.f, 0},
                 {"moveTo", {}, M::kMove_Straight, -1.f, 8.f, 0},
                 {"moveTo", {"x", "nan", "inf"}, M::kMove_Straight, -1.f, 8.f, 0},
                 {"rangTo", {"x"}, M::kMove_Rang, -1.f, 8.f, 3},
                 {"mover", {"1"}, M::kMove_None, 0.f, 0.f, 0}};
    for (const auto& c : cases) {
        // Several rows have the name moveTo; the number of arguments added to it helps to tell
        // them apart in a failure message.
        SCOPED_TRACE(c.name + std::to_string(c.args.size()));
        // Stops what the previous row started, so the type read after the command is the work of
        // this command alone.
        move->moveBreak();
        ASSERT_EQ(move->getMoveType(), M::kMove_None);
        view->onCmdRun(c.name, c.args);
        EXPECT_EQ(move->getMoveType(), c.type);
        if (c.type == M::kMove_Straight) {
            const LocRf3MoveToParam* p = move->getMoveToParam();
            if (c.duration > 0) {
                EXPECT_EQ(p->duration, c.duration);
            }
            if (c.speed > 0) {
                EXPECT_EQ(p->speed, c.speed);
            }
            EXPECT_EQ(p->faceType, c.face);
            EXPECT_EQ(p->moveId, 100);
            // Holds for the row with "nan" and "inf" too: neither may get into the move record.
            EXPECT_TRUE(std::isfinite(p->duration));
        } else if (c.type == M::kMove_Rang) {
            EXPECT_EQ(move->getRangToParam()->faceType, c.face);
        }
    }
    move->moveBreak();
    view->onCmdRun("paraTo", {"x"});
    EXPECT_NE(move->getMoveType(), M::kMove_None) << "the jump starts";
    move->moveBreak();
}

// With the defaults (no switch file) no object editor view comes into the play.
TEST_F(ObjView, GuardNoViewWithTheDefaults) {
    // The switch file must go before the scene is made. The scene is then built by hand, because
    // start() would expect a view that doesn't come here.
    switchFile.reset();
    play = new ScenePlayStage();
    play->SetNameIdentity("ScenePlayStage", nullptr);
    ASSERT_TRUE(play->init());
    EXPECT_EQ(dynamic_cast<MapObjEditorView*>(play->getEditorView()), nullptr);
    // Looks in two places, since a view could be missing from the scene's own pointer and still
    // hang in the editor layer of the map.
    Nodes found;
    play->GetMap45SpaceView()->getChildrenNodes(found, MapNodeEditing::kTagAny, Map45SpaceView::kLayer_EditorView);
    for (engine::Node* n : found) EXPECT_EQ(dynamic_cast<MapObjEditorView*>(n), nullptr);
}

}  // namespace
