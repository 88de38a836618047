#pragma once
// The input script the headless host replays: a small text format, one command per line.
//
//   # a comment; blank lines are ignored
//   frame W H                 screen size in pixels (default 1920 1080); before any "at" line
//   step MICROS               frame step in microseconds (default: the director's frame interval)
//   seed N                    seed of the C library's rand (default 1)
//   frames N                  stop after N frames at the latest (default 600)
//   pictures N                the picture of every N-th frame is written (default 0: none)
//   wav NAME                  the sound is written to OUT/NAME (44.1 kHz 16-bit stereo WAV)
//   at F COMMAND ...          COMMAND happens at the start of frame F (frames count from 1 to
//                             100000000; a line for a frame after the "frames" limit is skipped)
//
// Commands after "at F" (coordinates are design points, y up; ids are finger numbers 0..9):
//   tap X Y                   one finger down and up again in the same frame
//   down ID X Y | move ID X Y | up ID X Y | cancel ID X Y
//   drag X1 Y1 X2 Y2 N        finger 0 down at (X1, Y1), moved in N frames to (X2, Y2), then up
//   pinch X Y D1 D2 N         two fingers about (X, Y), horizontally D1 apart, spread to D2 in N frames
//   key CODE [N]              key pressed, released N frames later (default 1)
//   keydown CODE | keyup CODE
//   mouse down|up|move X Y [BUTTON]    BUTTON 0 left (default), 1 right, 2 middle
//   scroll X Y DX DY
//   background | foreground   the app leaves / re-enters the foreground
//   picture                   the picture of frame F is written once it is drawn
//   gm CODE VALUE             the developer console's command: the custom event
//                             "MSG_EVENT_GM_LOCAL_COMMAND" with an int32_t[2] {CODE, VALUE} as
//                             its user data (both signed 32-bit numbers)
//   quit                      the run ends before frame F
//   kill                      the process ends before frame F as a phone kills an app: no
//                             teardown and no further file writes (the trace is still written)
// Key codes are the numbers of engine::KeyCode (EventKeyboard.h): 6 is the back key.
#include <string>
#include <vector>

namespace engine {

struct InputCommand {
    enum class Kind {
        Tap,
        Down,
        Move,
        Up,
        Cancel,
        Drag,
        Pinch,
        Key,
        KeyDown,
        KeyUp,
        MouseDown,
        MouseUp,
        MouseMove,
        Scroll,
        Background,
        Foreground,
        Quit,
        Picture,
        Kill,
        Gm
    };
    int frame = 0;
    Kind kind = Kind::Quit;
    int id = 0;        // finger, key code or mouse button
    float v[5] = {};   // coordinates and the like, in the order of the line
    int count = 0;     // frames of a drag, pinch or key hold
    int gm[2] = {};    // code and value of a console command
    int line = 0;      // line number in the script
    std::string text;  // the line as written (for the trace)
};

struct InputScript {
    float frameWidth = 1920.f;
    float frameHeight = 1080.f;
    long stepMicros = 0;  // 0: the director's frame interval
    unsigned seed = 1;
    int maxFrames = 600;
    int picturesEvery = 0;               // 0: only the frames a "picture" command names
    std::string wavName;                 // empty: no sound file (unless the host is told one)
    std::vector<InputCommand> commands;  // sorted by frame, ties in script order
    std::vector<std::string> errors;     // "line N: ..." for every line that was skipped, by line

    // Parses the text; bad lines are skipped and reported in errors.
    static InputScript parse(const std::string& text);
};

const char* inputKindName(InputCommand::Kind k);

// The custom event a "gm" line posts.
inline constexpr const char* kGmCommandEvent = "MSG_EVENT_GM_LOCAL_COMMAND";

}  // namespace engine
