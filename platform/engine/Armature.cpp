/*
 * Builds a tree of bones and skins from cached armature data and re-poses it as time passes.
 * Armature::init takes hold of the data file, makes the animation, then creates the bones with
 * their displays and measures the result. Later, update hands time to the animation, which calls
 * back into applyPose; that mixes key frames for a bone and passes them to Bone::applyFrame, which
 * combines them with the bind pose and switches the display. Bones and skins are reached through
 * raw pointers, so the node tree and the display lists must keep them alive.
 */
#include "engine/Armature.h"

#include <algorithm>
#include <cmath>

#include "engine/ArmatureDataManager.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Texture2D.h"

namespace engine {

// ---- Skin ----

Skin* Skin::create(const DisplayData& data, const std::vector<std::string>& sheets) {
    auto* s = new Skin();
    s->_data = data;
    bool ok = false;
    // A display without a rect width is looked up by name among the sprite frames first; if that
    // fails, the sheet index below is tried.
    if (data.rect.size.width <= 0.f && !data.name.empty()) {
        SpriteFrameCache* frames = SpriteFrameCache::getInstance();
        if (SpriteFrame* f = frames->getSpriteFrameByName(data.name)) ok = s->initWithSpriteFrame(f);
    }
    if (!ok && data.texture >= 0 && static_cast<size_t>(data.texture) < sheets.size()) {
        Texture2D* t = Director::getInstance()->getTextureCache()->addImage(sheets[static_cast<size_t>(data.texture)]);
        if (t) {
            // Without a rect the whole sheet becomes the picture.
            Rect r = data.rect.size.width > 0.f ? data.rect : Rect(Vec2(), t->getContentSize());
            ok = s->initWithTexture(t, r, false);
        }
    }
    if (!ok) {
        delete s;
        return nullptr;
    }
    s->setAnchorPoint(data.anchor);
    s->setPosition(data.offset);
    s->autorelease();
    return s;
}

// ---- DecorativeDisplay / DisplayManager ----

DecorativeDisplay* DecorativeDisplay::create(const DisplayData& data, Node* display) {
    auto* d = new DecorativeDisplay();
    d->_data = data;
    d->_display = display;
    // This reference keeps a skin alive while another display is shown and the skin has no parent;
    // the destructor gives it back.
    if (display) display->retain();
    d->autorelease();
    return d;
}

DecorativeDisplay::~DecorativeDisplay() {
    if (_display) _display->release();
}

DecorativeDisplay* DisplayManager::getDecorativeDisplayByIndex(int index) const {
    // Negative indices are normal here: -1 stands for no display and -2 for none applied yet, and
    // both give null.
    if (index < 0 || static_cast<size_t>(index) >= _displays.size()) return nullptr;
    return _displays[static_cast<size_t>(index)];
}

Node* DisplayManager::getDisplayRenderNode() const {
    DecorativeDisplay* d = getDecorativeDisplayByIndex(_current);
    return d ? d->getDisplay() : nullptr;
}

void DisplayManager::changeDisplayWithIndex(int index, bool force) {
    if (index == _current && !force) return;
    // The old skin has to be fetched before _current changes, because getDisplayRenderNode looks
    // it up through that index.
    if (Node* old = getDisplayRenderNode()) {
        if (old->getParent() == _bone) _bone->removeChild(old, true);
    }
    _current = index;
    if (Node* now = getDisplayRenderNode()) {
        if (!now->getParent()) _bone->addChild(now);
    }
}

// ---- Bone ----

Bone* Bone::create(const BoneData& data, Armature* armature) {
    auto* b = new Bone();
    b->init();
    b->_data = data;
    b->_armature = armature;
    // The manager must exist before applyFrame below, which switches the display through it.
    b->_displayManager = std::make_unique<DisplayManager>(b);
    b->setName(data.name);
    b->setCascadeOpacityEnabled(true);
    b->setCascadeColorEnabled(true);
    b->applyFrame(nullptr);
    b->autorelease();
    return b;
}

Bone::~Bone() = default;

// Offsets add and scales multiply: a bind rotation of 10 with a frame rotation of 5 gives 15, and
// a bind scale of 2 with a frame scale of 0.5 gives 1. A null frame leaves the plain bind pose
// with the first display at full opacity.
void Bone::applyFrame(const FrameData* f) {
    Vec2 p = _data.position;
    float rot = _data.rotation, sx = _data.scaleX, sy = _data.scaleY;
    if (f) {
        p += f->position;
        rot += f->rotation;
        sx *= f->scaleX;
        sy *= f->scaleY;
        // Clamped before narrowing, since 300 would otherwise wrap to 44.
        setOpacity(static_cast<uint8_t>(std::clamp(f->opacity, 0, 255)));
        changeDisplayWithIndex(f->display, false);
    } else {
        setOpacity(255);
        changeDisplayWithIndex(_data.displays.empty() ? -1 : 0, false);
    }
    if (getPosition() != p) setPosition(p);
    if (getRotation() != rot) setRotation(rot);
    if (getScaleX() != sx || getScaleY() != sy) setScale(sx, sy);
}

// ---- Armature ----

Armature* Armature::create(const std::string& name) {
    auto* a = new Armature();
    if (!a->init(name)) {
        // Deleting a half-built armature is enough, as the destructor releases whatever init had
        // already acquired.
        delete a;
        return nullptr;
    }
    a->autorelease();
    return a;
}

bool Armature::init(const std::string& name) {
    if (!Node::init()) return false;
    ArmatureDataManager* mgr = ArmatureDataManager::getInstance();
    _file = mgr->acquireFile(name);
    if (!_file) {
        log("armature '%s' is not in the armature cache", name.c_str());
        return false;
    }
    // The pointer leads into the file's own list, so it stays valid as long as _file is held. If
    // names repeat, the last match wins.
    for (const ArmatureData& a : _file->armatures)
        if (a.name == name) _armatureData = &a;
    if (!_armatureData) return false;
    setName(name);
    setCascadeOpacityEnabled(true);
    setCascadeColorEnabled(true);

    const AnimationData* anim = nullptr;
    for (const AnimationData& a : _file->animations)
        if (a.name == name) anim = &a;
    // The file's own animation is preferred over the manager's lookup. The result may still be
    // null, in which case play reports a missing movement.
    if (!anim) anim = mgr->getAnimationData(name);
    _animation = ArmatureAnimation::create(this, anim);
    _animation->retain();

    for (const BoneData& bd : _armatureData->bones) {
        Bone* bone = Bone::create(bd, this);
        for (const DisplayData& dd : bd.displays) {
            Node* skin = nullptr;
            if (dd.type == DisplayData::Type::Sprite) {
                Skin* s = Skin::create(dd, _file->textures);
                if (s) s->setBone(bone);
                else
                    log("armature '%s': display '%s' of bone '%s' has no picture", name.c_str(), dd.name.c_str(),
                        bd.name.c_str());
                skin = s;
            }
            // Added even when the skin is null, so that positions in this list keep matching the
            // display indices used by the frame data.
            bone->getDisplayManager()->addDisplay(DecorativeDisplay::create(dd, skin));
        }
        // Force is needed: Bone::create already set the index to 0 while the list was still empty,
        // so an unforced call would return early and the first skin would not be attached.
        bone->changeDisplayWithIndex(bd.displays.empty() ? -1 : 0, true);
        // The lookup finds bones built so far, so a parent has to come before its children in the
        // data; otherwise the bone hangs directly below the armature.
        Bone* parent = bd.parent.empty() ? nullptr : getBone(bd.parent);
        bone->_parentBone = parent;
        (parent ? static_cast<Node*>(parent) : this)->addChild(bone, bd.z);
        _boneDic[bd.name] = bone;
        _bones.push_back(bone);
    }
    // Runs after the loop because the box is measured from the skins of the finished bind pose.
    updateOffsetPoint();
    return true;
}

Armature::~Armature() {
    if (_animation) _animation->release();
    if (_file) ArmatureDataManager::getInstance()->releaseFile(_file.get());
}

Bone* Armature::getBone(const std::string& name) const {
    auto it = _boneDic.find(name);
    return it == _boneDic.end() ? nullptr : it->second;
}

const std::vector<std::string>& Armature::getTextureFiles() const {
    // Static, so that the returned reference stays valid when there is no file.
    static const std::vector<std::string> none;
    return _file ? _file->textures : none;
}

void Armature::onEnter() {
    Node::onEnter();
    scheduleUpdate();
}

void Armature::onExit() {
    unscheduleUpdate();
    Node::onExit();
}

void Armature::update(float dt) {
    const Director::FrameSkip& skip = Director::getInstance()->frameSkip;
    if (skip.installed && skip.level != 2 && skip.framesPerStep > 1) {
        // The skip manager: the animation advances every framesPerStep frames with the time of
        // all of them, so movements still end on time.
        _skipDt += dt;
        // With framesPerStep 3 and 1/60 s frames, two calls return here and the third passes on
        // 0.05 s.
        if (++_skipCount < skip.framesPerStep) return;
        dt = _skipDt;
        _skipDt = 0.f;
        _skipCount = 0;
    }
    if (_animation) _animation->update(dt);
}

void Armature::applyPose(const MovementData* movement, float frame) {
    for (Bone* bone : _bones) {
        const FrameData* use = nullptr;
        // Declared at loop level because use may still point to it when applyFrame runs.
        FrameData mixed;
        if (movement) {
            auto it = movement->boneFrames.find(bone->getName());
            if (it != movement->boneFrames.end() && !it->second.empty()) {
                const std::vector<FrameData>& fs = it->second;
                // Counts the keys at or before the frame, which relies on them being sorted by
                // frame. Before the first key or after the last one, that key is held unmixed.
                size_t next = 0;
                while (next < fs.size() && static_cast<float>(fs[next].frame) <= frame) ++next;
                if (next == 0) {
                    use = &fs.front();
                } else if (next == fs.size()) {
                    use = &fs.back();
                } else {
                    const FrameData& a = fs[next - 1];
                    const FrameData& b = fs[next];
                    // The divisor is positive, since a.frame <= frame < b.frame. With keys at 0
                    // and 10 and frame 4, t is 0.4, so a rotation going from 20 to 40 becomes 28.
                    float t = (frame - static_cast<float>(a.frame)) / static_cast<float>(b.frame - a.frame);
                    mixed = a;
                    mixed.position = a.position.lerp(b.position, t);
                    mixed.rotation = a.rotation + (b.rotation - a.rotation) * t;
                    mixed.scaleX = a.scaleX + (b.scaleX - a.scaleX) * t;
                    mixed.scaleY = a.scaleY + (b.scaleY - a.scaleY) * t;
                    mixed.opacity = static_cast<int>(std::lround(a.opacity + (b.opacity - a.opacity) * t));
                    use = &mixed;  // the display switches on key frames only
                }
            }
        }
        bone->applyFrame(use);
    }
}

Rect Armature::getBoundingBoxInNodeSpace() const {
    // The first skin's box replaces the empty one; a union with it could stretch the result to the
    // origin.
    bool any = false;
    Rect box;
    for (Bone* bone : _bones) {
        Node* skin = bone->getDisplayRenderNode();
        if (!skin || !skin->isVisible() || !bone->isVisible()) continue;
        Rect local(Vec2(), skin->getContentSize());
        Rect r = skin->getNodeToParentTransform(this).applyRect(local);
        box = any ? box.unionWithRect(r) : r;
        any = true;
    }
    return box;
}

Rect Armature::getBoundingBox() const { return getNodeToParentTransform().applyRect(getBoundingBoxInNodeSpace()); }

// A box with origin (-30, -10) and size 100 x 50 gives the offset (30, 10) and the anchor (0.3,
// 0.2), which is where the armature's origin lies in the box.
void Armature::updateOffsetPoint() {
    Rect box = getBoundingBoxInNodeSpace();
    _offsetPoint = Vec2(-box.origin.x, -box.origin.y);
    Node::setContentSize(box.size);
    if (box.size.width > 0.f && box.size.height > 0.f)
        setAnchorPoint(Vec2(_offsetPoint.x / box.size.width, _offsetPoint.y / box.size.height));
    else setAnchorPoint(Vec2());
}

void Armature::setAnchorPoint(const Vec2& p) {
    Node::setAnchorPoint(p);
    // Subtracting the offset turns a point measured from the box corner into one measured from the
    // bones' origin. In the example of updateOffsetPoint, anchor (0.3, 0.2) gives (0, 0), and
    // (0.5, 0) gives (20, -10), the box's bottom centre.
    _anchorPointInPoints = Vec2(_contentSize.width * p.x - _offsetPoint.x, _contentSize.height * p.y - _offsetPoint.y);
    _transformDirty = true;
}

void Armature::setContentSize(const Size& s) {
    Node::setContentSize(s);
    // The anchor in points depends on the size, so it is worked out again for the same relative
    // anchor.
    setAnchorPoint(_anchorPoint);
}

// Hidden displays are included, so a later display switch keeps the blend. Entries without a skin
// fail the cast and are passed over.
void Armature::setBlendFunc(const BlendFunc& f) {
    _blendFunc = f;
    for (Bone* bone : _bones)
        for (DecorativeDisplay* d : bone->getDisplayManager()->getDecorativeDisplayList())
            if (auto* s = dynamic_cast<Sprite*>(d->getDisplay())) s->setBlendFunc(f);
}

}  // namespace engine
