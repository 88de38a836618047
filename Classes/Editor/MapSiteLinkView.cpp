/*
 * Turns mouse and key input into edits of a site graph and redraws that graph on each update. Held
 * keys pick the tool and the modifiers; a press, moves and a release then either sweep a band that
 * changes the selection, or drag the selected sites or the picked points of one of them. The edits
 * do not draw: they change the nodes, and the next update reads them afresh. Selections are raw
 * node pointers and point indices into the graph, so they must be dropped when their nodes are
 * deleted or the graph is exchanged.
 */
#include "Editor/MapSiteLinkView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Common/UtilNode.h"
#include "Common/UtilStr.h"
#include "Common/UtilUI.h"
#include "GameLogic/BattleSLKConvert.h"
#include "GameRender/Map/Map45SpaceView.h"
#include "GameRender/Map/Path/MapSiteLinkMgr.h"
#include "UI/UiTipLabel.h"
#include "engine/Log.h"
#include "engine/Sprite.h"

namespace {

using engine::Color4F;
using engine::KeyCode;

constexpr float kPi = 3.14159265358979f;
constexpr int kButtonBand = 1;
const Color4F kHub(0.5f, 0.5f, 1.f, 0.5f), kHubSelected(1.f, 0.2f, 0.2f, 0.7f);
const Color4F kSite(0.2f, 1.f, 0.4f, 0.5f), kSiteSelected(1.f, 0.2f, 0.2f, 0.5f);
const Color4F kLink(0.f, 0.f, 1.f, 0.5f), kLinkSelected(1.f, 0.f, 0.f, 0.5f);
const Color4F kChain(0.3f, 0.3f, 1.f, 0.5f);
const Color4F kPointPicked(1.f, 0.f, 1.f, 0.5f), kPointOfSelected(1.f, 0.f, 0.f, 0.5f), kPoint(0.f, 0.f, 1.f, 0.5f);
const Color4F kHeightUp(1.f, 1.f, 1.f, 0.5f), kHeightDown(0.f, 1.f, 0.f, 0.5f);

bool onBandButton(const engine::EventMouse* event) { return event && int(event->getMouseButton()) == kButtonBand; }

}  // namespace

// The node comes back autoreleased, so the caller keeps it by adding it to a parent or retaining
// it; a failed init gives null.
MapSiteLinkView* MapSiteLinkView::create() {
    auto* v = new MapSiteLinkView();
    if (!v->init()) {
        delete v;
        return nullptr;
    }
    v->autorelease();
    return v;
}

bool MapSiteLinkView::init() {
    if (!Node::init()) return false;
    drawNode = engine::DrawNode::create(2);
    addChild(drawNode);
    // The picture depends on this call: redraw() runs from update() alone.
    scheduleUpdate();
    return true;
}

void MapSiteLinkView::update(float dt) {
    Node::update(dt);
    redraw();
}

// Both selections are emptied with the switch, because their pointers and indices refer to sites
// of the old graph.
void MapSiteLinkView::setMapSiteLinkMgr(MapSiteLinkMgr* g) {
    selection.clear();
    pointSelection.clear();
    pointSite = nullptr;
    graph = g;
}

void MapSiteLinkView::setMapView(Map45SpaceView* view) {
    mapView = view;
    // The view reaches only the graph held at this moment, so set the graph first;
    // setMapSiteLinkMgr() does not pass a view on.
    if (graph) graph->setMapView(view);
    toucher.init(view);
}

// With keep the sites join the selection, otherwise they replace it, so an empty list deselects
// everything. Null entries are left out because the loops over the selection dereference its
// members unchecked.
void MapSiteLinkView::set_select_site_nodes(const std::vector<MapSiteNode*>& sites, bool keep) {
    if (!keep) selection.clear();
    for (MapSiteNode* s : sites)
        if (s) selection.insert(s);
}

void MapSiteLinkView::reduce_select_site_nodes(const std::vector<MapSiteNode*>& sites) {
    for (MapSiteNode* s : sites) selection.erase(s);
}

std::vector<MapSiteNode*> MapSiteLinkView::selected() const { return {selection.begin(), selection.end()}; }

// Appends without clearing, so ids already in the list stay in front.
void MapSiteLinkView::getSelectNoes_Ids(std::vector<int>& ids) const {
    for (const MapSiteNode* s : selection) ids.push_back(s->id);
}

// The set's first member, which need not be the site picked first. The point tools work on this
// one site, however many are selected.
MapSiteNode* MapSiteLinkView::get_select_site_node() const { return selection.empty() ? nullptr : *selection.begin(); }

