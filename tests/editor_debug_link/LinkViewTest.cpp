// The link editor view (mode 5) on the fixture stage, hosted by the play scene through the
// editor's link: the rubber band, point moves, A and D, the copies, the macro export and Ctrl+1.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Editor/MapLinkEditorView.h"
#include "Editor/MapPointMgr.h"
#include "GameRender/Map/MapCamera.h"
#include "UI/UiTextCheckBox.h"
#include "UI/UiTipLabel.h"
#include "engine/DrawNode.h"
#include "tests/editor_view/EditorHostFixture.h"

namespace editor_debug_link {
namespace {

using editor_test::K;
using editor_test::MouseType;
using editor_test::Nodes;
using ViewHost = editor_test::HostedEditorTest;
using editor_test::InputAnswers;
using Link = MapLinkEditorView::DrawElementMapLink;

// The selected indexes of a link, in ascending order.
std::vector<int> selectedOf(const MapLinkEditorView* view, int linkId) {
    std::vector<int> out;
    auto it = view->getSelection().find(linkId);
    if (it == view->getSelection().end()) return out;
    for (const auto& [index, data] : it->second->points) out.push_back(index);
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<LocRf3> pointsOf(const Link* link) {
    std::vector<LocRf3> out;
    for (const LocRf3* p : link->points) out.push_back(*p);
    return out;
}

class LinkView : public ViewHost {
protected:
    MapLinkEditorView* startLink() {
        view = dynamic_cast<MapLinkEditorView*>(start(UtilEditor::kModeLink));
        return view;
    }
    void bandOver(const LocRf3& lo, const LocRf3& hi) {
        drag(worldOf(lo) - engine::Vec2(20, 20), worldOf(hi) + engine::Vec2(20, 20));
    }
    // Selects the points of the link at the indexes (through the band, one at a time with
    // "Multiple Links" off and the link current).
    void selectPoint(int linkId, int index) {
        view->setCurrentId(linkId);
        const LocRf3 p = *view->findLink(linkId)->points[size_t(index)];
        drag(worldOf(p) - engine::Vec2(2, 2), worldOf(p) + engine::Vec2(2, 2));
    }
    MapLinkEditorView* view = nullptr;
};

TEST_F(LinkView, ModeFiveHostsTheViewWithItsPanelAndNoLink) {
    ASSERT_NE(startLink(), nullptr);
    EXPECT_TRUE(UtilEditor::editorConfig.enabled);
    EXPECT_EQ(MapLinkEditorView::liveCount(), 1);
    EXPECT_TRUE(view->getElements().empty()) << "links come only through addMapLink";
    EXPECT_EQ(view->getCurrentId(), 0);
    EXPECT_EQ(view->getUiNode(MapLinkEditorView::kTagId)->getPosition(), engine::Vec2(1140, 680));
    EXPECT_EQ(view->getUiNode(MapLinkEditorView::kTagTip)->getLocalZOrder(), MapLinkEditorView::kZTip);
    auto* box = dynamic_cast<UiTextCheckBox*>(view->getUiNode(MapLinkEditorView::kTagSelectionMode));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getPosition(), engine::Vec2(980, 670));
    EXPECT_FALSE(box->getIsChecked());
    EXPECT_FALSE(view->getMultipleLinks());
    box->setIsChecked(true, true);
    view->onCheckBoxEventCallback(box, UiTextCheckBox::CHECKBOX_SELECTED);
    EXPECT_TRUE(view->getMultipleLinks());

    // A link gets its anchor (at its first point once drawn) and its id label on a follow marker.
    ASSERT_TRUE(view->addMapLink(7, LocRf3(0, 0, 0), {LocRf3(2, 3, 1), LocRf3(4, 3, 0)}));
    EXPECT_FALSE(view->addMapLink(7, LocRf3(0, 0, 0), {})) << "one link per id";
    const Link* link = view->findLink(7);
    ASSERT_NE(link->anchor, nullptr);
    engine::Node* marker = view->getFollow(link->anchor);
    ASSERT_NE(marker, nullptr);
    auto* label = dynamic_cast<UiTipLabel*>(marker->getChildByTag(MapLinkEditorView::kTagIdLabel));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getLabel()->getString(), "7");
    view->setCurrentId(7);
    view->update(0.f);
    EXPECT_EQ(link->anchor->getPosition(), map->convert_LocRf3_to_PosL(LocRf3(2, 3, 1)));
    // Drawn: one red segment (the current link), a white height line for z 1, two dots.
    size_t lines = 0, dots = 0;
    for (const auto& s : view->getDrawNode()->getShapes()) {
        lines += s.kind == engine::DrawNode::Shape::Kind::Line;
        dots += s.kind == engine::DrawNode::Shape::Kind::SolidCircle;
    }
    EXPECT_EQ(lines, 2u);
    EXPECT_EQ(dots, 2u);
    EXPECT_EQ(view->getDrawNode()->getShapes().front().color, MapLinkEditorView::kSegmentOn);
    stop();
    engine::AutoreleasePool::getInstance()->clear();
    EXPECT_EQ(MapLinkEditorView::liveCount(), 0);
}

TEST_F(LinkView, RubberBandSelectsPointsOfTheCurrentOrOfEveryLink) {
    ASSERT_NE(startLink(), nullptr);
    view->addMapLink(7, LocRf3(0, 0, 0), {LocRf3(1, 1, 0), LocRf3(2, 2, 0), LocRf3(9, 9, 0)});
    view->addMapLink(8, LocRf3(0, 0, 0), {LocRf3(1.5f, 1.5f, 0)});
    const PosW corner = worldOf(LocRf3(1, 1, 0)) - engine::Vec2(40, 40);

    bandOver(LocRf3(1, 1, 0), LocRf3(2, 2, 0));
    EXPECT_TRUE(view->getSelection().empty()) << "\"One Link\" with no link 0";
    view->setCurrentId(7);
    bandOver(LocRf3(1, 1, 0), LocRf3(2, 2, 0));
    EXPECT_EQ(selectedOf(view, 7), (std::vector<int>{0, 1}));
    EXPECT_EQ(view->getSelection().size(), 1u);
    EXPECT_FALSE(view->getSelectionRect().active);

    // A point on the band's edge is in (the band's corner in the map's space is the point).
    MapLinkEditorView::SelectionRect edge;
    edge.corners[0] = map->convert_LocRf3_to_PosL(LocRf3(1, 1, 0)) - engine::Vec2(40, 40);
    edge.corners[2] = map->convert_LocRf3_to_PosL(LocRf3(2, 2, 0));
    MapLinkEditorView::Selection out;
    view->findMultipleSelectionRect(edge, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.at(7)->points.size(), 2u);
    EXPECT_EQ(out.at(7)->points.count(1), 1u);
    EXPECT_EQ(out.at(7)->points.at(1)->point, view->findLink(7)->points[1]);

    auto* box = dynamic_cast<UiTextCheckBox*>(view->getUiNode(MapLinkEditorView::kTagSelectionMode));
    box->setIsChecked(true, true);
    view->onCheckBoxEventCallback(box, 0);
    bandOver(LocRf3(1, 1, 0), LocRf3(2, 2, 0));
    EXPECT_EQ(selectedOf(view, 7), (std::vector<int>{0, 1}));
    EXPECT_EQ(selectedOf(view, 8), (std::vector<int>{0}));
    // Each release replaces the selection; a band over nothing empties it.
    bandOver(LocRf3(9, 9, 0), LocRf3(9, 9, 0));
    EXPECT_EQ(selectedOf(view, 7), (std::vector<int>{2}));
    EXPECT_EQ(view->getSelection().size(), 1u);
    bandOver(LocRf3(-30, -30, 0), LocRf3(-30, -30, 0));
    EXPECT_TRUE(view->getSelection().empty());

    // The band is drawn while the button is held; left-button drags do nothing.
    mouse(MouseType::MOUSE_DOWN, corner);
    mouse(MouseType::MOUSE_MOVE, corner + engine::Vec2(50, 50));
    view->update(0.f);
    EXPECT_TRUE(view->getSelectionRect().active);
    EXPECT_EQ(view->getDrawNode()->getShapes().back().kind, engine::DrawNode::Shape::Kind::SolidPolygon);
    mouse(MouseType::MOUSE_UP, corner + engine::Vec2(50, 50), false);
    EXPECT_TRUE(view->getSelectionRect().active);
    mouse(MouseType::MOUSE_UP, corner + engine::Vec2(50, 50));
    EXPECT_FALSE(view->getSelectionRect().active);
}

TEST_F(LinkView, MovesByKeysAndDragsWithTheTip) {
    ASSERT_NE(startLink(), nullptr);
    view->addMapLink(7, LocRf3(0, 0, 0), {LocRf3(1, 1, 0), LocRf3(2, 2, 0)});
    selectPoint(7, 1);
    ASSERT_EQ(selectedOf(view, 7), std::vector<int>{1});
    auto* tip = view->getTipLabel();
    view->onKeyPressed(K::KEY_LEFT_ARROW, nullptr);
    EXPECT_EQ(view->getEditMode(), MapLinkEditorView::kEdit_MoveXY);
    view->onKeyPressed(K::KEY_LEFT_ARROW, nullptr);  // held: presses add up
    view->update(0.f);
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->getLabel()->getString(), "locRf3:(1.80,2.00,0.00)");
    view->onKeyReleased(K::KEY_LEFT_ARROW, nullptr);
    EXPECT_EQ(view->getEditMode(), MapLinkEditorView::kEdit_Select);
    view->update(0.f);
    EXPECT_FALSE(tip->isVisible());
    EXPECT_TRUE(view->findLink(7)->dirty);
    key(K::KEY_KP_PLUS);
    key(K::KEY_KP_MINUS);
    key(K::KEY_KP_PLUS);
    EXPECT_NEAR(view->findLink(7)->points[1]->z, 1.f, 1e-5f);
    EXPECT_EQ(*view->findLink(7)->points[0], LocRf3(1, 1, 0)) << "only the selected point";

