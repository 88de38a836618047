/*
 * Turns an act, an index and a facing into one named armature movement, and remembers both the
 * facing asked for and the one drawn. playActMov filters out repeats while playActMov_deSerialize
 * does not; both end in innerPlay, which settles facing, mirroring and fallback before it starts
 * the animation. The animation's callbacks return through onMovementEvent and onFrameEvent, where
 * a completed movement lifts the repeat filter. A new stauration or value goes through
 * tweakGLShader down to the skins of the bones.
 */
#include "GameRender/Map/MapObjArmature.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "GameRender/Map/Map45SpaceView.h"
#include "GameRender/Map/MapObjShader.h"
#include "engine/ArmatureData.h"
#include "engine/GLProgram.h"
#include "engine/GLProgramState.h"
#include "engine/MessageBox.h"

namespace {
// Empty parts are kept and a string without '#' comes back as one part, so parts[0] exists for
// every input: "walk#90#2" gives "walk", "90", "2".
std::vector<std::string> splitHash(const std::string& s) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t p = s.find('#', start);
        parts.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) break;
        start = p + 1;
    }
    return parts;
}

// Without a '#', find returns npos and substr then yields the whole string.
std::string cutBeforeHash(const std::string& s) { return s.substr(0, s.find('#')); }

}  // namespace

MapObjArmature* MapObjArmature::create(const std::string& armatureName, Map45SpaceView* view) {
    auto* a = new MapObjArmature();
    if (!a->init(armatureName, view)) {
        delete a;
        return nullptr;
    }
    a->autorelease();
    return a;
}

// setScale has to run before setRender, because setRender records the node's scale at that moment
// as the size that innerPlay later mirrors.
bool MapObjArmature::init(const std::string& armatureName, Map45SpaceView* view) {
    if (!engine::Armature::init(armatureName)) return false;
    setMapView(view);
    setCustomTag(kCustomTag);
    const engine::ArmatureData* data = getArmatureData();
    setScale(renderScaleOfDataScale(data ? data->scale : 1.f));
    setIsLockFace(false);
    setRender(this);
    if (engine::ArmatureAnimation* anim = getAnimation()) {
        anim->setMovementEventCallFunc([this](engine::Armature*, engine::MovementEventType type,
                                              const std::string& name) { onMovementEvent(type, name); });
        anim->setFrameEventCallFunc([this](engine::Bone* bone, const std::string& event, int frame, int current) {
            onFrameEvent(bone, event, frame, current);
        });
    }
    return true;
}

std::string MapObjArmature::movementName(const std::string& act, int angle, int index) const {
    if (Map45SpaceView* view = getMapView()) return view->formatScratch("%s#%d#%d", act.c_str(), angle, index);
    char buf[Map45SpaceView::kScratchSize];
    std::snprintf(buf, sizeof buf, "%s#%d#%d", act.c_str(), angle, index);
    return buf;
}

bool MapObjArmature::hasMovement(const std::string& name) const {
    engine::ArmatureAnimation* anim = getAnimation();
    const engine::AnimationData* data = anim ? anim->getAnimationData() : nullptr;
    return data && data->getMovement(name) != nullptr;
}

// The test uses _facePlayed, the facing last drawn, so innerPlay updates that first. 1 comes back
// only when the drawn angle is not 0; at angle 0 the same movement already counts as 3.
int MapObjArmature::checkIsActMovExsit(const std::string& act, int index) const {
    if (hasMovement(movementName(act, _facePlayed.angle, index))) return 3;
    if (hasMovement(movementName(act, _facePlayed.angleRaw, index))) return 2;
    if (hasMovement(movementName(act, 0, index))) return 1;
    return 0;
}

