#pragma once
// Static helpers over the scene graph and the action system: tweens of a node's position, scale,
// rotation and opacity with an optional delay, easing and completion call; delayed calls; the
// camera shakes; coordinate conversions; searches by tag and by path; settings over a subtree.
//
// Each tween owns one action tag, so a new tween of a property replaces the running one:
//   12000 delayed call, 12001 position, 12002 scale, 12003 rotation, 12004 opacity.
// Stopping a tag removes the most recently started action with it (the delay tag: all of them)
// and leaves the property where it is.
//
// Tween types are the engine's tween numbers (engine/Tween.h). createEaseAction reads 0 linear,
// 3 sine in-out, 24 elastic in-out (period 0.3), 29 bounce out, anything else exponential out.
// playAction_MoveScale reads its own: the move is linear for 0, sine in-out for 21, else
// exponential out; the scale the same but bounce out for 29.
//
// A tween whose duration and delay are both 0 or less sets the property and calls back before it
// returns. Empty callbacks are skipped everywhere. Main thread only.
#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "engine/Types.h"

namespace engine {
class ActionInterval;
class EventMouse;
class Node;
}  // namespace engine

class UtilNode {
public:
    UtilNode() = delete;

    static constexpr int TAG_ACTION_DELAY = 12000;
    static constexpr int TAG_ACTION_MOVE = 12001;
    static constexpr int TAG_ACTION_SCALE = 12002;
    static constexpr int TAG_ACTION_ROTATE = 12003;
    static constexpr int TAG_ACTION_OPACITY = 12004;

    using Callback = std::function<void(engine::Node*)>;

    // ---- tweens ---------------------------------------------------------------------------------
    static void playAction_Move(engine::Node* node, const engine::Vec2& position, float duration, float delay = 0.f,
                                const Callback& callback = Callback(), int tweenType = 0);
    static void playAction_Scale(engine::Node* node, float scale, float duration, float delay = 0.f,
                                 const Callback& callback = Callback(), int tweenType = 0);
    static void playAction_Rotate(engine::Node* node, float degrees, float duration, float delay = 0.f,
                                  const Callback& callback = Callback(), int tweenType = 0);
    static void playAction_Opacity(engine::Node* node, uint8_t opacity, float duration, float delay = 0.f,
                                   const Callback& callback = Callback(), int tweenType = 0);
    static void playAction_MoveScale(engine::Node* node, const engine::Vec2& position, const engine::Vec2& scale,
                                     float duration, float delay = 0.f, const Callback& callback = Callback(),
                                     int tweenType = 0);
    static void playAction_MoveScale(engine::Node* node, const engine::Vec2& position, float scale, float duration,
                                     float delay = 0.f, const Callback& callback = Callback(), int tweenType = 0);

    // The action wrapped in the ease of the tween type, or the action itself for 0.
    static engine::ActionInterval* createEaseAction(engine::ActionInterval* action, int tweenType);

    // Calls back after the delay (at once for 0 or less); stopPrevious first drops every pending
    // delayed call of the node.
    static void playAction_Delay(engine::Node* node, float delay, const Callback& callback, bool stopPrevious = false);

    // Two swings around the current position s: to s + 0.5 x offset, s - 0.4 x offset, then 0.8
    // times each of those two points, each step taking `duration`; the node stays at the last one.
    static void playAction_MoveShakeTwice(engine::Node* node, const engine::Vec2& offset, float duration,
                                          float delay = 0.f, const Callback& callback = Callback(), int tweenType = 0);
    // One swing to a random point at least half the amplitude away on each axis (C rand), a wait
    // of the same duration, and back.
    static void playAction_MoveShakeFree(engine::Node* node, float amplitude, float duration, float delay = 0.f,
                                         const Callback& callback = Callback(), int tweenType = 0);

    static void stopAction_Delay(engine::Node* node);
    static void stopAction_Move(engine::Node* node);
    static void stopAction_Scale(engine::Node* node);
    static void stopAction_Rotate(engine::Node* node);
    static void stopAction_Opacity(engine::Node* node);

    // ---- coordinates ----------------------------------------------------------------------------
    // Armatures draw around their origin rather than their content rectangle, so their plain
    // conversions are corrected by the anchor in points; the AR forms need no correction.
    static engine::Vec2 convertToWorldSpace(const engine::Node* node, const engine::Vec2& point);
    static engine::Vec2 convertToNodeSpace(const engine::Node* node, const engine::Vec2& worldPoint);
    static engine::Vec2 convertToWorldSpaceAR(const engine::Node* node, const engine::Vec2& point);
    static engine::Vec2 convertToNodeSpaceAR(const engine::Node* node, const engine::Vec2& worldPoint);
    // A point given as fractions of the content size, into the parent's space.
    static engine::Vec2 convertApToParentSpace(const engine::Node* node, const engine::Vec2& fraction);
    // Frame pixels to world points: divided by the view's horizontal scale.
    static engine::Vec2 convert_posF_to_posW(const engine::Vec2& framePoint);
    static engine::Vec2 convert_mouseEvent_to_posW(const engine::EventMouse* event);
    static engine::Vec2 convert_mouseEvent_to_posS(const engine::EventMouse* event);

    // 3: the centres lie within the smaller radius, 2: within the larger, 1: within the sum of
    // the radii, 0: apart. Centres are 2D or 3D vectors.
    template <class V>
    static int check_isIntersect_Sphere(const V& c1, float r1, const V& c2, float r2) {
        double dx = double(c1.x) - double(c2.x), dy = double(c1.y) - double(c2.y), dz = 0.0;
        if constexpr (requires { c1.z; }) dz = double(c1.z) - double(c2.z);
        return sphereRelation(std::sqrt(dx * dx + dy * dy + dz * dz), r1, r2);
    }
    // Within the rectangle the two corners span (any order), edges included.
    static bool checkIsPointInRect(const engine::Vec2& point, const engine::Vec2& corner1, const engine::Vec2& corner2);

    // ---- searches and subtree settings ---------------------------------------------------------
    // The first descendant with the tag, each child before its own descendants; null when none.
    static engine::Node* findNodeByTag(int tag, engine::Node* root, bool flag = false);
    // Steps separated by '/', from the start node: a step holding '#' is a tag (the rest read as
    // an integer), any other a child name. "root/pn_list/#12/lb_name". Null when a step finds
    // nothing, for a null start or an empty path; a start index at or past the end looks up the
    // child with the empty name.
    static engine::Node* findNodeByPath(const std::string& path, engine::Node* start, int index = 0);
    // Moves every descendant by (1, 1) and back so that its transform is computed again.
    static void setTransformDirtyRecursive(engine::Node* node);
    // Linear filtering (on) or nearest (off) for the textures of every sprite below the node; for
    // an armature, the texture of its first bone that shows a sprite with one (the bones of one
    // armature share one sheet). An armature's own pictures count as the armature, not as sprites.
    static void setTextureAntiAliasRecursive(engine::Node* node, bool on);
    // Shows or hides every armature below the node; other nodes keep their visibility.
    static void setIsVisiableForArmatureRecursive(engine::Node* node, bool visible);
    // The same for sprites (outside armatures).
    static void setIsVisiableForSpriteRecursive(engine::Node* node, bool visible);
    // For an armature, the ids of the textures its bones show now, or of every sprite display in
    // their display lists; other nodes add nothing.
    static void getArmatureTextureId_by_DisplayRenderNode(engine::Node* node, std::set<int>& ids);
    static void getArmatureTextureId_by_DecorativeDisplayList(engine::Node* node, std::set<int>& ids);

private:
    static int sphereRelation(double distance, float r1, float r2);
};
