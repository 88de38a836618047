/*
 * Parses the input script text into settings, a frame-ordered command list and a list of error
 * messages. Each line is stripped of its comment, split into words and chosen by its first word;
 * an "at" line is then matched against a table of command forms, whose argument letters tell
 * readArgs how to check and store the values. A bad line adds an error and parsing goes on with
 * the next one. The frame limit is applied after the last line, so a "frames" line counts wherever
 * it stands.
 */
#include "engine/InputScript.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace engine {
namespace {

using Kind = InputCommand::Kind;

// One row of the command grammar: each letter in args stands for one word after the command, read
// from left to right.
struct CommandForm {
    const char* word;
    Kind kind;
    const char* args;  // i: integer id, f: float, n: positive count, o: optional count, b: optional button,
                       // g: a signed 32-bit console value
};

// Read by both parse and inputKindName, so a new row gives a command its syntax and its printed
// name. "drag" with "ffffn" needs four floats and a frame count. The mouse commands are missing
// because they take two words and parse handles them apart.
const CommandForm kCommandForms[] = {
    {"tap", Kind::Tap, "ff"},
    {"down", Kind::Down, "iff"},
    {"move", Kind::Move, "iff"},
    {"up", Kind::Up, "iff"},
    {"cancel", Kind::Cancel, "iff"},
    {"drag", Kind::Drag, "ffffn"},
    {"pinch", Kind::Pinch, "ffffn"},
    {"key", Kind::Key, "io"},
    {"keydown", Kind::KeyDown, "i"},
    {"keyup", Kind::KeyUp, "i"},
    {"scroll", Kind::Scroll, "ffff"},
    {"background", Kind::Background, ""},
    {"foreground", Kind::Foreground, ""},
    {"quit", Kind::Quit, ""},
    {"picture", Kind::Picture, ""},
    {"kill", Kind::Kill, ""},
    {"gm", Kind::Gm, "gg"},
};

constexpr long kMaxFrame = 100000000;

// Accepts a string only if strtol uses all of it and the value lies in lo..hi: "12x" fails, and
// *out is then left alone. A number too big for long comes back as LONG_MAX or LONG_MIN, which the
// range test refuses unless the range reaches that limit.
bool toInt(const std::string& s, long lo, long hi, long* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (*end != '\0' || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// The finite test refuses "nan" and "inf" as well as overflow: "1e50" reads as infinity in a
// float.
bool toFloat(const std::string& s, float* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    float v = std::strtof(s.c_str(), &end);
    if (*end != '\0' || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

// Fills cmd from words[first..] by the argument letters; returns an error text or "".
std::string readArgs(const std::vector<std::string>& w, size_t first, const char* args, InputCommand* cmd) {
    // Next free slots in v and gm, which fill in the order of the letters. Nothing checks them
    // against the array sizes, so a form may have at most five f and two g letters.
    size_t vi = 0;
    size_t gi = 0;
    size_t i = first;
    for (const char* a = args; *a; ++a) {
        bool optional = *a == 'o' || *a == 'b';
        if (i >= w.size()) {
            // A missing count becomes 1, while a missing button leaves id at its default 0.
            if (optional) {
                if (*a == 'o') cmd->count = 1;
                continue;
            }
            return "too few values";
        }
        const std::string& s = w[i++];
        long n = 0;
        switch (*a) {
            case 'i':
                if (!toInt(s, 0, 100000, &n)) return "bad number '" + s + "'";
                cmd->id = static_cast<int>(n);
                break;
            case 'n':
            case 'o':
                if (!toInt(s, 1, 100000, &n)) return "bad frame count '" + s + "'";
                cmd->count = static_cast<int>(n);
                break;
            case 'b':
                if (!toInt(s, 0, 2, &n)) return "bad mouse button '" + s + "'";
                cmd->id = static_cast<int>(n);
                break;
            case 'g':
                if (!toInt(s, -2147483648L, 2147483647L, &n)) return "bad number '" + s + "'";
                cmd->gm[gi++] = static_cast<int>(n);
                break;
            default:
                if (!toFloat(s, &cmd->v[vi++])) return "bad number '" + s + "'";
        }
    }
    if (i != w.size()) return "too many values";
    return "";
}

}  // namespace

// The mouse kinds have no table row, so they are named in the switch. The results are string
// literals and need no freeing.
const char* inputKindName(Kind k) {
    for (const CommandForm& s : kCommandForms)
        if (s.kind == k) return s.word;
    switch (k) {
        case Kind::MouseDown: return "mouse down";
        case Kind::MouseUp: return "mouse up";
        case Kind::MouseMove: return "mouse move";
        default: return "?";
    }
}

InputScript InputScript::parse(const std::string& text) {
    InputScript script;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    bool sawAt = false;
    while (std::getline(in, line)) {
        ++lineNo;
        // Without a '#', find gives npos and substr keeps the whole line. A '#' inside a word also
        // starts a comment, so "wav a#b" names the file "a".
        std::string body = line.substr(0, line.find('#'));
        std::istringstream ws(body);
        std::vector<std::string> w;
        for (std::string t; ws >> t;) w.push_back(t);
        if (w.empty()) continue;
        auto fail = [&](const std::string& why) {
            script.errors.push_back("line " + std::to_string(lineNo) + ": " + why);
        };
        long n = 0;
        if (w[0] == "frame") {
            float fw = 0, fh = 0;
            if (sawAt) {
                fail("'frame' must come before the first 'at'");
                continue;
            }
            // The word count is tested first, which keeps w[1] and w[2] in bounds. Reading into
            // locals leaves the earlier size in place when the line is bad.
            if (w.size() != 3 || !toFloat(w[1], &fw) || !toFloat(w[2], &fh) || fw < 1 || fh < 1 || fw > 16384 ||
                fh > 16384) {
                fail("expected: frame WIDTH HEIGHT");
                continue;
            }
            script.frameWidth = fw;
            script.frameHeight = fh;
        } else if (w[0] == "step") {
            if (w.size() != 2 || !toInt(w[1], 1, 10000000, &n)) {
                fail("expected: step MICROSECONDS");
                continue;
            }
            script.stepMicros = n;
        } else if (w[0] == "seed") {
            if (w.size() != 2 || !toInt(w[1], 0, 0xFFFFFFFFL, &n)) {
                fail("expected: seed NUMBER");
                continue;
            }
            script.seed = static_cast<unsigned>(n);
        } else if (w[0] == "frames") {
            if (w.size() != 2 || !toInt(w[1], 1, 100000000, &n)) {
                fail("expected: frames COUNT");
                continue;
            }
            script.maxFrames = static_cast<int>(n);
        } else if (w[0] == "pictures") {
            if (w.size() != 2 || !toInt(w[1], 0, 100000000, &n)) {
                fail("expected: pictures EVERY_N_FRAMES");
                continue;
            }
            script.picturesEvery = static_cast<int>(n);
        } else if (w[0] == "wav") {
            if (w.size() != 2 || w[1].find('/') != std::string::npos || w[1] == "." || w[1] == "..") {
                fail("expected: wav FILE_NAME (a name in the output folder)");
                continue;
            }
            script.wavName = w[1];
        } else if (w[0] == "at") {
            sawAt = true;
            // Gives a whole number outside the range its own message: "at 0 tap 1 1" is out of
            // range, while "at x tap 1 1" falls through to the usage text below. The second toInt
            // spans all of long, so even an overflowing number passes it.
            if (w.size() >= 2 && !toInt(w[1], 1, kMaxFrame, &n) && toInt(w[1], LONG_MIN, LONG_MAX, &n)) {
                fail("frame " + w[1] + " is out of range: frames count from 1 to " + std::to_string(kMaxFrame));
                continue;
            }
            if (w.size() < 3 || !toInt(w[1], 1, kMaxFrame, &n)) {
                fail("expected: at FRAME COMMAND ...");
                continue;
            }
            InputCommand cmd;
            cmd.frame = static_cast<int>(n);
            cmd.line = lineNo;
            // Joined from the words after the frame number with single spaces: "at 5  tap  10 20 #
            // hi" gives "tap 10 20".
            for (size_t i = 2; i < w.size(); ++i) cmd.text += (i > 2 ? " " : "") + w[i];
            std::string err;
            if (w[2] == "mouse") {
                if (w.size() < 4) {
                    fail("expected: mouse down|up|move X Y [BUTTON]");
                    continue;
                }
                if (w[3] == "down") cmd.kind = Kind::MouseDown;
                else if (w[3] == "up") cmd.kind = Kind::MouseUp;
                else if (w[3] == "move") cmd.kind = Kind::MouseMove;
                else {
                    fail("unknown mouse action '" + w[3] + "'");
                    continue;
                }
                err = readArgs(w, 4, "ffb", &cmd);
            } else {
                const CommandForm* form = nullptr;
                for (const CommandForm& s : kCommandForms)
                    if (w[2] == s.word) form = &s;
                if (!form) {
                    fail("unknown command '" + w[2] + "'");
                    continue;
                }
                cmd.kind = form->kind;
                err = readArgs(w, 3, form->args, &cmd);
                // The letter i allows up to 100000 because key codes share it, so finger ids need
                // this narrower limit.
                if (err.empty() &&
                    (cmd.kind == Kind::Down || cmd.kind == Kind::Move || cmd.kind == Kind::Up ||
                     cmd.kind == Kind::Cancel) &&
                    cmd.id > 9)
                    err = "finger ids are 0 to 9";
            }
            if (!err.empty()) {
                fail(err);
                continue;
            }
            script.commands.push_back(cmd);
        } else {
            fail("unknown line '" + w[0] + "'");
        }
    }
    // A command past the last frame would never happen.
    for (const InputCommand& c : script.commands)
        if (c.frame > script.maxFrames)
            script.errors.push_back("line " + std::to_string(c.line) + ": frame " + std::to_string(c.frame) +
                                    " comes after the last frame " + std::to_string(script.maxFrames) +
                                    " (see 'frames')");
    std::stable_sort(script.errors.begin(), script.errors.end(), [](const std::string& a, const std::string& b) {
        return std::atol(a.c_str() + 5) < std::atol(b.c_str() + 5);  // after "line "
    });
    // Must follow the loop that reports late commands, which would find none once they are gone.
    script.commands.erase(std::remove_if(script.commands.begin(), script.commands.end(),
                                         [&](const InputCommand& c) { return c.frame > script.maxFrames; }),
                          script.commands.end());
    // A stable sort, so commands of one frame keep their script order and a "down" written before
    // a "move" still comes first.
    std::stable_sort(script.commands.begin(), script.commands.end(),
                     [](const InputCommand& a, const InputCommand& b) { return a.frame < b.frame; });
    return script;
}

}  // namespace engine
