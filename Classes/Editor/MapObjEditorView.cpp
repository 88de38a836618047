/*
 * Lets a user select, move, clone, delete, group and cut up the objects of a map, and save the
 * result. MapNodeEditing holds the shared editing: the editor mode decides which nodes count as
 * active, mouse and key events set opMode and change the selected nodes, and update redraws
 * outlines and tips from that state each frame. A move first stores every selected node's location
 * and then sets it to that stored value plus the total shift, so the snapshot must come before the
 * shift. MapObjEditorView adds the key table, the buttons, building creation, screenshots, image
 * cutting and move commands. In building mode a node stands for a BuildingData record, and edits
 * have to reach that record to be saved; in mutual mode a dirty mark on the node picks what is
 * written.
 */
#include "Editor/MapObjEditorView.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Common/UtilNode.h"
#include "Common/UtilStr.h"
#include "Common/UtilUI.h"
#include "Editor/AccessMutualObj.h"
#include "Editor/ProcessorCutImage.h"
#include "Editor/UtilEditor.h"
#include "GameLogic/VillagerBase.h"
#include "GameRender/Map/Map45SpaceView.h"
#include "GameRender/Map/MapCamera.h"
#include "GameRender/Map/MapObjArmature.h"
#include "GameRender/Map/MapObjBase.h"
#include "GameRender/Map/MapObjSprite.h"
#include "GameRender/Map/MapStyleView.h"
#include "GameRender/Map/MoveComponent.h"
#include "Stage/BuildingObjMgr.h"
#include "Stage/CStageInfoMgr.h"
#include "Stage/CityMgr.h"
#include "Stage/MapObjUserObject.h"
#include "Stage/ScenePlayStage.h"
#include "UI/UiTextCheckBox.h"
#include "UI/UiTipLabel.h"
#include "engine/ArmatureAnimation.h"
#include "engine/ArmatureData.h"
#include "engine/Director.h"
#include "engine/DrawNode.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/MessageBox.h"
#include "engine/RenderTexture.h"
#include "engine/Renderer.h"
#include "engine/Texture2D.h"

using engine::Node;
using engine::Vec2;

