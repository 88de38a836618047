#pragma once
// The mix-in base of everything drawn on the play map that stands, faces, moves or is tinted
// there: it binds one engine node (the render node) to a position in map space, keeps the object's
// facing, move speed, touch zone, depth offset and shader parameters, and owns its movement and
// collision components. The concrete map objects join an engine node with it; the map view finds
// it on its children through Map45SpaceObject for the depth sort and picking.
//
// Facings: the fixed angle is one of 0, 90, 180 and -90, by 90-degree sectors of -atan2(dy, dx) in
// LocRf space (-45 belongs to -90, 45 to 0); 90 and -90 are drawn as the 0 and 180 pictures
// mirrored (flip -1).
//
// Main thread only. The render node and the map view are set before any position operation.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "GameRender/Map/Map45SpaceObject.h"
#include "GameRender/Map/Map45Types.h"
#include "GameRender/Map/TouchZone.h"

namespace engine {
class Node;
}
class Map45SpaceView;
class MoveComponent;
class MoveSiteComponent;
class MoveCollideComponent;
class AttachComponent;
struct LocRf3MoveToParam;
struct LocRf3PathToParam;
struct MapSiteNode;

class MapObjBase : public Map45SpaceObject {
public:
    enum eRemoveLevel : int32_t {
        kRemove_Normal = 0,
        kRemove_Cleanup = 1,
        kRemove_ByRender = 2,  // the render node is removing itself
    };
    static constexpr float kShaderUnset = 1024.f;
    static constexpr int32_t kMoveToId = 100;

    using MoveEventFn = std::function<void(int32_t /*MoveComponent::eEventType*/, engine::Node*, int32_t)>;

    MapObjBase();
    ~MapObjBase() override;
    MapObjBase(const MapObjBase&) = delete;
    MapObjBase& operator=(const MapObjBase&) = delete;

    // ---- binding ----
    // Stores the node and records its current scale as the render scale.
    void setRender(engine::Node* node);
    engine::Node* getRender() const { return _render; }
    void setMapView(Map45SpaceView* view) { _mapView = view; }
    Map45SpaceView* getMapView() const { return _mapView; }
    float getRenderScale() const { return _renderScale; }
    // The node scale for an armature exported at the given scale factor: 1 / factor, where a
    // factor of 0 or less (or not a number) counts as 1.
    static float renderScaleOfDataScale(float dataScale) {
        return dataScale > 0.f && dataScale == dataScale ? 1.f / dataScale : 1.f;
    }
    void setDrawLayerIndex(int layer);
    int getDrawLayerIndex() const;

    // ---- position ----
    virtual void setLocRf(const LocRf& v, float z);
    virtual void setLocRf3(const LocRf3& p);
    virtual void setLocf(const Locf& l, float z);
    void setLocRf3_z(float z);
    const LocRf3& getLocRf3() const override { return _locRf3; }
    LocRf getLocRf() const { return _locRf3.xy(); }
    float getLocRf3_z() const { return _locRf3.z; }
    PosL getPosL() const;
    Locf getLocf() const;
    void getLocf_fast(Locf& out) const;
    Loc getLoc() const;
    void getLoc_fast(Loc& out) const;
    Loc getNextLoc() const;

    // ---- facing ----
    static FaceAngle calcFaceAngle(int fixed, float raw);
    static FaceAngle calcFaceAngle(const engine::Vec2& direction);
    void setFaceAngle(const engine::Vec2& direction) { _faceAngle = calcFaceAngle(direction); }
    void setFaceAngle(const LocRf3& direction) { _faceAngle = calcFaceAngle(direction.xy()); }
    void setFaceAngle(float raw) { _faceAngle = calcFaceAngle(convert_angleRaw_to_angleFix(raw), raw); }
    void setFaceAngle(int fixed) { _faceAngle = calcFaceAngle(fixed, float(fixed)); }
    void setFaceAngle(const FaceAngle& face) { _faceAngle = face; }
    const FaceAngle& getFaceAngle() const { return _faceAngle; }
    int getFaceAngleFix() const { return _faceAngle.angleFix; }
    float getFaceAngleRaw() const { return float(_faceAngle.angleRaw); }
    // The unit direction of the fixed angle; (0, 0) for a fixed angle outside 0, 90, 180, -90.
    engine::Vec2 getFaceAngleFixVec2() const;
    static int convert_angleRaw_to_angleFix(float raw);
    void setIsLockFace(bool lock) { _isLockFace = lock; }
    bool getIsLockFace() const { return _isLockFace; }

    // ---- 2-D angle ----
    void update_angle2d(float dt = 0.f);
    void setIsEnableUpdateAngle2D(bool enable) { _isUpdateAngle2D = enable; }
    bool getIdEnableUpdateAngle2D() const { return _isUpdateAngle2D; }
    float getAngle2D() const { return _angle2D; }

