/*
 * Runs effects from a table row to a node on screen and back to nothing. play looks up the row,
 * and start builds and places the node, then records the effect twice: the lists in _effects own
 * it, and _byId finds it by instance id. Movement events and expiry in update lead to end, which
 * only marks the record stopped and hides its node; freeEnded, run at the close of update,
 * releases it. setSpaceRef has to come before any play that shows a node without an attach node,
 * and update has to be called regularly or ended effects pile up.
 */
#include "GameRender/Effect/EffectPlayMgr.h"

#include <algorithm>
#include <cstring>

#include "GameRender/Map/Map45SpaceView.h"
#include "Protocol/SaveRecords.h"
#include "engine/Armature.h"
#include "engine/ArmatureAnimation.h"
#include "engine/ArmatureDataManager.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/Log.h"
#include "engine/MessageBox.h"
#include "engine/ParticleSystem.h"
#include "engine/Sprite.h"

namespace {

void contentError(const std::string& text) {
    engine::log("%s", text.c_str());
    engine::MessageBox(text.c_str(), "error");
}

std::string armatureFile(const std::string& name) { return "game_field/arma/effect/" + name + ".ExportJson"; }

}  // namespace

engine::Armature* EffectDataP::getArmature() const {
    // The cast relies on makeNode, which builds an Armature for exactly this render type; a logic
    // or already freed node gives null.
    if (!node || def().renderType != EffectData::kRender_Armature) return nullptr;
    return static_cast<engine::Armature*>(node);
}

EffectPlayMgr::EffectPlayMgr() { m_sSingleton = this; }

EffectPlayMgr::~EffectPlayMgr() {
    // The nodes go first because their animation callbacks capture this manager. No kEvent_End is
    // sent for effects still running here.
    for (auto& list : _effects)
        for (auto& e : list)
            if (e->node) {
                e->node->removeFromParent();
                e->node->release();
            }
    unpreload();
    if (m_sSingleton == this) m_sSingleton = nullptr;
}

// The three nodes are kept as plain pointers without a retain, so the caller must keep them alive
// or set new ones before the next play.
void EffectPlayMgr::setSpaceRef(Map45SpaceView* mapView, engine::Node* scene, engine::Node* uiRoot) {
    _mapView = mapView;
    _scene = scene;
    _uiRoot = uiRoot;
}

engine::Node* EffectPlayMgr::spaceNode(int space) const {
    switch (space) {
        case 0: return _mapView;
        case 1: return _scene;
        case 2: return _uiRoot;
        default: return nullptr;
    }
}

void EffectPlayMgr::preload(int stageId) {
    EffectDataMgr* table = EffectDataMgr::m_sSingleton;
    if (!table) return;
    auto* cache = engine::ArmatureDataManager::getInstance();
    for (auto& [id, d] : table->getAll()) {
        if (d.renderType != EffectData::kRender_Armature || d.armaName.empty()) continue;
        std::string path = armatureFile(d.armaName);
        // Several effects may share one armature; its file is loaded and held once, so unpreload
        // also drops it once.
        if (std::find(_preloaded.begin(), _preloaded.end(), path) != _preloaded.end()) continue;
        if (!cache->addArmatureFileInfo(path)) continue;
        _preloaded.push_back(path);
        if (auto held = cache->acquireFile(d.armaName)) _preloadHolds.push_back(std::move(held));
    }
}

void EffectPlayMgr::unpreload() {
    if (_preloaded.empty()) return;
    auto* cache = engine::ArmatureDataManager::getInstance();
    // The holds are given back before the files are removed, the reverse of the order in preload.
    for (const auto& held : _preloadHolds) cache->releaseFile(held.get());
    _preloadHolds.clear();
    for (const std::string& path : _preloaded) cache->removeArmatureFileInfo(path);
    _preloaded.clear();
}