    // X: a drag moves by the ground distance from the press; Z: by the height of the vertical one.
    view->onKeyPressed(K::KEY_X, nullptr);
    const LocRf3 start = *view->findLink(7)->points[1];
    const PosW p = worldOf(LocRf3(4, 4, 0));
    mouse(MouseType::MOUSE_DOWN, p);
    mouse(MouseType::MOUSE_MOVE, worldOf(LocRf3(5, 4, 0)));
    mouse(MouseType::MOUSE_MOVE, worldOf(LocRf3(5, 6, 0)));
    mouse(MouseType::MOUSE_UP, worldOf(LocRf3(5, 6, 0)));
    const LocRf3 moved = *view->findLink(7)->points[1];
    EXPECT_NEAR(moved.x, start.x + 1.f, 1e-3f);
    EXPECT_NEAR(moved.y, start.y + 2.f, 1e-3f);
    EXPECT_EQ(moved.z, start.z);
    view->onKeyReleased(K::KEY_X, nullptr);
    view->onKeyPressed(K::KEY_Z, nullptr);
    mouse(MouseType::MOUSE_DOWN, p);
    mouse(MouseType::MOUSE_MOVE, p + engine::Vec2(0, 40));
    EXPECT_NEAR(view->findLink(7)->points[1]->z, moved.z + map->convert_PosWy_to_LocRf3z(40.f), 1e-4f);
    view->onKeyReleased(K::KEY_Z, nullptr);  // the drag ends with the mode
    mouse(MouseType::MOUSE_MOVE, p + engine::Vec2(0, 80));
    EXPECT_NEAR(view->findLink(7)->points[1]->z, moved.z + map->convert_PosWy_to_LocRf3z(40.f), 1e-4f);
}

