/*
 * Runs tagged tweens on scene nodes, converts points between node, world and screen coordinates,
 * and searches or adjusts node subtrees. A property tween or shake first stops the action under
 * its tag, then either finishes at once when neither duration nor delay is positive, or hands its
 * change to runTagged, which adds the delay and the callback. Armatures are handled apart
 * throughout: point conversions correct for their anchor, and the subtree setters test for them
 * before treating a child as an ordinary node.
 */
#include "Common/UtilNode.h"

#include <cstdlib>

#include "Common/UtilStr.h"
#include "engine/ActionEase.h"
#include "engine/Actions.h"
#include "engine/Armature.h"
#include "engine/Director.h"
#include "engine/Event.h"
#include "engine/GLView.h"
#include "engine/Node.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"

using engine::ActionInterval;
using engine::FiniteTimeAction;
using engine::Node;
using engine::Vec2;

namespace {

// The steps of one tween: an optional delay, the change (interval or instant) and an optional call.
void runTagged(Node* node, int tag, float delay, FiniteTimeAction* change, const UtilNode::Callback& callback) {
    // Callers here pass a change, so the list holds at least one step even without a delay or a
    // callback.
    engine::Vector<FiniteTimeAction*> steps;
    if (delay > 0.f) steps.pushBack(engine::DelayTime::create(delay));
    if (change) steps.pushBack(change);
    if (callback) steps.pushBack(engine::CallFuncN::create(callback));
    engine::Sequence* sequence = engine::Sequence::create(steps);
    // The tag sits on the whole sequence, so stopping it drops the delay, the change and the
    // callback together.
    sequence->setTag(tag);
    node->runAction(sequence);
}

// Wraps a setter as an action, so that an immediate change can wait its turn in a sequence.
FiniteTimeAction* instant(std::function<void(Node*)> set) { return engine::CallFuncN::create(std::move(set)); }

// The move-and-scale tween's own reading of the tween type.
ActionInterval* moveScaleEase(ActionInterval* action, int tweenType, bool scalePart) {
    // This mapping differs from createEaseAction: the sine ease answers to Circ_EaseInOut here,
    // and a bounce is applied to the scale part only, while the move part gets the exponential
    // ease for the same type.
    if (tweenType == 0) return action;
    if (tweenType == engine::tweenfunc::Circ_EaseInOut) return engine::EaseSineInOut::create(action);
    if (scalePart && tweenType == engine::tweenfunc::Bounce_EaseOut) return engine::EaseBounceOut::create(action);
    return engine::EaseExponentialOut::create(action);
}

// The tween skeleton shared by the single-property tweens.
template <class MakeInterval, class Set>
void tween(Node* node, int tag, float duration, float delay, const UtilNode::Callback& callback, int tweenType,
           MakeInterval makeInterval, Set set) {
    // A null node ends the call without running the callback.
    if (!node) return;
    // Stopping comes before setting, or the old tween would overwrite the new value on its next
    // step.
    node->stopActionByTag(tag);
    // With neither time positive the callback runs before this call returns. Duration 0 with delay
    // 0.5 takes the path below instead: the value jumps after half a second.
    if (duration <= 0.f && delay <= 0.f) {
        set(node);
        if (callback) callback(node);
        return;
    }
    FiniteTimeAction* change = nullptr;
    // makeInterval is called right here and not kept, so callers may capture by reference in it.
    // The setter can be stored in an action that runs later, so it must capture by value.
    if (duration > 0.f) change = UtilNode::createEaseAction(makeInterval(duration), tweenType);
    else change = instant(set);
    runTagged(node, tag, delay, change, callback);
}

}  // namespace

// ---- tweens -------------------------------------------------------------------------------------

ActionInterval* UtilNode::createEaseAction(ActionInterval* action, int tweenType) {
    // Null passes through, so a caller can hand over the result of a failed create unchecked.
    if (!action) return nullptr;
    switch (tweenType) {
        case engine::tweenfunc::Linear: return action;
        case engine::tweenfunc::Sine_EaseInOut: return engine::EaseSineInOut::create(action);
        case engine::tweenfunc::Elastic_EaseInOut: return engine::EaseElasticInOut::create(action, 0.3f);
        case engine::tweenfunc::Bounce_EaseOut: return engine::EaseBounceOut::create(action);
        // Tween types without a case of their own get the exponential ease too, so an unknown
        // number still gives a working action.
        default: return engine::EaseExponentialOut::create(action);
    }
}

