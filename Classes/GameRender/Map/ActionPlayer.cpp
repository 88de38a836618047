/*
 * Runs node moves and scales and tells each caller how they ended. A parameter block waits in
 * _pending until play takes it, then belongs to an entry in _running together with references to
 * the action and its node. The entry leaves through finish, when the sequence reaches its last
 * action, or through stop. Both take it off the list before the callback runs, so a callback may
 * start or stop other actions.
 */
#include "GameRender/Map/ActionPlayer.h"

#include "engine/ActionEase.h"
#include "engine/Actions.h"
#include "engine/Node.h"

ActionPlayer* ActionPlayer::s_instance = nullptr;

ActionPlayer* ActionPlayer::getInstance() {
    if (!s_instance) s_instance = new ActionPlayer;
    return s_instance;
}

void ActionPlayer::destroyInstance() {
    delete s_instance;
    s_instance = nullptr;
}

// Tearing down stops the actions silently: no callback hears event 2. The node is released last
// because stopAction still needs it.
ActionPlayer::~ActionPlayer() {
    for (Running& r : _running)
        if (r.action) {
            r.param->node->stopAction(r.action);
            r.action->release();
            r.param->node->release();
        }
    _running.clear();
}

ActionPlayer::ActionParam* ActionPlayer::createActionParam() {
    _pending.push_back(std::make_unique<ActionParam>());
    return _pending.back().get();
}

// Matches by address in the waiting list only, so a block can be played once. Null or an already
// played block gives null, and play then returns false.
std::unique_ptr<ActionPlayer::ActionParam> ActionPlayer::take(ActionParam* param) {
    for (auto it = _pending.begin(); it != _pending.end(); ++it)
        if (it->get() == param) {
            std::unique_ptr<ActionParam> p = std::move(*it);
            _pending.erase(it);
            return p;
        }
    return nullptr;
}

bool ActionPlayer::playPAction_Move(ActionParam* param, const engine::Vec2& target) {
    return play(param, kMove, target, 0.f);
}

bool ActionPlayer::playPAction_Scale(ActionParam* param, float scale) { return play(param, kScale, {}, scale); }

bool ActionPlayer::play(ActionParam* raw, Kind kind, const engine::Vec2& target, float scale) {
    std::unique_ptr<ActionParam> param = take(raw);
    if (!param || !param->node) return false;
    engine::Node* node = param->node;
    // The old action's callback runs inside this call, before the new action is listed, so
    // isPlaying does not yet count the new one.
    stop(node, param->reason, kind);

    engine::ActionInterval* body = nullptr;
    // Negative and NaN durations become 0.
    float duration = param->duration > 0.f ? param->duration : 0.f;
    if (kind == kMove) body = engine::MoveTo::create(duration, target);
    else body = engine::ScaleTo::create(duration, scale);
    if (param->easing > 0) body = engine::EaseTween::create(body, engine::tweenfunc::TweenType(param->easing));
    // The closure carries a number instead of a pointer to the entry, so a finish whose entry has
    // already gone simply finds nothing.
    const uint64_t serial = ++_serial;
    auto* done = engine::CallFunc::create([this, serial] { finish(serial); });
    engine::Action* seq = param->delay > 0.f ? static_cast<engine::Action*>(engine::Sequence::create(
                                                   engine::DelayTime::create(param->delay), body, done))
                                             : static_cast<engine::Action*>(engine::Sequence::create(body, done));
    seq->retain();
    node->retain();
    // Listed before it runs, so finish can find the entry however soon the sequence ends.
    _running.push_back(Running{kind, std::move(param), seq, serial});
    node->runAction(seq);
    return true;
}

void ActionPlayer::finish(uint64_t serial) {
    for (auto it = _running.begin(); it != _running.end(); ++it) {
        if (it->serial != serial) continue;
        Running r = std::move(*it);
        _running.erase(it);
        engine::Node* node = r.param->node;
        // The action is still inside its own step: let the manager drop it, then release ours.
        r.action->autorelease();
        // Delayed like the action's release: the node has to outlive both the callback and the
        // step that is running.
        node->autorelease();
        if (r.param->callback) r.param->callback(node, kEvent_Done, r.param.get());
        return;
    }
}

void ActionPlayer::stop(engine::Node* node, int reason, Kind kind) {
    for (auto it = _running.begin(); it != _running.end(); ++it) {
        if (it->kind != kind || it->param->node != node || it->param->reason != reason) continue;
        Running r = std::move(*it);
        _running.erase(it);
        node->stopAction(r.action);
        r.action->release();
        // The moved-out entry keeps the block alive during the callback, and the node's reference
        // is dropped only afterwards. The block is freed on return, so a callback must not keep
        // its pointer.
        if (r.param->callback) r.param->callback(node, kEvent_Stopped, r.param.get());
        node->release();
        return;
    }
}

void ActionPlayer::stopPAction_Move(engine::Node* node, int reason) { stop(node, reason, kMove); }
void ActionPlayer::stopPAction_Scale(engine::Node* node, int reason) { stop(node, reason, kScale); }

// Looks at node and reason but not at the kind, so a move and a scale both count.
bool ActionPlayer::isPlaying(engine::Node* node, int reason) const {
    for (const Running& r : _running)
        if (r.param->node == node && r.param->reason == reason) return true;
    return false;
}