// Records where a drag starts. The drag handlers pass the whole offset since the press, not the
// step since the last event, so the starting position and points must be kept apart from the live
// ones. Sites without an edit record are passed over.
void MapSiteLinkView::save_select_site_node() {
    for (MapSiteNode* s : selection) {
        if (!s->edit) continue;
        s->edit->locRf3 = s->locRf3;
        s->edit->points = s->points;
    }
}

// A negative group shows every site. Group 0 is a real filter: it passes only sites whose own
// group is 0.
bool MapSiteLinkView::checkIsShow_EditGroupId(const MapSiteNode* site) const {
    return editGroupId < 0 || (site && site->editGroupId == editGroupId);
}

void MapSiteLinkView::removeMapsiteNodesByEditGroupId(std::vector<MapSiteNode*>& sites) const {
    sites.erase(
        std::remove_if(sites.begin(), sites.end(), [this](MapSiteNode* s) { return !checkIsShow_EditGroupId(s); }),
        sites.end());
}

PosL MapSiteLinkView::mousePosL() const { return mapView ? mapView->convertToNodeSpace(mousePosW) : mousePosW; }

MapSiteNode* MapSiteLinkView::create_site_node(const PosL& position) {
    if (!graph || !mapView) return nullptr;
    MapSiteNode* site = graph->create_node(-1);
    if (!site) return nullptr;
    site->locRf3 = LocRf3(mapView->convert_PosL_to_LocRf(position), 0.f);
    // The edit record starts with the same position, so its copy agrees with the site before the
    // first drag.
    if (site->edit) site->edit->locRf3 = site->locRf3;
    // Joining the group being edited keeps the new site visible under the filter.
    if (editGroupId >= 1) site->editGroupId = editGroupId;
    return site;
}

int MapSiteLinkView::create_site_point(const PosL& position) {
    MapSiteNode* site = get_select_site_node();
    if (!graph || !mapView || !site) return -1;
    int index = -1;
    if (!site->points.empty()) {
        const int last = int(site->points.size()) - 1;
        // The new point goes behind the first picked one, or at the end when none is picked. With
        // 4 points, last is 3: picking index 1 gives 2, no pick gives 4. The min keeps a pick left
        // from a longer chain, say 7, within this one, giving 4 again.
        index = std::min(last, pointSelection.empty() ? last : *pointSelection.begin()) + 1;
    }
    return graph->create_site_point(site, LocRf3(mapView->convert_PosL_to_LocRf(position), 0.f), index);
}

// ---- mouse -------------------------------------------------------------------------------

void MapSiteLinkView::onMouseDown(engine::EventMouse* event) {
    if (!event) return;
    pressed = true;
    // A key may change the tool in mid-drag, and the press data then belong to another tool. The
    // move and release handlers compare the two and skip their work while they differ.
    toolAtPress = tool;
    const PosW p = UtilNode::convert_mouseEvent_to_posW(event);
    if (tool == kTool_Move || tool == kTool_Height || tool == kTool_MovePoints || tool == kTool_HeightPoints) {
        pressPosW = p;
        pressCell = mapView ? LocRf3(mapView->convert_posW_to_LocRf(p), 0.f) : LocRf3();
        save_select_site_node();
    } else if (tool == kTool_Band && onBandButton(event)) {
        toucher.touch_began(p);
    }
}

void MapSiteLinkView::onMouseMove(engine::EventMouse* event) {
    if (!event) return;
    // Kept up to date without a pressed button too, because the keys that create sites and points
    // use the last mouse position.
    mousePosW = UtilNode::convert_mouseEvent_to_posW(event);
    if (!pressed || tool != toolAtPress || !mapView) return;
    LocRf3 offset;
    // A ground drag is the difference of two map positions with height 0, so the z offset is 0 and
    // heights stay as they were.
    if (tool == kTool_Move || tool == kTool_MovePoints)
        offset = LocRf3(mapView->convert_posW_to_LocRf(mousePosW), 0.f) - pressCell;
    // Only the vertical mouse travel counts here; x and y of the offset stay 0.
    if (tool == kTool_Height || tool == kTool_HeightPoints)
        offset = LocRf3(0.f, 0.f, mapView->convert_PosWy_to_LocRf3z(mousePosW.y - pressPosW.y));
    if (tool == kTool_Move || tool == kTool_Height) {
        for (MapSiteNode* s : selection) s->move_node(offset, true);
    } else if (tool == kTool_MovePoints || tool == kTool_HeightPoints) {
        if (MapSiteNode* first = get_select_site_node()) first->move_points(pointSelection, offset, true);
    } else if (tool == kTool_Band && onBandButton(event)) {
        toucher.touch_moved(mousePosW);
    }
}

