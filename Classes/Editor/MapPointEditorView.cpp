/*
 * Shows two map layers, a cell grid and a site graph, and sends mouse and key input to whichever
 * is active. init builds both layer views and the site graph; setMapView binds them to a map and
 * must run before grid work, since the collision and path helpers take their size from the stage
 * grid there. setMode picks which layers are visible and which one is active, and the panel
 * buttons and key handlers branch on that choice. The path test stores its result in lastPath and
 * lastPathCost, which the walk command later turns into a movement of the selected map object. The
 * commands at the end write a cell file or add test pictures over the view.
 */
#include "Editor/MapPointEditorView.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <rapidjson/document.h>

#include "Common/UtilJson.h"
#include "Common/UtilNode.h"
#include "Common/UtilStr.h"
#include "Common/UtilUI.h"
#include "Editor/MapGridView.h"
#include "Editor/MapSiteLinkView.h"
#include "Editor/UtilEditor.h"
#include "GameRender/Map/Map45SpaceView.h"
#include "GameRender/Map/MapActions.h"
#include "GameRender/Map/MapCamera.h"
#include "GameRender/Map/MapObjBase.h"
#include "GameRender/Map/MoveComponent.h"
#include "GameRender/Map/Path/MapGridAStar.h"
#include "GameRender/Map/Path/MapGridCollideMgr.h"
#include "GameRender/Map/Path/MapGridData.h"
#include "GameRender/Map/Path/MapSiteLinkMgr.h"
#include "Stage/CStageInfoMgr.h"
#include "Stage/CityMgr.h"
#include "engine/Director.h"
#include "engine/DrawNode.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/MessageBox.h"
#include "engine/RenderTexture.h"
#include "engine/Renderer.h"
#include "engine/Sprite.h"

namespace {

using engine::KeyCode;

// What one mode shows and which layer it drives. Visibility and input are separate, so a layer can
// stay on screen as a backdrop while the other one is edited.
struct ModeLook {
    bool site, grid;
    int active;
    const char* title;
};
// Read as kModes[m - 1] in setMode, so the rows must stay in the order of the mode constants. In
// the titles the layer in capitals takes the input: "SITE+grid" shows both layers but edits the
// sites.
const ModeLook kModes[] = {
    {true, false, MapPointEditorView::kLayer_Site, "mode: SITE"},
    {false, true, MapPointEditorView::kLayer_Grid, "mode: GRID"},
    {true, true, MapPointEditorView::kLayer_Site, "mode: SITE+grid"},
    {true, true, MapPointEditorView::kLayer_Grid, "mode: site+GRID"},
};

// The input box reports a cancel through a special answer string, so it has to be tested before
// the answer is parsed as a number.
bool isCancel(const std::string& answer) { return answer == UtilUI::UTILUI_EDITBOX_RET_CANCEL; }

}  // namespace

// The returned view is autoreleased, so the caller must add it to a parent or retain it. When init
// fails the object is not yet in the autorelease pool, which is why it is deleted directly.
MapPointEditorView* MapPointEditorView::create() {
    auto* v = new MapPointEditorView();
    if (!v->init()) {
        delete v;
        return nullptr;
    }
    v->autorelease();
    return v;
}

// Counted here rather than in init, so that a view whose init fails still balances the decrement
// in the destructor.
MapPointEditorView::MapPointEditorView() { ++live; }

MapPointEditorView::~MapPointEditorView() {
    // Pairs with the retain in test_renderTexture2_match; the pointer stays null if that check
    // never ran.
    if (testTexture) testTexture->release();
    --live;
}

// Any failure returns false and create then deletes the view. The parts built here are used
// without null checks by most other methods, so they have to exist before the view is handed out.
bool MapPointEditorView::init() {
    if (!MapBaseEditorView::init()) return false;
    gridView = MapGridView::create();
    siteView = MapSiteLinkView::create();
    if (!gridView || !siteView) return false;
    addChild(gridView);
    addChild(siteView);
    siteGraph = std::make_unique<MapSiteLinkMgr>();
    siteGraph->init();
    // The stage name and map id go into the graph before loadSlk. Without a stage the graph is
    // still enabled for editing, with map id 0 and no stage name set here.
    if (const CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton) {
        siteGraph->setStageName(stage->m_strStageName);
        siteGraph->setEditorEnabled(true, stage->m_iMapId);
    } else {
        siteGraph->setEditorEnabled(true, 0);
    }
    siteGraph->loadSlk();
    // The site view gets a raw pointer while this view keeps the ownership, so replacing siteGraph
    // would require passing the new pointer on as well.
    siteView->setMapSiteLinkMgr(siteGraph.get());
    collideMgr = std::make_unique<MapGridCollideMgr>();
    scheduleUpdate();
    return true;
}