    // ---- movement ----
    // A speed of 0 or more becomes the move speed; then a straight move with id 100.
    virtual void moveTo(const LocRf3& target, float duration, float speed, int faceType);
    void moveTo(LocRf3MoveToParam* param);
    bool pathTo(LocRf3PathToParam* param);
    void moveBreak();
    bool getIsPathMoving() const;
    int getMoveType() const;
    LocRf3PathToParam* getPathToParam() const;
    void setMoveComponentEventCallback(const MoveEventFn& fn);
    // Starts a site walk (an end point replaces the goal site's point on the last leg).
    bool siteTo(int32_t siteId, const LocRf3* endPoint, int32_t siteToType);
    bool findSitesByActionType(int32_t actionType, std::vector<MapSiteNode*>& out, bool excludeBlock0);
    void setCurrentSiteId(int32_t id);
    int32_t getCurrentSiteId() const;
    int32_t getNextSiteId() const;
    bool getIsSiteToStart() const;
    // Breaks the site walk, or the running move without one.
    void siteBreak();
    void setMoveV(float speed) {
        if (speed >= 0.f) _moveV = speed;
    }
    float getMoveV() const { return _moveV; }

    // ---- collision record ----
    void setCollide_LocRf3_collide(const LocRf3& p);
    const LocRf3& getCollide_LocRf3_collide() const;
    void setCollide_LocRf3(const LocRf3& p);
    const LocRf3& getCollide_LocRf3() const;
    void setCollide_Loc(const Loc& c);
    const Loc& getCollide_Loc() const;
    void setCollide_LocNext(const Loc& c);
    const Loc& getCollide_LocNext() const;
    void setCollide_BoxSize(const Loc& size);
    Loc getCollide_BoxSize() const;
    void setIsInfectObstructState(bool on);
    bool getIsInfectObstructState() const;
    void setCollide_FaceAngle(const FaceAngle& face);
    const FaceAngle& getCollide_FaceAngle() const;
    void setCollide_zOrder(int32_t z);
    int32_t getCollide_zOrder() const;
    void resetCollidePathP();
    // Copies the running straight or path move's progress into the record, and back.
    void saveCollidePathP();
    void loadCollidePathP();

    // ---- shader parameters ----
    // A column of 0 or more becomes the stored one; its pair of the current preset is applied.
    virtual void changeStauration(int16_t column);
    virtual void changeEdgeParam(float edgeFactor, float edgeAlphaLimit);
    virtual void setStauration(float v) { _saturation = v; }
    virtual void setValue(float v) { _value = v; }
    virtual void setEdgeFactor(float v) { _edgeFactor = v; }
    virtual void setEdgeAlphaLimit(float v) { _edgeAlphaLimit = v; }
    float getStauration() const { return _saturation; }
    float getValue() const { return _value; }
    float getEdgeFactor() const { return _edgeFactor; }
    float getEdgeAlphaLimit() const { return _edgeAlphaLimit; }
    int16_t getShaderColumn() const { return _shaderColumn; }

    // ---- the rest ----
    // Level 2 does nothing (the render node is removing itself); any other removes the render node.
    virtual void removeObj(eRemoveLevel level);
    virtual void playActMov() {}
    virtual void stopActMov() {}
    // The per-frame step of the components.
    void update(float dt);

    void setLockEdit(int lock) { _lockEdit = lock; }
    int getLockEdit() const override { return _lockEdit; }
    void setZOrderOffset(int offset) { _zOrderOffset = offset; }
    int getZOrderOffset() const override { return _zOrderOffset; }
    void setTouchZone(const TouchZone& zone) { _touchZone = zone; }
    TouchZone& getTouchZone() { return _touchZone; }
    const TouchZone& getTouchZone() const { return _touchZone; }
    bool calcTouchRect(bool enlarge, engine::Rect& out) const override;
    void setIsActiveCollide(bool on) { _isActiveCollide = on; }
    bool getIsActiveCollide() const { return _isActiveCollide; }
    void setIsRedCircleState(bool on) { _isRedCircle = on; }
    bool getIsRedCircleState() const override { return _isRedCircle; }
    void setTouchPriority(int p) { _touchPriority = p; }
    int getTouchPriority() const { return _touchPriority; }

    // The attach component, made on first use with the render node as its target.
    AttachComponent* createAttachComponent();
    AttachComponent* getAttachComponent() const { return _attachComponent.get(); }
    MoveComponent* getMoveComponent() const { return _moveComponent.get(); }
    MoveSiteComponent* getMoveSiteComponent() const { return _siteComponent.get(); }
    MoveCollideComponent* getMoveCollideComponent() const { return _collideComponent.get(); }

private:
    static const engine::Vec2 kFaceVectors[4];

    int _touchPriority = 0;
    engine::Node* _render = nullptr;
    Map45SpaceView* _mapView = nullptr;
    float _renderScale = 1.f;
    bool _isActiveCollide = false;
    LocRf3 _locRf3;
    bool _isLockFace = true;
    FaceAngle _faceAngle;
    int _lockEdit = 0;
    int _zOrderOffset = 0;
    TouchZone _touchZone;
    engine::Vec2 _lastScreenPos;
    bool _isUpdateAngle2D = false;
    float _angle2D = 0.f;
    float _moveV = 8.f;
    bool _isRedCircle = false;
    float _saturation = kShaderUnset;
    float _value = kShaderUnset;
    int16_t _shaderColumn = 0;
    float _edgeFactor = kShaderUnset;
    float _edgeAlphaLimit = kShaderUnset;
    std::unique_ptr<AttachComponent> _attachComponent;
    std::unique_ptr<MoveComponent> _moveComponent;
    std::unique_ptr<MoveSiteComponent> _siteComponent;
    std::unique_ptr<MoveCollideComponent> _collideComponent;
};
