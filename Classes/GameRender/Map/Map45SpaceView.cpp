/*
 * Builds a map node with numbered child layers, routes added nodes into them, orders one layer by
 * depth on each update and finds nodes by position. setLayerIndex notes a layer in a table shared
 * by all views, and addChild reads that note to choose the real parent. init_with_config must
 * succeed first: until then the layer array is null, so the searches find nothing and the depth
 * sort returns at once. Hits come in the order of the layer's child list, and searches that fill a
 * vector append without clearing it.
 */
#include "GameRender/Map/Map45SpaceView.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <unordered_map>

#include "GameRender/Map/Map45LayerDrawView.h"
#include "engine/Log.h"
#include "engine/MessageBox.h"

namespace {

// Nodes tagged with a draw layer that have not been added to a view yet. A node leaves the table
// when a view routes it into its layer; from then on its layer is the one it sits in.
std::unordered_map<const engine::Node*, int>& pendingLayers() {
    static std::unordered_map<const engine::Node*, int> table;
    return table;
}

}  // namespace

Map45SpaceView::Map45SpaceView() = default;

Map45SpaceView::~Map45SpaceView() = default;

Map45SpaceView* Map45SpaceView::create() {
    auto* v = new Map45SpaceView();
    if (!v->init()) {
        delete v;
        return nullptr;
    }
    v->autorelease();
    return v;
}

bool Map45SpaceView::init() {
    if (!NodePP::init()) return false;
    _layers.fill(nullptr);
    return true;
}

bool Map45SpaceView::init_with_config(const Config& c) {
    // Checked before anything is stored, so a refused call changes nothing; isfinite turns away
    // NaN and infinity.
    auto okCell = [](float v) { return std::isfinite(v) && v > 0.f && v <= kMaxCellSize; };
    if (c.gridW <= 0 || c.gridH <= 0 || c.gridW > kMaxGridSide || c.gridH > kMaxGridSide || !okCell(c.cellW) ||
        !okCell(c.cellH)) {
        char text[160];
        std::snprintf(text, sizeof text, "map view: grid %d x %d with cells %g x %g is refused", c.gridW, c.gridH,
                      double(c.cellW), double(c.cellH));
        engine::log("%s", text);
        engine::MessageBox(text, "error");
        return false;
    }
    const float sum = float(c.gridW + c.gridH);
    // For example, 10 x 10 cells of 100 x 50 give 1000 x 500, and the origin (0, 250) puts the
    // corner of cell (0, 0) at the middle of the left edge.
    const engine::Size content(sum * c.cellW * 0.5f, sum * c.cellH * 0.5f);
    setContentSize(content);
    setGeometry(c.gridW, c.gridH, c.cellW, c.cellH, PosL(0.f, content.height * 0.5f));
    // The layers are built once; a later call only resizes them, so nodes already placed stay in
    // their layers.
    if (!_configured) {
        _layers[kLayer_View] = this;
        for (int k = 1; k < kLayer_Count; ++k) {
            engine::Node* layer = engine::Node::create();
            layer->setContentSize(content);
            // The base addChild is named outright so that a layer goes straight under the view,
            // past the routing in the override; k as z-order stacks the layers by number.
            NodePP::addChild(layer, k, "");
            layer->setTag(kLayerTagBase + k);
            _layers[size_t(k)] = layer;
        }
        _layers[kLayer_DebugDraw]->addChild(Map45LayerDrawView::create());
        scheduleUpdateWithPriority(1);
        _configured = true;
    } else {
        for (int k = 1; k < kLayer_Count; ++k) _layers[size_t(k)]->setContentSize(content);
    }
    return true;
}

engine::Rect Map45SpaceView::calcFixRectWithCenter(float a, float b, float c, float d) {
    return engine::Rect(a - c * 0.5f, b - d * 0.5f, c, d);
}

LocRf3 Map45SpaceView::convert_posW_to_LocRf3(const PosW& p, float z) const {
    PosL l = convertToNodeSpace(p);
    l.y -= z * getHeightScale();
    return {convert_PosL_to_LocRf(l), z};
}

float Map45SpaceView::convert_PosWy_to_LocRf3z(float dy) const {
    // The difference of two converted points drops the view's position and keeps its scale: at
    // scale 2 without rotation, 20 world pixels become 10 map pixels.
    const float y1 = convertToNodeSpace(engine::Vec2(0.f, dy)).y;
    const float y0 = convertToNodeSpace(engine::Vec2(0.f, 0.f)).y;
    return convert_PosLy_to_LocRf3z(y1 - y0);
}

// ---- layers ----

