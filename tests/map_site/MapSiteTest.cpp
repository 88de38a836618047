/*
 * Loads small graphs of linked sites from generated table text and checks lookups, path search,
 * listing by cost and editor changes. Rows of strings become SYLK text, the table reader parses it
 * in memory, and the manager builds its sites and blocks from the result. The search works on the
 * manager it was given at init, so closing, linking or deleting sites affects the next search
 * without another init. Fixture tests each start from a fresh town graph; the others load rows of
 * their own.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/NewFileReadSLK.h"
#include "Common/TableFileRead.h"
#include "GameRender/Map/Path/MapSiteLinkAStar.h"
#include "GameRender/Map/Path/MapSiteLinkMgr.h"
#include "engine/MessageBox.h"
#include "tests/common_table/SylkText.h"

namespace {

using Grid = std::vector<std::vector<std::string>>;
// site() lists its cells in this order, so a column moved here has to move there too.
const std::vector<std::string> kHead = {"id",    "desc",   "type",   "locRf3", "locSizeEnd", "blockId",
                                        "links", "points", "angles", "arg1",   "arg2",       "editGroupId"};

// A failed ASSERT in here leaves only this helper; the calling test carries on with whatever was
// loaded.
void load(MapSiteLinkMgr& mgr, const Grid& rows) {
    Grid g{kHead, {"site id", "notes"}};  // the lead row, which readers pass over
    for (auto& r : rows) g.push_back(r);
    std::string text = "UTF8" + sylk_text::fromGrid(g);
    NewFileReadSLK t;
    ASSERT_TRUE(t.GetInfoFromMemory(text.data(), unsigned(text.size())));
    ASSERT_TRUE(mgr.loadFromTable(t));
}

// A row: id, type, point, block, links.
std::vector<std::string> site(int id, const std::string& type, const std::string& loc, int block,
                              const std::string& links, const std::string& points = "") {
    // The leading = writes a cell as a number instead of text. The type is passed through as
    // given, so a caller can choose either form.
    return {"=" + std::to_string(id), "", type, loc, "", "=" + std::to_string(block), links, points, "", "", "", ""};
}

// Two blocks joined through their hubs, a third block behind a second hub chain:
//   block 1: hub 10 (0,0), sites 11 (2,0), 12 (4,0)
//   block 2: hub 20 (10,0), site 21 (12,3)
//   block 3: hub 30 (20,0)
//   links 10-11-12, 10-20, 20-21, 20-30, and a detour 10-40-30 through 40 (block 4, (10,10)).
Grid townRows() {
    // Link costs are about ten times the distance: 11 to 30 is 20 + 100 + 100 = 220 through 20 but
    // 20 + 140 + 140 = 300 through 40. The tests rely on that gap to tell the two ways apart.
    return {
        site(10, "Act_hub", "0,0,0", 1, "11,20,40"),
        site(11, "Act_idle", "2,0,0", 1, "10,12", "2,1,0,3,1,0"),
        site(12, "=5", "4,0,0", 1, "11"),
        site(20, "Act_hub", "10,0,0", 2, "10,21,30"),
        site(21, "Act_move", "12,3,0", 2, "20"),
        site(30, "Act_hub", "20,0,0", 3, "20,40"),
        site(40, "Act_move", "10,10,0", 4, "10,30"),
    };
}

// mgr is declared before astar and is therefore destroyed after it, so the search does not outlive
// the sites it works on.
struct SiteFixture : ::testing::Test {
    MapSiteLinkMgr mgr;
    MapSiteLinkAStar astar;
    void SetUp() override {
        engine::clearMessageBoxes();
        load(mgr, townRows());
        ASSERT_TRUE(astar.init({&mgr}));
    }
    // Refills the search's own parameter object, cleared first because it is reused, and returns a
    // copy. A test can then change its copy without touching the one inside the search.
    MapSiteLinkAStar::SearchParam request(int from, int to, bool partial = false) {
        MapSiteLinkAStar::SearchParam& p = astar.get_search_param();
        p.clear();
        p.mode = 1;
        p.partialPath = partial;
        p.startId = from;
        p.endId = to;
        p.reachCondition = [](const MapSiteNode*) { return true; };
        return p;
    }
};

TEST_F(SiteFixture, TableRowsBecomeSitesWithBlocksAndSlots) {
    ASSERT_EQ(mgr.getNodes().size(), 7u);
    const MapSiteNode* s11 = mgr.find_node(11);
    ASSERT_NE(s11, nullptr);
    EXPECT_EQ(s11->type, 6);
    // Six numbers in the points column make two points of three coordinates each.
    EXPECT_EQ(s11->points.size(), 2u);
    EXPECT_EQ(s11->occupants, (std::vector<int32_t>{-1, -1}));  // one slot a point
    EXPECT_EQ(mgr.find_node(12)->type, 5);                      // a number in the type column
    // Site 12 has type 5 and no points, and gets no slot at all. An Act_idle site without points
    // still gets one, as the duplicate id test shows.
    EXPECT_TRUE(mgr.find_node(12)->occupants.empty());
    EXPECT_EQ(mgr.find_node(12)->locSizeEnd[0], 5);  // default end zone
    EXPECT_EQ(mgr.find_node(10)->type, MapSiteNode::kTypeHub);
    EXPECT_EQ(mgr.find_node(-1), nullptr);
    EXPECT_EQ(mgr.find_node(99), nullptr);
    ASSERT_NE(mgr.find_block(1), nullptr);
    EXPECT_EQ(mgr.find_block(1)->sites.size(), 3u);
    ASSERT_EQ(mgr.find_block(2)->hubs.size(), 1u);
    EXPECT_EQ(mgr.find_block(2)->hubs[0]->id, 20);
}

TEST(SiteTable, DuplicateIdKeepsFirstRowAndLinksAreMadeBothWays) {
    MapSiteLinkMgr mgr;
    load(mgr, {
                  site(1, "Act_hub", "0,0,0", 0, "2,77"),
                  site(2, "Act_idle", "1,1,0", 0, ""),
                  site(1, "Act_move", "9,9,9", 5, ""),
              });
    // The third row repeats id 1 and is dropped whole: its type, position and block leave no trace
    // on the first.
    ASSERT_EQ(mgr.getNodes().size(), 2u);
    EXPECT_EQ(mgr.find_node(1)->type, 2);
    EXPECT_EQ(mgr.find_node(1)->locRf3, LocRf3(0, 0, 0));
    EXPECT_EQ(mgr.find_node(1)->links, (std::vector<int32_t>{2}));  // 77 has no site
    EXPECT_EQ(mgr.find_node(2)->links, (std::vector<int32_t>{1}));
    EXPECT_EQ(mgr.find_node(2)->occupants.size(), 1u);  // at least one slot
}

TEST(SiteTable, TypeIsAnActionNameOrTheNumberAtTheWordsStart) {
    MapSiteLinkMgr mgr;
    load(mgr, {
                  site(1, "Act_skill", "0,0,0", 0, ""),
                  site(2, "12abc", "0,0,0", 0, ""),
                  site(3, "act_hub", "0,0,0", 0, ""),
                  site(4, "-3", "0,0,0", 0, ""),
                  site(5, "", "0,0,0", 0, ""),
                  site(6, "=7", "0,0,0", 0, ""),
              });
    // Indexed by id - 1. Names are case-sensitive, so act_hub is no action and, having no leading
    // digits, gives 0; 12abc gives 12.
    const int32_t want[] = {49, 12, 0, -3, 0, 7};
    for (int id = 1; id <= 6; ++id) EXPECT_EQ(mgr.find_node(id)->type, want[id - 1]) << id;
}

TEST(SiteTable, MissingFileIsAContentError) {
    engine::clearMessageBoxes();
    // Stands in for the file layer and finds nothing. It is removed right after the load, before
    // an assertion could leave the test with it still installed.
    SetTableFileRead([](const char*, unsigned*) -> unsigned char* { return nullptr; });
    MapSiteLinkMgr mgr;
    mgr.setStageName("stage01");
    EXPECT_EQ(MapSiteLinkMgr::tablePath("stage01"), "game_field/config/mapSiteLink_stage01.slk");
    EXPECT_FALSE(mgr.loadSlk());
    SetTableFileRead(nullptr);
    ASSERT_EQ(engine::messageBoxes().size(), 1u);
    EXPECT_EQ(engine::messageBoxes()[0].title, "error");
    EXPECT_TRUE(mgr.getNodes().empty());
}

TEST_F(SiteFixture, NearestHubByBlockAndAnyBlock) {
    // Hub 10 lies exactly on this point, but the block number limits the choice to hub 20. With -1
    // every block counts: from x = 14 hub 20 is 4 away and hub 30 is 6.
    EXPECT_EQ(mgr.find_node_hub_nearest(2, LocRf3(0, 0, 0))->id, 20);
    EXPECT_EQ(mgr.find_node_hub_nearest(-1, LocRf3(14, 0, 0))->id, 20);
    EXPECT_EQ(mgr.find_node_hub_nearest(-1, LocRf3(15, 0, 0))->id, 20);  // tie with 30: the first
    EXPECT_EQ(mgr.find_node_hub_nearest(4, LocRf3(0, 0, 0)), nullptr);   // block without a hub
    EXPECT_EQ(mgr.find_node_hub_nearest(9, LocRf3(0, 0, 0)), nullptr);
}

TEST_F(SiteFixture, SameBlockIsOneLegAtTheDistanceOfTheCells) {
    std::vector<int32_t> path;
    int cost = -1;
    // Both sites are in block 1, so the end is reached directly and 11, which lies between them on
    // the links, is not in the path. The start is not listed either. Going through 11 would also
    // cost 40, so only the path shows the difference.
    ASSERT_TRUE(astar.find(request(10, 12), path, cost));
    EXPECT_EQ(path, (std::vector<int32_t>{12}));
    EXPECT_EQ(cost, 40);
    // 21 at (12, 3) from 20 at (10, 0): 10 x sqrt(13).
    ASSERT_TRUE(astar.find(request(20, 21), path, cost));
    // The exact value is about 36.06; the cost is a whole number.
    EXPECT_EQ(cost, 36);
    // A closed end site is no shortcut, and no A* end either.
    mgr.close_node(12);
    EXPECT_FALSE(astar.find(request(10, 12), path, cost));
    EXPECT_TRUE(path.empty());
}

TEST_F(SiteFixture, AStarOverLinksAndAroundClosedSitesAndLinks) {
    std::vector<int32_t> path;
    int cost = 0;
    // Sites 11 and 30 are in different blocks, so the search has to follow the links.
    ASSERT_TRUE(astar.find(request(11, 30), path, cost));
    EXPECT_EQ(path, (std::vector<int32_t>{10, 20, 30}));
    EXPECT_EQ(cost, 20 + 100 + 100);

    mgr.close_node(20);  // the way round through 40
    ASSERT_TRUE(astar.find(request(11, 30), path, cost));
    EXPECT_EQ(path, (std::vector<int32_t>{10, 40, 30}));
    EXPECT_EQ(cost, 20 + 140 + 140);
    mgr.open_node(20);

    // Closing a link works in both directions: it is closed from 20 to 30 here and checked from
    // 30's side.
    mgr.close_nodes_link(20, 30);
    EXPECT_FALSE(mgr.find_node(30)->hasLink(20));
    ASSERT_TRUE(astar.find(request(11, 30), path, cost));
    EXPECT_EQ(path, (std::vector<int32_t>{10, 40, 30}));
    mgr.open_nodes_link(20, 30);
    ASSERT_TRUE(astar.find(request(11, 30), path, cost));
    EXPECT_EQ(path, (std::vector<int32_t>{10, 20, 30}));

    // The reach condition keeps sites out like a closed flag.
    auto p = request(11, 30);
    // Keeping out 20 and 40 cuts both ways to 30, so no path is left.
    p.reachCondition = [](const MapSiteNode* n) { return n->id != 40 && n->id != 20; };
    EXPECT_FALSE(astar.find(p, path, cost));
}

TEST_F(SiteFixture, PartialPathLeadsToTheReachedSiteNearestTheEnd) {
    mgr.close_node(30);
    std::vector<int32_t> path;
    int cost = 0;
    EXPECT_FALSE(astar.find(request(11, 30, false), path, cost));
    EXPECT_TRUE(path.empty());
    // The search still returns false when it fills in a partial path, so a caller has to look at
    // the path as well as the result. The cost is that of the part walked: 20 to site 10 and 100
    // on to site 20.
    EXPECT_FALSE(astar.find(request(11, 30, true), path, cost));
    // 20 at (10, 0) is nearer to (20, 0) than 40 at (10, 10).
    EXPECT_EQ(path, (std::vector<int32_t>{10, 20}));
    EXPECT_EQ(cost, 120);
    // Unknown sites give nothing.
    EXPECT_FALSE(astar.find(request(11, 999, true), path, cost));
    EXPECT_FALSE(astar.find(request(-1, 30, true), path, cost));
}

TEST_F(SiteFixture, GraphChangesAreSeenByTheNextSearch) {
    std::vector<int32_t> path;
    int cost = 0;
    // A created site starts without a useful place in the graph: position and block are set by
    // hand, and the link is attached afterwards.
    MapSiteNode* s = mgr.create_node(50);
    s->locRf3 = LocRf3(20, 5, 0);
    s->blockId = 5;
    ASSERT_TRUE(mgr.attach_nodes_link(12, 50));
    ASSERT_TRUE(astar.find(request(11, 50), path, cost));
    EXPECT_EQ(path, (std::vector<int32_t>{12, 50}));
    // Deleting 12 also takes its id out of its neighbours' links. It was the only way to 50, so
    // the same request now fails.
    mgr.delete_node(mgr.find_node(12));
    EXPECT_FALSE(mgr.find_node(11)->hasLink(12));
    EXPECT_FALSE(astar.find(request(11, 50), path, cost));
}

TEST_F(SiteFixture, FindNodesByCost) {
    // Listing needs a start but no end, hence the -1.
    auto p = request(11, -1);
    p.mode = 2;
    std::vector<MapSiteNode*> out;
    // Hubs (and type 0) reached over the links, cheapest first.
    ASSERT_TRUE(astar.find_nodes(p, out, true, false));
    std::vector<int32_t> ids;
    for (auto* n : out) ids.push_back(n->id);
    EXPECT_EQ(ids, (std::vector<int32_t>{10, 20, 30}));

    // Sites of type 5 in blocks whose hub was reached, by hub cost + distance from the start.
    p.predicate = [](const MapSiteNode* n) { return n->type == 5; };
    // out still holds the three hubs of the previous call; the exact list expected below means
    // that each call replaces the contents.
    ASSERT_TRUE(astar.find_nodes(p, out, false, false));
    ids.clear();
    for (auto* n : out) ids.push_back(n->id);
    EXPECT_EQ(ids, (std::vector<int32_t>{12, 21}));  // 40's block 4 has no hub

    mgr.close_node(20);  // block 2's hub is no longer reached
    ASSERT_TRUE(astar.find_nodes(p, out, false, false));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->id, 12);
}

TEST(SiteFindNodes, BlockZeroCountsAsReachedUnlessExcluded) {
    MapSiteLinkMgr mgr;
    load(mgr, {
                  site(1, "Act_hub", "0,0,0", 1, ""),
                  site(2, "Act_move", "3,0,0", 0, ""),
                  site(3, "Act_move", "1,0,0", 1, ""),
              });
    MapSiteLinkAStar astar;
    astar.init({&mgr});
    MapSiteLinkAStar::SearchParam p;
    p.mode = 2;
    p.startId = 1;
    p.predicate = [](const MapSiteNode* n) { return n->type == 5; };
    std::vector<MapSiteNode*> out;
    // Site 2 has no links and block 0 has no hub, yet it is listed. Site 3 comes first, being 1
    // away from the start against 3.
    ASSERT_TRUE(astar.find_nodes(p, out, false, false));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0]->id, 3);
    EXPECT_EQ(out[1]->id, 2);
    // The last argument leaves out the sites of block 0.
    ASSERT_TRUE(astar.find_nodes(p, out, false, true));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->id, 3);
}

TEST(SiteEditor, CreateAttachDetachAndPoints) {
    MapSiteLinkMgr mgr;
    // Set before the load, so that the loaded site carries the edit record checked below.
    mgr.setEditorEnabled(true, 3);
    load(mgr, {site(300005, "Act_hub", "0,0,0", 0, "")});
    ASSERT_NE(mgr.find_node(300005)->edit, nullptr);
    EXPECT_EQ(mgr.find_node(300005)->edit->typeName, "Act_hub");
    // With -1 the manager picks the id itself, here one above the highest in use. An id that is
    // already taken gives null instead of a second site.
    MapSiteNode* a = mgr.create_node(-1);
    EXPECT_EQ(a->id, 300006);
    MapSiteNode* b = mgr.create_node(-1);
    EXPECT_EQ(b->id, 300007);
    EXPECT_EQ(mgr.create_node(300007), nullptr);
    EXPECT_FALSE(mgr.attach_nodes_link(a->id, 12345));
    MapSiteNode* c = mgr.find_node(300005);
    mgr.attach_nodes_links({a, b, c});
    // Repeating the call must not add a link twice; the links keep the order in which the sites
    // were passed.
    mgr.attach_nodes_links({a, b, c});
    EXPECT_EQ(a->links, (std::vector<int32_t>{300007, 300005}));
    // Only links between the listed sites are removed, so both keep their link to c.
    mgr.dettach_nodes_links({a, b});
    EXPECT_EQ(a->links, (std::vector<int32_t>{300005}));
    EXPECT_EQ(b->links, (std::vector<int32_t>{300005}));

    EXPECT_EQ(mgr.create_site_point(a, LocRf3(1, 0, 0), 0), 0);
    // An index past the end is brought down to the end, here 1. The next insert, also at 1, pushes
    // this point to index 2.
    EXPECT_EQ(mgr.create_site_point(a, LocRf3(2, 0, 0), 5), 1);
    EXPECT_EQ(mgr.create_site_point(a, LocRf3(3, 0, 0), 1), 1);
    // The indices refer to the list before the deletion. From x = 1, 3, 2 the first and last
    // points go, and 3 remains.
    mgr.delete_site_point(a, {0, 2});
    ASSERT_EQ(a->points.size(), 1u);
    EXPECT_EQ(a->points[0], LocRf3(3, 0, 0));
}

}  // namespace