namespace {

// A cancelled dialog is recognised by its text: showInputEditBox hands back this sentinel string
// instead of a separate flag.
bool cancelled(const std::string& answer) { return answer == UtilUI::UTILUI_EDITBOX_RET_CANCEL; }

void unimplemented(const char* text = "unimplement!") { engine::MessageBox(text, "info"); }

// Every access to a node's attached data goes through here. A null node, a node without a user
// object and one whose user object has another type all give null, so callers need a single test.
MapObjUserObject* userOf(Node* node) { return node ? dynamic_cast<MapObjUserObject*>(node->getUserObject()) : nullptr; }

// A number read from a dialog or a command; anything not finite counts as unreadable.
float finiteOr(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

}  // namespace

// ---- node editing ------------------------------------------------------------------------------

int MapNodeEditing::mode() const { return UtilEditor::editorConfig.mode; }

// The tag filters lookups to the kind of object the mode edits: armatures in mutual mode, sprites
// in building mode. Debug and other modes get kTagAny.
int MapNodeEditing::getActiveCustomTag() const {
    if (mode() == UtilEditor::kModeMutual) return MapObjArmature::kCustomTag;
    if (mode() == UtilEditor::kModeBuilding) return MapObjSprite::kCustomTag;
    return kTagAny;
}

// This test has a side effect: in mutual mode it also opens a message box, so call it for a real
// user action and not from per-frame code. Other modes get false silently.
bool MapNodeEditing::needBuildingMode() const {
    if (mode() == UtilEditor::kModeBuilding) return true;
    if (mode() == UtilEditor::kModeMutual) unimplemented();
    return false;
}

// The list is built afresh on each call and is empty without a map. Loops over it are therefore
// not disturbed when nodes are added or removed while they run.
MapNodeEditing::Nodes MapNodeEditing::activeNodes() const {
    Nodes out;
    if (mapView) mapView->getChildrenNodes(out, getActiveCustomTag(), kLayerObj);
    return out;
}

// Returns the rectangle's corner opposite its origin, where update puts the location tip. The
// origin is the position minus the anchor's share of the size: position (100,50), anchor (0.5,0)
// and size 40 by 60 give origin (80,50) and return (120,110). Scale and rotation take no part.
Vec2 MapNodeEditing::drawContentSize(Node* node, bool selected, int lock) {
    if (lock == 2 || !drawNode) return Vec2::ZERO;
    const engine::Size size = node->getContentSize();
    const Vec2 ap = node->getAnchorPoint();
    const Vec2 origin = node->getPosition() - Vec2(ap.x * size.width, ap.y * size.height);
    outlinePoints[0] = origin;
    outlinePoints[1] = origin + Vec2(size.width, 0);
    outlinePoints[2] = origin + Vec2(size.width, size.height);
    outlinePoints[3] = origin + Vec2(0, size.height);
    // Colours lie in pairs, one at c and its partner at c + 1: 0 for a plain node, 2 for a
    // selected one, 4 for lock 1. Selection wins over the lock, so a selected node with lock 1
    // uses pair 2.
    const int c = selected ? 2 : (lock == 1 ? 4 : 0);
    drawNode->drawPolygon(outlinePoints, 4, colors[c], 1.f, colors[c + 1]);
    return outlinePoints[2];
}

void MapNodeEditing::drawAnchorPoint(Node* node, bool selected, int lock) {
    auto* obj = dynamic_cast<MapObjBase*>(node);
    if (lock > 1 || !obj || !drawNode || !mapView) return;
    // The same location with height 0 gives the point on the ground below the object. The line
    // drawn from there to the node's position makes the height visible, and has no length at
    // height 0.
    const Vec2 ground = mapView->convert_LocRf3_to_PosL(LocRf3(obj->getLocRf(), 0.f));
    if (selected) drawNode->drawCircle(ground, 2.f, 0.f, 8, true, colors[8]);
    const float z = obj->getLocRf3_z();
    // The solid circle's colour tells the sign of the height: entry 9 above the ground, 10 below
    // it, 8 exactly on it.
    drawNode->drawSolidCircle(node->getPosition(), 3.f, 0.f, 8, colors[z > 0 ? 9 : (z < 0 ? 10 : 8)]);
    drawNode->setLineWidth(1);
    drawNode->drawLine(ground, node->getPosition(), colors[11]);
}

void MapNodeEditing::drawTouchZone(const engine::Rect& rect) {
    if (!drawNode || rect.size.width == 0.f || rect.size.height == 0.f) return;
    const Vec2 o = rect.origin;
    const Vec2 p[4] = {o, o + Vec2(rect.size.width, 0), o + Vec2(rect.size.width, rect.size.height),
                       o + Vec2(0, rect.size.height)};
    drawNode->drawPolygon(p, 4, colors[6], 1.f, colors[7]);
}

// Creates the data on first use and returns the existing one after that, so saved values and the
// dirty mark survive repeated calls. Null means the node has no MapObjUserObject to hang it on.
ExData* MapNodeEditing::createExData(Node* node) {
    MapObjUserObject* user = userOf(node);
    if (!user) return nullptr;
    if (!user->exData) user->exData = std::make_unique<ExData>();
    return user->exData.get();
}

// Unlike createExData this never allocates. Null therefore also means that no data has been made
// for the node yet, and callers skip such a node.
ExData* MapNodeEditing::getExData(Node* node) {
    MapObjUserObject* user = userOf(node);
    return user ? user->exData.get() : nullptr;
}

void MapNodeEditing::deleteExData(Node* node) {
    if (MapObjUserObject* user = userOf(node)) user->exData.reset();
}

// The pointer is borrowed from the user object. deleteSelectNodes clears it there and may free the
// record, so don't keep it across a deletion.
BuildingData* MapNodeEditing::getBuildingData(Node* node) {
    MapObjUserObject* user = userOf(node);
    return user ? user->building : nullptr;
}

VillagerBase* MapNodeEditing::getVillagerBase(Node* node) {
    MapObjUserObject* user = userOf(node);
    return user ? user->villager : nullptr;
}

// Null as long as there is no CityMgr, so callers must test the result.
BuildingObjMgr* MapNodeEditing::getBuildingObjMgr() {
    CityMgr* city = CityMgr::m_sSingleton;
    return city ? city->getBuildingObjMgr() : nullptr;
}

MutualObjMgr* MapNodeEditing::getMutualObjMgr() {
    CityMgr* city = CityMgr::m_sSingleton;
    return city ? city->getMutualObjMgr() : nullptr;
}

// Looks at the object layer's children by node tag, without the mode's custom tag filter that
// findNode applies.
Node* MapNodeEditing::findNode_Tag(int tag) const {
    Node* layer = mapView ? mapView->getLayer(kLayerObj) : nullptr;
    return layer ? layer->getChildByTag(tag) : nullptr;
}

Node* MapNodeEditing::findNode(const PosW& point, int skip) const {
    return mapView ? mapView->findNode(point, true, skip, getActiveCustomTag(), kLayerObj) : nullptr;
}

MapObjBase* MapNodeEditing::findMapObj(const PosW& point, int skip) const {
    return dynamic_cast<MapObjBase*>(findNode(point, skip));
}

Node* MapNodeEditing::findNodeAp(const PosW& point, int skip) const {
    return mapView ? mapView->findNodeAp(point, skip, getActiveCustomTag(), kLayerObj) : nullptr;
}

// Copies the node's location and anchor into its building record. Node and record hold separate
// values, and save passes no nodes to the manager in building mode, so an edit left out here would
// show on the map but be missing from the record.
void MapNodeEditing::writeBack(Node* node) {
    if (mode() != UtilEditor::kModeBuilding) return;
    BuildingData* record = getBuildingData(node);
    auto* obj = dynamic_cast<MapObjBase*>(node);
    if (!record || !obj) return;
    record->location = obj->getLocRf3();
    record->anchor = node->getAnchorPoint();
}

void MapNodeEditing::setSelectNodeLocRf_xy_by_PosW(const PosW& point) {
    auto* obj = getSelectMapObj();
    if (!obj || !mapView) return;
    obj->setLocRf3(LocRf3(mapView->convert_posW_to_LocRf(point), obj->getLocRf3_z()));
}

void MapNodeEditing::setSelectNodeLocRf_z_by_PosW(const Vec2& delta, const LocRf3& start) {
    auto* obj = getSelectMapObj();
    if (!obj) return;
    // A hundred units of vertical mouse travel make one unit of height: with start.z 2 and delta.y
    // 50 the object goes to 2.5. The height is counted from start, not from the current value, so
    // repeated calls during a drag don't add up.
    obj->setLocRf3(LocRf3(start.x, start.y, start.z + delta.y / 100.f));
}

// Puts the anchor at the given point of the picture and moves the object's location so that this
// anchor lies at the point. The height stays at start.z. Answers false, with nothing changed, for
// a node that is no map object or has an empty side.
bool MapNodeEditing::moveAnchorTo(Node* node, const PosW& point, const LocRf3& start) {
    auto* obj = dynamic_cast<MapObjBase*>(node);
    if (!obj || !mapView) return false;
    const engine::Size size = node->getContentSize();
    // Both sides are divisors below, so an empty picture has to be turned away first.
    if (size.width == 0.f || size.height == 0.f) return false;
    const Vec2 local = UtilNode::convertToNodeSpace(node, point);
    // Anchors are fractions of the size: a click at local (50,25) in a 200 by 100 picture gives
    // (0.25,0.25). Points outside the picture give values below 0 or above 1, which are kept as
    // they are.
    node->setAnchorPoint(Vec2(local.x / size.width, local.y / size.height));
    // A raised object is drawn start.z times the height scale above its ground point. That part is
    // taken off before converting, because the conversion yields a ground location: with height 2
    // and scale 30 the point is lowered by 60.
    const PosL p = mapView->convert_posW_to_PosL(point) - Vec2(0, start.z * mapView->getHeightScale());
    obj->setLocRf3(LocRf3(mapView->convert_PosL_to_LocRf(p), start.z));
    return true;
}

void MapNodeEditing::setSelectNode_ApMove_by_PosW(const PosW& point, const LocRf3& start) {
    // An anchor edit applies to a single node. With more than one selected the drag has no effect.
    if (selectNodes.size() > 1) return;
    Node* node = getSelectOne();
    if (moveAnchorTo(node, point, start)) writeBack(node);
}

void MapNodeEditing::setSelectNode_ApMove_content_is_not_move(const PosW& point) {
    Node* node = getSelectOne();
    auto* obj = dynamic_cast<MapObjBase*>(node);
    if (!obj || !mapView) return;
    const engine::Size size = node->getContentSize();
    if (size.width == 0.f || size.height == 0.f) return;
    const Vec2 local = UtilNode::convertToNodeSpace(node, point);
    const Vec2 ap(local.x / size.width, local.y / size.height);
    // The anchor's new place has to be worked out before setAnchorPoint, since changing the anchor
    // changes the node's transform and the same local point would then map elsewhere.
    const PosL newPos = mapView->convert_posW_to_PosL(
        node->convertToWorldSpace(Vec2(ap.x * size.width, ap.y * size.height)));
    node->setAnchorPoint(ap);
    obj->setLocRf3(LocRf3(mapView->convert_PosL_to_LocRf(newPos), obj->getLocRf3_z()));
}

void MapNodeEditing::microMoveNode(MapObjBase* object, const LocRf3& delta) {
    if (object) object->setLocRf3(object->getLocRf3() + delta);
}

// Takes the baseline that setSelectNodes_LocRf3 and setSelectNodes_Ap add their shift to. Call it
// once at the start of a drag or key step; calling it again during a drag would make the total
// shift count twice.
void MapNodeEditing::saveSelectNodesProperties() {
    for (Node* node : selectList) {
        ExData* ex = createExData(node);
        auto* obj = dynamic_cast<MapObjBase*>(node);
        if (!ex || !obj) continue;
        ex->savedLocRf3 = obj->getLocRf3();
        ex->savedAnchor = node->getAnchorPoint();
    }
}

// The delta is the whole shift since saveSelectNodesProperties, not the step since the last call.
// With a saved x of 2, calls with 0.3 and then 0.5 leave the object at 2.5, not 2.8. Each changed
// node is marked dirty for the mutual save and written back for the building save.
void MapNodeEditing::setSelectNodes_LocRf3(const LocRf3& delta) {
    for (Node* node : selectList) {
        ExData* ex = getExData(node);
        auto* obj = dynamic_cast<MapObjBase*>(node);
        if (!ex || !obj) continue;
        ex->isDirty = true;
        obj->setLocRf3(ex->savedLocRf3 + delta);
        writeBack(node);
    }
}

void MapNodeEditing::setSelectNodes_Ap(const Vec2& delta) {
    if (selectNodes.size() > 1) return;
    for (Node* node : selectList) {
        ExData* ex = getExData(node);
        if (!ex) continue;
        ex->isDirty = true;
        node->setAnchorPoint(ex->savedAnchor + delta);
        writeBack(node);
    }
}

// The id comes from the villager in mutual and debug mode and from the building record otherwise.
// Nodes without one share -1, so -1 doesn't identify a node.
int MapNodeEditing::idOf(Node* node) const {
    if (mode() == UtilEditor::kModeMutual || mode() == UtilEditor::kModeDebug) {
        VillagerBase* v = getVillagerBase(node);
        return v ? v->m_mutualObjID : -1;
    }
    BuildingData* b = getBuildingData(node);
    return b ? b->id : -1;
}

// In building mode this picks the highest id among the given nodes; nodes without a record are
// passed over, and if none has one the first node is taken. Other modes take the first node. Ids
// 4, 9 and 7 give the node with 9.
Node* MapNodeEditing::find_node_by_id_max(const Nodes& nodes) const {
    if (nodes.empty()) return nullptr;
    if (mode() != UtilEditor::kModeBuilding) return nodes.front();
    Node* best = nullptr;
    int bestId = 0;
    for (Node* n : nodes) {
        BuildingData* b = getBuildingData(n);
        if (!b) continue;
        // The test for best comes first, so the starting 0 in bestId is never compared and a first
        // record with a negative id is still accepted.
        if (!best || b->id > bestId) {
            best = n;
            bestId = b->id;
        }
    }
    return best ? best : nodes.front();
}

// Gives each selected building a record of its own and a sprite, then makes the copies the new
// selection. Returns how many copies came out with something to show.
size_t MapNodeEditing::cloneSelectNodes() {
    if (!needBuildingMode()) return 0;
    BuildingObjMgr* mgr = getBuildingObjMgr();
    if (!mgr || !scene || !mapView) return 0;
    Nodes copies;
    const bool one = selectList.size() == 1;
    // The loop runs over a copy of the selection, so it keeps its list even if creating sprites
    // were to touch the selection.
    for (Node* node : Nodes(selectList)) {
        BuildingData* record = getBuildingData(node);
        if (!record) continue;
        BuildingData* copy = mgr->createData(*record);
        if (!copy) continue;
        if (one) {
            // A single copy is placed under the mouse at its original height. The ground point
            // lies below the cursor by the height times the scale, so that the picture and not its
            // ground point meets the cursor. Several copies keep the places of their originals,
            // and with them their arrangement.
            const float z = copy->location.z;
            const PosL p = mapView->convert_posW_to_PosL(mousePosW) - Vec2(0, z * mapView->getHeightScale());
            copy->location = LocRf3(mapView->convert_PosL_to_LocRf(p), z);
        }
        MapObjSprite* sprite = scene->createMapObjSprite(copy);
        if (sprite && sprite->getRender()) copies.push_back(sprite->getRender());
    }
    select(copies);
    return copies.size();
}

size_t MapNodeEditing::deleteSelectNodes() {
    if (!needBuildingMode()) return 0;
    BuildingObjMgr* mgr = getBuildingObjMgr();
    size_t count = 0;
    Nodes doomed;
    // Candidates come from the map's sprites and are then tested against the selection, so a
    // selected node that is not on the object layer is left alone.
    if (mapView) mapView->getChildrenNodes(doomed, MapObjSprite::kCustomTag, kLayerObj);
    for (Node* node : doomed) {
        if (!isSelect(node)) continue;
        BuildingData* record = getBuildingData(node);
        // The node's link to the record is cut before the node is removed, so anything that looks
        // at the node during removal finds null and not a record about to be freed.
        if (MapObjUserObject* user = userOf(node)) user->building = nullptr;
        // Removing the node from its parent may drop its last reference. The retain keeps it alive
        // until the release at the end of this pass.
        node->retain();
        node->removeFromParentAndCleanup(true);
        if (record && mgr) {
            // The table lets go of the record without freeing it; it was the record's last holder.
            mgr->deleteData(record);
            // The comparison is by pointer. A table that still holds this very record keeps it,
            // while a different record found under the same id doesn't stop the delete. record
            // must not be touched after this.
            if (mgr->findDataById(record->id) != record) delete record;
        }
        node->release();
        ++count;
    }
    // The selection is emptied last, because the loop above asks isSelect for each node.
    select_cancel_all();
    return count;
}

void MapNodeEditing::showMapObjIds(bool show) {
    if (!show) {
        removeFollowAll();
        return;
    }
    if (!layoutUi) return;
    for (Node* node : activeNodes()) {
        // One label per node: a second call (F5 and I, or a repeated key) would leave labels
        // that no release takes away.
        if (getFollow(node)) continue;
        MapObjUserObject* user = userOf(node);
        // The number shown is the user object's own id, not the result of idOf; a node without a
        // user object shows -1.
        std::snprintf(textBuf, sizeof textBuf, "id:%d", user ? user->id : -1);
        const Vec2 at = layoutUi->convertToNodeSpace(convertToWorldSpace(node->getPosition()));
        UiTipLabel* label = UiTipLabel::create();
        label->bindInfo(textBuf, at);
        addChild_ui(label, kZButton);
        // Node and label are both held because followNodes stores plain pointers to them. Keep
        // these holds paired with the entry: the skip above for nodes that already have a label
        // depends on one entry per node.
        hold(node);
        hold(label);
        followNodes.emplace(node, label);
    }
}

// Appends to ids without clearing it. Selected nodes without a record or villager add -1, so the
// count still matches the selection.
void MapNodeEditing::getSelectNoes_Ids(std::vector<int>& ids) const {
    if (mode() != UtilEditor::kModeBuilding && mode() != UtilEditor::kModeMutual && mode() != UtilEditor::kModeDebug)
        return;
    for (Node* node : selectList) ids.push_back(idOf(node));
}

void MapNodeEditing::get_dict_id_to_nodes(std::unordered_map<int, Node*>& table) const {
    // emplace keeps the first node met for an id. Duplicates, and further nodes that share -1, are
    // not in the table.
    for (Node* node : activeNodes()) table.emplace(idOf(node), node);
}

// The result follows the order of ids, not the order on the map. Unknown ids are dropped silently
// and a repeated id yields its node again, so nodes may differ in length from ids.
void MapNodeEditing::convert_ids_to_nodes(const std::vector<int>& ids, Nodes& nodes) const {
    std::unordered_map<int, Node*> table;
    get_dict_id_to_nodes(table);
    for (int id : ids) {
        auto it = table.find(id);
        if (it != table.end()) nodes.push_back(it->second);
    }
}

// One dialog serves both ways: it opens with the ids of the current selection, and the numbers in
// the answer become the new selection.
void MapNodeEditing::find_revert_Id() {
    std::vector<int> ids;
    getSelectNoes_Ids(ids);
    const std::string answer = UtilUI::showInputEditBox(UtilStr::ints_to_str(ids), "info", "placeholder");
    std::vector<int> typed;
    UtilStr::str_to_ints(answer, typed);
    Nodes nodes;
    convert_ids_to_nodes(typed, nodes);
    select(nodes);
    if (nodes.size() >= 2) camera_to_node(nodes.front());
}

void MapNodeEditing::camera_to_node(Node* node) {
    auto* obj = dynamic_cast<MapObjBase*>(node);
    if (!obj || !mapCamera || !mapView) return;
    mapCamera->setScreenAp(Vec2(0.5f, 0.5f));
    UtilNode::playAction_Move(mapCamera, mapView->convert_LocRf3_to_PosL(obj->getLocRf3()), 0.f, 0.f);
}

// Keeps the step between 0.1 and 10, so "0.05" and negative numbers give 0.1 and "25" gives 10.
// NaN needs its own test, because both comparisons below are false for it and it would pass
// through.
float MapNodeEditing::readMoveStep(const std::string& answer) {
    const float v = UtilStr::str_to_float(answer);
    if (std::isnan(v)) return 0.1f;
    return v < 0.1f ? 0.1f : (v > 10.f ? 10.f : v);
}

// The shared editing has nothing to create and answers null. MapObjEditorView has a version with
// the same parameters that makes a building.
Node* MapNodeEditing::createNewNode(const std::string&, const LocRf3&, const Vec2&, int32_t) { return nullptr; }

bool MapNodeEditing::init_config() {
    drawNode = engine::DrawNode::create(2);
    drawNode->setLineWidth(1);
    addChild(drawNode);
    scheduleUpdate();
    return true;
}

void MapNodeEditing::update(float dt) {
    MapBaseEditorView::update(dt);
    if (!drawNode) return;
    // Shapes pile up in a draw node until it is cleared. Clearing comes before the outline test,
    // so switching outlines off also removes those of the previous frame.
    drawNode->clear();
    // Leaving here also skips update_follow at the end, so the follow labels are not updated while
    // outlines are off.
    if (!isShowOutline) return;
    for (Node* node : activeNodes()) {
        if (!node->isVisible()) continue;
        auto* obj = dynamic_cast<MapObjBase*>(node);
        const int lock = obj ? obj->getLockEdit() : 0;
        // Objects with lock 2 or 3 get no outline, no anchor, no touch zone and no tip.
        if (lock == 2 || lock == 3) continue;
        const bool selected = isSelect(node);
        const Vec2 topRight = drawContentSize(node, selected, lock);
        drawAnchorPoint(node, selected, lock);
        if (obj && isShowTouchZone && !obj->getTouchZone().isEmpty()) {
            engine::Rect r;
            obj->getTouchZone().calcRect(node, false, r);
            drawTouchZone(r);
        }
        // The tip needs exactly one selected node, as a single label can't describe several. In
        // the two move modes it shows the location at the outline's corner, in anchor mode the
        // anchor at the node's position.
        if (selected && selectNodes.size() == 1 && obj && tipLabel) {
            if (opMode == kOp_MoveXY || opMode == kOp_MoveZ) {
                const LocRf3& p = obj->getLocRf3();
                std::snprintf(textBuf, sizeof textBuf, "locRf3:(%.2f,%.2f,%.2f)", p.x, p.y, p.z);
                tipLabel->bindInfo(textBuf, topRight);
                tipLabel->setVisible(true);
            } else if (opMode == kOp_ApMove) {
                const Vec2 ap = node->getAnchorPoint();
                std::snprintf(textBuf, sizeof textBuf, "Ap:(%.2f,%.2f)", ap.x, ap.y);
                tipLabel->bindInfo(textBuf, node->getPosition());
                tipLabel->setVisible(true);
            }
        }
    }
    update_follow(dt);
}

// ---- mouse -------------------------------------------------------------------------------------

void MapNodeEditing::onMouseDown(engine::EventMouse* event) {
    if (!event) return;
    downPosW = UtilNode::convert_mouseEvent_to_posW(event);
    // The mode is remembered for the whole drag. Later mouse events are compared with it, so
    // releasing or changing the tool key halfway stops the drag instead of carrying its start
    // values into another tool.
    downOpMode = opMode;
    if (!isRightButton(event)) return;
    moveCount = 0;
    switch (opMode) {
        case kOp_Rect: posRectToucher.touch_began(downPosW); break;
        case kOp_ApMove: select(findNodeAp(downPosW, 0)); break;
        case kOp_MoveXY:
        case kOp_MoveZ: saveSelectNodesProperties(); break;
        default: break;
    }
    // Read after the switch, because anchor mode has just changed the selection there and the
    // start location must belong to the newly picked node.
    if (MapObjBase* obj = getSelectMapObj()) downLocRf3 = obj->getLocRf3();
}

void MapNodeEditing::onMouseMove(engine::EventMouse* event) {
    if (!event) return;
    const PosW point = UtilNode::convert_mouseEvent_to_posW(event);
    setMousePosW(point);
    if (!isRightButton(event) || downOpMode != opMode) return;
    // The first move after a press is ignored. onMouseUp also sends its point through here, so a
    // plain click counts one move and leaves the nodes where they are; a drag takes effect from
    // the second.
    if (++moveCount <= 1) return;
    switch (opMode) {
        case kOp_Rect: posRectToucher.touch_moved(point); break;
        case kOp_ApMove: setSelectNode_ApMove_by_PosW(point, downLocRf3); break;
        case kOp_MoveXY:
            if (mapView) {
                // Both points are converted and then subtracted, so the shift is measured in map
                // locations and not in screen distance. It always runs from the press point, which
                // fits the baseline saved in onMouseDown.
                const LocRf a = mapView->convert_posW_to_LocRf(downPosW);
                const LocRf b = mapView->convert_posW_to_LocRf(point);
                setSelectNodes_LocRf3(LocRf3(b - a, 0.f));
            }
            break;
        case kOp_MoveZ: setSelectNodes_LocRf3(LocRf3(0, 0, (point.y - downPosW.y) / 100.f)); break;
        default: break;
    }
}

void MapNodeEditing::onMouseUp(engine::EventMouse* event) {
    if (!event || downOpMode != opMode) return;
    // The release point is treated as a last move, so a drag ends where the button was let go.
    onMouseMove(event);
    if (!isRightButton(event) || opMode != kOp_Rect) return;
    const PosW point = UtilNode::convert_mouseEvent_to_posW(event);
    posRectToucher.touch_ended(point);
    Nodes nodes;
    if (mapView) {
        const PosRectToucher::PosRect corners = posRectToucher.getPosRect();
        // Corners 0 and 2 lie opposite each other and span the rectangle: (10,20) and (110,70)
        // give origin (10,20), width 100 and height 50.
        const engine::Rect rect(corners[0].x, corners[0].y, corners[2].x - corners[0].x, corners[2].y - corners[0].y);
        mapView->findNode_byRect(rect, true, nodes, getActiveCustomTag(), kLayerObj);
    }
    // Shift adds the found nodes to the selection and Alt takes them away; otherwise they replace
    // it. Ctrl first narrows them to the one find_node_by_id_max picks. If several are held, Shift
    // comes before Alt and Alt before Ctrl.
    if (isShiftDown) {
        select_add(nodes);
    } else if (isAltDown) {
        select_reduce(nodes);
    } else {
        if (isCtrlDown) {
            Node* one = find_node_by_id_max(nodes);
            nodes = one ? Nodes{one} : Nodes{};
        }
        select(nodes);
    }
}

void MapNodeEditing::onCheckBoxEventCallback(UiTextCheckBox* box, int) {
    if (box && box->getTag() == kTagTouchZoneBox) isShowTouchZone = box->getIsChecked();
}

void MapNodeEditing::onKeyReleased(engine::KeyCode key, engine::Event*) {
    using K = engine::KeyCode;
    const int before = opMode;
    switch (key) {
        case K::KEY_SHIFT: isShiftDown = false; break;
        case K::KEY_CTRL: isCtrlDown = false; break;
        case K::KEY_ALT: isAltDown = false; break;
        case K::KEY_LEFT_ARROW:
        case K::KEY_RIGHT_ARROW:
        case K::KEY_UP_ARROW:
        case K::KEY_DOWN_ARROW:
        case K::KEY_KP_PLUS:
        case K::KEY_KP_MINUS:
        case K::KEY_A:
        case K::KEY_X:
        case K::KEY_Z: opMode = defaultOpMode; break;
        case K::KEY_I: showMapObjIds(false); break;
        default: break;
    }
    // The tip is hidden when this release has really ended a tool. Releasing an unrelated key
    // while the tool is still active leaves it on screen.
    if (before != defaultOpMode && opMode == defaultOpMode && tipLabel) tipLabel->setVisible(false);
}

// Takes a new baseline before each step, so repeated presses add up: three steps of 0.1 from x 2
// reach 2.3. Without it each press would start from the old saved location again.
void MapNodeEditing::keyMove(int op, const LocRf3& delta) {
    opMode = op;
    saveSelectNodesProperties();
    setSelectNodes_LocRf3(delta);
}

// Builds the shared panel first and then a column of buttons from the table. A button's tag is
// what onClickUiW switches on, so a new table row needs a matching case there.
void MapNodeEditing::initNodePanel(const PanelButton* buttons, size_t count) {
    MapBaseEditorView::init_ui();
    tipLabel = UiTipLabel::create();
    tipLabel->setVisible(false);
    addChild(tipLabel, 10);
    if (Node* copyAll = getUiNode(kTagCopyAll)) copyAll->setVisible(false);
    for (size_t i = 0; i < count; ++i) {
        engine::ui::Widget* w = createLabelButton(buttons[i].text);
        w->setTag(buttons[i].tag);
        w->setPosition(Vec2(1140, buttons[i].y));
        addChild_ui(w, kZButton);
    }
}

void MapNodeEditing::addTouchZoneCheckBox() {
    touchZoneCheckBox = UiTextCheckBox::create();
    touchZoneCheckBox->setTag(kTagTouchZoneBox);
    touchZoneCheckBox->setPosition(Vec2(980, 670));
    const std::string texts[2] = {"hide touchRect", "show touchRect"};
    touchZoneCheckBox->setStateText(texts, true);
    touchZoneCheckBox->setIsChecked(false, true);
    touchZoneCheckBox->setCheckBoxEventCallback(
        [this](UiTextCheckBox* box, UiTextCheckBox::eCheckBoxEventType e) { onCheckBoxEventCallback(box, e); });
    addChild_ui(touchZoneCheckBox, 0);
}

// Copies the location when place is true and the anchor otherwise. With nothing suitable selected
// the clipboard keeps its old text.
void MapNodeEditing::copyToClipboard(bool place) {
    if (place) {
        if (MapObjBase* obj = getSelectMapObj())
            UtilUI::putStringToClipboard(UtilStr::vec3_to_str_brackets(obj->getLocRf3()));
    } else if (Node* node = getSelectOne()) {
        UtilUI::putStringToClipboard(UtilStr::vec2_to_str_brackets(node->getAnchorPoint()));
    }
}

// What is copied depends on the tool in use at the click: the location in the two move modes, the
// anchor in anchor mode, and nothing in another mode.
void MapNodeEditing::copyInOpMode() {
    if (opMode == kOp_MoveXY || opMode == kOp_MoveZ) copyToClipboard(true);
    if (opMode == kOp_ApMove) copyToClipboard(false);
}

// Reads a node tag from the clipboard and moves the camera there at once. The selection stays as
// it is, and an unknown tag does nothing.
void MapNodeEditing::findByClipboardTag() {
    Node* node = findNode_Tag(UtilStr::str_to_int(UtilUI::getStringFromClipboard()));
    if (!node || !mapCamera) return;
    mapCamera->setScreenAp(Vec2(0.5f, 0.5f));
    UtilNode::playAction_Move(mapCamera, node->getPosition(), 0.f, 0.f);
}

// ---- the object view ---------------------------------------------------------------------------

MapObjEditorView* MapObjEditorView::create() {
    // Construction and init are separate so that a failed init can answer null. On success the
    // view is autoreleased: a caller that wants to keep it must retain it or add it to a parent.
    auto* v = new MapObjEditorView();
    if (!v->init()) {
        delete v;
        return nullptr;
    }
    v->autorelease();
    return v;
}

MapObjEditorView::MapObjEditorView() : accessMutualObj(new AccessMutualObj()) {}

// The view owns accessMutualObj from the constructor on and frees it here.
MapObjEditorView::~MapObjEditorView() { delete accessMutualObj; }

void MapObjEditorView::init_ui() {
    static const PanelButton buttons[] = {
        {10110, "id?", 620},        {10112, "save", 580},     {10118, "find group", 540}, {10116, "show group", 500},
        {10117, "hide group", 460}, {10114, "save img", 420}, {10115, "cut image", 340}};
    initNodePanel(buttons, sizeof buttons / sizeof buttons[0]);
    textArea = UiTextArea::create();
    textArea->setTag(10126);
    textArea->setPosition(Vec2(1140, 380));
    addChild_ui(textArea, kZButton);
    addTouchZoneCheckBox();
}

void MapObjEditorView::setMapStyleView(MapStyleView* view) {
    MapBaseEditorView::setMapStyleView(view);
    setStyle(0);
}

void MapObjEditorView::setStyle(int style) {
    if (!mapStyleView) return;
    // The title shows the style that setStyle reports back, which need not be the number asked
    // for.
    const int applied = mapStyleView->setStyle(style);
    setEditorTitleSub("style:" + std::to_string(applied));
}

void MapObjEditorView::onInitMapObj() {
    for (Node* node : activeNodes()) onCreateMapObj(node);
}

// Sets a new node up from its record. The ExData is created for nodes without a record too, since
// the dirty marks and setSelectNodes_groupId skip nodes that have none.
void MapObjEditorView::onCreateMapObj(Node* node) {
    if (BuildingData* record = getBuildingData(node)) {
        if (auto* obj = dynamic_cast<MapObjBase*>(node)) {
            // The angle is set before playActMov so that the movement starts with it.
            obj->setFaceAngle(int(record->faceAngle));
            obj->playActMov();
        }
        if (record->lockEdit == 3) node->setVisible(false);
    }
    createExData(node);
}

// ---- keys --------------------------------------------------------------------------------------

void MapObjEditorView::onKeyPressed(engine::KeyCode key, engine::Event*) {
    using K = engine::KeyCode;
    // Arrow keys move by a tenth of the step, while the height keys use the whole step: a moveStep
    // of 2 shifts 0.2 on the ground and 2 in height.
    const float d = 0.1f * moveStep;
    switch (key) {
        case K::KEY_SHIFT: isShiftDown = true; break;
        case K::KEY_CTRL: isCtrlDown = true; break;
        case K::KEY_ALT: isAltDown = true; break;
        case K::KEY_INSERT: createNewNode(); break;
        case K::KEY_HOME:
        case K::KEY_KP_HOME: isShowOutline = false; break;
        case K::KEY_DELETE: deleteSelectNodes(); break;
        case K::KEY_END: {
            const std::string a = UtilUI::showInputEditBox("1.0", "info", "placeholder");
            if (!cancelled(a)) moveStep = readMoveStep(a);
            break;
        }
        case K::KEY_LEFT_ARROW: keyMove(kOp_MoveXY, LocRf3(-d, 0, 0)); break;
        case K::KEY_RIGHT_ARROW: keyMove(kOp_MoveXY, LocRf3(d, 0, 0)); break;
        case K::KEY_UP_ARROW: keyMove(kOp_MoveXY, LocRf3(0, d, 0)); break;
        case K::KEY_DOWN_ARROW: keyMove(kOp_MoveXY, LocRf3(0, -d, 0)); break;
        case K::KEY_KP_PLUS:
        case K::KEY_F8: keyMove(kOp_MoveZ, LocRf3(0, 0, moveStep)); break;
        case K::KEY_KP_MINUS:
        case K::KEY_F7: keyMove(kOp_MoveZ, LocRf3(0, 0, -moveStep)); break;
        case K::KEY_F1:
        case K::KEY_F2:
        case K::KEY_F3:
        case K::KEY_F4:
        case K::KEY_F5:
            // Turns the key into a style number by its distance from F1: Ctrl+F1 gives 1 and
            // Ctrl+F3 gives 3. This needs the key codes F1 to F5 to be consecutive. Style 0 is on
            // Ctrl+F12.
            if (isCtrlDown) setStyle(int(key) - int(K::KEY_F1) + 1);
            break;
        case K::KEY_F9:
            if (mapCamera) mapCamera->setScale(1.f);
            break;
        case K::KEY_F12:
            if (isCtrlDown) setStyle(0);
            break;
        case K::KEY_COMMA: UtilEditor::editorConfig.pixel = 0; break;
        case K::KEY_PERIOD: UtilEditor::editorConfig.pixel = 1; break;
        // Pressing the key just switches the tool; the right mouse button then does the work, and
        // releasing the key returns to the default mode.
        case K::KEY_A: opMode = kOp_ApMove; break;
        case K::KEY_C:
            if (isCtrlDown) cloneSelectNodes();
            break;
        case K::KEY_D: {
            Node* node = getSelectOne();
            if (!node) break;
            const std::string a = UtilUI::showInputEditBox("0", "input MovName [name],[angle],[index]", "placeholder");
            auto* arma = dynamic_cast<MapObjArmature*>(node);
            if (cancelled(a) || !arma) break;
            std::vector<std::string> parts;
            strSplit(a, ",", parts);
            // Three parts such as "walk,2,0" play movement walk at face angle 2 with index 0.
            // Anything shorter, including the preset "0", lists the armature's movements instead.
            if (parts.size() >= 3) {
                arma->setFaceAngle(UtilStr::str_to_int(parts[1]));
                arma->playActMov(parts[0], UtilStr::str_to_int(parts[2]), -1, -1);
                break;
            }
            const engine::AnimationData* data = arma->getAnimation() ? arma->getAnimation()->getAnimationData()
                                                                     : nullptr;
            const size_t count = data ? data->getMovementCount() : 0;
            std::snprintf(textBuf, sizeof textBuf, "armaName: %s \r\ncount: %d \r\n\r\n", arma->getName().c_str(),
                          int(count));
            std::string text = textBuf;
            for (size_t i = 0; i < count; ++i) {
                // The name is copied so that replacing each # with a comma changes the listing and
                // not the animation data. A name like run#2#0 is shown as run,2,0, which is the
                // three part form this dialog splits.
                std::string name = data->movementNames[i];
                for (char& c : name)
                    if (c == '#') c = ',';
                std::snprintf(textBuf, sizeof textBuf, "[%-2d] %s\r\n", int(i), name.c_str());
                text += textBuf;
            }
            if (textArea) {
                textArea->setText(text);
                textArea->show(true);
            }
            break;
        }
        case K::KEY_F: {
            if (selectList.empty()) break;
            const std::string a = UtilUI::showInputEditBox("0", "input faceAngle: (int)", "placeholder");
            if (cancelled(a)) break;
            const int face = UtilStr::str_to_int(a);
            for (Node* node : selectList)
                if (auto* arma = dynamic_cast<MapObjArmature*>(node)) {
                    arma->setFaceAngle(face);
                    arma->playActMov();
                }
            break;
        }
        case K::KEY_G: {
            const std::string a = UtilUI::showInputEditBox("0", "input groupId", "placeholder");
            if (!cancelled(a)) setSelectNodes_groupId(UtilStr::str_to_int(a));
            break;
        }
        case K::KEY_I: showMapObjIds(true); break;
        case K::KEY_O: {
            Node* parentNode = nullptr;
            Node* childNode = nullptr;
            if (!getSelectTwoOrder(parentNode, childNode)) break;
            auto* parent = dynamic_cast<MapObjArmature*>(parentNode);
            auto* child = dynamic_cast<MapObjArmature*>(childNode);
            if (!parent || !child) break;
            // The dialog starts with the present offset from the first node to the second, so the
            // user edits a known value. The answer is counted from the parent's location; for a
            // parent at (5,5,0), an offset of (1,0,2) puts the child at (6,5,2).
            const std::string a = UtilUI::showInputEditBox(
                UtilStr::vec3_to_str_brackets(child->getLocRf3() - parent->getLocRf3()),
                "[locRf3 offset] parent->child", "placeholder");
            if (cancelled(a)) break;
            LocRf3 offset;
            UtilStr::str_brackets_to_vec3(a, offset);
            // A part that is infinite or not a number becomes 0, so the child can't be sent to a
            // location that no later sum or conversion could recover from.
            offset = LocRf3(finiteOr(offset.x, 0.f), finiteOr(offset.y, 0.f), finiteOr(offset.z, 0.f));
            child->setLocRf3(parent->getLocRf3() + offset);
            break;
        }
        case K::KEY_X: opMode = kOp_MoveXY; break;
        case K::KEY_Z: opMode = kOp_MoveZ; break;
        default: break;
    }
}

void MapObjEditorView::onKeyReleased(engine::KeyCode key, engine::Event* event) {
    // Outlines are hidden while Home is held and return on release. The base class handles the
    // remaining keys and must still be called, as it clears the Shift, Ctrl and Alt flags.
    if (key == engine::KeyCode::KEY_HOME || key == engine::KeyCode::KEY_KP_HOME) isShowOutline = true;
    MapNodeEditing::onKeyReleased(key, event);
}

// ---- buttons -----------------------------------------------------------------------------------

void MapObjEditorView::onClickUiW(engine::ui::Widget* widget, TouchType type) {
    MapBaseEditorView::onClickUiW(widget, type);
    // A press reports several touch phases. Acting on the end phase alone runs each button's
    // action once.
    if (!widget || type != TouchType::ENDED) return;
    switch (widget->getTag()) {
        case kTagCopy: copyInOpMode(); break;
        case kTagFind: findByClipboardTag(); break;
        case 10110: find_revert_Id(); break;
        case 10112: save(); break;
        case 10114: start_save_image_mapView(); break;
        case 10115: start_cut_image(); break;
        // Both buttons open the same dialog; the second number typed there, not the button,
        // decides between show and hide.
        case 10116:
        case 10117: showBuildingGroupByManualOpt(); break;
        case 10118: find_group(); break;
        default: break;
    }
}

// ---- buildings ---------------------------------------------------------------------------------

Node* MapObjEditorView::createNewNode() {
    if (!needBuildingMode() || !mapView) return nullptr;
    const LocRf3 place(mapView->convert_posW_to_LocRf(mousePosW), 0.f);
    Node* node = createNewNode(UtilUI::getStringFromClipboard(), place, Vec2(0.5f, 0.f), 0);
    if (node) select(node);
    return node;
}

// Creates the record first and then its sprite, and returns the sprite's render node, or null with
// the record taken back. It doesn't change the selection, which start_cut_image relies on.
Node* MapObjEditorView::createNewNode(const std::string& name, const LocRf3& locRf3, const Vec2& anchor,
                                      int32_t funcBits) {
    if (!needBuildingMode()) return nullptr;
    BuildingObjMgr* mgr = getBuildingObjMgr();
    if (!mgr || !scene) return nullptr;
    BuildingData* record = nullptr;
    // A name already in the table is used as a template: the new record is copied from it and just
    // the location is replaced. The anchor and funcBits arguments count for new names only.
    if (BuildingData* found = mgr->findDataByName(name)) {
        record = mgr->createData(*found);
    } else {
        record = mgr->createData(name, locRf3, anchor, -1);
        if (record) record->funcBits = funcBits;
    }
    if (!record) return nullptr;
    record->location = locRf3;
    MapObjSprite* sprite = scene->createMapObjSprite(record);
    if (sprite && sprite->getRender()) return sprite->getRender();
    // No picture, no building: the record would be saved with nothing on the map to edit it by.
    mgr->deleteData(record);
    if (mgr->findDataById(record->id) != record) delete record;
    return nullptr;
}

void MapObjEditorView::test_armature_convertToWorldSpace_bug(const PosW& point) {
    Node* node = getSelectOne();
    // Acts on a node with this one tag; the parent is needed because positions are relative to it.
    if (!node || node->getTag() != 100100 || !node->getParent()) return;
    node->setPosition(node->getParent()->convertToNodeSpace(point));
}

// ---- tools -------------------------------------------------------------------------------------

void MapObjEditorView::setSelectNodes_groupId(int groupId) {
    for (Node* node : selectList) {
        if (!getExData(node) || mode() != UtilEditor::kModeBuilding) continue;
        if (BuildingData* record = getBuildingData(node)) record->groupId = groupId;
    }
    // The groups are rebuilt once, after all records have their new groupId, so the group lists
    // match the records again.
    if (BuildingObjMgr* mgr = getBuildingObjMgr()) mgr->rebuildGroup();
}

void MapObjEditorView::find_group() {
    if (mode() != UtilEditor::kModeBuilding) return unimplemented("unimplement");
    const std::string a = UtilUI::showInputEditBox("0", "input groupId", "placeholder");
    if (cancelled(a)) return;
    BuildingObjMgr* mgr = getBuildingObjMgr();
    BuildingGroup* group = mgr ? mgr->findGroupById(UtilStr::str_to_int(a)) : nullptr;
    if (!group) return engine::MessageBox("error: can't find this group id!", "error");
    std::vector<int> ids(group->ids.begin(), group->ids.end());
    Nodes nodes;
    // Members of the group that are not on the map are left out, so the selection can be smaller
    // than the group.
    convert_ids_to_nodes(ids, nodes);
    select(nodes);
}

void MapObjEditorView::showBuildingGroupByManualOpt() {
    if (mode() != UtilEditor::kModeBuilding) return unimplemented("unimplement");
    const std::string a = UtilUI::showInputEditBox("1,1", "info", "[groupId],[ManualOpt|0:style 1:show 2:hide]");
    if (cancelled(a)) return;
    std::vector<int> values;
    UtilStr::str_to_ints(a, values);
    // Both numbers are needed and the second must be 0, 1 or 2; anything else is refused before
    // the style view is reached.
    if (values.size() < 2 || values[1] < 0 || values[1] > 2)
        return engine::MessageBox("error: param is invalid!", "error");
    BuildingObjMgr* mgr = getBuildingObjMgr();
    if (!mgr || !mgr->findGroupById(values[0])) return engine::MessageBox("error: can't find this group id!", "error");
    // The arguments go in the opposite order to the text: "5,2" is group 5 with option 2 and
    // becomes the call (2, 5).
    if (mapStyleView) mapStyleView->showBuildingGroupByManualOpt(values[1], values[0]);
}

void MapObjEditorView::find_nodes_by_dirty(Nodes& nodes) const {
    for (Node* node : activeNodes()) {
        ExData* ex = getExData(node);
        if (ex && ex->isDirty) nodes.push_back(node);
    }
}

void MapObjEditorView::clean_nodes_dirty_tag(const Nodes& nodes) {
    for (Node* node : nodes)
        if (ExData* ex = getExData(node)) ex->isDirty = false;
}

// Mutual mode writes the nodes marked dirty, building mode has the manager save its table. The
// dirty marks are cleared after a successful write, so a failed one leaves them for the next try.
void MapObjEditorView::save() {
    if (mode() == UtilEditor::kModeMutual) {
        Nodes nodes;
        find_nodes_by_dirty(nodes);
        if (!nodes.empty() && accessMutualObj->convert_saveSlk(nodes)) clean_nodes_dirty_tag(nodes);
    } else if (mode() == UtilEditor::kModeBuilding) {
        if (BuildingObjMgr* mgr = getBuildingObjMgr()) mgr->saveSlk();
    }
}

std::string MapObjEditorView::screenshotPathOf(const std::string& stageName) {
    // The stage name is taken as a plain file name only: no folder part, nothing that climbs out.
    if (stageName.find_first_of(std::string("/\\:\0", 4)) != std::string::npos || stageName == "." || stageName == "..")
        return "";
    return writablePathOf("screenshot_mapView_" + stageName + ".png");
}

void MapObjEditorView::start_save_image_mapView() {
    if (!mapView) return;
    const engine::Size canvas = mapView->getPlayCanvasSize();
    const engine::Size content = mapView->getContentSize();
    // Centres the content on the canvas: a canvas 4000 wide and content 3000 wide give x 500.
    // Larger content gets a negative position and sticks out equally on both sides.
    mapView->setPosition(Vec2((canvas.width - content.width) * 0.5f, (canvas.height - content.height) * 0.5f));
    for (Node* node : activeNodes())
        if (auto* obj = dynamic_cast<MapObjBase*>(node)) obj->setLockEdit(2);
    // Waits a moment instead of capturing at once, which leaves time for update to run with the
    // new locks. Lock 2 keeps the objects out of its outline pass.
    UtilNode::playAction_Delay(this, 0.1f, [this](Node*) { save_image_mapView(); });
}

void MapObjEditorView::save_image_mapView() {
    if (!mapView) return;
    const engine::Size canvas = mapView->getPlayCanvasSize();
    const int w = int(canvas.width);
    const int h = int(canvas.height);
    const CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton;
    const std::string path = screenshotPathOf(stage ? stage->m_strStageName : std::string());
    if (path.empty() || w <= 0 || h <= 0) {
        engine::log("screenshot: the stage name is no plain file name, or the canvas is empty; nothing saved");
        return;
    }
    UtilNode::setTransformDirtyRecursive(mapView);
    UtilNode::setTextureAntiAliasRecursive(mapView, false);
    engine::Renderer* renderer = engine::Renderer::getInstance();
    const int oldCheck = renderer->getVisibilityCheckMode();
    // The renderer is shared, so its check mode is changed for the capture alone and put back on
    // both ways out below. A new early return in between must restore it too.
    renderer->setVisibilityCheckMode(2);
    engine::RenderTexture* texture = engine::RenderTexture::create(w, h);
    if (!texture) {
        renderer->setVisibilityCheckMode(oldCheck);
        return;
    }
    texture->beginWithClear(0, 0, 0, 0);
    renderer->visitNode(mapView);
    texture->end();
    // Visiting the map queues its drawing and render carries it out, so this must run before the
    // old check mode is restored and before the file is saved.
    renderer->render();
    renderer->setVisibilityCheckMode(oldCheck);
    if (texture->saveToFile(
            path, true, [](engine::RenderTexture*, const std::string& full) { UtilEditor::openAndSelectFile(full); }))
        lastScreenshot = path;
}

// Replaces the one selected building with a building per tile of its picture. The tiles are
// created first and the original is deleted last, so a failure at any earlier step can still be
// undone.
void MapObjEditorView::start_cut_image() {
    if (mode() == UtilEditor::kModeMutual) return unimplemented();
    if (mode() != UtilEditor::kModeBuilding || !mapView) return;
    Node* node = getSelectOne();
    auto* obj = dynamic_cast<MapObjBase*>(node);
    BuildingData* record = getBuildingData(node);
    if (!obj || !record) return;
    ProcessorCutImage cutter;
    cutter.init();
    auto* param = static_cast<ProcessorCutImage::Param*>(cutter.getParam());
    if (!param) return;
    param->clean();
    if (!param->image) param->image = new ProcessorCutImage::ImageInfo();
    // The picture's path is built from the record's name: house gives
    // game_field/img/map/map_1/house.png.
    std::snprintf(textBuf, sizeof textBuf, "game_field/img/map/map_1/%s.png", record->name.c_str());
    ProcessorCutImage::ImageInfo& source = *param->image;
    source.name = textBuf;
    source.anchor = node->getAnchorPoint();
    source.position = node->getPosition();
    source.locRf3 = mapView->convert_PosL_to_LocRf3(source.position);
    Map45SpaceView* view = mapView;
    // The lambdas capture the map view's pointer, so they may be called only while that view
    // exists. They convert in both directions between map locations and positions.
    param->locRf3ToPosition = [view](const LocRf3& p) { return view->convert_LocRf3_to_PosL(p); };
    param->positionToLocRf3 = [view](const Vec2& p) { return view->convert_PosL_to_LocRf3(p); };
    cutter.setParam(param);
    cutter.start();
    // The tiles are written below the writable folder, where the game's pictures are not looked
    // for: each tile written goes into the texture cache under its own name, where the sprite of
    // its building finds it.
    engine::TextureCache* textures = engine::Director::getInstance()->getTextureCache();
    for (const ProcessorCutImage::ImageInfo* tile : param->tiles) {
        const std::string written = writablePathOf(tile->name);
        auto* image = new engine::Image();
        if (textures && !written.empty() && image->initWithImageFile(written)) {
            // The cache returns the texture it already has for a known key, so an older one must
            // be removed first or a repeated cut would keep showing the old tile.
            textures->removeTextureForKey(tile->name);
            textures->addImage(image, tile->name);
        }
        // new starts the image with one reference held here, so it is released whether or not
        // loading worked.
        image->release();
    }
    const int32_t funcBits = record->funcBits;
    Nodes made;
    for (const ProcessorCutImage::ImageInfo* tile : param->tiles) {
        std::string name = tile->name;
        // The folder is cut off before the extension, so that a dot in a folder name is not taken
        // for the extension's. "map.v2/house_1.png" becomes "house_1.png" and then "house_1".
        const size_t slash = name.find_last_of("/\\");
        if (slash != std::string::npos) name = name.substr(slash + 1);
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos) name = name.substr(0, dot);
        // Every tile passes on the original building's funcBits. The original stays selected
        // throughout the loop, because this overload doesn't select what it creates.
        if (Node* n = createNewNode(name, tile->locRf3, tile->anchor, funcBits)) made.push_back(n);
    }
    // A cut is whole or not at all: a building replaced by some of its tiles loses the rest of
    // its picture.
    if (param->tiles.empty() || made.size() != param->tiles.size()) {
        // deleteSelectNodes works on the selection, so the tiles made so far are selected to be
        // removed, and then the original is selected again. With none made the selection is empty
        // and nothing is deleted.
        select(made);
        deleteSelectNodes();
        select(node);
        std::snprintf(textBuf, sizeof textBuf, "error: cut image made %d of %d tiles, the building is kept!",
                      int(made.size()), int(param->tiles.size()));
        engine::MessageBox(textBuf, "error");
        return;
    }
    // The selection is still the original building here, so this removes it together with its
    // record. node, obj and record must not be used after this line; select(made) has to follow,
    // or it would be the tiles that get deleted.
    deleteSelectNodes();
    select(made);
    engine::MessageBox("cut image success!", "info");
}

