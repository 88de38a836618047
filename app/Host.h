#pragma once
// The headless host: plays the phone's part for the game.
//
// run() sets up the simulated clock (and seeds the C library's rand), the package folder as the
// engine's file utilities (writable folder OUT/writable), the Java side's stand-ins (their file
// reader over the package folder) and the library's load hook JNI_OnLoad, the director with a
// view of the script's frame size, then calls the game's launch callback (or runs an empty scene when no
// game is linked). It then runs frames at a fixed step: at the start of each frame the script's
// commands for that frame are applied, then the simulated clock moves by the step and the
// director runs one frame. It stops at "quit", at the script's frame limit, when the director
// has ended, or when the game asked the Java side to stop the application. Every event goes into the trace (OUT/trace.txt), one line each:
//   [frame F t=MS] what happened
#include <functional>
#include <string>
#include <vector>

namespace engine {
class Application;
}

namespace host {

struct Options {
    std::string packageDir;
    std::string scriptPath;  // empty: no input, default settings
    std::string scriptText;  // used instead of the file when scriptPath is empty
    std::string outDir;      // empty: no files written
    bool echo = false;       // also print the trace on stdout
    int picturesEvery = -1;  // write every N-th frame's picture (OUT/frames/frame_F.png); -1: as the
                             // script says ("pictures N"); "picture" commands add single frames
    // Makes the application instead of the game's createGameApplication() (demos and tests).
    std::function<engine::Application*()> makeApplication;
};

class Host {
public:
    // Returns the process exit code: 0, or 1 when the launch failed or the output cannot be written.
    int run(const Options& options);
    const std::vector<std::string>& trace() const { return _trace; }
    int framesRun() const { return _frame; }

private:
    void note(const std::string& what);
    void background(engine::Application* app);
    void foreground(engine::Application* app);
    void writePicture(const std::string& outDir);

    std::vector<std::string> _trace;
    int _frame = 0;
    bool _echo = false;
    bool _inBackground = false;
};

}  // namespace host
