/*
 * Covers the text form of scripted input and the host that plays it. The parser turns a script
 * into settings, commands sorted by frame and one error for each refused line. The host then
 * carries the commands out frame by frame and writes a trace, which is what its test reads.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Host.h"
#include "engine/InputScript.h"
#include "engine/Ref.h"

using namespace engine;
using Kind = InputCommand::Kind;

TEST(InputScript, ParsesCommandsAndSkipsBadLines) {
    InputScript s = InputScript::parse(
        "# demo\n"
        "frame 2400 1080\n"
        "step 20000\n"
        "at 5 tap 10 20   # a tap\n"
        "at 3 drag 1 2 3 4 10\n"
        "at 3 key 6\n"
        "at 4 key 6 30\n"
        "at 7 mouse down 5 6 1\n"
        "at 8 down 2 1.5 2.5\n"
        "at 9 quit\n"
        "frame 10 10\n"          // after an 'at': refused
        "at x tap 1 2\n"         // bad frame
        "at 2 tap 1\n"           // too few values
        "at 2 tap 1 2 3\n"       // too many
        "at 2 drag 1 2 3 4 0\n"  // zero frames
        "at 2 down 12 1 1\n"     // finger out of range
        "at 2 mouse jump 1 1\n"
        "at 2 fly\n"
        "at 2 tap nan 1\n"
        "hello\n");
    // The later "frame 10 10" is refused and not applied, so the first width stands.
    EXPECT_EQ(s.frameWidth, 2400.f);
    EXPECT_EQ(s.stepMicros, 20000);
    ASSERT_EQ(s.commands.size(), 7u);
    // Sorted by frame, ties in script order.
    EXPECT_EQ(s.commands[0].kind, Kind::Drag);
    EXPECT_EQ(s.commands[0].count, 10);
    EXPECT_EQ(s.commands[1].kind, Kind::Key);
    // id depends on the kind: a key code here, the button for a mouse press, the finger for a
    // touch.
    EXPECT_EQ(s.commands[1].id, 6);
    // A key line without a length is held for one frame.
    EXPECT_EQ(s.commands[1].count, 1);
    EXPECT_EQ(s.commands[2].count, 30);
    EXPECT_EQ(s.commands[3].kind, Kind::Tap);
    EXPECT_EQ(s.commands[3].v[1], 20.f);
    EXPECT_EQ(s.commands[4].kind, Kind::MouseDown);
    EXPECT_EQ(s.commands[4].id, 1);
    EXPECT_EQ(s.commands[5].id, 2);
    EXPECT_EQ(s.commands[5].v[0], 1.5f);
    EXPECT_EQ(s.commands[6].kind, Kind::Quit);
    ASSERT_EQ(s.errors.size(), 10u);
    // Line numbers start at 1 and include the comment line, so the refused frame line is number
    // 11. rfind from position 0 tests for a prefix.
    EXPECT_EQ(s.errors[0].rfind("line 11:", 0), 0u) << s.errors[0];
}

namespace {
bool has(const std::vector<std::string>& trace, const std::string& text) {
    for (const std::string& l : trace)
        if (l.find(text) != std::string::npos) return true;
    return false;
}
}  // namespace

TEST(Host, RunsAnEmptySceneWithBackgroundAndQuit) {
    // Compared again while the host still exists, so run itself has to release every object it
    // made.
    long live = Ref::liveObjects();
    host::Host h;
    host::Options o;
    o.packageDir = "/nonexistent-package";
    o.scriptText = "frames 50\nat 3 background\nat 5 foreground\nat 6 tap 1 2\nat 7 gm 1 8\nat 10 quit\n";
    EXPECT_EQ(h.run(o), 0);
    EXPECT_EQ(h.framesRun(), 9);  // the quit comes before frame 10 runs
    const auto& t = h.trace();
    EXPECT_TRUE(has(t, "no game linked"));
    EXPECT_TRUE(has(t, "package folder '/nonexistent-package' is missing"));
    // t is the time before the frame, (frame - 1) / 60 s in whole milliseconds: 33 for frame 3, 66
    // for frame 5, 150 for frame 10.
    EXPECT_TRUE(has(t, "[frame 3 t=33] app goes to the background"));
    EXPECT_TRUE(has(t, "[frame 5 t=66] app comes back"));
    EXPECT_TRUE(has(t, "input: gm 1 8"));
    EXPECT_TRUE(has(t, "[frame 10 t=150] quit"));
    EXPECT_TRUE(has(t, "stopped after 9 frames"));
    EXPECT_EQ(t.back(), "[frame 10 t=150] end: 9 frames ran; quit");
    EXPECT_EQ(Ref::liveObjects(), live);

    // The frame limit stops a script without quit; the same input gives the same trace.
    o.scriptText = "frames 4\n";
    host::Host a, b;
    a.run(o);
    b.run(o);
    EXPECT_EQ(a.framesRun(), 4);
    // Unlike quit, the limit stops after its frame has run, so frame 4 is included in the time: 4
    // / 60 s = 66 ms.
    EXPECT_EQ(a.trace().back(), "[frame 4 t=66] end: 4 frames ran; the script's frame limit");
    EXPECT_EQ(a.trace(), b.trace());
}
