#pragma once
// Plays the effects of the effect table by id: at a map position (space 0, the map view), at a
// point of the scene (1) or the UI root (2), or on a node.
//
// Each play makes one EffectDataP with the next instance id. An effect ends when its life runs
// out, when its armature movement has made its passes, or when it is stopped; ended effects are
// taken off their node and freed in the next update, so a pointer handed out by play stays valid
// until then. A logic effect (render type 4) has no node: playing it posts the custom engine event
// "msg_event_effect_action" with the EffectDataP as user data.
//
// The snapshot: serialize writes the playing and paused effects of play reason 1 (at most 512),
// deserialize plays them again under their old instance ids, after which the next instance id
// continues above every id in use.
#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/TSingleton.h"
#include "GameRender/Effect/EffectDataMgr.h"
#include "GameRender/Map/Map45Types.h"

class Map45SpaceView;

namespace engine {
class Armature;
struct ArmatureFile;
class Bone;
class Node;
}  // namespace engine

namespace pelmobile {
struct EffectPlay_Mgr_Infos;
}

struct EffectDataP {
    enum eState { kPlaying = 0, kPaused = 1, kStopped = 2 };
    enum eResetBit { kReset_Position = 1, kReset_Face = 2, kReset_Attach = 4 };

    int32_t incId = 0;                        // the instance id
    engine::Node* node = nullptr;             // retained; null for a logic effect
    const EffectData* data = nullptr;         // the table's row
    std::unique_ptr<EffectData> privateData;  // a copy of its own, when restored
    int32_t playReason = 0;                   // 1: part of the stage snapshot
    int32_t resetBits = 0;                    // what the play was given: kReset_Position, _Face, _Attach
    LocRf3 placedAt;                          // where it plays: the given position plus the definition's
    int32_t forefatherIncId = -1;
    eState state = kPlaying;
    float age = 0.f;
    int32_t passes = 0;

    const EffectData& def() const { return privateData ? *privateData : *data; }
    engine::Armature* getArmature() const;
};

class EffectPlayMgr : public TSingleton<EffectPlayMgr> {
public:
    static constexpr const char* kLogicEventName = "msg_event_effect_action";
    static constexpr int kMaxSaved = 512;
    static constexpr size_t kMaxChainSaved = 7;
    static constexpr int kCollections = 3;
    // Play events: the armature's movement events (0 start, 1 complete, 2 loop complete) and 3
    // when the effect ends.
    enum ePlayEvent { kEvent_Start = 0, kEvent_Complete = 1, kEvent_LoopComplete = 2, kEvent_End = 3 };

    EffectPlayMgr();
    ~EffectPlayMgr();

    void setSpaceRef(Map45SpaceView* mapView, engine::Node* scene, engine::Node* uiRoot);
    void setEffectPlayEventCallback(std::function<void(int, EffectDataP*)> cb) { _playCallback = std::move(cb); }
    void setEffectEffectFrameEventCallback(std::function<void(engine::Bone*, const std::string&, int, int)> cb) {
        _frameCallback = std::move(cb);
    }

    // Loads the armature files of the table's armature effects; unpreload drops them again.
    void preload(int stageId);
    void unpreload();
    void update(float dt);

    // At a map position (space 0) or a point in pixels (spaces 1 and 2), with a facing in degrees.
    EffectDataP* play(int32_t effectId, const LocRf3& locRf3, int face);
    // On the attach node when there is one; else at the position; else at the effect's own place.
    EffectDataP* play(int32_t effectId, const LocRf3* locRf3, int face, engine::Node* attach);
    void stop(int32_t incId);
    void stopAll();
    void pause_LogicEffect();
    void resume_LogicEffect();
    void setAllEffectVisible(bool visible);

    EffectDataP* find(int32_t incId) const;
    size_t liveCount() const;
    int32_t getNextIncId() const { return _nextIncId; }
    void addChainRecord(int32_t forefatherIncId, const std::vector<int32_t>& children);
    const std::map<int32_t, std::vector<int32_t>>& getChainRecords() const { return _chains; }

    void serialize(pelmobile::EffectPlay_Mgr_Infos& infos) const;
    void deserialize(const pelmobile::EffectPlay_Mgr_Infos& infos);

private:
    EffectDataP* start(const EffectData& row, std::unique_ptr<EffectData> copy, const LocRf3* pos, int face,
                       engine::Node* attach);
    engine::Node* makeNode(const EffectData& d, int32_t incId);
    engine::Node* spaceNode(int space) const;
    void end(EffectDataP* e);
    void freeEnded();
    void onMovement(int32_t incId, int type);

    Map45SpaceView* _mapView = nullptr;
    engine::Node* _scene = nullptr;
    engine::Node* _uiRoot = nullptr;
    std::function<void(int, EffectDataP*)> _playCallback;
    std::function<void(engine::Bone*, const std::string&, int, int)> _frameCallback;
    std::array<std::list<std::unique_ptr<EffectDataP>>, kCollections> _effects;
    std::map<int32_t, EffectDataP*> _byId;
    std::map<int32_t, std::vector<int32_t>> _chains;
    std::vector<std::string> _preloaded;
    // Holds on the preloaded files until unpreload: an effect makes its armature only when it
    // plays, and a purge of unused files in between (a screen removed after the stage's set-up)
    // would drop a file nothing uses yet.
    std::vector<std::shared_ptr<const engine::ArmatureFile>> _preloadHolds;
    int32_t _nextIncId = 1;
};
