// Damaged input through the host binary, as a new user meets it: a broken package, a bad script,
// an output folder that cannot be written, damaged player records, a sign-in token that cannot be
// read. Each row says what is damaged, the exit code, the lines the console shows (the host runs
// with --quiet, so the console has only what the host must say), the lines the trace holds once,
// and what is kept on disk.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Common/CommonDOVLib.h"
#include "Packer.h"
#include "Stream/PackIndex.h"
#include "engine/Image.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SourceFolders.h"

namespace fs = std::filesystem;

namespace {

std::string readBytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), {});
}

void writeBytes(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

struct Ran {
    int rc = -1;
    std::string console;             // stdout and stderr together
    std::vector<std::string> trace;  // OUT/trace.txt, each line without its "[frame F t=MS] "
};

Ran runHost(const std::vector<std::string>& args, const fs::path& out) {
    std::string cmd = GAME_HOST_BINARY;
    for (const std::string& a : args) cmd += " '" + a + "'";
    cmd += " 2>&1";
    Ran r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.console.append(buf, n);
    const int status = ::pclose(p);
    r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(out / "trace.txt");
    for (std::string l; std::getline(in, l);) {
        const size_t at = l.find("] ");
        r.trace.push_back(at == std::string::npos ? l : l.substr(at + 2));
    }
    return r;
}

int count(const std::vector<std::string>& lines, const std::string& line) {
    int n = 0;
    for (const std::string& l : lines) n += l == line;
    return n;
}

bool holds(const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& l : lines)
        if (l.find(part) != std::string::npos) return true;
    return false;
}

// The package copied, to be damaged.
fs::path copyPackage(const fs::path& dir) {
    const fs::path pkg = dir / "pkg";
    fs::copy(test_support::PackageDir(), pkg, fs::copy_options::recursive);
    return pkg;
}

// Mean brightness (r + g + b) / 3 of a rectangle of a picture (rows from the top); -1 when the
// picture cannot be read or is smaller.
double brightness(const fs::path& p, int x0, int y0, int w, int h) {
    engine::Image img;
    if (!img.initWithImageFile(p.string()) || img.getWidth() < x0 + w || img.getHeight() < y0 + h) return -1;
    const auto& px = img.getData();
    double sum = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const uint8_t* c = px.data() + (size_t(y) * size_t(img.getWidth()) + size_t(x)) * 4;
            sum += (c[0] + c[1] + c[2]) / 3.0;
        }
    return sum / double(w * h);
}

const char* const kTables =
    "game_field/config/globalInitConfig.slk, game_field/config/language.slk, game_field/config/audiolist.slk, "
    "game_field/config/stageInfo.slk";

// The agreement of a new player at frame 5, both documents accepted at frames 10 and 20 (the
// record's first save), the title by frame 60.
const char* const kFirstMinute = "frame 1280 720\nframes 60\nat 5 picture\nat 10 tap 760 80\nat 20 tap 760 80\n";

struct Row {
    std::string what;
    // Damages what the row is about below the row's folder; returns the host's arguments.
    std::function<std::vector<std::string>(const fs::path& dir)> prepare;
    int rc;
    std::vector<std::string> console;  // lines the console shows; none: it stays silent
    std::vector<std::string> trace;    // lines the trace holds exactly once
    // What is kept on disk (and anything else the row must show after the run).
    std::function<void(const fs::path& dir, const Ran& ran)> kept;
};

}  // namespace