void MapObjArmature::playActMov(const std::string& name, int index, int durationTo, int loop) {
    std::string act = name;
    if (name.find('#') != std::string::npos) {
        // The angle in a full name is dropped, since the facing decides it: "walk#90#2" plays
        // "walk" with index 2. A name with fewer than three parts keeps the index passed in.
        std::vector<std::string> parts = splitHash(name);
        act = parts[0];
        if (parts.size() >= 3) index = std::atoi(parts[2].c_str());
    }
    const FaceAngle& face = getFaceAngle();
    // The facing is compared with _faceAsked, not _facePlayed: a locked face or the fallback to
    // angle 0 makes the played one differ, and each repeated call would then restart the movement.
    if (!_replayDirty && act == _curAct && index == _curIndex && _faceAsked.flip == face.flip &&
        _faceAsked.angle == face.angle)
        return;
    _replayDirty = false;
    innerPlay(act, index, 0, false, false, durationTo, loop);
}

void MapObjArmature::innerPlay(const std::string& act, int index, int frame, bool restoring, bool complete,
                               int durationTo, int loop) {
    // Recorded before the movement is looked up, so a missing one also counts as current and
    // asking for it again does not bring up the message box each time.
    _curAct = act;
    _curIndex = index;
    _faceAsked = getFaceAngle();
    // A locked face keeps the previous picture angle and mirroring. Otherwise the x scale is
    // rebuilt from the recorded render scale, so flips do not build up: scale 0.5 with flip -1
    // gives -0.5.
    if (!getIsLockFace()) {
        _facePlayed = getFaceAngle();
        setScaleX(std::fabs(getRenderScale()) * float(_facePlayed.flip));
    }
    // Has to precede the building of the name. Only the picture angle falls back to 0; the flip
    // set above stays.
    if (checkIsActMovExsit(act, index) == 1) _facePlayed.angle = 0;
    std::string name = movementName(act, _facePlayed.angle, index);

    engine::ArmatureAnimation* anim = getAnimation();
    bool played = false;
    if (anim && hasMovement(name)) {
        played = anim->play(name, durationTo, loop);
    } else {
        char text[Map45SpaceView::kScratchSize];
        std::snprintf(text, sizeof text, kMissingMovement, name.c_str(), getName().c_str());
        engine::MessageBox(text, "error");
    }

    // The jump runs with events off, so whatever it raises neither reaches the owner nor marks the
    // act for replay.
    if (restoring) {
        _eventsEnabled = false;
        const engine::MovementData* mov = played ? anim->getCurrentMovementData() : nullptr;
        // A duration of 0 would give the clamp an upper bound below its lower one. With 20 frames,
        // a completed movement goes to 19, a saved 35 also to 19 and a saved -1 to 0, which needs
        // no jump.
        if (mov && mov->duration > 0) {
            // A completed movement comes back on its last frame, an unfinished one where it was.
            frame = complete ? mov->duration - 1 : std::clamp(frame, 0, mov->duration - 1);
            if (frame >= 1) anim->gotoAndPlay(frame);
        }
        _eventsEnabled = true;
    }
}

void MapObjArmature::playActMov_deSerialize(const std::string& name, int faceAngleFix, int index, int frame,
                                            bool complete) {
    // The facing must be set first, as innerPlay reads it to choose the movement. The repeat test
    // is bypassed, so a restore plays even when the same act is current.
    setFaceAngle(faceAngleFix);
    innerPlay(cutBeforeHash(name), index, frame, true, complete, -1, -1);
}

// index is written only when a movement with a three-part name is current; on the other paths the
// caller keeps its own value, so it should be initialised beforehand.
void MapObjArmature::getCurrentPlayState(std::string& name, int& faceAngleFix, int& index, int& frame,
                                         bool& complete) const {
    faceAngleFix = getFaceAngleFix();
    engine::ArmatureAnimation* anim = getAnimation();
    if (!anim || !anim->getAnimationData()) {
        frame = -1;
        complete = true;
        name.clear();
        return;
    }
    frame = anim->getCurrentFrameIndex();
    complete = anim->isComplete();
    // The movement last played stays current after it completed (until the act is stopped).
    if (anim->getCurrentMovementData() && !_curAct.empty()) {
        const std::string& full = anim->getLastMovementID();
        name = cutBeforeHash(full);
        std::vector<std::string> parts = splitHash(full);
        if (parts.size() >= 3) index = std::atoi(parts[2].c_str());
    } else {
        name.clear();
    }
}

