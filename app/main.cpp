// Headless host: plays the phone's part for the game (see Host.h).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Host.h"
#if GAME_HOST_WITH_GAME
#include "EditorSwitch.h"
#include "UpdateOffer.h"
#endif

namespace {

const char kUsage[] =
    "usage: game_host --package DIR [--script FILE] [--out DIR] [options]\n"
    "Runs the game headless on the simulated clock and replays the input script.\n"
    "  --package DIR   the packed game folder (required)\n"
    "  --script FILE   the input script (format: platform/engine/InputScript.h); none: no input\n"
    "  --out DIR       where the trace (trace.txt), the pictures (frames/) and the writable\n"
    "                  folder (writable/) go; none: nothing is written\n"
    "  --pictures N    also write the picture of every N-th frame\n"
    "  --wav FILE      write the sound as a 44.1 kHz 16-bit stereo WAV file\n"
    "  --sign-in-env NAME  answer the game's platform sign-in with the token held by the\n"
    "                  environment variable NAME (the game then logs in to the game server its\n"
    "                  settings name); none of the sign-in options: the game stays offline\n"
    "  --sign-in-file FILE  the same with the token in FILE (its first line)\n"
    "  --sign-in TOKEN the same with the token itself: other users of the machine can read it in\n"
    "                  the process list, prefer the two forms above\n"
    "  --online-lockstep  wait, within each frame, for the game server's answer to what the frame\n"
    "                  sent (a server run with --lockstep): the same online run every time\n"
    "  --editor-switch FILE  for this run, the game's editor switch file \"editor/editor.txt\"\n"
    "                  holds the keys of FILE (one key=value a line: enable, mode, debug, pixel,\n"
    "                  str), as on a developer's machine, and the script's keys reach the editor\n"
    "                  it opens; without it the game finds no such file\n"
    "  --edit-answers FILE  what the player types into the game's edit boxes: the lines of FILE,\n"
    "                  one a box in turn; a box after the last line (or with no such option) is\n"
    "                  cancelled\n"
    "  --update-from DIR  for this run, the version service offers the packed package folder DIR\n"
    "                  as a new version, and the start-up downloads it (it is mounted at the next\n"
    "                  launch); without it the game never updates\n"
    "  --relaunch      launch again on the same --out folder, its writable folder kept (after a\n"
    "                  script's kill); the trace is appended to trace.txt\n"
    "  --quiet         do not print the trace\n"
    "  --help          this text\n"
    "Exit codes: 0 the run ended, 1 the launch failed, 2 a bad command line, an unreadable\n"
    "package or script, or a package without the start-up's tables, 3 the output folder cannot\n"
    "be made or written (its writable folder, its frames folder when pictures are asked for).\n";

// Prints to stderr, apart from the trace on stdout, and hands back the exit code so that a check
// in main can report and leave in one return statement.
int usageError(const std::string& what) {
    std::fprintf(stderr, "game_host: %s (see game_host --help)\n", what.c_str());
    return host::kExitUsage;
}

// Both rights are asked for: on a folder, read lets its names be listed and execute lets the files
// inside be opened.
bool readableFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(path.c_str(), R_OK | X_OK) == 0;
}

// stat follows links, so a link to a regular file passes, while a folder or a pipe does not.
bool readableFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

// The token of a sign-in file: its first line without the line end.
bool readToken(const std::string& path, std::string* token) {
    // Refuses a folder early: on Linux fopen can open one for reading, and the failed read would
    // then look like an empty token.
    if (!readableFile(path)) return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char buf[4096];
    const size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    // The buffer has no terminating zero, so the length read decides where the text ends; an empty
    // file gives an empty token, which main refuses.
    token->assign(buf, n);
    // With no line end in the text find_first_of gives npos, which erase would throw on; min turns
    // it into the size, so nothing is cut. "abc\r\nxyz" finds 3 and keeps "abc".
    token->erase(std::min(token->find_first_of("\r\n"), token->size()));
    return true;
}