void MapPointEditorView::onEnter() {
    MapBaseEditorView::onEnter();
    // On entering the scene before a map is known there is nothing to bind; onInitMapObj does it
    // later.
    if (mapView) setMapView(mapView);
}

void MapPointEditorView::onInitMapObj() {
    // The host hands the map after adding the view; later entries into the scene bind it again.
    setMapView(mapView);
}

void MapPointEditorView::update(float dt) {
    MapBaseEditorView::update(dt);
    if (collideMgr) collideMgr->update(dt);
}

// Can be called repeatedly with the same map. Each call with a map rebinds the layers, makes a new
// path search and returns to the site mode; a null map is just stored.
void MapPointEditorView::setMapView(Map45SpaceView* view) {
    mapView = view;
    if (!view) return;
    CityMgr* city = CityMgr::m_sSingleton;
    MapGridData* grid = city ? city->getMapGridData() : nullptr;
    if (!grid) {
        engine::log("point editor: no stage grid, the grid layer stays empty");
    } else {
        // The grid view needs its map and data before the canvas is emptied and filled again from
        // them.
        gridView->init(view, 0, grid);
        gridView->cleanCanvas(true);
        gridView->rebuild();
    }
    gridView->setPosition(engine::Vec2(0.f, view->getCenterPosL().y));
    siteView->setMapView(view);
    // Entering the scene again with the same map skips the reload, so site changes that were not
    // saved stay in the graph.
    if (view != graphLoadedFor) {
        // The reload frees every site: the site layer's selection starts again empty.
        siteGraph->loadSlk();
        siteView->setMapSiteLinkMgr(siteGraph.get());
        graphLoadedFor = view;
    }
    // Without a stage grid the search object exists but has no size; test_search_path_1 refuses to
    // run in that case because it checks the grid first.
    gridSearch = std::make_unique<MapGridAStar>();
    if (grid) {
        collideMgr->init(view, grid);
        gridSearch->init({uint16_t(grid->getWidth()), uint16_t(grid->getHeight())});
    }
    // Forced, because on a repeated binding the mode may already be the site mode and the call
    // would otherwise return early without refreshing visibility and title.
    setMode(kMode_Site, true);
}

// Numbers outside the mode range are ignored. Asking for the current mode does nothing unless
// force is set, so the ranges being shown survive a repeated key press.
void MapPointEditorView::setMode(int m, bool force) {
    if (m < kMode_Site || m > kMode_GridSite) return;
    if (!force && m == mode) return;
    mode = m;
    // Both layers are hidden and their ranges cleared first, so the result depends on the table
    // row alone and not on the mode left behind.
    gridView->setVisible(false);
    siteView->setVisible(false);
    gridView->clean_range();
    siteView->clean_range();
    const ModeLook& look = kModes[m - 1];
    siteView->setVisible(look.site);
    gridView->setVisible(look.grid);
    activeLayer = look.active;
    setEditorTitleSub(look.title);
}

// ---- input -------------------------------------------------------------------------------

void MapPointEditorView::onMouseDown(engine::EventMouse* event) {
    if (activeLayer == kLayer_Grid) gridView->onMouseDown(event);
    else siteView->onMouseDown(event);
}

void MapPointEditorView::onMouseUp(engine::EventMouse* event) {
    if (activeLayer == kLayer_Grid) gridView->onMouseUp(event);
    else siteView->onMouseUp(event);
}

void MapPointEditorView::onMouseMove(engine::EventMouse* event) {
    if (activeLayer == kLayer_Grid) gridView->onMouseMove(event);
    else siteView->onMouseMove(event);
}

void MapPointEditorView::onKeyPressed(KeyCode key, engine::Event* event) {
    // The shared keys run first and may switch the layer, so the same key press then reaches the
    // new one: Ctrl+F2 in the site mode changes to the grid, and the grid view receives that F2
    // too.
    onKeyPressed_Common(key, event);
    if (activeLayer == kLayer_Grid) {
        gridView->onKeyPressed(key, event);
        onKeyPressed_MapGrid(key, event);
    } else {
        siteView->onKeyPressed(key, event);
    }
}