engine::Node* EffectPlayMgr::makeNode(const EffectData& d, int32_t incId) {
    switch (d.renderType) {
        case EffectData::kRender_Armature: {
            engine::Armature* a = engine::Armature::create(d.armaName);
            // The armature may not have been preloaded, so a failed create loads its file and
            // tries once more.
            if (!a && engine::ArmatureDataManager::getInstance()->addArmatureFileInfo(armatureFile(d.armaName)))
                a = engine::Armature::create(d.armaName);
            if (!a) return nullptr;
            engine::ArmatureAnimation* anim = a->getAnimation();
            // The callback carries the instance id and not a pointer: an event that comes before
            // start has registered the effect, or after it was freed, finds nothing in find and is
            // dropped.
            anim->setMovementEventCallFunc([this, incId](engine::Armature*, engine::MovementEventType t,
                                                         const std::string&) { onMovement(incId, int(t)); });
            // _frameCallback is read when the event arrives, so a callback set later also serves
            // armatures that already exist.
            anim->setFrameEventCallFunc([this](engine::Bone* bone, const std::string& name, int a1, int a2) {
                if (_frameCallback) _frameCallback(bone, name, a1, a2);
            });
            // Only a single pass plays without looping. With plays 3 or 0 the movement loops, and
            // onMovement counts the passes or lets it run on. An unknown movement makes the whole
            // play fail.
            if (!d.movName.empty() && !anim->play(d.movName, -1, d.plays == 1 ? 0 : 1)) return nullptr;
            return a;
        }
        case EffectData::kRender_Particle: return engine::ParticleSystemQuad::create("game_field/par/" + d.armaName);
        case EffectData::kRender_Sprite: return engine::Sprite::create("game_field/img/" + d.armaName);
        default: return nullptr;
    }
}

EffectDataP* EffectPlayMgr::play(int32_t effectId, const LocRf3& locRf3, int face) {
    return play(effectId, &locRf3, face, nullptr);
}

// Null means that the id is not in the table, that there is no node to play in, or that the
// picture could not be made; callers must check it.
EffectDataP* EffectPlayMgr::play(int32_t effectId, const LocRf3* locRf3, int face, engine::Node* attach) {
    EffectDataMgr* table = EffectDataMgr::m_sSingleton;
    const EffectData* row = table ? table->find(effectId) : nullptr;
    if (!row) {
        engine::log("effects: no effect %d", effectId);
        return nullptr;
    }
    return start(*row, nullptr, locRf3, face, attach);
}

// Common path of play and deserialize. When a copy is given it takes the place of the row for all
// settings and moves into the new record, while data still points at the table's row. The table
// therefore must not be reloaded while effects live.
EffectDataP* EffectPlayMgr::start(const EffectData& row, std::unique_ptr<EffectData> copy, const LocRf3* pos, int face,
                                  engine::Node* attach) {
    const EffectData& d = copy ? *copy : row;
    while (_byId.count(_nextIncId) || _nextIncId <= 0) _nextIncId = _nextIncId <= 0 ? 1 : _nextIncId + 1;
    // Ids in use are stepped over: with 5 and 6 live and 5 next, this effect gets 7. The counter
    // moves on only after the node is made, so a failed play uses up no id.
    const int32_t incId = _nextIncId;

    engine::Node* node = nullptr;
    if (d.renderType != EffectData::kRender_Logic) {
        // The attach node wins over the effect's own space, so an attached effect plays even when
        // that space was never set.
        engine::Node* parent = attach ? attach : spaceNode(d.space);
        if (!parent) {
            engine::log("effects: effect %d has no space %d to play in", d.id, d.space);
            return nullptr;
        }
        node = makeNode(d, incId);
        if (!node) {
            contentError("effects: effect " + std::to_string(d.id) + " cannot be made from \"" + d.armaName + "\"");
            return nullptr;
        }
        // Only a fixed angle of 90 or -90 mirrors the picture, through a negative x scale:
        // initScale 2,1 becomes -2,1. Other facings leave the scale as it is.
        int total = face + d.initFace;
        int fix = Map45Space::convert_angleRaw_to_angleFix(float(total));
        float flip = (fix == 90 || fix == -90) ? -1.f : 1.f;
        node->setScaleX(d.initScale.x * flip);
        node->setScaleY(d.initScale.y);
        if (attach) {
            // On an attach node the given position is ignored; initPos is an offset in the
            // parent's own coordinates, and its z is unused.
            node->setPosition({d.initPos.x, d.initPos.y});
            attach->addChild(node);
        } else if (d.space == 0) {
            // The z order is computed from the same summed map position as the screen position, so
            // initPos also affects what the effect is drawn in front of.
            LocRf3 p = pos ? *pos + d.initPos : d.initPos;
            node->setPosition(_mapView->convert_LocRf3_to_PosL(p));
            Map45SpaceView::setLayerIndex(node, Map45SpaceView::kLayer_MapObj);
            _mapView->addChild(node, _mapView->calcZOrder(p, 0), std::string());
        } else {
            engine::Vec2 p = pos ? engine::Vec2(pos->x, pos->y) : engine::Vec2();
            node->setPosition({p.x + d.initPos.x, p.y + d.initPos.y});
            parent->addChild(node);
        }
        // This extra reference keeps the node valid when its parent is destroyed or drops its
        // children first; freeEnded or the destructor gives it back.
        node->retain();
    }
    // Moved on before the logic event goes out, so a listener that plays another effect gets a
    // fresh id.
    ++_nextIncId;
    auto e = std::make_unique<EffectDataP>();
    e->incId = incId;
    e->node = node;
    e->data = &row;
    e->privateData = std::move(copy);
    // The face bit is set for each play; a play with both a position and an attach node gives 1 +
    // 2 + 4 = 7.
    e->resetBits = EffectDataP::kReset_Face | (pos ? EffectDataP::kReset_Position : 0) |
                   (attach ? EffectDataP::kReset_Attach : 0);
    // Kept for serialize, with the offset already added: position 10,4,0 and initPos 0,1,0 give
    // 10,5,0. An attached effect keeps just its offset.
    e->placedAt = pos && !attach ? *pos + e->def().initPos : e->def().initPos;
    EffectDataP* raw = e.get();
    _effects[size_t(std::clamp(raw->def().cleanType, 0, kCollections - 1))].push_back(std::move(e));
    _byId.emplace(incId, raw);
    // Posted last, when the record is complete and registered, so a listener can find or stop the
    // effect by its id.
    if (raw->def().renderType == EffectData::kRender_Logic)
        engine::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(kLogicEventName, raw);
    return find(incId);  // a listener may have stopped it; it stays until the next update
}

