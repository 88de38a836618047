#pragma once
// Further nodes kept on a map object (a star mark, a speech bubble): each is either a child of the
// object's render node at an offset, or a node of another parent that follows the render node's
// position and depth. Every frame the nodes are re-bound: positions, z-orders and the sign of the
// X scale, so that a mirrored object does not mirror what hangs on it when asked.
//
// The component keeps a reference on every node it holds, so a node removed elsewhere stays
// valid until the component lets it go.
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "engine/Types.h"

namespace engine {
class Node;
}

enum eAttachTag : int32_t {
    kAttach_TestStar = 0,
    kAttach_StarMark = 1,
    kAttach_SpeechBubble = 2,
};

struct AttachData {
    int32_t tag = kAttach_TestStar;
    bool asChild = true;
    engine::Node* node = nullptr;
    engine::Vec2 offset;
    bool mirror = false;
    int32_t zOffset = 0;
    int32_t mirrorSign = 1;
    engine::Node* parent = nullptr;  // a non-child's parent; null: the target's parent
};

class AttachComponent {
public:
    AttachComponent() = default;
    ~AttachComponent();
    AttachComponent(const AttachComponent&) = delete;
    AttachComponent& operator=(const AttachComponent&) = delete;

    void setTarget(engine::Node* node) { _target = node; }
    engine::Node* getTarget() const { return _target; }
    // Replaces an entry of the same tag; false for a record without a node or without a parent to
    // add it to.
    bool addNode(const AttachData& data);
    // True when a node was removed.
    bool removeNode(int32_t tag);
    // Removes the record's node from its parent and frees the record (one not kept here).
    void deleteNode(AttachData* data);
    // True when there was any.
    bool removeNode_All();
    void bindNode(AttachData* data);
    void update(float dt);

    const AttachData* find(int32_t tag) const;
    size_t size() const { return _nodes.size(); }

private:
    engine::Node* _target = nullptr;
    std::unordered_map<int32_t, std::unique_ptr<AttachData>> _nodes;
};