void MapPointEditorView::onKeyReleased(KeyCode key, engine::Event* event) {
    // Cleared before the event is passed on and whichever layer is active; otherwise a mode switch
    // made while Ctrl is held would leave the flag set.
    if (key == KeyCode::KEY_CTRL) isCtrlDown = false;
    if (activeLayer == kLayer_Grid) gridView->onKeyReleased(key, event);
    else siteView->onKeyReleased(key, event);
}

void MapPointEditorView::onKeyReleased_Common(KeyCode key, engine::Event*) {
    if (key == KeyCode::KEY_CTRL) isCtrlDown = false;
}

void MapPointEditorView::onKeyPressed_Common(KeyCode key, engine::Event*) {
    if (key == KeyCode::KEY_CTRL) isCtrlDown = true;
    // The mode keys work with Ctrl held. Pressing Ctrl itself sets the flag just above and then
    // passes through here without matching a function key.
    if (!isCtrlDown) return;
    if (key == KeyCode::KEY_F1) setMode(kMode_Site, false);
    if (key == KeyCode::KEY_F2) setMode(kMode_Grid, false);
    if (key == KeyCode::KEY_F3) setMode(kMode_SiteGrid, false);
    if (key == KeyCode::KEY_F4) setMode(kMode_GridSite, false);
}

void MapPointEditorView::onKeyPressed_MapGrid(KeyCode key, engine::Event*) {
    // E has two meanings: with Ctrl it empties the canvas, alone it selects brush 0. The other
    // letters act with Ctrl held.
    if (isCtrlDown) {
        if (key == KeyCode::KEY_E) gridView->cleanCanvas(true);
        if (key == KeyCode::KEY_F) test_search_path_1();
        if (key == KeyCode::KEY_G) walk_last_path();
        if (key == KeyCode::KEY_P) test_collide();
    } else if (key == KeyCode::KEY_E) {
        gridView->setBrush(0);
    }
    // Outside the Ctrl test, so these keys work with or without it. The brush value is not always
    // the digit on the key: 5 selects brush 8.
    switch (key) {
        case KeyCode::KEY_1: gridView->setBrush(1); break;
        case KeyCode::KEY_2: gridView->setBrush(2); break;
        case KeyCode::KEY_3: gridView->setBrush(3); break;
        case KeyCode::KEY_4: gridView->setBrush(4); break;
        case KeyCode::KEY_5: gridView->setBrush(8); break;
        case KeyCode::KEY_KP_PLUS: gridView->setCanvasOpacity(255); break;
        case KeyCode::KEY_KP_MINUS: gridView->setCanvasOpacity(128); break;
        default: break;
    }
}

// ---- panel -------------------------------------------------------------------------------

void MapPointEditorView::init_ui() {
    MapBaseEditorView::init_ui();
    const struct {
        const char* text;
        int tag;
        float x, y;
    } buttons[] = {{"Id?", kTagId, 1140.f, 680.f},
                   {"save", kTagSave, 1140.f, 580.f},
                   {"load", kTagLoad, 1140.f, 540.f},
                   {"editGroup", kTagEditGroup, 1140.f, 500.f}};
    // The buttons carry just a tag; onClickUiW finds the action by it, so a new row here also
    // needs a case there.
    for (const auto& b : buttons) {
        engine::ui::Widget* w = createLabelButton(b.text);
        w->setTag(b.tag);
        w->setPosition(engine::Vec2(b.x, b.y));
        addChild_ui(w, kZButton);
    }
}

