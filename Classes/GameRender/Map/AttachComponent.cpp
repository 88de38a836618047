/*
 * Keeps tagged nodes attached to a target node: addNode copies the caller's record, takes a
 * reference and hangs the node up, and update then passes every record through bindNode. A child
 * gets its position once, in addNode, and moves with the target; a follower is repositioned on
 * each update. Without a target, addNode and bindNode do nothing.
 */
#include "GameRender/Map/AttachComponent.h"

#include <cmath>

#include "engine/Node.h"

AttachComponent::~AttachComponent() {
    for (auto& [tag, data] : _nodes)
        if (data->node) data->node->release();
}

bool AttachComponent::addNode(const AttachData& data) {
    if (!data.node || !_target) return false;
    removeNode(data.tag);
    auto copy = std::make_unique<AttachData>(data);
    engine::Node* parent;
    engine::Vec2 pos;
    if (copy->asChild) {
        parent = _target;
        pos = copy->offset;
    } else {
        parent = copy->parent ? copy->parent : _target->getParent();
        pos = _target->getPosition();
    }
    if (!parent) return false;
    if (copy->node->getScaleX() < 0.f) copy->mirrorSign = -1;
    // The reference is taken before removeFromParent, because the old parent may hold the last
    // one.
    copy->node->retain();
    copy->node->setPosition(pos);
    if (copy->node->getParent() != parent) {
        copy->node->removeFromParent();
        parent->addChild(copy->node);
    }
    _nodes[copy->tag] = std::move(copy);
    return true;
}

bool AttachComponent::removeNode(int32_t tag) {
    auto it = _nodes.find(tag);
    if (it == _nodes.end()) return false;
    std::unique_ptr<AttachData> data = std::move(it->second);
    _nodes.erase(it);
    if (data->node) {
        data->node->removeFromParent();
        data->node->release();
    }
    return true;
}

// The record must come from new and must not be in _nodes, whose unique_ptr would free it a second
// time.
void AttachComponent::deleteNode(AttachData* data) {
    if (!data) return;
    if (data->node) data->node->removeFromParent();
    delete data;
}

bool AttachComponent::removeNode_All() {
    bool any = !_nodes.empty();
    auto nodes = std::move(_nodes);
    _nodes.clear();
    for (auto& [tag, data] : nodes) {
        if (!data->node) continue;
        data->node->removeFromParent();
        data->node->release();
    }
    return any;
}

void AttachComponent::bindNode(AttachData* data) {
    if (!data || !data->node || !_target) return;
    int sign;
    int z;
    if (data->asChild) {
        // A child inherits the target's negative X scale, so a second -1 cancels it: -1 * -1 draws
        // it unmirrored.
        sign = data->mirror && _target->getScaleX() < 0.f ? -1 : 1;
        z = data->zOffset;
    } else {
        sign = data->mirror ? data->mirrorSign : 1;
        data->node->setPosition(_target->getPosition() + data->offset);
        z = _target->getLocalZOrder() + data->zOffset;
    }
    // fabs drops the old sign first, so repeated calls do not flip the node back and forth.
    data->node->setScaleX(std::fabs(data->node->getScaleX()) * float(sign));
    data->node->setLocalZOrder(z);
}

void AttachComponent::update(float) {
    for (auto& [tag, data] : _nodes) bindNode(data.get());
}

const AttachData* AttachComponent::find(int32_t tag) const {
    auto it = _nodes.find(tag);
    return it == _nodes.end() ? nullptr : it->second.get();
}
