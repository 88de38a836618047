/*
 * Holds a map object's logical place and facing and passes its movement, site walking, collision
 * record and attachments to components. The place in _locRf3 is the source: setLocRf3 derives the
 * node's position from it through the map view, and the getters convert it back on request. A
 * render node and a map view are both optional, and most calls fall back to a default without
 * them. update drives the components in a fixed order, movement first.
 */
#include "GameRender/Map/MapObjBase.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "GameRender/Map/AttachComponent.h"
#include "GameRender/Map/Map45SpaceView.h"
#include "GameRender/Map/MapObjShader.h"
#include "GameRender/Map/MoveCollideComponent.h"
#include "GameRender/Map/MoveComponent.h"
#include "GameRender/Map/MoveSiteComponent.h"
#include "engine/Node.h"

namespace {
constexpr float kRadToDeg = 57.29578f;

// Copies the bits rather than the number, so a float survives storage in an integer field exactly:
// 0.25 becomes 0x3E800000 and bitsFloat returns 0.25.
uint32_t floatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}
float bitsFloat(uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}
}  // namespace

// In the order 0, 90, 180, -90. Angles run clockwise, so 90 points down the y axis.
const engine::Vec2 MapObjBase::kFaceVectors[4] = {{1.f, 0.f}, {0.f, -1.f}, {-1.f, 0.f}, {0.f, 1.f}};

MapObjBase::MapObjBase()
    : _moveComponent(std::make_unique<MoveComponent>()),
      _siteComponent(std::make_unique<MoveSiteComponent>()),
      _collideComponent(std::make_unique<MoveCollideComponent>()) {
    // The components receive this while the object is still under construction, so their init must
    // not rely on anything of a derived class.
    _moveComponent->init(this);
    _siteComponent->init(this);
    _collideComponent->init(this);
}

MapObjBase::~MapObjBase() {
    _moveComponent.reset();
    _siteComponent.reset();
    _collideComponent.reset();
    // Attached nodes are taken off while the component still exists to do it.
    if (_attachComponent) _attachComponent->removeNode_All();
    _attachComponent.reset();
}

AttachComponent* MapObjBase::createAttachComponent() {
    if (!_attachComponent) {
        // Made on first use, with the render node of that moment as target. Later calls return the
        // same component without setting the target again, so setRender should come first.
        _attachComponent = std::make_unique<AttachComponent>();
        _attachComponent->setTarget(_render);
    }
    return _attachComponent.get();
}

void MapObjBase::setRender(engine::Node* node) {
    _render = node;
    // The scale is recorded once, before any mirroring, and a null node leaves the earlier value.
    if (node) _renderScale = node->getScale();
}

void MapObjBase::setDrawLayerIndex(int layer) {
    if (_render) Map45SpaceView::setLayerIndex(_render, layer);
}

int MapObjBase::getDrawLayerIndex() const { return _render ? Map45SpaceView::getLayerIndex(_render) : -1; }

// ---- position ----

void MapObjBase::setLocRf3(const LocRf3& p) {
    // The place is stored even without a node or view, but the node then stays where it is until a
    // later call finds both. The 2D angle comes last because it is measured from the node's new
    // position.
    _locRf3 = p;
    if (_render && _mapView) _render->setPosition(_mapView->convert_LocRf3_to_PosL(p));
    if (_isUpdateAngle2D) update_angle2d();
}

void MapObjBase::setLocRf(const LocRf& v, float z) {
    // v counts from the map centre, so the view's centre offset is added to get a map coordinate.
    // Without a view there is no offset to add and v is stored as it is.
    if (!_mapView) {
        setLocRf3(LocRf3(v, z));
        return;
    }
    setLocf(v + _mapView->getCenterOffset(), z);
}

void MapObjBase::setLocf(const Locf& l, float z) {
    if (!_mapView) {
        setLocRf3(LocRf3(l, z));
        return;
    }
    setLocRf3(_mapView->convert_Locf_to_LocRf3(l, z));
}