void MapPointEditorView::onClickUiW(engine::ui::Widget* widget, TouchType type) {
    MapBaseEditorView::onClickUiW(widget, type);
    // Press and move events arrive here as well; acting on the end of the touch runs an action
    // once per click.
    if (!widget || type != TouchType::ENDED) return;
    // One panel serves both layers. Copy, find and the id button act for sites and are silent on
    // the grid, save and load branch by layer, and the group button works in either.
    const bool site = activeLayer == kLayer_Site;
    switch (widget->getTag()) {
        case kTagCopy:
            if (site) {
                const std::string text = get_select_node_locRf3_str();
                // An empty text means there is not exactly one selected site, and the clipboard
                // then keeps what it had.
                if (!text.empty()) UtilUI::putStringToClipboard(text);
            }
            break;
        case kTagFind:
            if (site) find_map_site_Id();
            break;
        case kTagId:
            if (site) find_revert_map_site_Id();
            break;
        case kTagSave:
            if (site) siteGraph->saveSlk();
            else gridView->save();
            break;
        case kTagLoad:
            if (site) engine::MessageBox("unimplement!", "info");
            else gridView->load();
            break;
        case kTagEditGroup: ask_edit_group(); break;
        default: break;
    }
}

std::string MapPointEditorView::get_select_node_locRf3_str() const {
    std::vector<int> ids;
    siteView->getSelectNoes_Ids(ids);
    // With two or more sites selected there is no single place to give, so the answer is empty
    // just as for no selection.
    if (ids.size() != 1) return "";
    const MapSiteNode* s = siteGraph->find_node(ids[0]);
    return s ? UtilStr::vec3_to_str_brackets(s->locRf3) : "";
}

// An id without a site changes nothing, neither selection nor camera. If the site exists but the
// camera or the map is missing, the site is still selected.
void MapPointEditorView::selectAndCentre(int siteId) {
    MapSiteNode* s = siteGraph->find_node(siteId);
    if (!s) return;
    siteView->set_select_site_nodes({s}, false);
    if (!mapCamera || !mapView) return;
    const engine::Size screen = engine::Director::getInstance()->getVisibleSize();
    // The camera's screen anchor is put in the middle before the move, so that the site lands
    // there: a 1280 x 720 view gives (640, 360).
    mapCamera->setScreenAp(engine::Vec2(screen.width / 2.f, screen.height / 2.f));
    UtilNode::playAction_Move(mapCamera, mapView->convert_LocRf3_to_PosL(s->locRf3), 0.f, 0.f);
}

void MapPointEditorView::find_map_site_Id() { selectAndCentre(UtilStr::str_to_int(UtilUI::getStringFromClipboard())); }

void MapPointEditorView::find_revert_map_site_Id() {
    std::vector<int> ids;
    siteView->getSelectNoes_Ids(ids);
    if (ids.empty()) return;
    // The box opens with the selected ids as its text, and the answer is read as one id to go to.
    const std::string answer = UtilUI::showInputEditBox(UtilStr::ints_to_str(ids), "info", "placeholder");
    if (isCancel(answer)) return;
    selectAndCentre(UtilStr::str_to_int(answer));
}

void MapPointEditorView::ask_edit_group() {
    std::snprintf(textBuf, sizeof textBuf, "%d", siteView->getEditGroupId());
    const std::string answer = UtilUI::showInputEditBox(textBuf, "input editGroupId: (int)", "placeholder");
    if (isCancel(answer)) return;
    const int group = UtilStr::str_to_int(answer);
    // Confirming the unchanged number keeps the selection. A real change drops the selected sites
    // and points first, so none of the old group stays selected while another group is edited.
    if (group == siteView->getEditGroupId()) return;
    siteView->clean_select_site_nodes();
    siteView->clean_select_point_indexs();
    siteView->setEditGroupId(group);
}

// ---- developer tests ---------------------------------------------------------------------

bool MapPointEditorView::load_test_config() {
    engine::FileUtils* fu = engine::FileUtils::getInstance();
    // A missing or unreadable file leaves testConfig as it was and returns false, which makes the
    // path test fall back to its built-in start and end.
    if (!fu->isFileExist(kTestConfigFile)) return false;
    rapidjson::Document doc;
    doc.Parse(fu->getStringFromFile(kTestConfigFile).c_str());
    if (doc.HasParseError() || !doc.IsObject()) {
        engine::log("point editor: %s is not a JSON object", kTestConfigFile);
        return false;
    }
    TestConfig& c = testConfig;
    // Emptied before reading, so a file that lists no obstacles does not inherit those of an
    // earlier run.
    c.locs_obstacle.clear();
    UtilJson::readInt32(doc, "is_dynamic_loc_end", c.is_dynamic_loc_end);
    UtilJson::readInt32(doc, "is_mutiple_loc_end", c.is_mutiple_loc_end);
    UtilJson::readInt32(doc, "is_try_close_to_loc_end", c.is_try_close_to_loc_end);
    UtilJson::readInt32(doc, "is_draw_path", c.is_draw_path);
    UtilJson::readLoc(doc, "loc_start", c.loc_start);
    UtilJson::readLoc(doc, "loc_end", c.loc_end);
    UtilJson::readLoc(doc, "loc_end_min", c.loc_end_min);
    UtilJson::readLoc(doc, "loc_end_max", c.loc_end_max);
    UtilJson::readLocs(doc, "locs_obstacle", c.locs_obstacle);
    return true;
}

