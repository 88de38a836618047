#pragma once
// The director: the one object that runs the frame loop of the engine.
//
// mainLoop(dt), one frame, in this order:
//   1. a requested end is carried out: the running scene exits and is cleaned up, the animation
//      stops and isEnded() becomes true; nothing else happens in that frame or later ones;
//   2. while the animation is stopped (background) or the director is paused, only the
//      autorelease pool is drained;
//   3. a scene handed to runWithScene / replaceScene takes over (the old one exits and is
//      cleaned up, the new one enters);
//   4. the scheduler runs with dt (times its time scale): the action manager first, at the
//      system priority, then the node updates by priority, then the timers;
//   5. a scene replaced during step 4 takes over now;
//   6. the running scene is visited (the draw hook, if one is set);
//   7. the autorelease pool is drained.
#include <functional>
#include <vector>

#include "engine/Ref.h"
#include "engine/Types.h"

namespace engine {

class ActionManager;
class EventDispatcher;
class GLView;
class Renderer;
class Node;
class Scene;
class Scheduler;
class TextureCache;

class Director {
public:
    static Director* getInstance();
    // Tears the director down (scenes exit, everything it holds is released, the pool drained).
    // The next getInstance() builds a fresh one. Tests call it between cases.
    static void destroyInstance();
    // Whether a director exists now (getInstance() would not make one).
    static bool hasInstance();

    GLView* getOpenGLView() const { return _view; }
    void setOpenGLView(GLView* view);
    // The design size (the frame size while there is no view).
    Size getWinSize() const;
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    float getContentScaleFactor() const { return _contentScale; }
    void setContentScaleFactor(float s) { _contentScale = s; }

    void setAnimationInterval(double seconds) { _animationInterval = seconds; }
    double getAnimationInterval() const { return _animationInterval; }
    void stopAnimation() { _animating = false; }
    void startAnimation() { _animating = true; }
    bool isAnimating() const { return _animating; }
    void pause() { _paused = true; }
    void resume() { _paused = false; }
    bool isPaused() const { return _paused; }
    void setDisplayStats(bool on) { _displayStats = on; }
    bool isDisplayStats() const { return _displayStats; }

    void runWithScene(Scene* scene);
    void replaceScene(Scene* scene);
    Scene* getRunningScene() const { return _runningScene; }

    // Asks the loop to end; the host stops once isEnded() is true.
    void end() { _endRequested = true; }
    bool isEndRequested() const { return _endRequested; }
    bool isEnded() const { return _ended; }

    Scheduler* getScheduler() const { return _scheduler; }
    void setScheduler(Scheduler* s);
    ActionManager* getActionManager() const { return _actionManager; }
    void setActionManager(ActionManager* m);
    EventDispatcher* getEventDispatcher() const { return _eventDispatcher; }
    TextureCache* getTextureCache() const { return _textureCache; }

    void mainLoop(float dt);
    unsigned getTotalFrames() const { return _totalFrames; }
    float getDeltaTime() const { return _deltaTime; }
    using DrawHook = std::function<void(Node*, const AffineTransform& world)>;
    void setDrawHook(DrawHook hook) { _drawHook = std::move(hook); }
    // The software renderer (Renderer::getInstance(); defined with the renderer).
    Renderer* getRenderer() const;

    // Switches of the engine extensions the game sets once at launch. The engine parts that honour
    // them (texture loading, armatures) read them here.
    struct CullingUpdate {
        bool cullDraw = false;                // armatures outside the view skip drawing
        bool skipUpdateWhenNotDrawn = false;  // armatures not drawn skip their animation update
        bool master = false;                  // the switch the play scene respects
    };
    struct FrameSkip {
        int framesPerStep = 1;
        int level = 2;           // 2: advance every frame; other levels every framesPerStep frames
        bool installed = false;  // is the skip manager of all armatures
    };
    struct Framing {
        bool enabled = false;
        int maxPerFrame = 0;  // armatures that compute a fresh bounding box per frame
    };
    bool compressedTexture = false;
    CullingUpdate cullingUpdate;
    FrameSkip frameSkip;
    Framing framing;

private:
    Director();
    ~Director();
    void setNextScene();
    void purge();

    GLView* _view = nullptr;
    Scene* _runningScene = nullptr;
    Scene* _nextScene = nullptr;
    Scheduler* _scheduler = nullptr;
    ActionManager* _actionManager = nullptr;
    EventDispatcher* _eventDispatcher = nullptr;
    TextureCache* _textureCache = nullptr;
    double _animationInterval = 1.0 / 60.0;
    float _contentScale = 1.f;
    float _deltaTime = 0.f;
    unsigned _totalFrames = 0;
    bool _animating = true;
    bool _paused = false;
    bool _displayStats = false;
    bool _endRequested = false;
    bool _ended = false;
    DrawHook _drawHook;
};

}  // namespace engine