void Map45SpaceView::setLayerIndex(engine::Node* node, int layer) {
    if (!node) return;
    if (layer < 0 || layer >= kLayer_Count) {
        pendingLayers().erase(node);
        return;
    }
    pendingLayers()[node] = layer;
}

int Map45SpaceView::getLayerIndex(const engine::Node* node) {
    if (!node) return -1;
    // A tag not yet used wins over the place where the node sits. After that only the view and its
    // layers count as parents: a node nested deeper gives -1, and a layer node itself gives 0.
    auto it = pendingLayers().find(node);
    if (it != pendingLayers().end()) return it->second;
    const engine::Node* parent = node->getParent();
    if (!parent) return -1;
    if (dynamic_cast<const Map45SpaceView*>(parent)) return kLayer_View;
    const engine::Node* view = parent->getParent();
    if (view && dynamic_cast<const Map45SpaceView*>(view)) {
        const int k = parent->getTag() - kLayerTagBase;
        if (k > 0 && k < kLayer_Count) return k;
    }
    return -1;
}

engine::Node* Map45SpaceView::layerNode(int layer) const {
    if (layer < 0 || layer >= kLayer_Count) return nullptr;
    return _layers[size_t(layer)];
}

engine::Node* Map45SpaceView::getLayer(int layer) const { return layerNode(layer); }

void Map45SpaceView::addChild(engine::Node* child, int localZOrder, const std::string& name) {
    if (!child) return;
    auto it = pendingLayers().find(child);
    if (it != pendingLayers().end()) {
        const int layer = it->second;
        engine::Node* target = layerNode(layer);
        // The tag is dropped once used, so a node added again later needs a new one to be routed.
        // While the layer does not exist, the tag stays and the node goes under the view itself.
        if (target && target != this) {
            pendingLayers().erase(it);
            target->addChild(child, localZOrder, name);
            return;
        }
        if (target == this) pendingLayers().erase(it);
    }
    NodePP::addChild(child, localZOrder, name);
}

// ---- depth sort ----

Map45SpaceObject* Map45SpaceView::asMapObj(engine::Node* node) { return dynamic_cast<Map45SpaceObject*>(node); }

int Map45SpaceView::calcZOrder(const LocRf3& p, int zOrderOffset) const {
    const PosL ground = convert_LocRf_to_PosL(p.xy());
    // A smaller y, lower on the screen, gives a larger order, and height is taken off y. At ground
    // y 100 and height scale 50, height 0 gives -1000 and height 2 gives 0, which draws in front.
    const float v = -10.f * (ground.y - (p.z + float(zOrderOffset)) * getHeightScale());
    if (!std::isfinite(v)) return 0;
    // 2147483520 is the largest float below 2^31, so clamping to it keeps the cast to int defined.
    if (v >= 2147483520.f) return 2147483520;
    if (v <= -2147483520.f) return -2147483520;
    return int(v);
}

void Map45SpaceView::update_after(float dt) {
    engine::Node* layer = layerNode(kLayer_MapObj);
    if (!layer) return;
    // reordering moves children, so walk a copy
    std::vector<engine::Node*> children(layer->getChildren().begin(), layer->getChildren().end());
    for (engine::Node* child : children) {
        Map45SpaceObject* obj = asMapObj(child);
        if (!obj) continue;
        const int z = calcZOrder(obj->getLocRf3(), obj->getZOrderOffset());
        if (z != child->getLocalZOrder()) child->setLocalZOrder(z);
    }
}

// ---- picking ----

namespace {
bool tagMatches(const engine::Node* n, int customTag) {
    // 1000 is the wildcard, so nodes that carry 1000 themselves cannot be singled out.
    return customTag == Map45SpaceView::kCustomTagAny || n->getCustomTag() == customTag;
}
}  // namespace

engine::Node* Map45SpaceView::findNodeByTouchRect(const PosL& point, bool visibleOnly, std::vector<engine::Node*>& out,
                                                  int skip, int customTag, int layer) const {
    engine::Node* l = layerNode(layer);
    if (!l) return nullptr;
    engine::Node* last = nullptr;
    int hits = 0;
    for (engine::Node* child : l->getChildren()) {
        if (visibleOnly && !child->isVisible()) continue;
        if (!tagMatches(child, customTag)) continue;
        Map45SpaceObject* obj = asMapObj(child);
        // Plain nodes are passed over here, unlike in the other position searches, since the touch
        // rectangle comes from the map object.
        if (!obj || obj->getLockEdit() != 0) continue;
        engine::Rect r;
        if (!obj->calcTouchRect(obj->getIsRedCircleState(), r)) continue;
        // a rectangle of negative size (a node scaled below zero) is taken by its extent
        const float x0 = std::min(r.getMinX(), r.getMaxX()), x1 = std::max(r.getMinX(), r.getMaxX());
        const float y0 = std::min(r.getMinY(), r.getMaxY()), y1 = std::max(r.getMinY(), r.getMaxY());
        if (point.x < x0 || point.x > x1 || point.y < y0 || point.y > y1) continue;
        // With skip 1 the first hit meets 0 < 1 and is passed over, the second meets 1 < 1 and is
        // kept. The walk then goes on, so the last hit is the one returned.
        if (hits++ < skip) continue;
        out.push_back(child);
        last = child;
    }
    return last;
}