TEST_F(LinkView, AddAndDeletePoints) {
    ASSERT_NE(startLink(), nullptr);
    view->addMapLink(7, LocRf3(5, 5, 0), {LocRf3(1, 1, 0), LocRf3(3, 1, 0), LocRf3(3, 3, 2)});
    Link* link = view->findLink(7);

    // A on the last point: 1 along +x; in the middle: the midpoint, selected at k + 1.
    selectPoint(7, 2);
    key(K::KEY_A);
    EXPECT_EQ(view->getEditMode(), MapLinkEditorView::kEdit_Select);
    ASSERT_EQ(link->points.size(), 4u);
    EXPECT_EQ(*link->points[3], LocRf3(4, 3, 2));
    EXPECT_EQ(selectedOf(view, 7), std::vector<int>{3});
    selectPoint(7, 0);
    key(K::KEY_A);
    EXPECT_EQ(pointsOf(link), (std::vector<LocRf3>{{1, 1, 0}, {2, 1, 0}, {3, 1, 0}, {3, 3, 2}, {4, 3, 2}}));
    EXPECT_EQ(selectedOf(view, 7), std::vector<int>{1});
    EXPECT_TRUE(link->dirty);

    // D on the first, on the last, then on the only point.
    selectPoint(7, 0);
    key(K::KEY_D);
    EXPECT_EQ(pointsOf(link), (std::vector<LocRf3>{{2, 1, 0}, {3, 1, 0}, {3, 3, 2}, {4, 3, 2}}));
    EXPECT_EQ(selectedOf(view, 7), std::vector<int>{0}) << "the former second point";
    selectPoint(7, 3);
    key(K::KEY_D);
    EXPECT_EQ(pointsOf(link), (std::vector<LocRf3>{{2, 1, 0}, {3, 1, 0}, {3, 3, 2}}));
    EXPECT_EQ(selectedOf(view, 7), std::vector<int>{2}) << "the point before it";
    key(K::KEY_D);
    key(K::KEY_D);
    EXPECT_EQ(selectedOf(view, 7), std::vector<int>{0});
    key(K::KEY_D);
    EXPECT_TRUE(link->points.empty());
    EXPECT_TRUE(selectedOf(view, 7).empty());
    key(K::KEY_D);  // nothing selected: nothing happens
    // A with no selected point appends the base point and selects it.
    key(K::KEY_A);
    EXPECT_EQ(pointsOf(link), std::vector<LocRf3>{LocRf3(5, 5, 0)});
    EXPECT_EQ(link->points[0], link->basePoint);
    EXPECT_EQ(selectedOf(view, 7), std::vector<int>{0});

    // A with two selected points does nothing.
    view->addMapLink(9, LocRf3(0, 0, 0), {LocRf3(10, 10, 0), LocRf3(10.2f, 10, 0)});
    view->setCurrentId(9);
    bandOver(LocRf3(10, 10, 0), LocRf3(10.2f, 10, 0));
    ASSERT_EQ(selectedOf(view, 9), (std::vector<int>{0, 1}));
    key(K::KEY_A);
    key(K::KEY_D);
    EXPECT_EQ(view->findLink(9)->points.size(), 2u);
}

