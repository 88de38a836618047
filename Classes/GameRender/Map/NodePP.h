#pragma once
// An engine node whose drawing can be switched off: while visit is disabled (the start state)
// neither the node nor its children are drawn. The map view is one; the play scene switches its
// drawing on during set-up, and a post-processing node switches it on only while it renders it.
#include "engine/Node.h"

class NodePP : public engine::Node {
public:
    bool init() override { return engine::Node::init(); }
    void setIsEnableVisit(bool enabled) { _isEnableVisit = enabled; }
    bool getIsEnableVisit() const { return _isEnableVisit; }
    void visit(const std::function<void(engine::Node*, const engine::AffineTransform&)>& fn,
               const engine::AffineTransform& parentToWorld) override {
        if (_isEnableVisit) engine::Node::visit(fn, parentToWorld);
    }

protected:
    NodePP() = default;

private:
    bool _isEnableVisit = false;
};
