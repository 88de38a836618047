#pragma once
// A host run of one input script on the sample package in a fresh out folder, and what the tests
// read from it: the trace, and the pictures as counts of pixels of a kind in rectangles of the
// 1280 x 720 view in design points (y up). Shared by the host-driven stage tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/whole_game/Journey.h"

namespace journey::play {

// One script's run in its own out folder: the script is tests/FOLDER/SCRIPT.script. With a second
// script, the run it kills is launched again on what it left (--relaunch) with that script.
class Play {
public:
    Play(const std::string& folder, const std::string& script, const std::string& relaunch = "")
        : _out(test_support::scratchFolder(folder, script)) {
        std::filesystem::remove_all(_out);
        auto run = [&](const std::string& name, bool again) {
            std::vector<std::string> args = {
                "--package", PackageDir(),  "--script", (SourceDir() / "tests" / folder / (name + ".script")).string(),
                "--out",     _out.string(), "--quiet"};
            if (again) args.push_back("--relaunch");
            return RunHost(args);
        };
        _rc = run(script, false);
        if (_rc == 0 && !relaunch.empty()) _rc = run(relaunch, true);
        _trace = Lines(ReadFile(_out / "trace.txt"));
    }
    ~Play() { std::filesystem::remove_all(_out); }
    Play(const Play&) = delete;
    Play& operator=(const Play&) = delete;

    int rc() const { return _rc; }
    const std::filesystem::path& out() const { return _out; }
    const std::vector<std::string>& trace() const { return _trace; }
    // A picture of the run, or of its relaunch.
    std::filesystem::path picture(int frame, bool relaunched = false) const {
        char name[40];
        std::snprintf(name, sizeof name, "%sframe_%05d.png", relaunched ? "relaunch_" : "", frame);
        return _out / "frames" / name;
    }

private:
    std::filesystem::path _out;
    int _rc = -1;
    std::vector<std::string> _trace;
};

// A script's run of tests/FOLDER (and its relaunch), played once for all the tests that look at it;
// it ran to its end without an error box.
inline const Play& Played(const std::string& folder, const std::string& script, const std::string& relaunch = "") {
    static std::map<std::string, std::unique_ptr<Play>> runs;
    std::unique_ptr<Play>& run = runs[folder + "/" + script + "/" + relaunch];
    if (!run) {
        run = std::make_unique<Play>(folder, script, relaunch);
        EXPECT_EQ(run->rc(), 0) << script;
        EXPECT_EQ(CountLines(run->trace(), "message box [error]"), 0) << script;
    }
    return *run;
}

struct Rgb {
    int r, g, b;
};
using Kind = std::function<bool(const Rgb&)>;

// A picture of the 1280 x 720 view, the whole-game tests' picture reader: how many pixels of a
// rectangle in design points (y up) are of a kind.
struct Picture : journey::Picture {
    using journey::Picture::Picture;
    int count(int x0, int y0, int w, int h, const Kind& kind) const {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                const unsigned char* p = px(x, y);
                n += kind(Rgb{p[0], p[1], p[2]});
            }
        return n;
    }
};

struct Seen {
    const char* what;
    int x, y, w, h;
    const Kind* kind;
    int atLeast;
};

inline void ExpectDrawn(const Picture& p, const std::vector<Seen>& rows, const char* picture) {
    for (const Seen& s : rows) EXPECT_GE(p.count(s.x, s.y, s.w, s.h, *s.kind), s.atLeast) << picture << ": " << s.what;
}

}  // namespace journey::play