void MapSiteLinkView::onMouseUp(engine::EventMouse* event) {
    if (!event) return;
    // Cleared before the button is checked, so releasing any button ends a drag.
    pressed = false;
    if (tool == kTool_Band && toolAtPress == tool && onBandButton(event)) {
        toucher.touch_ended(UtilNode::convert_mouseEvent_to_posW(event));
        bandEnded();
    }
}

void MapSiteLinkView::bandEnded() {
    if (!graph) return;
    const PosRectToucher::PosRect r = toucher.getPosRect();
    // Corners 0 and 2 are taken as opposite ones: (10, 20) and (50, 80) give a rectangle of 40 by
    // 60 at (10, 20).
    const engine::Rect rect(r[0], engine::Size(r[2].x - r[0].x, r[2].y - r[0].y));
    if (pointMode) {
        MapSiteNode* first = get_select_site_node();
        if (!first) return;
        // The picked points are bare indices, so the site they count in is remembered beside them.
        pointSite = first;
        std::vector<int> found;
        graph->find_site_point_indexs_by_posRect(first, rect, found);
        // Removing wins over adding when both modifiers are held; with neither, the found points
        // replace the picked ones.
        if (removing) {
            for (int i : found) pointSelection.erase(i);
        } else {
            if (!adding) pointSelection.clear();
            pointSelection.insert(found.begin(), found.end());
        }
        return;
    }
    // A band over sites leaves the picked indices without an owner, so deleting or stepping points
    // does nothing until points are banded again.
    pointSite = nullptr;
    std::vector<MapSiteNode*> found;
    graph->find_node_by_posRect(rect, found);
    // Sites hidden by the group filter are not drawn, so the band must not select them.
    removeMapsiteNodesByEditGroupId(found);
    if (removing) reduce_select_site_nodes(found);
    else set_select_site_nodes(found, adding);
}

// ---- keys --------------------------------------------------------------------------------

void MapSiteLinkView::onKeyPressed(KeyCode key, engine::Event*) {
    switch (key) {
        case KeyCode::KEY_SHIFT: adding = true; break;
        case KeyCode::KEY_CTRL: ctrlHeld = true; break;
        case KeyCode::KEY_ALT: removing = true; break;
        case KeyCode::KEY_SPACE: pointMode = true; break;
        // The point mode is read when the key goes down: space must be held before X or Z to get
        // the point tools, and releasing space afterwards does not change the tool.
        case KeyCode::KEY_X: tool = pointMode ? kTool_MovePoints : kTool_Move; break;
        case KeyCode::KEY_Z: tool = pointMode ? kTool_HeightPoints : kTool_Height; break;
        case KeyCode::KEY_L:
            if (graph && pointMode) graph->dettach_nodes_links(selected());
            else if (graph) graph->attach_nodes_links(selected());
            break;
        case KeyCode::KEY_C: createAtMouse(); break;
        case KeyCode::KEY_V: create_site_point(mousePosL()); break;
        case KeyCode::KEY_DELETE: deleteSelected(); break;
        case KeyCode::KEY_KP_PLUS:
        case KeyCode::KEY_F8: raise(1.f); break;
        case KeyCode::KEY_KP_MINUS:
        case KeyCode::KEY_F7: raise(-1.f); break;
        case KeyCode::KEY_A: askType(); break;
        case KeyCode::KEY_B: askBlock(); break;
        case KeyCode::KEY_I: showLabels(false); break;
        default: break;
    }
}

void MapSiteLinkView::onKeyReleased(KeyCode key, engine::Event*) {
    switch (key) {
        case KeyCode::KEY_SHIFT: adding = false; break;
        case KeyCode::KEY_CTRL: ctrlHeld = false; break;
        case KeyCode::KEY_ALT: removing = false; break;
        case KeyCode::KEY_SPACE: pointMode = false; break;
        case KeyCode::KEY_L:
        case KeyCode::KEY_X:
        // The move and height tools last only while their key is held; the band is the resting
        // tool.
        case KeyCode::KEY_Z: tool = kTool_Band; break;
        case KeyCode::KEY_I: hide_label_ids(); break;
        default: break;
    }
}

void MapSiteLinkView::createAtMouse() {
    MapSiteNode* site = create_site_node(mousePosL());
    // With more than two sites selected the new site is still made, but stays unlinked.
    if (!site || selection.size() > 2) return;
    const std::vector<MapSiteNode*> sites = selected();
    // Inserts the new site between the selected ones: for A and B the pair is detached first, then
    // N is linked to each, giving A-N-B. One selected site simply gets a link to N.
    graph->dettach_nodes_links(sites);
    for (MapSiteNode* s : sites) graph->attach_nodes_link(site->id, s->id);
}