EffectDataP* EffectPlayMgr::find(int32_t incId) const {
    auto it = _byId.find(incId);
    return it == _byId.end() ? nullptr : it->second;
}

// Paused effects count as live; stopped ones that wait for the next update do not.
size_t EffectPlayMgr::liveCount() const {
    size_t n = 0;
    for (auto& list : _effects)
        for (auto& e : list) n += e->state != EffectDataP::kStopped;
    return n;
}

// Counts finished passes and ends the effect when they are done. With plays 3, the third
// LOOP_COMPLETE brings passes to 3 and ends it; with plays 0 loops never end it. A COMPLETE ends
// it whatever the count, since the movement will not run again.
void EffectPlayMgr::onMovement(int32_t incId, int type) {
    EffectDataP* e = find(incId);
    if (!e || e->state == EffectDataP::kStopped) return;
    if (_playCallback) _playCallback(type, e);
    e = find(incId);  // the callback may have stopped it
    if (!e || e->state == EffectDataP::kStopped) return;
    if (type == int(engine::MovementEventType::COMPLETE) || type == int(engine::MovementEventType::LOOP_COMPLETE)) {
        ++e->passes;
        const int plays = e->def().plays;
        if ((plays > 0 && e->passes >= plays) || type == int(engine::MovementEventType::COMPLETE)) end(e);
    }
}

void EffectPlayMgr::end(EffectDataP* e) {
    if (!e || e->state == EffectDataP::kStopped) return;
    // The state is set before the callback, so a callback that stops the same effect returns at
    // the check above and kEvent_End is sent once. The record stays in its list, which lets
    // callers end effects while they walk the lists.
    e->state = EffectDataP::kStopped;
    if (e->node) e->node->setVisible(false);
    if (_playCallback) _playCallback(kEvent_End, e);
}

void EffectPlayMgr::stop(int32_t incId) { end(find(incId)); }

void EffectPlayMgr::stopAll() {
    for (auto& list : _effects)
        for (auto& e : list) end(e.get());
}

void EffectPlayMgr::freeEnded() {
    for (auto& list : _effects)
        for (auto it = list.begin(); it != list.end();) {
            EffectDataP* e = it->get();
            if (e->state != EffectDataP::kStopped) {
                ++it;
                continue;
            }
            if (e->node) {
                e->node->removeFromParent();
                e->node->release();
                e->node = nullptr;
            }
            // The id entry goes before the list entry, because erasing the latter destroys the
            // record that e points at.
            _byId.erase(e->incId);
            it = list.erase(it);
        }
}