// The lines of a file, without their line ends.
bool readLines(const std::string& path, std::vector<std::string>* lines) {
    if (!readableFile(path)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // Blank lines are kept, as each is an answer of its own: "a\n\nb" gives "a", "" and "b". A
    // line end closing the file adds no further answer.
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines->push_back(line);
    }
    // The loop always ends with the stream in a failed state, at the end of the file too; only
    // bad() tells a real read error from that.
    return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
    host::Options opt;
    opt.echo = true;
    std::string editorSwitch, updateFolder;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves the loop's own index onto the value, so the next round starts at the option after
        // it. At the end of the arguments it returns false and leaves the index alone.
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return host::kExitDone;
        }
        // Each option listed here needs its own branch below, except --pictures, which the last
        // else handles: a name added only here would have its value parsed as a frame count.
        if (a == "--package" || a == "--script" || a == "--out" || a == "--wav" || a == "--pictures" ||
            a == "--sign-in" || a == "--sign-in-env" || a == "--sign-in-file" || a == "--editor-switch" ||
            a == "--edit-answers" || a == "--update-from") {
            std::string v;
            if (!value(&v) || v.empty()) return usageError(a + " needs a value");
            if (a == "--package") opt.packageDir = v;
            else if (a == "--script") opt.scriptPath = v;
            else if (a == "--out") opt.outDir = v;
            else if (a == "--wav") opt.wavPath = v;
            else if (a == "--sign-in") opt.signInToken = v;
            else if (a == "--editor-switch") editorSwitch = v;
            else if (a == "--update-from") updateFolder = v;
            else if (a == "--edit-answers") {
                // Lines are appended, so a second --edit-answers adds its answers after those of
                // the first, whereas a repeated --out or --script replaces the earlier value.
                if (!readLines(v, &opt.editAnswers)) return usageError("the answers file '" + v + "' cannot be read");
            } else if (a == "--sign-in-env") {
                const char* token = std::getenv(v.c_str());
                if (!token || !*token) return usageError("the environment variable " + v + " holds no sign-in token");
                opt.signInToken = token;
            } else if (a == "--sign-in-file") {
                if (!readToken(v, &opt.signInToken)) return usageError("the sign-in file '" + v + "' cannot be read");
                if (opt.signInToken.empty()) return usageError("the sign-in file '" + v + "' holds no token");
            } else {
                char* end = nullptr;
                long n = std::strtol(v.c_str(), &end, 10);
                // "12x" stops at the 'x' and is refused, as is "abc", where nothing is converted.
                // A number too large for long comes back as the largest one and fails the upper
                // bound, which also keeps the cast to int exact. 0 is accepted and overrides the
                // script's own "pictures N", leaving only its single "picture" commands.
                if (*end != '\0' || n < 0 || n > 100000000) return usageError("--pictures needs a frame count");
                opt.picturesEvery = static_cast<int>(n);
            }
        } else if (a == "--online-lockstep") {
            opt.onlineLockstep = true;
        } else if (a == "--relaunch") {
            opt.relaunch = true;
        } else if (a == "--quiet") {
            opt.echo = false;
        } else {
            return usageError("unknown option '" + a + "'");
        }
    }
    if (opt.packageDir.empty()) return usageError("--package is required");
    // Host::run only notes a missing package folder in the trace and carries on, so the command
    // line has to turn it into exit code 2 here. The same goes for the script below.
    if (!readableFolder(opt.packageDir))
        return usageError("the package folder '" + opt.packageDir + "' cannot be read");
    if (!opt.scriptPath.empty() && !readableFile(opt.scriptPath))
        return usageError("the script '" + opt.scriptPath + "' cannot be read");
    // Without an output folder there is no writable folder from an earlier run to keep.
    if (opt.relaunch && opt.outDir.empty()) return usageError("--relaunch needs --out");
    // Installed only after all arguments are parsed and checked, because it stays in place for the
    // rest of the process.
    if (!editorSwitch.empty()) {
#if GAME_HOST_WITH_GAME
        std::map<std::string, std::string> keys;
        std::string error;
        if (!host::readEditorSwitch(editorSwitch, &keys, &error)) return usageError(error);
        host::installEditorSwitch(keys);
#else
        return usageError("--editor-switch needs the game linked");
#endif
    }
    // Has to come before run(), whose launch makes the login manager that reads the start state.
    if (!updateFolder.empty()) {
#if GAME_HOST_WITH_GAME
        std::string error;
        if (!host::offerUpdate(updateFolder, &error)) return usageError(error);
#else
        return usageError("--update-from needs the game linked");
#endif
    }
    // The result of run() is the process exit code; a script's kill command ends the process
    // inside it and never returns here.
    host::Host h;
    return h.run(opt);
}