void UtilNode::playAction_Move(Node* node, const Vec2& position, float duration, float delay, const Callback& callback,
                               int tweenType) {
    tween(
        node, TAG_ACTION_MOVE, duration, delay, callback, tweenType,
        [&](float d) { return engine::MoveTo::create(d, position); },
        [position](Node* n) { n->setPosition(position); });
}

void UtilNode::playAction_Scale(Node* node, float scale, float duration, float delay, const Callback& callback,
                                int tweenType) {
    tween(
        node, TAG_ACTION_SCALE, duration, delay, callback, tweenType,
        [&](float d) { return engine::ScaleTo::create(d, scale); }, [scale](Node* n) { n->setScale(scale); });
}

void UtilNode::playAction_Rotate(Node* node, float degrees, float duration, float delay, const Callback& callback,
                                 int tweenType) {
    tween(
        node, TAG_ACTION_ROTATE, duration, delay, callback, tweenType,
        [&](float d) { return engine::RotateTo::create(d, degrees); }, [degrees](Node* n) { n->setRotation(degrees); });
}

void UtilNode::playAction_Opacity(Node* node, uint8_t opacity, float duration, float delay, const Callback& callback,
                                  int tweenType) {
    tween(
        node, TAG_ACTION_OPACITY, duration, delay, callback, tweenType,
        [&](float d) { return engine::FadeTo::create(d, opacity); }, [opacity](Node* n) { n->setOpacity(opacity); });
}

void UtilNode::playAction_MoveScale(Node* node, const Vec2& position, const Vec2& scale, float duration, float delay,
                                    const Callback& callback, int tweenType) {
    if (!node) return;
    // Both tags are cleared because this tween changes both properties, and a leftover move or
    // scale would compete with it.
    node->stopActionByTag(TAG_ACTION_MOVE);
    node->stopActionByTag(TAG_ACTION_SCALE);
    auto set = [position, scale](Node* n) {
        n->setPosition(position);
        n->setScale(scale.x, scale.y);
    };
    if (duration <= 0.f && delay <= 0.f) {
        set(node);
        if (callback) callback(node);
        return;
    }
    FiniteTimeAction* change = nullptr;
    if (duration > 0.f) {
        ActionInterval* move = moveScaleEase(engine::MoveTo::create(duration, position), tweenType, false);
        ActionInterval* grow = moveScaleEase(engine::ScaleTo::create(duration, scale.x, scale.y), tweenType, true);
        // Move and scale run side by side; the setter after them puts the node on the exact target
        // values, whatever the eases left.
        change = engine::Sequence::create(engine::Spawn::create(move, grow), instant(set));
    } else {
        change = instant(set);
    }
    // The joint action carries the move tag only, so stopAction_Move ends the scaling as well,
    // while stopAction_Scale does not reach it.
    runTagged(node, TAG_ACTION_MOVE, delay, change, callback);
}

void UtilNode::playAction_MoveScale(Node* node, const Vec2& position, float scale, float duration, float delay,
                                    const Callback& callback, int tweenType) {
    playAction_MoveScale(node, position, Vec2(scale, scale), duration, delay, callback, tweenType);
}

void UtilNode::playAction_Delay(Node* node, float delay, const Callback& callback, bool stopPrevious) {
    if (!node) return;
    // With stopPrevious false several delays can pile up under this tag, so all of them are
    // stopped here, not just one.
    if (stopPrevious) node->stopAllActionsByTag(TAG_ACTION_DELAY);
    // Tested after the stop, so a call with an empty callback and stopPrevious set simply cancels
    // pending delays.
    if (!callback) return;  // nothing to call back
    // Without a positive delay the callback runs inside this call, before the caller's next
    // statement.
    if (delay <= 0.f) {
        callback(node);
        return;
    }
    engine::Sequence* sequence = engine::Sequence::create(engine::DelayTime::create(delay),
                                                          engine::CallFuncN::create(callback));
    sequence->setTag(TAG_ACTION_DELAY);
    node->runAction(sequence);
}