void MapSiteLinkView::deleteSelected() {
    if (!graph) return;
    if (pointMode) {
        MapSiteNode* first = get_select_site_node();
        // The indices are valid only for the site they were banded on, so nothing is deleted when
        // another site has become the first selected one.
        if (first && first == pointSite) {
            graph->delete_site_point(first, pointSelection);
            pointSelection.clear();
        }
        return;
    }
    // Walks a copy of the selection, so the set itself is not being iterated while nodes are
    // deleted.
    for (MapSiteNode* s : selected()) {
        // The point site may be one of them: forget it with the selection.
        if (s == pointSite) pointSite = nullptr;
        graph->delete_node(s);
    }
    // The pointers in the set refer to deleted nodes from here on and must not survive to the next
    // redraw.
    selection.clear();
    pointSelection.clear();
    pointSite = nullptr;
}

// Each key press is a step of its own, so the moves get false here, where the drags, whose offset
// counts from the press, pass true.
void MapSiteLinkView::raise(float dz) {
    const LocRf3 offset(0.f, 0.f, dz);
    if (pointMode) {
        MapSiteNode* first = get_select_site_node();
        if (first && first == pointSite) first->move_points(pointSelection, offset, false);
        return;
    }
    for (MapSiteNode* s : selection) s->move_node(offset, false);
}

void MapSiteLinkView::askType() {
    if (selection.empty()) return;
    std::string text = "Act_hub";
    // Only a single selected site offers its own type name as the starting text; a larger
    // selection starts from the fixed one.
    if (selection.size() == 1) {
        const MapSiteNode* only = *selection.begin();
        if (only->edit) text = only->edit->typeName;
    }
    const std::string answer = UtilUI::showInputEditBox(text, "info", "placeholder");
    if (answer == UtilUI::UTILUI_EDITBOX_RET_CANCEL) return;
    for (MapSiteNode* s : selection) {
        // The number is derived from the typed name, and the name itself is kept in the edit
        // record for the labels and the next prompt.
        s->type = int16_t(BattleSLKConvert::PropStrConvert(answer.c_str()));
        if (s->edit) s->edit->typeName = answer;
    }
}

void MapSiteLinkView::askBlock() {
    if (selection.empty()) return;
    int block = 0;
    // Offers the first non-zero block met in the selection: blocks 0, 7 and 0 propose 7, and all
    // zeros propose 0.
    for (const MapSiteNode* s : selection)
        if (s->blockId != 0) {
            block = s->blockId;
            break;
        }
    std::snprintf(textBuf, sizeof textBuf, "%d", block);
    const std::string answer = UtilUI::showInputEditBox(textBuf, "info", "placeholder");
    if (answer == UtilUI::UTILUI_EDITBOX_RET_CANCEL) return;
    const int value = UtilStr::str_to_int(answer);
    // A negative answer leaves the sites alone; 0 is accepted and takes the block part out of
    // their labels.
    if (value < 0) return;
    for (MapSiteNode* s : selection) s->blockId = value;
}

void MapSiteLinkView::show_label_ids() { showLabels(true); }

void MapSiteLinkView::showLabels(bool everyGroup) {
    if (!graph || !mapView) return;
    for (const auto& [id, site] : graph->getNodes()) {
        // A site that already has a label is skipped, so repeated calls do not stack labels. Text
        // and position are fixed at creation: a moved site's label follows only after hiding and
        // showing again.
        if ((!everyGroup && !checkIsShow_EditGroupId(site)) || labels.count(id)) continue;
        if (ctrlHeld) std::snprintf(textBuf, sizeof textBuf, "%s", site->edit ? site->edit->typeName.c_str() : "");
        else if (site->blockId != 0) std::snprintf(textBuf, sizeof textBuf, "%d b:%d", site->id, site->blockId);
        else std::snprintf(textBuf, sizeof textBuf, "%d", site->id);
        UiTipLabel* label = UiTipLabel::create();
        label->bindInfo(textBuf, mapView->convert_LocRf3_to_PosL(site->locRf3));
        addChild(label, kZLabel);
        labels[id] = label;
    }
}

void MapSiteLinkView::hide_label_ids() {
    for (auto& [id, label] : labels) label->removeFromParent();
    // The ids must go as well, since showLabels() skips every id still listed and the pointers are
    // no longer held by this node.
    labels.clear();
}