void MapObjBase::setLocRf3_z(float z) {
    // Goes through setLocRf3 so that a change of height also moves the node.
    LocRf3 p = _locRf3;
    p.z = z;
    setLocRf3(p);
}

// Computed from the stored place, not read from the node, so a position set directly on the node
// does not show here.
PosL MapObjBase::getPosL() const { return _mapView ? _mapView->convert_LocRf3_to_PosL(_locRf3) : PosL(); }

Locf MapObjBase::getLocf() const { return _mapView ? _mapView->convert_LocRf3_to_Locf(_locRf3) : Locf(); }

void MapObjBase::getLocf_fast(Locf& out) const {
    out = _mapView ? _mapView->convert_LocRf3_to_Locf_fast(_locRf3) : Locf();
}

Loc MapObjBase::getLoc() const { return _mapView ? _mapView->convert_LocRf3_to_Loc(_locRf3) : Loc(); }

void MapObjBase::getLoc_fast(Loc& out) const { out = _mapView ? _mapView->convert_LocRf3_to_Loc_fast(_locRf3) : Loc(); }

Loc MapObjBase::getNextLoc() const { return _moveComponent ? _moveComponent->getNextLoc() : Loc(0, 0); }

// ---- facing ----

FaceAngle MapObjBase::calcFaceAngle(int fixed, float raw) {
    // Fixed 90 with raw 87.6 gives flip -1, angle 0, angleRaw 87 and angleFix 90. A value outside
    // the three cases passes through unmirrored, so 45 stays angle 45.
    FaceAngle f;
    if (fixed == 90) {
        f.flip = -1;
        f.angle = 0;
    } else if (fixed == -90) {
        f.flip = -1;
        f.angle = 180;
    } else if (fixed == 180) {
        f.flip = 1;
        f.angle = 180;
    } else {
        f.flip = 1;
        f.angle = fixed;
    }
    // Truncated and held in the int range: a script may face an object at any int, which as a float
    // can lie just past the range's end.
    f.angleRaw = std::isfinite(raw) ? int32_t(std::clamp<double>(std::trunc(raw), INT32_MIN, INT32_MAX)) : 0;
    // Keeps the facing before the mirroring split, which is the form that play states save and
    // restore.
    f.angleFix = fixed;
    return f;
}

FaceAngle MapObjBase::calcFaceAngle(const engine::Vec2& direction) {
    // The direction is taken as flat, with height 0. The unsnapped angle is passed on as well, so
    // angleRaw keeps the true heading beside the snapped one.
    float raw = Map45Space::convert_LocRf3_to_angleRaw(LocRf3(direction.x, direction.y, 0.f));
    return calcFaceAngle(Map45Space::convert_angleRaw_to_angleFix(raw), raw);
}

int MapObjBase::convert_angleRaw_to_angleFix(float raw) { return Map45Space::convert_angleRaw_to_angleFix(raw); }

engine::Vec2 MapObjBase::getFaceAngleFixVec2() const {
    switch (_faceAngle.angleFix) {
        case 0: return kFaceVectors[0];
        case 90: return kFaceVectors[1];
        case 180: return kFaceVectors[2];
        case -90: return kFaceVectors[3];
        // A facing off the four axes has no vector here; callers get (0, 0) and must not normalise
        // it blindly.
        default: return engine::Vec2();
    }
}

void MapObjBase::update_angle2d(float) {
    if (!_render) return;
    engine::Vec2 p = _render->getPosition();
    // An object that has not moved keeps its last angle; atan2(0, 0) would otherwise turn it to 0.
    if (p == _lastScreenPos) return;
    engine::Vec2 d = p - _lastScreenPos;
    // The sign is turned because atan2 counts anticlockwise and the map's angles clockwise: a step
    // of (0, -10) gives -90 and so 90.
    _angle2D = -std::atan2(d.y, d.x) * kRadToDeg;
    _lastScreenPos = p;
}

// ---- movement ----