void UtilNode::playAction_MoveShakeTwice(Node* node, const Vec2& offset, float duration, float delay,
                                         const Callback& callback, int) {
    if (!node) return;
    node->stopActionByTag(TAG_ACTION_MOVE);
    // Read after the stop, so the shake is laid out around the place where an interrupted move
    // left the node.
    const Vec2 s = node->getPosition();
    const Vec2 p1 = s + offset * 0.5f;
    const Vec2 p2 = s - offset * 0.4f;
    const Vec2 p3 = p1 * 0.8f;
    const Vec2 p4 = p2 * 0.8f;
    if (duration <= 0.f && delay <= 0.f) {
        node->setPosition(s);
        if (callback) callback(node);
        return;
    }
    FiniteTimeAction* change = nullptr;
    // Each of the four moves takes the full duration, so a duration of 0.1 shakes for 0.4 seconds,
    // not counting the delay.
    if (duration > 0.f) {
        change = engine::Sequence::create(engine::EaseExponentialOut::create(engine::MoveTo::create(duration, p1)),
                                          engine::MoveTo::create(duration, p2), engine::MoveTo::create(duration, p3),
                                          engine::EaseExponentialOut::create(engine::MoveTo::create(duration, p4)));
    } else {
        // With only a delay the node is put at s when the delay ends, even if it was moved in the
        // meantime.
        change = engine::Place::create(s);
    }
    runTagged(node, TAG_ACTION_MOVE, delay, change, callback);
}

namespace {
// A draw of C rand in [-1, 1), pushed out to at least 0.5 in magnitude.
float shakeComponent() {
    // Uses C rand directly instead of PlatNextRand, so a visual shake does not advance the game's
    // shared random sequence.
    double r = (double(std::rand()) / 2147483648.0 - 0.5) * 2.0;
    // Keeps the shake visible on both axes: 0.25 becomes 0.5 and -0.1 becomes -0.5, so the shift
    // is at least half the amplitude each way.
    if (std::fabs(r) < 0.5) r = r < 0 ? -0.5 : 0.5;
    return float(r);
}
}  // namespace

void UtilNode::playAction_MoveShakeFree(Node* node, float amplitude, float duration, float delay,
                                        const Callback& callback, int) {
    if (!node) return;
    node->stopActionByTag(TAG_ACTION_MOVE);
    const float x = shakeComponent();
    const float y = shakeComponent();
    const Vec2 s = node->getPosition();
    // With amplitude 10 and draws 0.5 and -0.8 the target lies at s + (5, -8).
    const Vec2 target = s + Vec2(x, y) * amplitude;
    if (duration <= 0.f && delay <= 0.f) {
        node->setPosition(s);
        if (callback) callback(node);
        return;
    }
    FiniteTimeAction* change = nullptr;
    if (duration > 0.f) {
        // Moves out, holds for the same time again and then jumps back to s, so the shake lasts
        // twice the duration after the delay.
        change = engine::Sequence::create(engine::MoveTo::create(duration, target), engine::DelayTime::create(duration),
                                          engine::Place::create(s));
    } else {
        change = engine::Place::create(s);
    }
    runTagged(node, TAG_ACTION_MOVE, delay, change, callback);
}

void UtilNode::stopAction_Delay(Node* node) {
    if (node) node->stopAllActionsByTag(TAG_ACTION_DELAY);
}
// Also ends playAction_MoveScale and both shakes, which share the move tag. A stopped sequence
// does not reach its callback.
void UtilNode::stopAction_Move(Node* node) {
    if (node) node->stopActionByTag(TAG_ACTION_MOVE);
}
void UtilNode::stopAction_Scale(Node* node) {
    if (node) node->stopActionByTag(TAG_ACTION_SCALE);
}
void UtilNode::stopAction_Rotate(Node* node) {
    if (node) node->stopActionByTag(TAG_ACTION_ROTATE);
}
void UtilNode::stopAction_Opacity(Node* node) {
    if (node) node->stopActionByTag(TAG_ACTION_OPACITY);
}

// ---- coordinates --------------------------------------------------------------------------------

namespace {
const engine::Armature* asArmature(const Node* node) { return dynamic_cast<const engine::Armature*>(node); }
}  // namespace

// For an armature the anchor is subtracted here and added back in convertToNodeSpace, which keeps
// the two inverse: with anchor (20, 10), point (50, 50) is passed on as (30, 40). Unlike the
// tweens, the conversions need a node that is not null.
Vec2 UtilNode::convertToWorldSpace(const Node* node, const Vec2& point) {
    if (asArmature(node)) return node->convertToWorldSpace(point - node->getAnchorPointInPoints());
    return node->convertToWorldSpace(point);
}

Vec2 UtilNode::convertToNodeSpace(const Node* node, const Vec2& worldPoint) {
    if (asArmature(node)) return node->convertToNodeSpace(worldPoint) + node->getAnchorPointInPoints();
    return node->convertToNodeSpace(worldPoint);
}

