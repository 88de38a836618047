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

    // The device's current language as the engine codes it (0 English, 1 simplified Chinese, ...);
    // set by the host and the tests, English until then. Main thread only.
    static int getCurrentLanguageCode();
    static void setCurrentLanguageCode(int code);

    // Return false to abort the launch.
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
    virtual void initGLContextAttrs() {}

    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
};

}  // namespace engine