// Returns true when the search has run, even if it found no path; callers learn the outcome from
// lastPath. lastPath is emptied first, so after a refused test walk_last_path has nothing to
// follow.
bool MapPointEditorView::test_search_path_1() {
    lastPath.clear();
    MapGridData* grid = gridView->getMapGridData();
    if (!grid || !grid->isLoaded() || !gridSearch) return false;
    MoveComponent::TryCloseToLocEndData approach;
    approach.reset();
    const bool configured = load_test_config();
    const TestConfig& c = testConfig;

    MapGridAStar::SearchParam sp;
    sp.neighbourReserveHint = 1;
    sp.allowDiagonal = 1;
    sp.nearestOnFail = 1;
    // The bounds stop at the grid's last cell.
    const int reach = configured ? 578 : 64;
    sp.minX = sp.minY = 0;
    // The cap keeps the search inside small grids. With a width of 600 and a configuration file
    // maxX is min(578, 599) = 578; with a width of 50 it is 49 either way.
    sp.maxX = uint16_t(std::min(reach, grid->getWidth() - 1));
    sp.maxY = uint16_t(std::min(reach, grid->getHeight() - 1));
    if (configured) {
        sp.start = c.loc_start;
        sp.end = c.loc_end;
        sp.locEndMin = c.loc_end_min;
        sp.locEndMax = c.loc_end_max;
        sp.tryCloseToLocEnd = c.is_try_close_to_loc_end != 0;
        sp.dynamicLocEnd = c.is_dynamic_loc_end != 0;
        // A dynamic end replaces the configured one by the middle of the end area, rounded down:
        // from (10, 20) to (21, 30) gives x = 31 >> 1 = 15 and y = 50 >> 1 = 25.
        if (c.is_dynamic_loc_end)
            sp.end = Loc(int16_t((uint16_t(sp.locEndMin.x) + uint16_t(sp.locEndMax.x)) >> 1),
                         int16_t((uint16_t(sp.locEndMin.y) + uint16_t(sp.locEndMax.y)) >> 1));
    } else {
        sp.start = Loc(0, 0);
        sp.end = Loc(63, 63);
        sp.locEndMin = sp.locEndMax = Loc(0, 0);
    }
    // The positions are cell centres, so cell (3, 4) becomes (3.5, 4.5).
    sp.startPos = Locf(sp.start.x + 0.5f, sp.start.y + 0.5f);
    sp.endPos = Locf(sp.end.x + 0.5f, sp.end.y + 0.5f);

    // Cells outside the grid are refused rather than searched or marked; the end area only where
    // the end test reads it.
    auto inside = [grid](const Loc& l) { return grid->isInside(l.x, l.y); };
    const bool usesArea = configured && (c.is_dynamic_loc_end || c.is_mutiple_loc_end);
    std::string outside;
    // The first misfit found is the one reported, since later checks are skipped once outside has
    // a text. Nothing has been drawn or marked in the grid yet, so returning here needs no
    // clean-up.
    if (!inside(sp.start)) outside = "start";
    if (outside.empty() && !inside(sp.end)) outside = "end";
    if (outside.empty() && usesArea && (!inside(sp.locEndMin) || !inside(sp.locEndMax))) outside = "end area";
    if (outside.empty() && configured &&
        std::any_of(c.locs_obstacle.begin(), c.locs_obstacle.end(), [&](const Loc& l) { return !inside(l); }))
        outside = "obstacle";
    if (!outside.empty()) {
        const std::string text = "path test: the " + outside + " lies outside the grid";
        engine::log("%s", text.c_str());
        engine::MessageBox(text.c_str(), "error");
        return false;
    }

    const bool approaching = configured && c.is_try_close_to_loc_end;
    // A cell with value 0 blocks the way. In the approaching case, once approach.entered is set,
    // the search may continue only over cells that carry the end bit, which keeps it from leaving
    // the end area again.
    sp.walkCondition = [grid, approaching, &approach](const Loc& l) {
        const uint16_t v = grid->findLoc(l.x, l.y);
        if (v == 0) return false;
        return !(approaching && approach.entered && !(v & MapGridData::kBit_LocEnd));
    };
    const Loc end = sp.end;
    // The goal tests return a pointer to this variable, and the lambdas hold it and approach by
    // reference. Both must outlive the find call below, and sp must not be kept after this method.
    Loc hit;
    // The order of the branches decides when several flags are set: a dynamic end wins over
    // multiple ends, and the approach applies only together with multiple ends. Without these
    // flags the goal is the one exact cell.
    if (configured && c.is_dynamic_loc_end) {
        const Loc lo = sp.locEndMin, hi = sp.locEndMax;
        sp.goalCondition = [lo, hi, &hit](const Loc& l) -> const Loc* {
            // The area includes its border cells on each side.
            if (l.x < lo.x || l.y < lo.y || l.x > hi.x || l.y > hi.y) return nullptr;
            hit = l;
            return &hit;
        };
    } else if (configured && c.is_mutiple_loc_end && c.is_try_close_to_loc_end) {
        // The approach starts from the end cell as centre and the start cell as nearest place so
        // far. Its fallback offers a nearest cell only once the area was entered; before that it
        // gives null.
        approach.setLocEndCenter(end.x, end.y);
        approach.setNearestPos(sp.start.x, sp.start.y);
        MapGridAStar* search = gridSearch.get();
        sp.goalCondition = [grid, search, &approach](const Loc& l) { return approach.approach(*grid, *search, l); };
        sp.fallback = [&approach]() -> const Loc* { return approach.entered ? &approach.nearest : nullptr; };
    } else if (configured && c.is_mutiple_loc_end) {
        sp.goalCondition = [grid, &hit](const Loc& l) -> const Loc* {
            if (!grid->checkIsMatchHas_loc_bit(l.x, l.y, MapGridData::kBit_LocEnd)) return nullptr;
            hit = l;
            return &hit;
        };
    } else {
        sp.goalCondition = [end, &hit](const Loc& l) -> const Loc* {
            if (!(l == end)) return nullptr;
            hit = l;
            return &hit;
        };
    }

    // Drawn before the search runs. Unlike the end bits below, this drawing is not undone
    // afterwards.
    if (configured) gridView->drawLocs(c.locs_obstacle, 0);
    const Loc lo = sp.locEndMin, hi = sp.locEndMax;
    // The goal and walk tests read this bit, so it has to be set before find. The removal after
    // find must use the same rectangle and bit, and no return may be put between the two calls.
    grid->add_locs_bit_ab_fast(lo.x, lo.y, hi.x - lo.x, hi.y - lo.y, MapGridData::kBit_LocEnd, true);
    gridSearch->find(sp, lastPath, lastPathCost);
    grid->remove_locs_bit_ab_fast(lo.x, lo.y, hi.x - lo.x, hi.y - lo.y, MapGridData::kBit_LocEnd, true);
    if (configured && c.is_draw_path) {
        std::vector<Loc> cells;
        // Path points are fractional and the cast cuts them to their cell: (3.5, 4.5) is drawn at
        // (3, 4).
        for (const Locf& p : lastPath) cells.emplace_back(int16_t(p.x), int16_t(p.y));
        gridView->drawLocs(cells, 4);
    }
    return true;
}

