/*
 * Holds the shared engine services and moves the program from scene to scene. A scene handed in
 * waits in _nextScene until mainLoop swaps it in at one of two points of a frame, so replaceScene
 * can be called from the running scene's own code. The scheduler, action manager, event dispatcher
 * and texture cache are made in the constructor and stay set until the destructor releases them.
 * Once purge has run, mainLoop returns at once.
 */
#include "engine/Director.h"

#include "engine/ActionManager.h"
#include "engine/EventDispatcher.h"
#include "engine/GLView.h"
#include "engine/Scene.h"
#include "engine/Scheduler.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"

namespace engine {
namespace {
Director* g_director = nullptr;
}

Director* Director::getInstance() {
    if (!g_director) g_director = new Director();
    return g_director;
}

bool Director::hasInstance() { return g_director != nullptr; }

void Director::destroyInstance() {
    if (!g_director) return;
    Director* d = g_director;
    // g_director stays set through purge and the first drain, so scene exit code that calls
    // getInstance() still gets this director and does not build a new one.
    d->purge();
    AutoreleasePool::getInstance()->clear();
    SpriteFrameCache::destroyInstance();
    g_director = nullptr;
    delete d;
    AutoreleasePool::getInstance()->clear();
}

Director::Director() {
    _scheduler = new Scheduler();
    _actionManager = new ActionManager();
    _eventDispatcher = new EventDispatcher();
    _textureCache = new TextureCache();
    // The action manager is driven as a scheduler target, so this registration must be undone
    // before the manager is released, as setActionManager and the destructor do.
    _scheduler->scheduleUpdate(_actionManager, Scheduler::PRIORITY_SYSTEM, false);
}

Director::~Director() {
    if (_view) _view->release();
    if (_actionManager) {
        _scheduler->unscheduleUpdate(_actionManager);
        _actionManager->release();
    }
    if (_scheduler) _scheduler->release();
    if (_eventDispatcher) _eventDispatcher->release();
    if (_textureCache) _textureCache->release();
}

void Director::setOpenGLView(GLView* view) {
    if (view == _view) return;
    // The new view is retained before the old one is released, in case the old one holds the last
    // reference to it.
    if (view) view->retain();
    if (_view) _view->release();
    _view = view;
}

Size Director::getWinSize() const {
    // Without a view the answer is a fixed 960 by 640; the frame size is used when there is a view
    // whose design width is not positive.
    if (!_view) return Size(960.f, 640.f);
    Size d = _view->getDesignResolutionSize();
    return d.width > 0.f ? d : _view->getFrameSize();
}

Size Director::getVisibleSize() const { return _view ? _view->getVisibleSize() : getWinSize(); }
Vec2 Director::getVisibleOrigin() const { return _view ? _view->getVisibleOrigin() : Vec2(); }

void Director::setScheduler(Scheduler* s) {
    if (!s || s == _scheduler) return;
    s->retain();
    _scheduler->release();
    _scheduler = s;
}

void Director::setActionManager(ActionManager* m) {
    if (!m || m == _actionManager) return;
    _scheduler->unscheduleUpdate(_actionManager);
    m->retain();
    _actionManager->release();
    _actionManager = m;
    _scheduler->scheduleUpdate(_actionManager, Scheduler::PRIORITY_SYSTEM, false);
}

void Director::runWithScene(Scene* scene) {
    // With a scene already running this is a plain replacement, and a stopped animation is not
    // started again.
    if (!scene || _runningScene) {
        replaceScene(scene);
        return;
    }
    replaceScene(scene);
    startAnimation();
}

void Director::replaceScene(Scene* scene) {
    // Handing in the pending scene again must not retain it twice. A different scene takes the
    // pending one's place, which is then released without having entered.
    if (!scene || scene == _nextScene) return;
    scene->retain();
    if (_nextScene) _nextScene->release();
    _nextScene = scene;
}

void Director::setNextScene() {
    Scene* next = _nextScene;
    // Cleared before the callbacks run, so a replaceScene call made inside them is kept as a new
    // request.
    _nextScene = nullptr;
    Scene* old = _runningScene;
    if (old) {
        old->onExitTransitionDidStart();
        old->onExit();
        old->cleanup();
    }
    _runningScene = next;  // the reference taken by replaceScene moves here
    if (old) old->release();
    if (next) {
        next->onEnter();
        next->onEnterTransitionDidFinish();
    }
}

void Director::purge() {
    if (_nextScene) {
        _nextScene->release();
        _nextScene = nullptr;
    }
    if (_runningScene) {
        Scene* s = _runningScene;
        s->onExitTransitionDidStart();
        s->onExit();
        s->cleanup();
        // Cleared before the release, so code run by the scene's destruction does not get a dying
        // scene from getRunningScene().
        _runningScene = nullptr;
        s->release();
    }
    stopAnimation();
    _ended = true;
}

void Director::mainLoop(float dt) {
    if (_ended) return;
    if (_endRequested) {
        purge();
        AutoreleasePool::getInstance()->clear();
        return;
    }
    if (!_animating || _paused) {
        AutoreleasePool::getInstance()->clear();
        return;
    }
    if (dt < 0.f) dt = 0.f;
    _deltaTime = dt;
    ++_totalFrames;
    if (_nextScene) setNextScene();
    _scheduler->update(dt);
    // A scene requested by the callbacks of the first swap is also taken here; one requested
    // during this swap waits for the next frame.
    if (_nextScene) setNextScene();
    if (_runningScene && _drawHook) _runningScene->visit(_drawHook, AffineTransform::IDENTITY);
    AutoreleasePool::getInstance()->clear();
}

}  // namespace engine
