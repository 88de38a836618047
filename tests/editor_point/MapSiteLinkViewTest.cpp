// The site-link layer: edit groups, creating sites and points, moving with X and Z, the rubber
// band, blocks, labels and deleting.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <vector>

#include "Editor/MapSiteLinkView.h"
#include "GameRender/Map/Path/MapSiteLinkMgr.h"
#include "UI/UiTipLabel.h"
#include "engine/Ref.h"
#include "engine/ui/Widgets.h"
#include "tests/editor_view/EditorTestSupport.h"

namespace editor_test {
namespace {

using Button = engine::EventMouse::MouseButton;
using Type = engine::EventMouse::MouseEventType;
using engine::KeyCode;

// Each test gets its own map, node graph and view joined together. The helpers act on the view by
// calling its mouse and key handlers directly, so no event dispatcher or window takes part.
class SiteViewTest : public ::testing::Test {
protected:
    // create() hands back an autoreleased view, so retain() keeps it alive until TearDown. The map
    // is released there without a retain here, which relies on makeMap handing over a reference.
    void SetUp() override {
        map = makeMap(16, 16);
        graph.setEditorEnabled(true, 4);
        view = MapSiteLinkView::create();
        view->retain();
        view->setMapSiteLinkMgr(&graph);
        view->setMapView(map);
    }
    // The view goes first, while the map and the graph it was given still exist; the graph is a
    // plain member and outlives this method. Clearing the pool last drops autoreleased objects, so
    // none carries over into the next test.
    void TearDown() override {
        view->release();
        map->release();
        engine::AutoreleasePool::getInstance()->clear();
    }
    // A site at a LocRf (relative to the grid centre).
    MapSiteNode* site(int id, float x, float y, int group = 0) {
        // The graph creates the node and finds it again by id, so tests do not free the pointer.
        // It must not be used after graph.clear() or delete_node().
        MapSiteNode* s = graph.create_node(id);
        s->locRf3 = LocRf3(x, y, 0.f);
        s->editGroupId = group;
        return s;
    }
    // Goes from grid to map pixels to world pixels with the map's own conversions, so a test can
    // aim the mouse at a grid place without knowing tile sizes.
    PosW worldOf(const LocRf3& v) const { return map->convertToWorldSpace(map->convert_LocRf3_to_PosL(v)); }
    // The right button is the default because the bands and the X and Z drags in these tests are
    // made with it. A move carries the button too.
    void mouse(Type type, const PosW& p, Button button = Button::BUTTON_RIGHT) {
        engine::EventMouse e(type);
        e.setCursorPosition(p.x, p.y);
        e.setMouseButton(button);
        if (type == Type::MOUSE_DOWN) view->onMouseDown(&e);
        if (type == Type::MOUSE_MOVE) view->onMouseMove(&e);
        if (type == Type::MOUSE_UP) view->onMouseUp(&e);
    }
    // The release repeats the position of the last move, so the band closes on the corner it was
    // dragged to.
    void band(const PosW& a, const PosW& b) {
        mouse(Type::MOUSE_DOWN, a);
        mouse(Type::MOUSE_MOVE, b);
        mouse(Type::MOUSE_UP, b);
    }
    // A band over the whole map, and one of 20 pixels around a place.
    void bandAll() {
        // One pixel is added on each side so that a site on the border still falls inside. The
        // corners are used as world positions, which relies on the map standing unscaled at the
        // world origin.
        band(PosW(-1.f, -1.f), PosW(map->getContentSize().width + 1.f, map->getContentSize().height + 1.f));
    }
    void bandAround(const LocRf3& v) {
        const PosW p = worldOf(v);
        // The 20 pixels count in each direction, so the box is 40 by 40 with the place at its
        // centre.
        band(PosW(p.x - 20.f, p.y - 20.f), PosW(p.x + 20.f, p.y + 20.f));
    }
    // For keys that act once. Keys that hold a mode, such as X, Z, I, Space, Shift and Alt, are
    // pressed and released separately so that the test can act in between.
    void key(KeyCode k) {
        view->onKeyPressed(k, nullptr);
        view->onKeyReleased(k, nullptr);
    }
    // Sorted, so the comparisons do not depend on the order in which the view keeps its selection.
    std::vector<int> selectedIds() const {
        std::vector<int> ids;
        view->getSelectNoes_Ids(ids);
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // Redraws first so that the count reflects the present graph and edit group. One solid circle
    // stands for one drawn site; lines and other shapes are not counted.
    size_t circles() const {
        view->redraw();
        size_t n = 0;
        for (const auto& s : view->getDrawNode()->getShapes())
            n += s.kind == engine::DrawNode::Shape::Kind::SolidCircle ? 1 : 0;
        return n;
    }

    Map45SpaceView* map = nullptr;
    MapSiteLinkMgr graph;
    MapSiteLinkView* view = nullptr;
};

// Sites 1 and 3 are in group 3 and site 2 is in group 1. Group 3 therefore shows two sites, group
// 0 is a real but empty group and shows none, and -1 lifts the limit and shows three.
TEST_F(SiteViewTest, TheEditGroupLimitsDrawingLabelsSelectionAndNewSites) {
    site(1, -2.f, -2.f, 3);
    site(2, 1.f, 1.f, 1);
    site(3, 2.f, -1.f, 3);
    EXPECT_EQ(circles(), 3u);
    struct Case {
        int group;
        size_t drawn;
        std::vector<int> selected;
        // A new site takes the current edit group. With -1 there is no single group to take, so it
        // gets 0.
        int newGroup;
    } cases[] = {{3, 2, {1, 3}, 3}, {0, 0, {}, 0}, {-1, 3, {1, 2, 3}, 0}};
    for (const Case& c : cases) {
        view->setEditGroupId(c.group);
        EXPECT_EQ(circles(), c.drawn) << c.group;
        view->onKeyPressed(KeyCode::KEY_I, nullptr);
        EXPECT_EQ(view->getLabels().size(), c.drawn) << c.group;
        view->onKeyReleased(KeyCode::KEY_I, nullptr);
        EXPECT_TRUE(view->getLabels().empty());
        bandAll();
        EXPECT_EQ(selectedIds(), c.selected) << c.group;
        // Selected sites influence the links of a new site, so the selection is emptied before one
        // is made.
        view->clean_select_site_nodes();
        MapSiteNode* made = view->create_site_node(map->convert_LocRf3_to_PosL(LocRf3(0.f, 0.f, 0.f)));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->editGroupId, c.newGroup) << c.group;
        // Left in place, the new site would be counted by the next case: group -1 would draw more
        // than the three original sites.
        graph.delete_node(made);
    }
}

// With exactly two sites selected, the new site goes between them: 1-2 is cut and replaced by
// links to both. One selected site is just linked to the new one, while three or none give it no
// links.
TEST_F(SiteViewTest, CreatingASiteTakesThePlaceOfTheSelectedLink) {
    struct Case {
        int selected;
        std::vector<int> newLinks;
        bool oldLinksStay;
    } cases[] = {{2, {1, 2}, false}, {3, {}, true}, {1, {1}, true}, {0, {}, true}};
    for (const Case& c : cases) {
        // The previous case changed the links and added a site, so the graph is rebuilt as the
        // chain 1-2-3.
        graph.clear();
        std::vector<MapSiteNode*> sites = {site(1, -2.f, 0.f), site(2, 2.f, 0.f), site(3, 0.f, 2.f)};
        graph.attach_nodes_link(1, 2);
        graph.attach_nodes_link(2, 3);
        // Selects the first c.selected sites, so the case with 2 picks sites 1 and 2, which share
        // a link.
        view->set_select_site_nodes(std::vector<MapSiteNode*>(sites.begin(), sites.begin() + c.selected), false);
        // C has no position of its own and creates the site at the last mouse position, so the
        // move must come first; the y of -3 is checked below.
        mouse(Type::MOUSE_MOVE, worldOf(LocRf3(0.f, -3.f, 0.f)));
        const size_t before = graph.getNodes().size();
        key(KeyCode::KEY_C);
        ASSERT_EQ(graph.getNodes().size(), before + 1) << c.selected;
        // The nodes are ordered by id and the new site gets the highest one, so it is the last
        // entry.
        const MapSiteNode* made = graph.getNodes().rbegin()->second;
        std::vector<int> links(made->links.begin(), made->links.end());
        std::sort(links.begin(), links.end());
        EXPECT_EQ(links, c.newLinks) << c.selected;
        EXPECT_EQ(graph.find_node(1)->hasLink(2), c.oldLinksStay) << c.selected;
        EXPECT_EQ(view->getSelection().count(const_cast<MapSiteNode*>(made)), 0u);
        EXPECT_NEAR(made->locRf3.y, -3.f, 1e-3f);
        // The selection holds pointers to nodes, so it is emptied before the next round clears the
        // graph.
        view->clean_select_site_nodes();
    }
}

// Points 1 and 3 are picked, so the new one goes in at index 2, straight after the lower of them.
// With no point picked it is appended.
TEST_F(SiteViewTest, NewPointsGoAfterTheFirstPickedPoint) {
    MapSiteNode* s = site(1, 0.f, 0.f);
    for (int i = 0; i < 5; ++i) s->points.push_back(LocRf3(float(i), 1.f, 0.f));
    const PosL at = map->convert_LocRf3_to_PosL(LocRf3(7.f, 7.f, 0.f));
    EXPECT_EQ(view->create_site_point(at), -1);  // nothing selected
    view->set_select_site_nodes({s}, false);
    view->setPointSelection({1, 3});
    EXPECT_EQ(view->create_site_point(at), 2);
    view->setPointSelection({});
    // The insertion above made six points, indices 0 to 5, so the appended one gets index 6.
    EXPECT_EQ(view->create_site_point(at), 6);
    EXPECT_EQ(s->points.size(), 7u);
}

// A drag is measured from where it began. The second move ends 2.5 from the start and gives x 2.5;
// adding both moves together would give 1 + 2.5 = 3.5.
TEST_F(SiteViewTest, XAndZDragsMoveTheSelectedSitesFromWhereTheyStarted) {
    MapSiteNode* s = site(1, 0.f, 0.f);
    s->points = {LocRf3(1.f, 0.f, 0.f)};
    MapSiteNode* other = site(2, 3.f, 3.f);
    view->set_select_site_nodes({s}, false);
    view->onKeyPressed(KeyCode::KEY_X, nullptr);
    EXPECT_EQ(view->getTool(), MapSiteLinkView::kTool_Move);
    mouse(Type::MOUSE_DOWN, worldOf(LocRf3(0.f, 0.f, 0.f)));
    mouse(Type::MOUSE_MOVE, worldOf(LocRf3(1.f, 0.5f, 0.f)));
    mouse(Type::MOUSE_MOVE, worldOf(LocRf3(2.5f, 1.25f, 0.f)));
    mouse(Type::MOUSE_UP, worldOf(LocRf3(2.5f, 1.25f, 0.f)));
    EXPECT_NEAR(s->locRf3.x, 2.5f, 1e-3f);
    EXPECT_NEAR(s->locRf3.y, 1.25f, 1e-3f);
    // The site's own points shift by the same amount: 1 + 2.5 = 3.5.
    EXPECT_NEAR(s->points[0].x, 3.5f, 1e-3f);
    EXPECT_EQ(other->locRf3, LocRf3(3.f, 3.f, 0.f));
    // Releasing the key brings the band tool back, so a later drag selects instead of moving.
    view->onKeyReleased(KeyCode::KEY_X, nullptr);
    EXPECT_EQ(view->getTool(), MapSiteLinkView::kTool_Band);

    const LocRf3 start = s->locRf3;
    view->onKeyPressed(KeyCode::KEY_Z, nullptr);
    const PosW p = worldOf(start);
    mouse(Type::MOUSE_DOWN, p);
    // With Z held, the vertical mouse distance becomes height. The site stood at z 0, so 40 pixels
    // give exactly the converted value, while x stays as it was.
    mouse(Type::MOUSE_MOVE, PosW(p.x, p.y + 40.f));
    mouse(Type::MOUSE_UP, PosW(p.x, p.y + 40.f));
    view->onKeyReleased(KeyCode::KEY_Z, nullptr);
    EXPECT_NEAR(s->locRf3.z, map->convert_PosWy_to_LocRf3z(40.f), 1e-4f);
    EXPECT_NEAR(s->locRf3.x, start.x, 1e-4f);

    // A site without an edit record stays.
    s->edit.reset();
    key(KeyCode::KEY_KP_PLUS);
    EXPECT_NEAR(s->locRf3.z, map->convert_PosWy_to_LocRf3z(40.f), 1e-4f);
}

// The selection goes from {1, 2} to {1} with Alt, back to {1, 2} with Shift, and then to {2},
// because a band without a modifier replaces what was selected.
TEST_F(SiteViewTest, BandsAddWithShiftAndRemoveWithAlt) {
    site(1, -2.f, -2.f);
    site(2, 2.f, 2.f);
    bandAll();
    EXPECT_EQ(selectedIds(), (std::vector<int>{1, 2}));
    view->onKeyPressed(KeyCode::KEY_ALT, nullptr);
    bandAround(LocRf3(2.f, 2.f, 0.f));
    view->onKeyReleased(KeyCode::KEY_ALT, nullptr);
    EXPECT_EQ(selectedIds(), (std::vector<int>{1}));
    view->onKeyPressed(KeyCode::KEY_SHIFT, nullptr);
    bandAround(LocRf3(2.f, 2.f, 0.f));
    view->onKeyReleased(KeyCode::KEY_SHIFT, nullptr);
    EXPECT_EQ(selectedIds(), (std::vector<int>{1, 2}));
    bandAround(LocRf3(2.f, 2.f, 0.f));
    EXPECT_EQ(selectedIds(), (std::vector<int>{2}));
}

TEST_F(SiteViewTest, BlocksTypesAndLabels) {
    // Stands in for the input box: it records each request with its starting text and gives back
    // the prepared answers.
    InputAnswers input;
    MapSiteNode* a = site(12, 0.f, 0.f);
    a->edit->typeName = "Act_hub";
    key(KeyCode::KEY_B);  // nothing selected: no box
    EXPECT_TRUE(input.requests.empty());
    view->set_select_site_nodes({a}, false);
    struct Case {
        const char* answer;
        // The rows run in order on one site, so a refused answer shows the value left by the row
        // before: "-1" and the cancel answer keep 4. 4294967297 is 2^32 + 1 and would wrap to 1 in
        // 32 bits; it is held at INT_MAX instead. The last row leaves block 4 for the label check.
        int block;
    } blocks[] = {{"4", 4}, {"-1", 4}, {"$RET_CANCEL", 4}, {"4294967297", INT_MAX}, {"0", 0}, {"4", 4}};
    for (const Case& c : blocks) {
        input.answers = {c.answer};
        key(KeyCode::KEY_B);
        EXPECT_EQ(a->blockId, c.block) << c.answer;
    }
    // The box opens with the current block. The last one opened while the block was still 0,
    // before the answer "4" was stored.
    EXPECT_EQ(input.requests.back().text, "0");
    input.answers = {"Act_skill"};
    key(KeyCode::KEY_A);
    EXPECT_EQ(input.requests.back().text, "Act_hub");
    EXPECT_EQ(a->edit->typeName, "Act_skill");
    // Choosing a type name also sets the site's numeric type, so the two stay in step.
    EXPECT_EQ(a->type, 49);
    auto labelOf12 = [&] { return view->getLabels().at(12)->getLabel()->getString(); };
    view->onKeyPressed(KeyCode::KEY_I, nullptr);
    EXPECT_EQ(labelOf12(), "12 b:4");
    view->onKeyReleased(KeyCode::KEY_I, nullptr);
    a->blockId = 0;
    view->onKeyPressed(KeyCode::KEY_I, nullptr);
    // Block 0 means no block, so the "b:" part is left out.
    EXPECT_EQ(labelOf12(), "12");
    view->onKeyReleased(KeyCode::KEY_I, nullptr);
    view->onKeyPressed(KeyCode::KEY_CTRL, nullptr);
    view->onKeyPressed(KeyCode::KEY_I, nullptr);
    EXPECT_EQ(labelOf12(), "Act_skill");
}

// Points 1 and 2 lie within the small band and point 0 is far off at x -3. Both must go in one
// deletion: removing index 1 first would shift the other from 2 to 1, and the check for the single
// point left catches such a slip.
TEST_F(SiteViewTest, DeleteRemovesPointsInPointModeAndSitesOutsideIt) {
    MapSiteNode* a = site(1, 0.f, 0.f);
    a->points = {LocRf3(-3.f, 0.f, 0.f), LocRf3(3.f, 0.f, 0.f), LocRf3(3.2f, 0.2f, 0.f)};
    MapSiteNode* b = site(2, -5.f, -5.f);
    graph.attach_nodes_link(1, 2);
    view->set_select_site_nodes({a}, false);
    // Point mode lasts while Space is held, and the band then picks points of the selected site
    // rather than sites.
    view->onKeyPressed(KeyCode::KEY_SPACE, nullptr);
    bandAround(LocRf3(3.1f, 0.1f, 0.f));
    EXPECT_EQ(view->getPointSite(), a);
    EXPECT_EQ(view->getPointSelection(), (std::set<int>{1, 2}));
    key(KeyCode::KEY_DELETE);
    ASSERT_EQ(a->points.size(), 1u);
    EXPECT_EQ(a->points[0].x, -3.f);
    EXPECT_TRUE(view->getPointSelection().empty());
    view->onKeyReleased(KeyCode::KEY_SPACE, nullptr);
    // Out of point mode the sites go, and nothing keeps a reference to them.
    view->set_select_site_nodes({a}, false);
    key(KeyCode::KEY_DELETE);
    // The pointer a is dead from here on, so the check goes by id. The link held by b must be gone
    // as well.
    EXPECT_EQ(graph.find_node(1), nullptr);
    EXPECT_FALSE(b->hasLink(1));
    EXPECT_TRUE(view->getSelection().empty());
    EXPECT_EQ(view->getPointSite(), nullptr);
    EXPECT_EQ(circles(), 1u);
}

TEST_F(SiteViewTest, LabelsOfEveryGroupLookUpsAndSingleLines) {
    MapSiteNode* a = site(1, -2.f, -2.f, 3);
    MapSiteNode* b = site(2, 1.f, 1.f, 1);
    view->setEditGroupId(3);
    view->show_label_ids();
    EXPECT_EQ(view->getLabels().size(), 2u) << "every group";
    view->hide_label_data_property();
    EXPECT_TRUE(view->getLabels().empty());

    // A value that no site has, so that a failed look-up can be seen to leave the output
    // untouched.
    LocRf3 at(9.f, 9.f, 9.f);
    EXPECT_FALSE(view->findSiteNode(99, at));
    EXPECT_EQ(at, LocRf3(9.f, 9.f, 9.f));
    ASSERT_TRUE(view->findSiteNode(2, at));
    EXPECT_EQ(at, b->locRf3);
    EXPECT_TRUE(MapSiteLinkView::find_val_in_array({b, a}, a));
    EXPECT_FALSE(MapSiteLinkView::find_val_in_array({b}, a));

    mouse(Type::MOUSE_MOVE, PosW(33.f, 44.f));
    EXPECT_EQ(view->getMousePosW(), engine::Vec2(33.f, 44.f));

    struct Case {
        bool chain, selected;
        engine::Color4F colour;
    };
    // Links between sites are blue, or red when selected; the chain through a site's points is a
    // lighter blue and takes no selected flag.
    const Case cases[] = {{false, false, {0.f, 0.f, 1.f, 0.5f}},
                          {false, true, {1.f, 0.f, 0.f, 0.5f}},
                          {true, false, {0.3f, 0.3f, 1.f, 0.5f}}};
    for (const Case& c : cases) {
        // Clears earlier shapes so that the single line just drawn is shape 0.
        view->getDrawNode()->clear();
        if (c.chain) view->drawSitePointLink(PosL(1.f, 2.f), PosL(5.f, 6.f));
        else view->drawSiteLink(PosL(1.f, 2.f), PosL(5.f, 6.f), c.selected);
        const auto& shapes = view->getDrawNode()->getShapes();
        ASSERT_EQ(shapes.size(), 1u);
        EXPECT_EQ(shapes[0].kind, engine::DrawNode::Shape::Kind::Line);
        EXPECT_EQ(shapes[0].points, (std::vector<engine::Vec2>{{1.f, 2.f}, {5.f, 6.f}}));
        EXPECT_EQ(shapes[0].color.r, c.colour.r);
        EXPECT_EQ(shapes[0].color.b, c.colour.b);
        EXPECT_EQ(shapes[0].color.a, c.colour.a);
    }
}

}  // namespace
}  // namespace editor_test