void MapObjBase::moveTo(const LocRf3& target, float duration, float speed, int faceType) {
    // A negative speed leaves _moveV alone, though the component still receives the negative
    // value.
    if (speed >= 0.f) _moveV = speed;
    if (_moveComponent) _moveComponent->moveTo(target, kMoveToId, duration, speed, faceType);
}

void MapObjBase::moveTo(LocRf3MoveToParam* param) {
    if (_moveComponent) _moveComponent->moveTo_new(param);
}

bool MapObjBase::pathTo(LocRf3PathToParam* param) {
    if (!_moveComponent) return false;
    // True means that the request was handed on, not that a path was found.
    _moveComponent->pathTo_new(param);
    return true;
}

void MapObjBase::moveBreak() {
    if (_moveComponent) _moveComponent->moveBreak();
}

bool MapObjBase::getIsPathMoving() const { return _moveComponent && _moveComponent->getIsMoveComponentStart(); }

int MapObjBase::getMoveType() const { return _moveComponent ? _moveComponent->getMoveType() : 0; }

LocRf3PathToParam* MapObjBase::getPathToParam() const {
    return _moveComponent ? _moveComponent->getPathToParam() : nullptr;
}

void MapObjBase::setMoveComponentEventCallback(const MoveEventFn& fn) {
    if (!_moveComponent) return;
    // An empty function must be passed on as null. Wrapped in the lambda below it would look like
    // a set callback and throw when called.
    if (!fn) {
        _moveComponent->setMoveComponentEventCallback(nullptr);
        return;
    }
    _moveComponent->setMoveComponentEventCallback(
        [fn](MoveComponent::eEventType e, engine::Node* node, int32_t id) { fn(int32_t(e), node, id); });
}

bool MapObjBase::siteTo(int32_t siteId, const LocRf3* endPoint, int32_t siteToType) {
    if (!_siteComponent) return false;
    // The flag tells the component whether the end point counts; with a null pointer the default
    // point merely fills the argument.
    return _siteComponent->siteTo(siteId, siteToType, endPoint != nullptr, endPoint ? *endPoint : LocRf3());
}

bool MapObjBase::findSitesByActionType(int32_t actionType, std::vector<MapSiteNode*>& out, bool excludeBlock0) {
    return _siteComponent && _siteComponent->findSitesByActionType(actionType, out, excludeBlock0, -1);
}

void MapObjBase::setCurrentSiteId(int32_t id) {
    if (_siteComponent) _siteComponent->setCurrentSiteId(id);
}

int32_t MapObjBase::getCurrentSiteId() const { return _siteComponent ? _siteComponent->getCurrentSiteId() : 0; }

int32_t MapObjBase::getNextSiteId() const { return _siteComponent ? _siteComponent->getNextSiteId() : 0; }

bool MapObjBase::getIsSiteToStart() const { return _siteComponent && _siteComponent->getIsStart(); }

void MapObjBase::siteBreak() {
    // Without a site component there is still a plain move to stop.
    if (_siteComponent) _siteComponent->siteBreak();
    else moveBreak();
}

// ---- collision record ----