// Selected indexes that no longer name a point of the link are skipped everywhere.
class StaleLinkView : public MapLinkEditorView {
public:
    static StaleLinkView* create() {
        auto* v = new StaleLinkView();
        v->init();
        v->autorelease();
        return v;
    }
    void selectIndex(int linkId, int index) {
        auto& select = selection[linkId];
        if (!select) select = std::make_unique<SelectData>();
        select->linkId = linkId;
        select->points[index] = std::make_unique<SelectPointData>();
    }
};

TEST_F(LinkView, IndexesOutsideTheLinkAreSkipped) {
    EditorViews::setCreator(UtilEditor::kModeLink,
                            [] { return static_cast<MapBaseEditorView*>(StaleLinkView::create()); });
    auto* stale = dynamic_cast<StaleLinkView*>(start(UtilEditor::kModeLink));
    ASSERT_NE(stale, nullptr);
    view = stale;
    view->addMapLink(7, LocRf3(0, 0, 0), {LocRf3(1, 1, 0), LocRf3(2, 2, 0)});
    const std::vector<LocRf3> before = pointsOf(view->findLink(7));
    view->update(0.f);  // edit mode 1 hides the tip
    for (int index : {2, -1, 1000}) {
        SCOPED_TRACE(index);
        view->cleanSelectDatas();
        stale->selectIndex(7, index);
        for (K k : {K::KEY_LEFT_ARROW, K::KEY_KP_PLUS, K::KEY_A, K::KEY_D}) {
            view->onKeyPressed(k, nullptr);
            view->update(0.f);
            click(MapBaseEditorView::kTagCopy);
            view->onKeyReleased(k, nullptr);
        }
        EXPECT_EQ(pointsOf(view->findLink(7)), before);
        EXPECT_FALSE(view->getTipLabel()->isVisible());
    }
    EXPECT_EQ(puts, 0);
}