// Ages the playing effects, ends those whose life is over, then frees everything stopped since the
// last call. Paused effects do not age. With life 2 and steps of 0.5, the fourth update ends the
// effect.
void EffectPlayMgr::update(float dt) {
    // Written as a negated test so that NaN also becomes 0; a NaN would otherwise stick in age and
    // the effect would never expire.
    if (!(dt > 0.f)) dt = 0.f;
    std::vector<int32_t> expired;
    for (auto& list : _effects)
        for (auto& e : list) {
            if (e->state != EffectDataP::kPlaying) continue;
            e->age += dt;
            // A logic effect without a life has done its work once its event is posted, so it
            // expires in the first update that finds it playing.
            if (e->def().life > 0.f && e->age >= e->def().life) expired.push_back(e->incId);
            else if (e->def().renderType == EffectData::kRender_Logic && e->def().life <= 0.f)
                expired.push_back(e->incId);
        }
    // Ending waits until the walk is over, since the end callback may play or stop other effects.
    for (int32_t id : expired) stop(id);
    freeEnded();
}

// Effects with the kFuncBit_NoLogicPause bit go on playing and ageing. The paused state also marks
// which effects resume_LogicEffect has to wake.
void EffectPlayMgr::pause_LogicEffect() {
    for (auto& list : _effects)
        for (auto& e : list) {
            if (e->state != EffectDataP::kPlaying || (e->def().funcBits & EffectData::kFuncBit_NoLogicPause)) continue;
            e->state = EffectDataP::kPaused;
            if (e->node) e->node->pause();
            // The armature's animation has a pause of its own, apart from the node's, so both are
            // set here and both are undone on resume.
            if (engine::Armature* a = e->getArmature()) a->getAnimation()->pause();
        }
}

void EffectPlayMgr::resume_LogicEffect() {
    for (auto& list : _effects)
        for (auto& e : list) {
            if (e->state != EffectDataP::kPaused) continue;
            e->state = EffectDataP::kPlaying;
            if (e->node) e->node->resume();
            if (engine::Armature* a = e->getArmature()) a->getAnimation()->resume();
        }
}

void EffectPlayMgr::setAllEffectVisible(bool visible) {
    // Stopped effects are passed over, or showing all would bring back nodes that end has hidden.
    for (auto& list : _effects)
        for (auto& e : list)
            if (e->node && e->state != EffectDataP::kStopped) e->node->setVisible(visible);
}

void EffectPlayMgr::addChainRecord(int32_t forefatherIncId, const std::vector<int32_t>& children) {
    // -1 stands for no forefather. For a real id, a later record replaces the earlier list.
    if (forefatherIncId == -1) return;
    _chains[forefatherIncId] = children;
}

// Writes up to kMaxSaved records in list order and drops the rest. A new effect has play reason 0,
// so it is saved only after its playReason has been set to 1.
void EffectPlayMgr::serialize(pelmobile::EffectPlay_Mgr_Infos& infos) const {
    infos.iEffectPlayInfos_size = 0;
    for (const auto& list : _effects)
        for (const auto& e : list) {
            if (infos.iEffectPlayInfos_size >= kMaxSaved) return;
            if (e->state == EffectDataP::kStopped || e->playReason != 1) continue;
            pelmobile::EffectPlay_Serialize_Info& s = infos.astEffectPlayInfos[infos.iEffectPlayInfos_size];
            s.construct();
            const EffectData& d = e->def();
            s.iEffId = d.id;
            // Where it plays, so that the restored effect (played without a position) lands there.
            s.stInitPos.x = e->placedAt.x;
            s.stInitPos.y = e->placedAt.y;
            s.stInitPos.z = e->placedAt.z;
            s.iResetBits = e->resetBits;
            s.iEffIncId = e->incId;
            s.iPlayReason = e->playReason;
            s.iForefatherIncId = e->forefatherIncId;
            s.iPlays = d.plays;
            if (engine::Armature* a = e->getArmature()) {
                engine::ArmatureAnimation* anim = a->getAnimation();
                s.iFrameIndex = anim->getCurrentFrameIndex();
                s.iIsComplete = anim->isComplete() ? 1 : 0;
                const std::string& name = anim->getLastMovementID();
                // The name is copied only when it fits with its closing zero; a cut name would
                // match no movement on restore.
                if (name.size() <= sizeof(s.szMovName) - 1) std::memcpy(s.szMovName, name.c_str(), name.size() + 1);
            }
            if (e->forefatherIncId != -1) {
                auto chain = _chains.find(e->forefatherIncId);
                // A chain of more than kMaxChainSaved children is left out whole, not shortened.
                if (chain != _chains.end() && chain->second.size() <= kMaxChainSaved) {
                    s.iChildIncIds_size = int32_t(chain->second.size());
                    std::copy(chain->second.begin(), chain->second.end(), s.childIncIds);
                }
            }
            ++infos.iEffectPlayInfos_size;
        }
}