void MapObjBase::setCollide_LocRf3_collide(const LocRf3& p) { _collideComponent->setLocRf3_collide(p); }
// The collision accessors use their component without a null test, relying on the constructor to
// make it and on its lasting until the destructor.
const LocRf3& MapObjBase::getCollide_LocRf3_collide() const { return _collideComponent->getLocRf3_collide(); }
void MapObjBase::setCollide_LocRf3(const LocRf3& p) { _collideComponent->setLocRf3(p); }
const LocRf3& MapObjBase::getCollide_LocRf3() const { return _collideComponent->getLocRf3(); }
void MapObjBase::setCollide_Loc(const Loc& c) { _collideComponent->setLoc(c); }
const Loc& MapObjBase::getCollide_Loc() const { return _collideComponent->getLoc(); }
void MapObjBase::setCollide_LocNext(const Loc& c) { _collideComponent->setLocNext(c); }
const Loc& MapObjBase::getCollide_LocNext() const { return _collideComponent->getLocNext(); }
void MapObjBase::setCollide_BoxSize(const Loc& size) { _collideComponent->setBoxSize(size.x, size.y); }
Loc MapObjBase::getCollide_BoxSize() const { return _collideComponent->getBoxSize(); }
void MapObjBase::setIsInfectObstructState(bool on) { _collideComponent->setIsInfectObstructState(on); }
bool MapObjBase::getIsInfectObstructState() const { return _collideComponent->getIsInfectObstructState(); }
void MapObjBase::setCollide_FaceAngle(const FaceAngle& face) { _collideComponent->setFaceAngle(face); }
const FaceAngle& MapObjBase::getCollide_FaceAngle() const { return _collideComponent->getFaceAngle(); }
void MapObjBase::setCollide_zOrder(int32_t z) { _collideComponent->setZOrder(z); }
int32_t MapObjBase::getCollide_zOrder() const { return _collideComponent->getZOrder(); }

// Zero bits read back as a progress of 0.0.
void MapObjBase::resetCollidePathP() { _collideComponent->setPathP(0); }

void MapObjBase::saveCollidePathP() {
    if (!_moveComponent) return;
    // Path and straight moves keep their progress in different parameter objects but share this
    // one field. With no such move running, the earlier record stays.
    if (_moveComponent->getMoveType() == MoveComponent::kMove_Path)
        _collideComponent->setPathP(floatBits(_moveComponent->getPathToParam()->progress));
    else if (_moveComponent->getMoveType() == MoveComponent::kMove_Straight)
        _collideComponent->setPathP(floatBits(_moveComponent->getMoveToParam()->progress));
}

void MapObjBase::loadCollidePathP() {
    if (!_moveComponent) return;
    // The bits go into whichever move runs now, so the value makes sense only if the move is of
    // the same kind as when it was saved.
    if (_moveComponent->getMoveType() == MoveComponent::kMove_Path)
        _moveComponent->getPathToParam()->progress = bitsFloat(_collideComponent->getPathP());
    else if (_moveComponent->getMoveType() == MoveComponent::kMove_Straight)
        _moveComponent->getMoveToParam()->progress = bitsFloat(_collideComponent->getPathP());
}

// ---- shader parameters ----

void MapObjBase::changeStauration(int16_t column) {
    // A negative column keeps the current one and just applies its pair again. In MapObjArmature
    // each of the two setters below refreshes the shader, so the skins are final after the second.
    if (column >= 0) _shaderColumn = column;
    engine::Vec2 pair(0.f, 0.f);
    MapObjShader::convCoffParam(_shaderColumn, pair);
    setStauration(pair.x);
    setValue(pair.y);
}

void MapObjBase::changeEdgeParam(float edgeFactor, float edgeAlphaLimit) {
    setEdgeFactor(edgeFactor);
    setEdgeAlphaLimit(edgeAlphaLimit);
}

// ---- the rest ----

void MapObjBase::removeObj(eRemoveLevel level) {
    // kRemove_ByRender means that the node is already being removed. For an armature the render
    // node is the object itself, so the removal below may destroy it and nothing may follow.
    if (level == kRemove_ByRender || !_render) return;
    _render->removeFromParent();
}

void MapObjBase::update(float dt) {
    // Movement goes first and attachments last, so that attached nodes are updated after the
    // object has taken its place for this frame.
    if (_moveComponent) _moveComponent->update(dt);
    if (_siteComponent) _siteComponent->update(dt);
    if (_attachComponent) _attachComponent->update(dt);
}

bool MapObjBase::calcTouchRect(bool enlarge, engine::Rect& out) const {
    // On false, out is left untouched, so the result must be tested before the rectangle is used.
    if (_touchZone.isEmpty() || !_render) return false;
    _touchZone.calcRect(_render, enlarge, out);
    return true;
}
