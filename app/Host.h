#pragma once
// The headless host: plays the phone's part for the game.
//
// run() sets up the simulated clock (and seeds the C library's rand and the particles' generator
// with the script's seed), the package folder as the
// engine's file utilities (writable folder OUT/writable), the Java side's stand-ins (their file
// reader over the package folder) and the library's load hook JNI_OnLoad, the director with a
// view of the script's frame size, then calls the game's launch callback (or runs an empty scene when no
// game is linked). It then runs frames at a fixed step: at the start of each frame the script's
// commands for that frame are applied, then the simulated clock moves by the step and the
// director runs one frame. It stops at "quit", at the script's frame limit, when the director
// has ended, or when the game asked the Java side to stop the application; a "kill" command ends
// the process itself at once (no teardown, no more file writes; the trace and the sound file are
// still written). Given answers, an edit box the game opens takes the next of them (the trace
// names the box's title and the answer). Every event goes into the trace (OUT/trace.txt), one
// line each:
//   [frame F t=MS] what happened
// and its last line, "end: N frames ran; WHY", says how many frames really ran and why it ended.
//
// Determinism: the host's frames take no real time, so it puts the file manager in frame lockstep
// (every asynchronous file task is carried out and delivered at the next frame's delivery point)
// and the sound mixer on frame-driven ticks; the same script on the same package gives the same
// trace, the same written files and the same sound, run after run.
//
// A fresh launch empties OUT/writable and OUT/frames first; a relaunch keeps the writable folder
// (the phone's app data after a kill), appends its trace to OUT/trace.txt and names its pictures
// "relaunch_frame_F.png". A writable folder that cannot be made or written into ends the run
// before the launch (kExitOutput). After a launch that installed the game's archive layer, a
// package that lacks one of the start-up tables is refused before the first frame (kExitUsage;
// the trace is written and names them). Skipped script lines are also printed on stderr when the
// trace is not echoed.
#include <functional>
#include <string>
#include <vector>

namespace engine {
class Application;
}

namespace host {

// The host's exit codes.
enum ExitCode {
    kExitDone = 0,  // the run ended: the script's end, quit or kill, or the game's own stop
    kExitLaunchFailed = 1,
    kExitUsage = 2,   // a bad command line, a package or script that cannot be read, or a package
                      // without the start-up's tables (refused after the launch, before frame 1)
    kExitOutput = 3,  // the output folder cannot be made or written, or the trace or the sound file
};

struct Options {
    std::string packageDir;
    std::string scriptPath;  // empty: no input, default settings
    std::string scriptText;  // used instead of the file when scriptPath is empty
    std::string outDir;      // empty: no files written
    bool echo = false;       // also print the trace on stdout
    int picturesEvery = -1;  // write every N-th frame's picture (OUT/frames/frame_F.png); -1: as the
                             // script says ("pictures N"); "picture" commands add single frames
    std::string wavPath;     // the sound as a WAV file; empty: OUT/NAME when the script says
                             // "wav NAME", else no sound file
    bool relaunch = false;   // a second launch on the same out folder (see above)
    // The platform sign-in's answer: each "S_SignIn" the game calls is answered at the start of the
    // next frame with success and this token. Empty: never answered, the game stays offline.
    std::string signInToken;
    // Lockstep with a game server that marks the end of each answer (gameserver --lockstep): every
    // TCP frame the game sends is answered within the frame that sent it, so an online run gives
    // the same trace every time. Off: the answers land whenever they arrive.
    bool onlineLockstep = false;
    // What the player types into the game's edit boxes, one answer a box in turn; a box asked
    // after the last answer is cancelled (as is every box when the list is empty).
    std::vector<std::string> editAnswers;
    // Makes the application instead of the game's createGameApplication() (demos and tests).
    std::function<engine::Application*()> makeApplication;
    // Called after each frame that ran, with its number (benchmarks sample the process there).
    std::function<void(int frame)> onFrame;
};

class Host {
public:
    // Returns the process exit code (ExitCode); a kill ends the process with kExitDone instead.
    int run(const Options& options);
    const std::vector<std::string>& trace() const { return _trace; }
    // Frames that really ran (a quit or kill at frame F comes before it runs).
    int framesRun() const { return _framesRun; }
    // Why the run failed (kExitOutput), for the command line's one line.
    const std::string& error() const { return _error; }

private:
    void note(const std::string& what);
    void background(engine::Application* app);
    void foreground(engine::Application* app);
    void writePicture(const std::string& outDir);
    bool writeTrace(const std::string& outDir);
    [[noreturn]] void kill(const std::string& outDir);

    std::vector<std::string> _trace;
    std::string _error;
    int _frame = 0;
    int _framesRun = 0;
    bool _echo = false;
    bool _inBackground = false;
    bool _relaunch = false;
};

}  // namespace host