TEST_F(LinkView, CopiesFindAndIdDialog) {
    ASSERT_NE(startLink(), nullptr);
    view->addMapLink(3, LocRf3(0, 0, 0), {LocRf3(1.5f, 2, 0.25f)});
    view->addMapLink(7, LocRf3(0, 0, 0), {LocRf3(6, 6, 0), LocRf3(8.25f, 6, 0)});
    view->setCurrentId(7);
    view->onKeyPressed(K::KEY_X, nullptr);
    click(MapBaseEditorView::kTagCopy);
    EXPECT_EQ(puts, 0) << "no selection";
    view->onKeyReleased(K::KEY_X, nullptr);
    selectPoint(7, 1);
    view->onKeyPressed(K::KEY_X, nullptr);
    click(MapBaseEditorView::kTagCopy);
    EXPECT_EQ(clip, "[8.25,6.00,0.00]");
    view->onKeyReleased(K::KEY_X, nullptr);
    bandOver(LocRf3(6, 6, 0), LocRf3(8.25f, 6, 0));
    view->onKeyPressed(K::KEY_Z, nullptr);
    click(MapBaseEditorView::kTagCopy);
    EXPECT_EQ(clip, "[6.00,6.00,0.00][8.25,6.00,0.00]");
    view->onKeyReleased(K::KEY_Z, nullptr);
    clip.clear();
    view->setCurrentId(3);
    click(MapBaseEditorView::kTagCopy);
    EXPECT_EQ(clip, "[1.50,2.00,0.25]") << "edit mode 1: the current link";
    const int before = puts;
    view->setCurrentId(0);
    click(MapBaseEditorView::kTagCopy);
    EXPECT_EQ(puts, before);

    // Find: the clipboard's id becomes current, the camera goes to its anchor.
    view->update(0.f);
    clipIn = "7";
    click(MapBaseEditorView::kTagFind);
    EXPECT_EQ(view->getCurrentId(), 7);
    EXPECT_EQ(play->getMapCamera()->getPosition(), map->convert_LocRf3_to_PosL(LocRf3(6, 6, 0)));
    clipIn = "";
    click(MapBaseEditorView::kTagFind);
    EXPECT_EQ(view->getCurrentId(), 0) << "an empty clipboard reads as 0";

    // Id?: the selected link ids, the answer becomes the current id; a cancel keeps it.
    InputAnswers input;
    view->setCurrentId(7);
    bandOver(LocRf3(6, 6, 0), LocRf3(8.25f, 6, 0));
    input.answers = {"3", "$RET_CANCEL"};
    click(MapLinkEditorView::kTagId);
    EXPECT_EQ(input.requests.back().text, "7");
    EXPECT_EQ(input.requests.back().title, "info");
    EXPECT_EQ(view->getCurrentId(), 3);
    click(MapLinkEditorView::kTagId);
    EXPECT_EQ(view->getCurrentId(), 3);
}

// The macro: its lines, its size, and the export of changed links.
TEST_F(LinkView, CopyAllExportsTheChangedLinksAsAMacro) {
    const std::string& macro = MapLinkEditorView::VBA_MACRO;
    size_t lines = 0;
    for (size_t at = macro.find("\r\n"); at != std::string::npos; at = macro.find("\r\n", at + 2)) ++lines;
    EXPECT_EQ(lines, 22u);
    EXPECT_EQ(macro.size(), 772u);
    EXPECT_NE(macro.find("    Set dict = CreateObject(\"Scripting.Dictionary\")\r\n"), std::string::npos);
    EXPECT_NE(macro.find("arr_ids() = Array(%s)\t\t  \r\n"), std::string::npos);

    ASSERT_NE(startLink(), nullptr);
    std::vector<LocRf3> sixteen(16, LocRf3(0, 0, 0));
    view->addMapLink(7, LocRf3(0, 0, 0), sixteen);
    view->addMapLink(3, LocRf3(0, 0, 0), {LocRf3(1, 2, 3)});
    view->addMapLink(5, LocRf3(0, 0, 0), {LocRf3(4, 4, 4)});  // not changed: not exported
    bool overflow = false;
    EXPECT_EQ(view->convert_mapLink_to_string(7, overflow).size(), 256u);
    EXPECT_TRUE(overflow);
    overflow = false;
    EXPECT_EQ(view->convert_mapLink_to_string(42, overflow), "");
    EXPECT_FALSE(overflow);
    view->setDrawDataDirty(7);
    view->setDrawDataDirty(3);
    click(MapBaseEditorView::kTagCopyAll);
    EXPECT_EQ(lastBox(), "error: points bytes limit overflow, linkId:7 / error");
    EXPECT_EQ(puts, 0);
    EXPECT_TRUE(view->findLink(7)->dirty) << "the marks stay";

    // "copy" of the long link still puts it on the clipboard, then says so.
    view->setCurrentId(7);
    engine::clearMessageBoxes();
    click(MapBaseEditorView::kTagCopy);
    EXPECT_EQ(clip.size(), 256u);
    EXPECT_EQ(lastBox(), "error: points bytes limit overflow, linkId:7 / error");

    // Without the long link the others go out, in id order.
    view->findLink(7)->dirty = false;
    view->setDrawDataDirty(5);
    click(MapBaseEditorView::kTagCopyAll);
    EXPECT_EQ(lastBox(), "copy ok! / info");
    EXPECT_NE(clip.find("    arr_ids() = Array(3,5)\t\t  \r\n"), std::string::npos);
    EXPECT_NE(clip.find("    arr_pos() = Array(\"[1.00,2.00,3.00]\",\"[4.00,4.00,4.00]\")\t\t  \r\n"),
              std::string::npos);
    EXPECT_NE(clip.find("    c = 6\t\t  \r\n"), std::string::npos);
    EXPECT_NE(clip.find("Val(Sheet1.Cells(r, 1).Value)"), std::string::npos);
    for (const auto& [id, element] : view->getElements()) EXPECT_FALSE(element->dirty) << id;

    // Again with no change: empty arrays.
    click(MapBaseEditorView::kTagCopyAll);
    EXPECT_EQ(lastBox(), "copy ok! / info");
    EXPECT_NE(clip.find("    arr_ids() = Array()\t\t  \r\n    arr_pos() = Array()\t\t  \r\n"), std::string::npos);
    EXPECT_EQ(clip.size(), macro.size() - 6);
}

