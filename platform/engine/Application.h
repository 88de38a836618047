#pragma once
// The application object the game derives from. The host creates the game's one instance and
// calls the three callbacks: launch once, then background and foreground as the phone reports.
namespace engine {

class Application {
public:
    Application();
    virtual ~Application();
    // The instance most recently constructed and not yet destroyed, or null.
    static Application* getInstance();

    // Return false to abort the launch.
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
    virtual void initGLContextAttrs() {}

    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
};

}  // namespace engine