// Plays the saved effects again on top of what is live, so an instance id already in use is
// reported and skipped. Bad entries do not stop the others, and addChainRecord refills the chains
// along the way.
void EffectPlayMgr::deserialize(const pelmobile::EffectPlay_Mgr_Infos& infos) {
    EffectDataMgr* table = EffectDataMgr::m_sSingleton;
    int count = infos.iEffectPlayInfos_size;
    std::string problems;
    if (count < 0 || count > kMaxSaved) {
        problems += " count " + std::to_string(count);
        // The count comes from the snapshot and is forced into 0 to 512 before it indexes the
        // array.
        count = std::clamp(count, 0, kMaxSaved);
    }
    for (int i = 0; i < count; ++i) {
        const pelmobile::EffectPlay_Serialize_Info& s = infos.astEffectPlayInfos[i];
        const EffectData* row = table ? table->find(s.iEffId) : nullptr;
        if (!row) {
            problems += " effect " + std::to_string(s.iEffId);
            continue;
        }
        if (s.iEffIncId <= 0 || _byId.count(s.iEffIncId)) {
            problems += " instance " + std::to_string(s.iEffIncId);
            continue;
        }
        // start takes the next id as it stands when it is positive and free, both checked just
        // above, so the effect gets its old instance id back.
        _nextIncId = s.iEffIncId;
        auto copy = std::make_unique<EffectData>(*row);
        // The saved place already includes the row's offset, so it replaces initPos in a private
        // copy and start gets no position. A saved 10,5,0 lands at 10,5,0 again, and the offset is
        // not added twice.
        copy->initPos = LocRf3(s.stInitPos.x, s.stInitPos.y, s.stInitPos.z);
        copy->initFace = 0;
        EffectDataP* e = start(*row, std::move(copy), nullptr, 0, nullptr);
        if (!e) continue;
        // start worked these bits out for a play without a position; the saved ones describe the
        // first play, so they are put back.
        e->resetBits = s.iResetBits;
        e->playReason = s.iPlayReason;
        e->forefatherIncId = s.iForefatherIncId;
        if (engine::Armature* a = e->getArmature()) {
            // strnlen bounds the read, as the saved array may lack a closing zero.
            std::string name(s.szMovName, strnlen(s.szMovName, sizeof(s.szMovName)));
            engine::ArmatureAnimation* anim = a->getAnimation();
            // The movement is selected first, since the saved frame index belongs to it. A
            // finished one is held on that frame, another runs on from it.
            if (!name.empty() && anim->play(name, 0, e->def().plays == 1 ? 0 : 1)) {
                if (s.iIsComplete) anim->gotoAndPause(s.iFrameIndex);
                else anim->gotoAndPlay(s.iFrameIndex);
            }
        }
        if (s.iForefatherIncId != -1) {
            // The child count is clamped to the array for the same reason as the entry count.
            int n = std::clamp<int>(s.iChildIncIds_size, 0, int(std::size(s.childIncIds)));
            addChainRecord(s.iForefatherIncId, std::vector<int32_t>(s.childIncIds, s.childIncIds + n));
        }
    }
    // Further plays continue above every instance id in use.
    _nextIncId = _byId.empty() ? 1 : _byId.rbegin()->first + 1;
    if (!problems.empty()) contentError("effects: snapshot entries left out:" + problems);
}