engine::Node* Map45SpaceView::findNodeByCustom(const std::function<bool(engine::Node*)>& predicate, int layer) const {
    engine::Node* l = layerNode(layer);
    if (!l || !predicate) return nullptr;
    for (engine::Node* child : l->getChildren())
        if (predicate(child)) return child;
    return nullptr;
}

void Map45SpaceView::getChildrenNodes(std::vector<engine::Node*>& out, int customTag, int layer) const {
    engine::Node* l = layerNode(layer);
    if (!l) return;
    for (engine::Node* child : l->getChildren())
        if (tagMatches(child, customTag)) out.push_back(child);
}

engine::Node* Map45SpaceView::findNode(const PosW& point, bool visibleOnly, int skip, int customTag, int layer) const {
    engine::Node* l = layerNode(layer);
    if (!l) return nullptr;
    // Children's boxes are in the layer's space, so the world point is brought there once. The
    // first hit past the skipped ones ends the search.
    const engine::Vec2 p = l->convertToNodeSpace(point);
    int hits = 0;
    for (engine::Node* child : l->getChildren()) {
        if (visibleOnly && !child->isVisible()) continue;
        if (!tagMatches(child, customTag)) continue;
        if (Map45SpaceObject* obj = asMapObj(child); obj && obj->getLockEdit() != 0) continue;
        if (!child->getBoundingBox().containsPoint(p)) continue;
        if (hits++ < skip) continue;
        return child;
    }
    return nullptr;
}

engine::Node* Map45SpaceView::findNodeAp(const PosW& point, int skip, int customTag, int layer) const {
    engine::Node* l = layerNode(layer);
    if (!l) return nullptr;
    const engine::Vec2 p = l->convertToNodeSpace(point);
    int hits = 0;
    for (engine::Node* child : l->getChildren()) {
        if (!tagMatches(child, customTag)) continue;
        if (Map45SpaceObject* obj = asMapObj(child); obj && obj->getLockEdit() != 0) continue;
        // Hidden nodes are found too, as there is no visibility test. The distance is measured in
        // the layer's space, and exactly 4 is a miss.
        if (child->getPosition().distance(p) >= 4.f) continue;
        if (hits++ < skip) continue;
        return child;
    }
    return nullptr;
}

size_t Map45SpaceView::findNode_byRect(const engine::Rect& rect, bool visibleOnly, std::vector<engine::Node*>& out,
                                       int customTag, int layer) const {
    engine::Node* l = layerNode(layer);
    if (!l) return out.size();
    for (engine::Node* child : l->getChildren()) {
        if (visibleOnly && !child->isVisible()) continue;
        if (!tagMatches(child, customTag)) continue;
        if (Map45SpaceObject* obj = asMapObj(child); obj && obj->getLockEdit() != 0) continue;
        if (!rect.containsPoint(child->getPosition())) continue;
        out.push_back(child);
    }
    // This counts what the caller's list held before as well; compare it with the earlier size to
    // learn the number of hits.
    return out.size();
}

// ---- the rest ----

void Map45SpaceView::select_locRf(const LocRf& p) {
    _selectLocRf = p;
    // With the centre at (5, 5), LocRf (-0.5, 0.25) is Locf (4.5, 5.25) and so cell (4, 5).
    const Locf l = p + getCenterOffset();
    const Loc cell(floorToInt16(l.x), floorToInt16(l.y));
    formatScratch("LocRf(%.2f, %.2f) Loc(%d, %d)", double(p.x), double(p.y), int(cell.x), int(cell.y));
    // Copied, because the next formatScratch call overwrites the buffer.
    _debugInfo = _scratch.data();
}

const char* Map45SpaceView::formatScratch(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // vsnprintf cuts and terminates long text itself; a negative result means failure and leaves
    // an empty string. No argument may point into the scratch buffer, since source and target must
    // not overlap.
    const int n = std::vsnprintf(_scratch.data(), _scratch.size(), format, args);
    va_end(args);
    if (n < 0) _scratch[0] = '\0';
    return _scratch.data();
}