Vec2 UtilNode::convertToWorldSpaceAR(const Node* node, const Vec2& point) { return node->convertToWorldSpaceAR(point); }

Vec2 UtilNode::convertToNodeSpaceAR(const Node* node, const Vec2& worldPoint) {
    // For an armature the anchor added by convertToNodeSpace comes off again.
    if (asArmature(node)) return node->convertToNodeSpace(worldPoint);
    return node->convertToNodeSpaceAR(worldPoint);
}

// Turns a fraction of the content size into a point: (0.5, 1) on a 200 by 100 node is local (100,
// 100). That point goes through world space into the parent's space; a node without a parent gets
// the world point back.
Vec2 UtilNode::convertApToParentSpace(const Node* node, const Vec2& fraction) {
    const engine::Size& size = node->getContentSize();
    Vec2 world = convertToWorldSpace(node, Vec2(fraction.x * size.width, fraction.y * size.height));
    const Node* parent = node->getParent();
    return parent ? parent->convertToNodeSpace(world) : world;
}

namespace {
// Never returns 0, since callers divide by the result; a missing view counts as scale 1.
float viewScaleX() {
    engine::GLView* view = engine::Director::getInstance()->getOpenGLView();
    float s = view ? view->getScaleX() : 1.f;
    return s != 0.f ? s : 1.f;
}
}  // namespace

// Both axes are divided by the horizontal scale, which fits a view scaled equally both ways: at
// scale 1.5, (300, 150) becomes (200, 100).
Vec2 UtilNode::convert_posF_to_posW(const Vec2& framePoint) {
    const float s = viewScaleX();
    return Vec2(framePoint.x / s, framePoint.y / s);
}

Vec2 UtilNode::convert_mouseEvent_to_posW(const engine::EventMouse* event) {
    if (!event) return Vec2();
    Vec2 p(event->getCursorX(), event->getCursorY());
    // Only scroll events are divided by the view scale; for other mouse events the cursor position
    // is used as it comes.
    if (event->getMouseEventType() == engine::EventMouse::MouseEventType::MOUSE_SCROLL) {
        const float s = viewScaleX();
        p = Vec2(p.x / s, p.y / s);
    }
    return p;
}

// Flips the vertical axis: with a visible height of 720, y = 100 becomes 620. A null event gives x
// = 0 and y equal to the full height.
Vec2 UtilNode::convert_mouseEvent_to_posS(const engine::EventMouse* event) {
    Vec2 w = convert_mouseEvent_to_posW(event);
    return Vec2(w.x, engine::Director::getInstance()->getVisibleSize().height - w.y);
}

// Tests run from the tightest bound outward, and touching counts as inside. With radii 3 and 5, a
// distance of 2 gives 3, 4 gives 2, 7 gives 1 and 9 gives 0.
int UtilNode::sphereRelation(double d, float r1, float r2) {
    const double small = std::fmin(r1, r2), large = std::fmax(r1, r2);
    if (d <= small) return 3;
    if (d <= large) return 2;
    if (d <= double(r1) + double(r2)) return 1;
    return 0;
}

// The corners may come in either order, and points on the edges count as inside.
bool UtilNode::checkIsPointInRect(const Vec2& p, const Vec2& a, const Vec2& b) {
    return p.x >= std::fmin(a.x, b.x) && p.x <= std::fmax(a.x, b.x) && p.y >= std::fmin(a.y, b.y) &&
           p.y <= std::fmax(a.y, b.y);
}

// ---- searches and subtree settings --------------------------------------------------------------

Node* UtilNode::findNodeByTag(int tag, Node* root, bool flag) {
    // Searches depth first: a child is tested, then its whole subtree, before the next sibling, so
    // a deep match can win over a later direct child. The root's own tag is not tested, and flag
    // is only passed along.
    if (!root) return nullptr;
    for (Node* child : root->getChildren()) {
        if (child->getTag() == tag) return child;
        if (Node* found = findNodeByTag(tag, child, flag)) return found;
    }
    return nullptr;
}

