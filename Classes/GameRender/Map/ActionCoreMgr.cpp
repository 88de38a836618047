#include "GameRender/Map/ActionCoreMgr.h"

ActionCoreMgr* ActionCoreMgr::s_instance = nullptr;

ActionCoreMgr* ActionCoreMgr::getInstance() {
    if (!s_instance) s_instance = new ActionCoreMgr();
    return s_instance;
}

void ActionCoreMgr::destoryInstance() {
    delete s_instance;
    s_instance = nullptr;
}

ActionCoreMgr::~ActionCoreMgr() { release(); }

bool ActionCoreMgr::init() {
    release();
    _actionManager = new engine::ActionManager();
    return true;
}

void ActionCoreMgr::update(float dt) {
    if (!_actionManager) return;
    // Held for the pass: an action's receiver may tear the stage down.
    engine::ActionManager* m = _actionManager;
    m->retain();
    m->update(dt);
    m->release();
}

void ActionCoreMgr::clean() {
    if (_actionManager) _actionManager->removeAllActions();
}

void ActionCoreMgr::release() {
    if (!_actionManager) return;
    engine::ActionManager* m = _actionManager;
    _actionManager = nullptr;
    // The manager holds the nodes it runs actions on and the nodes hold it: dropping the actions
    // breaks that ring, and the manager goes with the last node that still points at it.
    m->removeAllActions();
    m->release();
}