TEST(BadInput, EveryDamagedInputIsNamedAndNothingIsLost) {
    const fs::path root = test_support::scratchFolder("bad_input");
    const std::string package = test_support::PackageDir();
    const std::string listedGameField0 = std::to_string(fs::file_size(fs::path(package) / "plix/game_field_0.plix"));
    const std::string garbage1(40000, '\x5A'), garbage2(36000, '\xC3');
    auto script = [](const fs::path& dir, const std::string& text) {
        writeBytes(dir / "run.script", text);
        return (dir / "run.script").string();
    };
    auto run = [&](const fs::path& dir, const std::string& pkg, const std::string& text) {
        return std::vector<std::string>{
            "--package", pkg, "--script", script(dir, text), "--out", (dir / "out").string(), "--quiet"};
    };
    // A file where an output folder must be (OUT itself, or below OUT on a relaunch, which keeps
    // what is there): exit 3 before the launch, and the file stays as it was.
    auto fileInPlaceOf = [&](const char* rel, const char* text, bool relaunch, const char* why) {
        return Row{std::string("a file in place of ") + rel + (relaunch ? ", relaunched" : ""),
                   [=, &run](const fs::path& dir) {
                       writeBytes(dir / rel, "not a folder");
                       auto args = run(dir, package, text);
                       if (relaunch) args.push_back("--relaunch");
                       return args;
                   },
                   3,
                   {"host: cannot create {dir}/" + std::string(rel) + (relaunch ? "" : "/writable") + ": " + why},
                   {},
                   [=](const fs::path& dir, const Ran&) { EXPECT_EQ(readBytes(dir / rel), "not a folder"); }};
    };
    const Row rows[] = {
        {"an empty package folder",
         [&](const fs::path& dir) {
             fs::create_directories(dir / "empty");
             return run(dir, (dir / "empty").string(), "frames 30\n");
         },
         2,
         {"host: the package '{dir}/empty' lacks the start-up tables " + std::string(kTables)},
         {"package refused: it lacks the start-up tables " + std::string(kTables),
          "log: archive: the archive list plix/firstfilelist.json cannot be read; no archive is opened",
          "end: 0 frames ran; the package was refused"},
         [](const fs::path& dir, const Ran&) { EXPECT_FALSE(fs::exists(dir / "out/frames/frame_00005.png")); }},
        {"a truncated archive",
         [&](const fs::path& dir) {
             const fs::path pkg = copyPackage(dir);
             writeBytes(pkg / "plix/game_field_0.plix", readBytes(pkg / "plix/game_field_0.plix").substr(0, 1000));
             return run(dir, pkg.string(), "frames 30\n");
         },
         2,
         {"host: the package '{dir}/pkg' lacks the start-up tables " + std::string(kTables)},
         {"log: archive: game_field_0.plix cannot be opened: size 1000 differs from the listed " + listedGameField0},
         [](const fs::path& dir, const Ran&) { EXPECT_EQ(fs::file_size(dir / "pkg/plix/game_field_0.plix"), 1000u); }},
        {"a garbage archive of the listed size",
         [&](const fs::path& dir) {
             const fs::path pkg = copyPackage(dir);
             writeBytes(pkg / "plix/multilang.plix", std::string(fs::file_size(pkg / "plix/multilang.plix"), '\x5A'));
             return run(dir, pkg.string(), "frames 30\n");
         },
         0,
         {},
         {"log: archive: multilang.plix cannot be opened: not an archive"},
         nullptr},
        {"a damaged resource index",
         [&](const fs::path& dir) {
             const fs::path pkg = copyPackage(dir);
             // The index inside the common archive is the one the game reads.
             std::string plix = readBytes(pkg / "plix/common.plix");
             const std::string index = readBytes(pkg / "common/xHash.bin");
             const size_t at = plix.find(index);
             EXPECT_NE(at, std::string::npos);
             if (at != std::string::npos) plix[at + index.size() / 2] ^= 0x40;
             writeBytes(pkg / "plix/common.plix", plix);
             return run(dir, pkg.string(), "frames 30\n");
         },
         0,
         {},
         {"log: archive: the index common/xHash.bin cannot be read: its check value does not match; the downloaded "
          "archives are dropped"},
         nullptr},
        {"skipped script lines",
         [&](const fs::path& dir) {
             return run(dir, package, "frames 20\nat 0 tap 1 1\nat 99999999999 tap 1 1\nat 5 fly\nat 30 tap 1 1\n");
         },
         0,
         {"host: script line 2: frame 0 is out of range: frames count from 1 to 100000000 (line skipped)",
          "host: script line 3: frame 99999999999 is out of range: frames count from 1 to 100000000 (line skipped)",
          "host: script line 4: unknown command 'fly' (line skipped)",
          "host: script line 5: frame 30 comes after the last frame 20 (see 'frames') (line skipped)"},
         {"script line 2: frame 0 is out of range: frames count from 1 to 100000000 (line skipped)",
          "script line 5: frame 30 comes after the last frame 20 (see 'frames') (line skipped)",
          "end: 20 frames ran; the script's frame limit"},
         nullptr},
        fileInPlaceOf("out", "frames 20\n", false, "Not a directory"),
        fileInPlaceOf("out/writable", "frames 20\n", true, "it is not a folder"),
        fileInPlaceOf("out/frames", "frames 20\nat 5 picture\n", true, "it is not a folder"),
        {"both player records damaged",
         [&](const fs::path& dir) {
             writeBytes(dir / "out/writable/sysSave1.bin", garbage1);
             writeBytes(dir / "out/writable/sysSave2.bin", garbage2);
             auto args = run(dir, package, kFirstMinute);
             args.push_back("--relaunch");
             return args;
         },
         0,
         {},
         {"log: save file sysSave1.bin refused: its check value does not match its bytes",
          "log: save file sysSave1.bin kept as sysSave1.bin.damaged-20260101-000000",
          "log: save file sysSave2.bin refused: its check value does not match its bytes",
          "log: save file sysSave2.bin kept as sysSave2.bin.damaged-20260101-000000", "log: launch: player record new",
          "log: GameService: consent stored"},
         [&](const fs::path& dir, const Ran&) {
             const fs::path w = dir / "out/writable";
             // The agreement is shown to the new player: its light page fills the middle of the
             // screen (1280 x 720), over the dark title.
             EXPECT_GT(brightness(dir / "out/frames/relaunch_frame_00005.png", 400, 260, 480, 200), 200.0);
             EXPECT_LT(brightness(dir / "out/frames/relaunch_frame_00005.png", 0, 100, 150, 100), 60.0);
             EXPECT_EQ(readBytes(w / "sysSave1.bin.damaged-20260101-000000"), garbage1);
             EXPECT_EQ(readBytes(w / "sysSave2.bin.damaged-20260101-000000"), garbage2);
             EXPECT_NE(readBytes(w / "error_log.txt").find("save file sysSave2.bin refused"), std::string::npos);
             // The new record's first save replaced the second file only; the next launch loads it.
             EXPECT_EQ(readBytes(w / "sysSave1.bin"), garbage1);
             EXPECT_NE(readBytes(w / "sysSave2.bin"), garbage2);
             auto again = run(dir, test_support::PackageDir(), "frames 10\n");
             again.push_back("--relaunch");
             const Ran next = runHost(again, dir / "out");
             EXPECT_EQ(next.rc, 0) << next.console;
             EXPECT_EQ(count(next.trace, "log: launch: player record loaded"), 1);
             EXPECT_EQ(count(next.trace,
                             "log: save file sysSave1.bin already kept as "
                             "sysSave1.bin.damaged-20260101-000000"),
                       1);
             EXPECT_EQ(readBytes(w / "sysSave2.bin.damaged-20260101-000000"), garbage2);
         }},
        {"a sign-in file that cannot be read",
         [&](const fs::path& dir) {
             auto args = run(dir, package, "frames 20\n");
             args.insert(args.end(), {"--sign-in-file", (dir / "none").string()});
             return args;
         },
         2,
         {"game_host: the sign-in file '{dir}/none' cannot be read (see game_host --help)"},
         {},
         nullptr},
        {"the sign-in token from a file",
         [&](const fs::path& dir) {
             writeBytes(dir / "token", "s3cret-token\n");
             auto args = run(dir, package, "frames 20\n");
             args.insert(args.end(), {"--sign-in-file", (dir / "token").string()});
             return args;
         },
         0,
         {},
         {"sign-in answered with the host's token"},
         [](const fs::path& dir, const Ran& ran) {
             EXPECT_FALSE(holds(ran.trace, "s3cret")) << "the token is a secret";
             EXPECT_EQ(ran.console.find("s3cret"), std::string::npos);
         }},
        {"a map grid of another version",
         [&](const fs::path& dir) {
             // The sample data with stage 1's grid in version 2, packed; the demo's first minutes
             // up to stage 1's rake.
             fs::copy(test_support::SourceDir() / "data", dir / "data", fs::copy_options::recursive);
             const fs::path grid = dir / "data/game_field/config/grids/grids_map1.bin";
             std::string bytes = readBytes(grid);
             bytes[0] = 2;
             writeBytes(grid, bytes);
             packer::Options o;
             o.dataDir = (dir / "data").string();
             o.outDir = (dir / "pkg").string();
             const packer::Result packed = packer::Pack(o);
             EXPECT_TRUE(packed.ok) << packed.error;
             std::string demo;
             std::istringstream in(readBytes(test_support::SourceDir() / "data/demo.script"));
             for (std::string line; std::getline(in, line);) {
                 if (line.rfind("frames ", 0) == 0) line = "frames 1260";
                 if (line.rfind("at ", 0) == 0 && std::atoi(line.c_str() + 3) > 1260) continue;
                 demo += line + "\n";
             }
             return run(dir, (dir / "pkg").string(), demo);
         },
         0,
         {},
         {"log: map grid: game_field/config/grids/grids_map1.bin is of version 2; its cells were converted into "
          "version 1's layout",
          "log: tap: object 2001 activated", "end: 1260 frames ran; the script's frame limit"},
         [](const fs::path& dir, const Ran&) {
             // Stage 1 is drawn: its farmer, rake and well on the dark ground.
             EXPECT_GT(brightness(dir / "out/frames/frame_01225.png", 550, 285, 210, 90), 5.0);
             EXPECT_LT(brightness(dir / "out/frames/frame_01225.png", 0, 400, 400, 200), 2.0);
         }},
        {"the sample package as packed",
         [&](const fs::path& dir) { return run(dir, package, "frames 20\n"); },
         0,
         {},
         {"end: 20 frames ran; the script's frame limit"},
         [](const fs::path&, const Ran& ran) { EXPECT_FALSE(holds(ran.trace, "archive:")); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path dir = root / std::to_string(&row - rows);
        fs::remove_all(dir);
        fs::create_directories(dir);
        const Ran ran = runHost(row.prepare(dir), dir / "out");
        EXPECT_EQ(ran.rc, row.rc) << ran.console;
        std::string console;
        for (std::string line : row.console) {
            for (size_t at; (at = line.find("{dir}")) != std::string::npos;) line.replace(at, 5, dir.string());
            console += line + "\n";
        }
        EXPECT_EQ(ran.console, console);
        for (const std::string& line : row.trace) EXPECT_EQ(count(ran.trace, line), 1) << line;
        if (row.kept) row.kept(dir, ran);
    }
    fs::remove_all(root);
}

// The packer stamps a resource version that the launch takes for a valid index, with the low byte
// that keeps the dynamic version, and refuses version 0.
TEST(BadInput, ThePackerStampsAVersionTheLaunchTakes) {
    const fs::path root = test_support::scratchFolder("bad_input_pack");
    fs::remove_all(root);
    packer::Options o;
    o.dataDir = (test_support::SourceDir() / "data").string();
    o.outDir = (root / "pkg").string();
    const packer::Result packed = packer::Pack(o);
    ASSERT_TRUE(packed.ok) << packed.error;
    const std::string index = readBytes(root / "pkg/common/xHash.bin");
    CommonDOVLib lib;
    PackIndex loaded;
    uint32_t version = 0;
    ASSERT_EQ(loaded.Load(lib, reinterpret_cast<const unsigned char*>(index.data()), index.size(), version),
              PackIndex::LoadResult::Ok);
    EXPECT_EQ(version, 256u);
    EXPECT_EQ(674 + int(version & 0xFF), 674);

    o.versionValue = 0;
    o.outDir = (root / "zero").string();
    const packer::Result zero = packer::Pack(o);
    EXPECT_FALSE(zero.ok);
    EXPECT_NE(zero.error.find("version 0"), std::string::npos) << zero.error;
    EXPECT_FALSE(fs::exists(root / "zero/common/xHash.bin"));
    fs::remove_all(root);
}