// Needs a stored path, a map and a selected map object, and does nothing if one is missing. The
// path is not used up, so the walk can be repeated.
void MapPointEditorView::walk_last_path() {
    if (lastPath.empty() || !mapView) return;
    MapObjBase* obj = getSelectMapObj();
    if (!obj) return;
    std::vector<engine::Vec2> points(lastPath.begin(), lastPath.end());
    std::vector<engine::Vec2> movePath;
    if (!mapView->convert_Locs_to_movepath(points, false, true, movePath) || movePath.empty()) return;
    // The object jumps to the first point before walking and keeps its height, so the walk starts
    // on the path wherever the object stood.
    obj->setLocRf(movePath.front(), obj->getLocRf3_z());
    LocRf3PathToParam* p = obj->getPathToParam();
    if (!p) return;
    // The parameter block belongs to the object and may hold values of an earlier walk, so
    // progress, end points and remaining times are reset along with the new path.
    p->points = movePath;
    p->duration = -1.f;
    p->speed = 10.f;
    // The search cost is divided by ten to get the length: a cost of 140 gives 14.
    p->length = float(lastPathCost) / 10.f;
    p->pointCount = int32_t(movePath.size());
    p->progress = 0.f;
    p->from = p->to = LocRf3();
    p->startProgress = p->totalDuration = p->remainingDuration = p->remainingFraction = 0.f;
    obj->pathTo(p);
}