// Lays out two rows of three sprites: plain, turned by 30 degrees, scaled to 0.71. The last one of
// the second row sits at the origin plus (140, 100). A missing picture ends its own row only, and
// each run adds new sprites over the earlier ones.
void MapSiteLinkView::test_pixel_style_scale_and_rotation() {
    const engine::Vec2 origin(2579.99f, 1393.98f);
    const char* const rows[] = {"game_field/arma/obj2/npc_man10_n.png", "game_field/arma/obj2/npc_man10_i.png"};
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 3; ++column) {
            engine::Sprite* s = engine::Sprite::create(rows[row]);
            if (!s) {
                engine::log("site view: the picture %s is missing", rows[row]);
                break;
            }
            // The setting belongs to the texture, so whatever else draws with the same texture
            // changes too.
            if (row == 0 && column == 0 && s->getTexture()) s->getTexture()->setAliasTexParameters();
            if (column == 1) s->setRotation(30.f);
            if (column == 2) s->setScale(0.71f);
            s->setPosition(origin + engine::Vec2(70.f * float(column), 100.f * float(row)));
            addChild(s);
        }
    }
}

// ---- drawing -----------------------------------------------------------------------------

PosL MapSiteLinkView::groundOf(const LocRf3& v) const {
    PosL p = mapView->convert_LocRf3_to_PosL(v);
    p.y -= v.z * mapView->getHeightScale();
    return p;
}

void MapSiteLinkView::redraw() {
    if (!graph || !drawNode || !mapView) return;
    // The draw node keeps its shapes between frames, so without this they would pile up.
    drawNode->clear();
    drawNode->setLineWidth(1);
    // Pass 0 draws the unselected sites and pass 1 the selected ones, which puts the selection and
    // its links on top.
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& [id, site] : graph->getNodes()) {
            const bool isSelected = selection.count(site) != 0;
            if (isSelected == (pass == 1) && checkIsShow_EditGroupId(site)) drawSite(site, isSelected);
        }
}

void MapSiteLinkView::drawSite(const MapSiteNode* site, bool isSelected) {
    auto heightLine = [this](const LocRf3& v) {
        // At height 0 foot and position coincide, so there is no line to draw.
        if (v.z == 0.f) return;
        drawNode->drawLine(groundOf(v), mapView->convert_LocRf3_to_PosL(v), v.z > 0.f ? kHeightUp : kHeightDown);
    };
    const PosL at = mapView->convert_LocRf3_to_PosL(site->locRf3);
    heightLine(site->locRf3);
    PosL from = at;
    for (size_t i = 0; i < site->points.size(); ++i) {
        const PosL p = mapView->convert_LocRf3_to_PosL(site->points[i]);
        // The points form a chain starting at the site: site to point 0, point 0 to point 1, and
        // so on, in stored order.
        drawSitePointLink(from, p);
        heightLine(site->points[i]);
        const bool picked = pointSelection.count(int(i)) != 0;
        drawNode->drawSolidCircle(p, 3.f, kPi, 8, picked ? kPointPicked : isSelected ? kPointOfSelected : kPoint);
        from = p;
    }
    const Color4F colour = site->isHub() ? (isSelected ? kHubSelected : kHub) : (isSelected ? kSiteSelected : kSite);
    drawNode->drawSolidCircle(at, 6.f, kPi, 8, colour);
    for (int32_t other : site->links) {
        const MapSiteNode* to = graph->find_node(other);
        // A link whose id the graph cannot find is left out of the drawing.
        if (to) drawSiteLink(at, mapView->convert_LocRf3_to_PosL(to->locRf3), isSelected);
    }
}

void MapSiteLinkView::drawSiteLink(const PosL& from, const PosL& to, bool selected) {
    if (drawNode) drawNode->drawLine(from, to, selected ? kLinkSelected : kLink);
}

void MapSiteLinkView::drawSitePointLink(const PosL& from, const PosL& to) {
    if (drawNode) drawNode->drawLine(from, to, kChain);
}

// On false the output position is left untouched, so the caller must test the result before using
// it.
bool MapSiteLinkView::findSiteNode(int id, LocRf3& locRf3) const {
    const MapSiteNode* site = graph ? graph->find_node(id) : nullptr;
    if (!site) return false;
    locRf3 = site->locRf3;
    return true;
}

// Compares addresses, so a different node with equal contents does not match.
bool MapSiteLinkView::find_val_in_array(const std::vector<MapSiteNode*>& sites, const MapSiteNode* site) {
    return std::find(sites.begin(), sites.end(), site) != sites.end();
}
