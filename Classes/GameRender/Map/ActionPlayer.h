#pragma once
// Moves and scales of nodes that report how they end. A caller takes a parameter block
// (createActionParam), fills it and hands it to a play; the player owns it from then on. A new
// play of the same kind, node and reason stops the running one first. The callback hears event 3
// when the action is done and event 2 when it is stopped before.
//
// The actions run on the node's own action manager; the node is retained while its action runs.
// Main thread only.
#include <cstdint>
#include <functional>
#include <list>
#include <memory>

#include "engine/Types.h"

namespace engine {
class Action;
class Node;
}  // namespace engine

class ActionPlayer {
public:
    enum eEvent { kEvent_Stopped = 2, kEvent_Done = 3 };

    struct ActionParam {
        engine::Node* node = nullptr;
        float delay = 0.f;
        float duration = 0.f;
        std::function<void(engine::Node*, int event, ActionParam* param)> callback;
        int easing = 0;  // a tween type; 0 linear
        int reason = 0;
    };

    static ActionPlayer* getInstance();
    static void destroyInstance();
    static bool hasInstance() { return s_instance != nullptr; }

    // A fresh block owned by the player; it is freed after its action ends, or with the player.
    ActionParam* createActionParam();
    // False (and the block freed) without a node.
    bool playPAction_Move(ActionParam* param, const engine::Vec2& target);
    bool playPAction_Scale(ActionParam* param, float scale);
    // Stops the running move (or scale) of the node with that reason; event 2 to its callback.
    void stopPAction_Move(engine::Node* node, int reason);
    void stopPAction_Scale(engine::Node* node, int reason);
    bool isPlaying(engine::Node* node, int reason) const;

    ~ActionPlayer();

private:
    enum Kind { kMove, kScale };
    struct Running {
        Kind kind;
        std::unique_ptr<ActionParam> param;
        engine::Action* action = nullptr;  // retained
        uint64_t serial = 0;
    };
    ActionPlayer() = default;
    bool play(ActionParam* param, Kind kind, const engine::Vec2& target, float scale);
    void stop(engine::Node* node, int reason, Kind kind);
    std::unique_ptr<ActionParam> take(ActionParam* param);
    void finish(uint64_t serial);

    std::list<std::unique_ptr<ActionParam>> _pending;
    std::list<Running> _running;
    uint64_t _serial = 0;
    static ActionPlayer* s_instance;
};