// Sets up three fixed entries, replacing earlier test entries, and runs one rectangle through four
// query variants, twice. The list is emptied before each query so that no result adds to the
// previous one. What appears on the grid is the range of the rectangle.
void MapPointEditorView::test_collide() {
    collideMgr->clean_test_loc_to_vill();
    collideMgr->add_test_loc_to_vill(Loc(4, 3), Loc(3, 3), 0);
    collideMgr->add_test_loc_to_vill(Loc(6, 6), Loc(3, 3), 1);
    collideMgr->add_test_loc_to_vill(Loc(9, 1), Loc(5, 3), 2);
    std::vector<int32_t> out;
    for (int i = 0; i < 2; ++i) {
        out.clear();
        collideMgr->findMapObjIsIntersectRect(5, 5, 7, 7, out);
        out.clear();
        collideMgr->findMapObjIsIntersectRect_arrays(5, 5, 7, 7, out);
        out.clear();
        collideMgr->findMapObjIsIntersectRect_arrays_fast(5, 5, 7, 7, out);
        out.clear();
        collideMgr->findMapObjIsIntersectRect_fast_nohash(5, 5, 7, 7, out);
    }
    Loc minP, maxP;
    MapGridData::find_locs_minP_maxP_byAp(5, 5, 7, 7, minP, maxP);
    // The upper corner is passed one cell further in both directions than the maximum that was
    // found.
    gridView->showLocRange(minP, Loc(int16_t(maxP.x + 1), int16_t(maxP.y + 1)));
}

bool MapPointEditorView::save_brush_grids() {
    if (!mapView) return false;
    // One byte per cell of a square, 0 by default. Without an object layer the file is still
    // written, filled with zeros.
    std::vector<unsigned char> cells(size_t(kGridsSide) * kGridsSide, 0);
    if (engine::Node* layer = mapView->getLayer(4)) {
        for (engine::Node* child : layer->getChildren()) {
            auto* obj = dynamic_cast<MapObjBase*>(child);
            // Only map objects with custom tag 0 count, and those with edit lock 2 are left out.
            if (!obj || child->getCustomTag() != 0 || obj->getLockEdit() == 2) continue;
            const float fx = obj->getLocRf3().x, fy = obj->getLocRf3().y;
            // Objects beyond the covered cells (or at no number) are left out rather than written
            // past the rows; the range is checked before the conversion, which a far place overflows.
            const auto inside = [](float v) { return v > -float(kGridsHalf + 1) && v < float(kGridsHalf + 1); };
            if (!inside(fx) || !inside(fy)) continue;
            // The cast cuts towards zero, which fits the open limits above: with a half size of
            // 10, both 10.9 and -10.9 pass and become 10 and -10, while 11 is left out. Several
            // objects in one cell still give a single 1.
            cells[size_t(convert_locR_to_grids_index(int(fx), int(fy)))] = 1;
        }
    }
    const std::string path = writablePathOf(kGridsFile);
    // The text is built from the byte range, not from a C string, so the zero bytes are kept and
    // the length stays one byte per cell.
    if (path.empty() || !UtilEditor::write_file_text(path, std::string(cells.begin(), cells.end()))) {
        engine::log("point editor: %s cannot be written", kGridsFile);
        return false;
    }
    return true;
}

// ---- the command line and the picture checks ---------------------------------------------

void MapPointEditorView::onCmdRun(const std::string& name, const std::vector<std::string>&) {
    // Arguments are ignored and so are the results of the commands; failures show in the log, as
    // does an unknown name.
    if (name == "test_bg_grids_match") test_bg_grids_match();
    else if (name == "test_drawNode_match") test_drawNode_match();
    else if (name == "test_renderTexture2_match") test_renderTexture2_match();
    else if (name == "test_renderTexture_match") test_renderTexture_match();
    else if (name == "save_brush_grids") save_brush_grids();
    else if (name == "test_pixel_style_scale_and_rotation") siteView->test_pixel_style_scale_and_rotation();
    else engine::log("point editor: no command \"%s\"", name.c_str());
}