// ---- commands ----------------------------------------------------------------------------------

void MapObjEditorView::onCmdRun(const std::string& name, const std::vector<std::string>& arguments) {
    if (name.size() != 6 || (name != "moveTo" && name != "paraTo" && name != "rangTo")) return;
    MapObjArmature* test = getSelectOne_test();
    auto* obj = dynamic_cast<MapObjBase*>(test);
    if (!obj || !obj->getMoveComponent() || !scene || !mapView) return;
    const LocRf3 target(mapView->convert_posW_to_LocRf(scene->getPosW_touchDown()), 0.f);
    // A missing argument or one that is not finite gives the default, but text that atof can't
    // read gives 0. For moveTo, "2" at index 1 and "5" at index 2 lead to moveTo(target, 100, 2,
    // 5, 0). Entry 0 is not read.
    auto argF = [&](size_t i, float def) {
        return i < arguments.size() ? finiteOr(float(std::atof(arguments[i].c_str())), def) : def;
    };
    auto argI = [&](size_t i, int def) { return i < arguments.size() ? UtilStr::str_to_int(arguments[i]) : def; };
    MoveComponent* move = obj->getMoveComponent();
    if (name == "moveTo") {
        move->moveTo(target, 100, argF(1, -1.f), argF(2, 8.f), argI(3, 0));
    } else if (name == "rangTo") {
        // Takes the same arguments as moveTo, but the last one defaults to 3 instead of 0.
        move->rangTo(target, 100, argF(1, -1.f), argF(2, 8.f), argI(3, 3));
    } else {
        // Here index 1 holds an extra value with default 10, so the arguments shared with the
        // other two commands sit one place later, at 2, 3 and 4.
        move->paraTo(target, argF(1, 10.f), 0, argF(2, -1.f), argF(3, 8.f), argI(4, 0));
    }
}
