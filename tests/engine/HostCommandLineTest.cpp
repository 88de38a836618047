// The host's command line, as a user meets it: usage, errors with their exit codes and one line
// each, and a run whose trace says how many frames ran.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ScratchFolder.h"

namespace {

// rc stays -1 when the host could not be started or did not exit normally, which no expected code
// matches.
struct Ran {
    int rc = -1;
    std::string out;  // stdout and stderr together
};

// The command goes through a shell, so callers must quote paths inside args.
Ran RunHost(const std::string& args) {
    const std::string cmd = std::string(GAME_HOST_BINARY) + " " + args + " 2>&1";
    Ran r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    // Reads to the end before pclose, so the host cannot stall on a full pipe.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    const int status = ::pclose(p);
    // pclose gives a wait status and not the exit code, so it is unpacked first; a host ended by a
    // signal counts as -1.
    r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Counts newline characters, so a last line without one is not included.
int CountLines(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// An unset variable gives an empty string, because a std::string must not be built from null.
std::string Package() {
    const char* p = std::getenv("GAME_PACKAGE_DIR");
    return p ? p : "";
}

}  // namespace

TEST(HostCommandLine, UsageAndErrorsSayWhatHappenedInOneLine) {
    const std::filesystem::path tmp = test_support::scratchFolder("host_cli");
    // Both tests use the same folder name, so each clears what an earlier run may have left.
    std::filesystem::remove_all(tmp);
    std::filesystem::create_directories(tmp);
    // A plain file where a folder is needed: it fails as a package, and nothing can be created
    // below it for --out.
    std::ofstream(tmp / "a_file") << "x";
    // A usable package comes first in these cases, so the error that appears is about the option
    // after it.
    const std::string pkg = "--package '" + Package() + "' --quiet";
    struct Case {
        std::string args;
        int rc;
        std::string says;
    } cases[] = {
        {"--help", 0, "usage: game_host --package DIR"},
        {"", 2, "--package is required"},
        {"--package", 2, "--package needs a value"},
        {"--package '" + (tmp / "none").string() + "'", 2, "cannot be read"},
        {"--package '" + (tmp / "a_file").string() + "'", 2, "cannot be read"},
        {pkg + " --script '" + (tmp / "none.script").string() + "'", 2, "the script"},
        {pkg + " --pictures x", 2, "--pictures needs a frame count"},
        {pkg + " --fly", 2, "unknown option '--fly'"},
        {pkg + " --relaunch", 2, "--relaunch needs --out"},
        {pkg + " --update-from '" + tmp.string() + "'", 2, "holds no plix/firstfilelist.json"},
        {pkg + " --out '" + (tmp / "a_file/out").string() + "'", 3, "cannot create"},
    };
    // Code 2 stands for a wrong option or unreadable input, 3 for an output folder that cannot be
    // made.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Ran r = RunHost(c.args);
        EXPECT_EQ(r.rc, c.rc);
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        // The usage text is exempt from the one-line rule.
        if (c.rc != 0) {
            EXPECT_EQ(CountLines(r.out), 1) << r.out;
        }
        EXPECT_EQ(r.out.find("trace written"), std::string::npos);
    }
    std::filesystem::remove_all(tmp);
}

TEST(HostCommandLine, ARunWritesItsTraceWithTheFramesThatRan) {
    const std::filesystem::path tmp = test_support::scratchFolder("host_cli");
    std::filesystem::remove_all(tmp);
    std::filesystem::create_directories(tmp);
    // The limit of 50 is not reached: quit acts before frame 13 runs, so 12 frames ran and the
    // clock shows 12 / 60 s = 200 ms.
    std::ofstream(tmp / "run.script") << "frame 640 360\nframes 50\nat 13 quit\n";
    const Ran r = RunHost("--package '" + Package() + "' --script '" + (tmp / "run.script").string() + "' --out '" +
                          (tmp / "out").string() + "'");
    EXPECT_EQ(r.rc, 0) << r.out;
    EXPECT_NE(r.out.find("trace written to " + (tmp / "out/trace.txt").string()), std::string::npos);
    std::ifstream in(tmp / "out/trace.txt");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "[frame 13 t=200] end: 12 frames ran; quit");
    std::filesystem::remove_all(tmp);
}
