#pragma once
// Skeletal armatures made from the armature data cache.
//
// An Armature is a node whose children are its bones (a bone hangs below its parent bone); each
// bone shows at most one of its displays, a Skin (a sprite) or nothing. The armature's animation
// (getAnimation()) plays movements on the scheduler's time: while the armature is in a running
// scene its update advances the movement by dt x 60 x speed scale x the movement's own speed
// frames. See ArmatureAnimation.h for the events.
//
// Node space: the bones' origin is the armature's origin. The content size is the bounding box
// of the skins in the bind pose; the anchor point starts where the origin lies in that box, so
// the origin sits at the position until a caller sets another anchor (which then moves the box:
// anchor (0.5, 0) puts the box's bottom centre at the position).
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/ArmatureAnimation.h"
#include "engine/ArmatureData.h"
#include "engine/Node.h"
#include "engine/RenderTypes.h"
#include "engine/Sprite.h"

namespace engine {

class Armature;
class Bone;

// The picture of a sprite display.
class Skin : public Sprite {
public:
    // Null when the display has no picture at all (no frame of that name, no sheet).
    static Skin* create(const DisplayData& data, const std::vector<std::string>& sheets);
    const DisplayData& getDisplayData() const { return _data; }
    Bone* getBone() const { return _bone; }
    void setBone(Bone* bone) { _bone = bone; }

protected:
    Skin() = default;
    DisplayData _data;
    Bone* _bone = nullptr;
};

// One entry of a bone's display list: its data and, for a sprite display, its skin.
class DecorativeDisplay : public Ref {
public:
    static DecorativeDisplay* create(const DisplayData& data, Node* display);
    ~DecorativeDisplay() override;
    const DisplayData* getDisplayData() const { return &_data; }
    // The skin (retained); null for displays without a picture.
    Node* getDisplay() const { return _display; }

private:
    DecorativeDisplay() = default;
    DisplayData _data;
    Node* _display = nullptr;
};

class DisplayManager {
public:
    explicit DisplayManager(Bone* bone) : _bone(bone) {}
    const Vector<DecorativeDisplay*>& getDecorativeDisplayList() const { return _displays; }
    DecorativeDisplay* getDecorativeDisplayByIndex(int index) const;
    // Shows display index (-1: none). Out-of-range indices hide the bone's picture.
    void changeDisplayWithIndex(int index, bool force);
    int getCurrentDisplayIndex() const { return _current; }
    // The shown skin, or null.
    Node* getDisplayRenderNode() const;
    void addDisplay(DecorativeDisplay* display) { _displays.pushBack(display); }

private:
    Bone* _bone;
    Vector<DecorativeDisplay*> _displays;
    int _current = -2;  // nothing applied yet
};

class Bone : public Node {
public:
    static Bone* create(const BoneData& data, Armature* armature);
    ~Bone() override;
    const BoneData* getBoneData() const { return &_data; }
    Armature* getArmature() const { return _armature; }
    DisplayManager* getDisplayManager() const { return _displayManager.get(); }
    Node* getDisplayRenderNode() const { return _displayManager->getDisplayRenderNode(); }
    void changeDisplayWithIndex(int index, bool force) { _displayManager->changeDisplayWithIndex(index, force); }
    Bone* getParentBone() const { return _parentBone; }
    // Applies a pose: the bind pose plus the frame's offsets (scales multiply).
    void applyFrame(const FrameData* frame);

private:
    Bone() = default;
    friend class Armature;
    BoneData _data;
    Armature* _armature = nullptr;
    Bone* _parentBone = nullptr;
    std::unique_ptr<DisplayManager> _displayManager;
};

class Armature : public Node {
public:
    // Null (and a log line) when the cache has no armature of that name.
    static Armature* create(const std::string& name);
    using Node::init;
    virtual bool init(const std::string& name);
    ~Armature() override;

    ArmatureAnimation* getAnimation() const { return _animation; }
    const ArmatureData* getArmatureData() const { return _armatureData; }
    // Null for an unknown bone.
    Bone* getBone(const std::string& name) const;
    const std::map<std::string, Bone*>& getBoneDic() const { return _boneDic; }
    // Bones in the data's order.
    const std::vector<Bone*>& getBones() const { return _bones; }
    // The picture sheets of the armature's file.
    const std::vector<std::string>& getTextureFiles() const;

    void update(float dt) override;
    void onEnter() override;
    void onExit() override;

    void setAnchorPoint(const Vec2& p) override;
    void setContentSize(const Size& s) override;
    // The box of the shown skins in the parent's space (the current pose).
    Rect getBoundingBox() const;
    // The same box in the armature's own space.
    Rect getBoundingBoxInNodeSpace() const;
    const Vec2& getOffsetPoint() const { return _offsetPoint; }

    void setBlendFunc(const BlendFunc& f);
    const BlendFunc& getBlendFunc() const { return _blendFunc; }

    // Poses every bone for the animation's current frame (the animation calls it).
    void applyPose(const MovementData* movement, float frame);

protected:
    Armature() = default;
    void updateOffsetPoint();

    std::shared_ptr<const ArmatureFile> _file;
    const ArmatureData* _armatureData = nullptr;
    ArmatureAnimation* _animation = nullptr;
    std::map<std::string, Bone*> _boneDic;  // the bones are children (held by the tree)
    std::vector<Bone*> _bones;
    Vec2 _offsetPoint;
    BlendFunc _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    float _skipDt = 0.f;
    int _skipCount = 0;
};

}  // namespace engine
