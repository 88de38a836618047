#pragma once
// Runs actions on nodes. The director has one (stepped at the scheduler's system priority, so
// before every node update); other owners make their own and step them themselves, and a node can
// be given another one (Node::setActionManager).
//
// Each target keeps its actions in the order they were added; update(dt) steps the targets in the
// order they got their first action. A finished action is stopped and removed right after its
// step. Adding or removing actions, or whole targets, from inside a step (an action's callback
// stopping itself or its node, a node removed from the scene) is safe: a removed action is never
// stepped again and is released only after the pass.
//
// Tag lookups and single stops by tag take the most recently added action with that tag.
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/Ref.h"

namespace engine {

class Action;
class Node;

class ActionManager : public Ref {
public:
    ActionManager();
    ~ActionManager() override;

    // Starts the action on the target (startWithTarget runs now, the first step in the next update).
    void addAction(Action* action, Node* target, bool paused);
    void removeAllActions();
    void removeAllActionsFromTarget(Node* target);
    void removeAction(Action* action);
    // finishFirst: the action is first brought to its end state (update(1)) and then stopped.
    void removeActionByTag(int tag, Node* target, bool finishFirst = false);
    void removeAllActionsByTag(int tag, Node* target);
    void removeActionsByFlags(unsigned flags, Node* target);
    Action* getActionByTag(int tag, const Node* target) const;
    size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    size_t getNumberOfRunningActionsInTargetByTag(const Node* target, int tag) const;
    size_t getNumberOfRunningActions() const;

    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    bool isTargetPaused(const Node* target) const;
    // Pauses every target that is running and returns them (retained) for resumeTargets.
    Vector<Node*> pauseAllRunningActions();
    void resumeTargets(const Vector<Node*>& targets);

    void update(float dt);

private:
    struct Element {
        Node* target;
        std::vector<Action*> actions;  // null: removed during a pass
        bool paused = false;
        bool removed = false;
    };
    Element* find(const Node* target) const;
    void dropAction(Element* e, size_t index);
    void dropElement(Element* e);
    void releaseLater(Ref* r);
    void compact();
    void compactAfterRemoval(Element* e);

    std::vector<std::unique_ptr<Element>> _elements;
    std::unordered_map<const Node*, Element*> _byTarget;
    std::vector<Ref*> _graveyard;
    bool _inUpdate = false;
    bool _dirty = false;
    size_t _removedElements = 0;  // removed elements still in _elements
};

}  // namespace engine