// A macro that would not fit the 10 MiB buffer is refused whole, with an "error" box. The view
// is not hosted here (no panel: its links get no anchors or labels, which keeps 46000 of them
// quick); the export is what "copy_all" runs.
TEST_F(LinkView, AMacroLargerThanTheBufferIsRefused) {
    MapLinkEditorView* bare = MapLinkEditorView::create();
    // Three points of 76 bytes each: 228 bytes a link; enough links that their texts alone pass
    // the buffer.
    const float big = 1e20f;
    const std::vector<LocRf3> points(3, LocRf3(big, big, big));
    bool overflow = false;
    bare->addMapLink(1, LocRf3(0, 0, 0), points);
    const size_t perLink = bare->convert_mapLink_to_string(1, overflow).size();
    ASSERT_FALSE(overflow);
    ASSERT_LE(perLink, MapLinkEditorView::kLinkTextLimit);
    const int count = int(MapBaseEditorView::kTextBigBufSize / perLink) + 1;
    for (int id = 2; id <= count; ++id) bare->addMapLink(id, LocRf3(0, 0, 0), points);
    for (const auto& [id, element] : bare->getElements()) bare->setDrawDataDirty(element.get());
    bare->exportMacro();
    EXPECT_EQ(lastBox().rfind("error: the macro of the changed links is larger than 10485760 bytes", 0), 0u)
        << lastBox();
    EXPECT_EQ(puts, 0) << "nothing cut, nothing copied";
    EXPECT_TRUE(bare->findLink(count)->dirty);

    // Nine tenths of them fit.
    for (int id = count * 9 / 10; id <= count; ++id) bare->findLink(id)->dirty = false;
    bare->exportMacro();
    EXPECT_EQ(lastBox(), "copy ok! / info");
    EXPECT_EQ(puts, 1);
    EXPECT_LT(clip.size(), MapBaseEditorView::kTextBigBufSize);
    const std::string end = "End Sub\t\t  \r\n";
    EXPECT_EQ(clip.compare(clip.size() - end.size(), end.size(), end), 0);
}

TEST_F(LinkView, CtrlAndOneRunsThePointCleanUp) {
    ASSERT_NE(startLink(), nullptr);
    key(K::KEY_1);
    EXPECT_EQ(view->getLastCleanUpPointCount(), -1) << "1 alone does nothing";
    view->onKeyPressed(K::KEY_CTRL, nullptr);
    key(K::KEY_1);
    view->onKeyReleased(K::KEY_CTRL, nullptr);
    EXPECT_EQ(view->getLastCleanUpPointCount(), 0) << "the fixture has no map point";
    EXPECT_NE(MapPointMgr::m_sSingleton, nullptr);
    MapPointMgr::destoryInstance();
    key(K::KEY_F9);
    EXPECT_EQ(play->getMapCamera()->getScale(), 1.f);
}

}  // namespace
}  // namespace editor_debug_link