void MapObjArmature::playActMov() {
    // Goes through the repeat test, so this changes the picture after a turn but does nothing
    // while facing and act are the same. A duration or loop given earlier is not kept.
    if (!_curAct.empty()) playActMov(_curAct, _curIndex, -1, -1);
}

void MapObjArmature::stopActMov() {
    // The empty name marks the act as stopped: getCurrentPlayState then reports no name, and
    // playing the same act again is not taken for a repeat.
    _curAct.clear();
    if (engine::ArmatureAnimation* anim = getAnimation()) anim->stop();
}

void MapObjArmature::setStauration(float v) {
    MapObjBase::setStauration(v);
    tweakGLShader();
}

void MapObjArmature::setValue(float v) {
    MapObjBase::setValue(v);
    tweakGLShader();
}

void MapObjArmature::tweakGLShader() {
    float s = getStauration(), v = getValue(), f = getEdgeFactor(), a = getEdgeAlphaLimit();
    setGLProgramState(
        engine::GLProgramState::getOrCreateWithGLProgramName(MapObjShader::selectProgramName(s, v, f, a, false)));
    const engine::ArmatureData* data = getArmatureData();
    if (!data) return;
    for (const engine::BoneData& bd : data->bones) {
        engine::Bone* bone = getBone(bd.name);
        if (!bone || !bone->getBoneData() || !bone->getDisplayManager()) continue;
        // Goes through the bone's whole display list, not just the display now shown, so one that
        // the animation switches to later already has the right program.
        for (engine::DecorativeDisplay* dd : bone->getDisplayManager()->getDecorativeDisplayList()) {
            if (!dd || !dd->getDisplayData() || dd->getDisplayData()->type != engine::DisplayData::Type::Sprite)
                continue;
            auto* skin = dynamic_cast<engine::Sprite*>(dd->getDisplay());
            if (!skin) continue;
            engine::GLProgramState* st = engine::GLProgramState::getOrCreateWithGLProgramName(
                MapObjShader::selectProgramName(s, v, f, a, true), skin->getTexture());
            if (!st) continue;
            MapObjShader::applyParams(st, s, v, f, a);
            skin->setGLProgramState(st);
        }
    }
}

void MapObjArmature::onMovementEvent(engine::MovementEventType type, const std::string& name) {
    if (!_eventsEnabled) return;
    // Set before the owner is called, so its callback can ask for the same act again and have it
    // restart.
    if (type == engine::MovementEventType::COMPLETE) _replayDirty = true;
    if (_movementFn) _movementFn(this, type, name);
}

void MapObjArmature::onFrameEvent(engine::Bone* bone, const std::string& event, int frame, int current) {
    if (!_eventsEnabled) return;
    if (_frameFn) _frameFn(bone, event, frame, current);
}

void MapObjArmature::updateUiMark() {
    if (!_uiMark) return;
    // Only x carries the mirror sign: an armature at -0.5 gives the mark (-0.5, 0.5), so it is not
    // turned upside down.
    _uiMark->setScaleX(getScaleX());
    _uiMark->setScaleY(std::fabs(getScaleX()));
}

void MapObjArmature::update(float dt) {
    engine::Armature::update(dt);
    MapObjBase::update(dt);
    // Runs last so that the mark gets the x scale left by this frame's animation and movement.
    updateUiMark();
}

void MapObjArmature::onEnter() { engine::Armature::onEnter(); }
void MapObjArmature::onExit() { engine::Armature::onExit(); }

void MapObjArmature::removeFromParentAndCleanup(bool cleanup) {
    // This level makes the base removeObj return at once instead of removing the node a second
    // time. The armature's own removal comes last because it may release the last reference to
    // this object.
    removeObj(kRemove_ByRender);
    engine::Armature::removeFromParentAndCleanup(cleanup);
}