// Puts a node on a canvas scaled like a grid of kMatchCells cells across the match map, so the
// checks can be compared at the same place. The view owns the container through addChild, and a
// repeated command adds another one on top of the earlier.
engine::Node* MapPointEditorView::addMatchContainer(engine::Node* shown) {
    engine::Node* container = MapGridView::createCanvasContainer(MapGridView::canvasScale(kMatchMapWidth, kMatchCells));
    container->setPosition(engine::Vec2(0.f, kMatchCentreY));
    MapGridView::placeOnCanvas(shown);
    container->addChild(shown);
    addChild(container, kZMatch);
    return container;
}

engine::Node* MapPointEditorView::test_bg_grids_match() {
    engine::Sprite* picture = engine::Sprite::create(kMatchImage);
    if (!picture) {
        engine::log("point editor: the picture %s is missing", kMatchImage);
        return nullptr;
    }
    // Turns off texture smoothing, so that single pixels keep hard edges when the canvas is scaled
    // up.
    if (picture->getTexture()) picture->getTexture()->setAliasTexParameters();
    return addMatchContainer(picture);
}

engine::Node* MapPointEditorView::test_drawNode_match() {
    engine::DrawNode* shapes = engine::DrawNode::create();
    shapes->setOpacity(128);
    const float side = float(kMatchCells);
    // The red square covers the full canvas and the white one just the cell at the origin, which
    // shows both the extent and the size of one cell.
    shapes->drawSolidRect(engine::Vec2(0.f, 0.f), engine::Vec2(side, side), engine::Color4F(1.f, 0.f, 0.f, 0.5f));
    shapes->drawSolidRect(engine::Vec2(0.f, 0.f), engine::Vec2(1.f, 1.f), engine::Color4F(1.f, 1.f, 1.f, 0.5f));
    return addMatchContainer(shapes);
}

engine::Node* MapPointEditorView::test_renderTexture2_match() {
    engine::RenderTexture* target = engine::RenderTexture::create(kMatchCells, kMatchCells,
                                                                  engine::RenderTexture::Format::RGBA8888);
    engine::Sprite* red = engine::Sprite::create(MapGridView::kPixelImage);
    engine::Sprite* white = engine::Sprite::create(MapGridView::kPixelImage);
    if (!target || !red || !white) {
        engine::log("point editor: no render texture check without %s", MapGridView::kPixelImage);
        return nullptr;
    }
    target->clear(0.5f, 0.5f, 0.5f, 0.5f);
    for (engine::Sprite* s : {red, white}) {
        if (s->getTexture()) s->getTexture()->setAliasTexParameters();
        s->setAnchorPoint(engine::Vec2(0.f, 0.f));
        // Both sprites share this corner. With the anchor at the lower left and a negative
        // vertical scale they extend downwards from y = 478.
        s->setPosition(engine::Vec2(1.f, 478.f));
    }
    red->setColor(engine::Color3B(255, 0, 0));
    red->setOpacity(128);
    red->setScaleX(4.f);
    red->setScaleY(-4.f);
    white->setColor(engine::Color3B(255, 255, 255));
    white->setOpacity(255);
    // This blend adds nothing of the sprite and multiplies what is there by one minus its alpha,
    // so at full opacity opaque pixels erase. It is drawn after the red one and at scale 3 against
    // 4, so a strip of red remains.
    white->setBlendFunc(engine::BlendFunc{engine::gl::ZERO, engine::gl::ONE_MINUS_SRC_ALPHA});
    white->setScaleX(3.f);
    white->setScaleY(-3.f);
    target->begin();
    engine::Renderer::getInstance()->visitNode(red);
    engine::Renderer::getInstance()->visitNode(white);
    target->end();
    // create returns an autoreleased target, so it is retained to stay alive past this frame. The
    // target of an earlier run is released as the new one takes its place.
    target->retain();
    if (testTexture) testTexture->release();
    testTexture = target;
    return addMatchContainer(engine::Sprite::createWithTexture(target->getTexture()));
}