// Walks one level of children per segment. In "panel/#12/icon" the first step goes by name, the
// second by tag 12 and the third by name again. The index is a byte offset into the path where
// reading starts, with negative values taken as 0.
Node* UtilNode::findNodeByPath(const std::string& path, Node* start, int index) {
    if (!start || path.empty()) return nullptr;
    Node* current = start;
    size_t at = index < 0 ? 0 : size_t(index);
    for (;;) {
        std::string segment;
        bool isTag = false;
        size_t slash = std::string::npos;
        if (at < path.size()) {
            slash = path.find('/', at);
            const size_t end = slash == std::string::npos ? path.size() : slash;
            for (size_t i = at; i < end; ++i) {
                // A '#' anywhere in the segment selects the tag lookup and is left out of the
                // text, so "1#2" means tag 12.
                if (path[i] == '#') isTag = true;
                else segment.push_back(path[i]);
            }
        }
        Node* child = isTag ? current->getChildByTag(boundedAtoi(segment.c_str())) : current->getChildByName(segment);
        if (!child) return nullptr;
        // A slash at the very end is ignored: "a/b/" returns b. An empty segment in the middle, as
        // in "a//b", is looked up as an empty name.
        if (slash == std::string::npos || slash + 1 >= path.size()) return child;
        current = child;
        at = slash + 1;
    }
}

void UtilNode::setTransformDirtyRecursive(Node* node) {
    if (!node) return;
    for (Node* child : node->getChildren()) {
        const Vec2 p = child->getPosition();
        // Moving away and back makes both writes real changes; setting the same position again
        // could be skipped as no change. The starting node itself is not touched.
        child->setPosition(p + Vec2(1.f, 1.f));
        child->setPosition(p);
        setTransformDirtyRecursive(child);
    }
}

namespace {
void setFiltering(engine::Texture2D* texture, bool on) {
    if (!texture) return;
    // The filter is a setting of the texture, so other sprites drawing from the same texture
    // change with it.
    if (on) texture->setAntiAliasTexParameters();
    else texture->setAliasTexParameters();
}

engine::Texture2D* spriteTexture(const Node* node) {
    auto* sprite = dynamic_cast<const engine::Sprite*>(node);
    return sprite ? sprite->getTexture() : nullptr;
}
}  // namespace

void UtilNode::setTextureAntiAliasRecursive(Node* node, bool on) {
    if (!node) return;
    for (Node* child : node->getChildren()) {
        if (auto* armature = dynamic_cast<engine::Armature*>(child)) {
            for (engine::Bone* bone : armature->getBones()) {
                if (engine::Texture2D* texture = spriteTexture(bone->getDisplayRenderNode())) {
                    setFiltering(texture, on);
                    // Stops at the first bone that shows a textured sprite, so an armature drawing
                    // from several textures gets only that one set.
                    break;
                }
            }
            // The children below an armature are not visited.
            continue;
        }
        setFiltering(spriteTexture(child), on);
        setTextureAntiAliasRecursive(child, on);
    }
}

// Only armatures below the node are switched; the node itself keeps its setting, and the walk also
// goes on inside armatures.
void UtilNode::setIsVisiableForArmatureRecursive(Node* node, bool visible) {
    if (!node) return;
    for (Node* child : node->getChildren()) {
        if (dynamic_cast<engine::Armature*>(child)) child->setVisible(visible);
        setIsVisiableForArmatureRecursive(child, visible);
    }
}

void UtilNode::setIsVisiableForSpriteRecursive(Node* node, bool visible) {
    if (!node) return;
    for (Node* child : node->getChildren()) {
        // Skips the armature with everything below it, so sprites attached there keep their
        // visibility.
        if (dynamic_cast<engine::Armature*>(child)) continue;
        if (dynamic_cast<engine::Sprite*>(child)) child->setVisible(visible);
        setIsVisiableForSpriteRecursive(child, visible);
    }
}

// Collects the textures the bones are showing now. Ids are added to what the set already holds,
// and a node that is no armature adds nothing.
void UtilNode::getArmatureTextureId_by_DisplayRenderNode(Node* node, std::set<int>& ids) {
    auto* armature = dynamic_cast<engine::Armature*>(node);
    if (!armature) return;
    for (engine::Bone* bone : armature->getBones())
        if (engine::Texture2D* texture = spriteTexture(bone->getDisplayRenderNode()))
            ids.insert(int(texture->getName()));
}

// Goes through the full display list of each bone, so it also finds textures of displays that are
// not being shown at the moment.
void UtilNode::getArmatureTextureId_by_DecorativeDisplayList(Node* node, std::set<int>& ids) {
    auto* armature = dynamic_cast<engine::Armature*>(node);
    if (!armature) return;
    for (engine::Bone* bone : armature->getBones())
        for (engine::DecorativeDisplay* display : bone->getDisplayManager()->getDecorativeDisplayList())
            if (engine::Texture2D* texture = spriteTexture(display->getDisplay())) ids.insert(int(texture->getName()));
}
