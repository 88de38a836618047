// The start-up's resource update, played through the host binary: --update-from makes the version
// service offer a package folder packed from a changed copy of the sample (one word of the language
// table and a newer index version), the start-up downloads it behind the title, and the launch
// after it mounts the downloaded archives and shows the changed word. A broken offer leaves the
// package's archives in use.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Packer.h"
#include "tests/support/ScratchFolder.h"
#include "tests/whole_game/Journey.h"

namespace {

using journey::FindLine;
using journey::Lines;
using journey::ReadFile;
using journey::RunHost;
using test_support::PackageDir;
using test_support::SourceDir;

namespace fs = std::filesystem;

const char kArchives[] = "common.plix,game_field_0.plix,game_field_1.plix,multilang.plix\n";
// The title's line at the bottom (word 12) and its version in the top left corner, in design
// points (y up): the changed word is longer and reaches into the band left of the shipped one.
constexpr int kWordLeftX = 400, kWordLeftW = 100, kWordY = 2, kWordH = 26;
constexpr int kVersionX = 10, kVersionY = 680, kVersionW = 200, kVersionH = 36;

// Pixels of a rectangle whose colour differs from the other picture's by more than a trace.
int differing(const journey::Picture& a, const journey::Picture& b, int x0, int y0, int w, int h) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(a.px(x, y)[c]) - int(b.px(x, y)[c])) > 30) {
                    ++n;
                    break;
                }
    return n;
}

class PlayUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        out = test_support::scratchFolder("play_update");
        fs::remove_all(out);
        fs::create_directories(out);
    }
    void TearDown() override { fs::remove_all(out); }

    // The offer: the sample with word 12's English text changed, packed as resource version 257.
    fs::path packOffer() {
        const fs::path data = out / "data", offer = out / "offer";
        fs::copy(SourceDir() / "data", data, fs::copy_options::recursive);
        const fs::path table = data / "game_field/config/language.slk";
        std::string slk = ReadFile(table);
        const size_t row = slk.find(";X1;K12\n");
        const size_t cell = slk.find("C;X4;K\"", row), end = slk.find("\"\n", cell + 7);
        EXPECT_NE(row, std::string::npos);
        EXPECT_LT(cell, slk.find(";X1;K", row + 8));
        slk.replace(cell + 7, end - cell - 7, "Welcome back: the town was updated overnight.");
        std::ofstream(table, std::ios::binary | std::ios::trunc) << slk;
        packer::Options opt;
        opt.dataDir = data.string();
        opt.outDir = offer.string();
        opt.versionValue = 257;
        const packer::Result r = packer::Pack(opt);
        EXPECT_TRUE(r.ok) << r.error;
        return offer;
    }
    // The first launch (offering `offer` when not empty), then the launch after its kill.
    void play(const std::string& folder, const fs::path& offer) {
        std::vector<std::string> args = {"--package", PackageDir(),
                                         "--script",  (SourceDir() / "tests/play_update/update.script").string(),
                                         "--out",     (out / folder).string(),
                                         "--quiet"};
        if (!offer.empty()) {
            args.push_back("--update-from");
            args.push_back(offer.string());
        }
        ASSERT_EQ(RunHost(args), 0);
        first = Lines(ReadFile(out / folder / "trace.txt"));
        files = listing(out / folder / "writable");
        ASSERT_EQ(RunHost({"--package", PackageDir(), "--script",
                           (SourceDir() / "tests/play_update/update_relaunch.script").string(), "--out",
                           (out / folder).string(), "--quiet", "--relaunch"}),
                  0);
        const std::vector<std::string> all = Lines(ReadFile(out / folder / "trace.txt"));
        relaunch.assign(all.begin() + long(first.size()), all.end());
    }
    // The writable folder's plain files after the first launch.
    static std::vector<std::string> listing(const fs::path& dir) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file()) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    bool has(const std::string& name) const { return std::find(files.begin(), files.end(), name) != files.end(); }
    journey::Picture picture(const std::string& folder, const std::string& name) const {
        return journey::Picture(out / folder / "frames" / name);
    }

    fs::path out;
    std::vector<std::string> first, relaunch, files;
};

TEST_F(PlayUpdate, TheOfferIsDownloadedBehindTheTitleAndTheNextLaunchReadsIt) {
    play("plain", {});
    // As shipped the start-up never updates.
    EXPECT_LT(FindLine(first, "update:"), 0);
    EXPECT_FALSE(has("oldfilelist.json"));
    EXPECT_FALSE(has("common.plix"));
    EXPECT_LT(FindLine(relaunch, "the last update's"), 0);

    play("updated", packOffer());
    const long started = FindLine(first, "log: update: the version check started");
    ASSERT_GE(started, 0);
    EXPECT_EQ(journey::FrameOf(first[size_t(started)]), 2);
    const long half = FindLine(first, "log: update: 4", started);
    const long done = FindLine(first, "log: update: done; the new archives are mounted at the next start", half);
    EXPECT_GT(half, started);
    EXPECT_GT(done, FindLine(first, "log: update: 100%", half));
    EXPECT_LT(journey::FrameOf(first[size_t(done)]), 40);
    for (const char* name :
         {"common.plix", "game_field_0.plix", "game_field_1.plix", "multilang.plix", "oldfilelist.json"})
        EXPECT_TRUE(has(name)) << name;
    EXPECT_FALSE(has("newfilelist.json"));
    EXPECT_FALSE(has("lastJsonFiles.dat"));
    for (const std::string& f : files) EXPECT_EQ(f.find(".download"), std::string::npos) << f;
    _SAVE_INFO save;
    ASSERT_TRUE(journey::ReadRecord(out / "updated", save));
    const int stored = save.updatedResVersion;  // a packed field
    EXPECT_EQ(stored, 674);

    // During and after the download the title shows the package's words; the next launch mounts
    // the downloaded archives and reads the changed word and the newer version.
    EXPECT_GE(FindLine(relaunch, "log: archive: the last update's 4 archives are listed after the package's"), 0);
    const journey::Picture plain8 = picture("plain", "frame_00008.png"), during = picture("updated", "frame_00008.png"),
                           plain40 = picture("plain", "frame_00040.png"), after = picture("updated", "frame_00040.png"),
                           plainNext = picture("plain", "relaunch_frame_00040.png"),
                           next = picture("updated", "relaunch_frame_00040.png");
    for (const journey::Picture* p : {&plain8, &during, &plain40, &after, &plainNext, &next}) ASSERT_TRUE(p->ok);
    EXPECT_EQ(differing(during, plain8, 0, 0, 1280, 720), 0);
    EXPECT_EQ(differing(after, plain40, 0, 0, 1280, 720), 0);
    EXPECT_GT(differing(next, plainNext, kWordLeftX, kWordY, kWordLeftW, kWordH), 100);
    EXPECT_GT(differing(next, plainNext, kVersionX, kVersionY, kVersionW, kVersionH), 20);
}

// A broken offer: the download refuses it before anything is used, the error is traced, and the
// next launch still runs on the package's archives alone.
TEST_F(PlayUpdate, ABrokenOfferLeavesThePackageInUse) {
    play("plain", {});
    const journey::Picture plainNext = picture("plain", "relaunch_frame_00040.png");
    ASSERT_TRUE(plainNext.ok);
    const fs::path offer = packOffer();
    struct Case {
        const char* what;
        const char* archive;
        bool truncate;  // else its container's mark is overwritten
        int error;
    };
    for (const Case& c :
         {Case{"truncated", "game_field_1.plix", true, 104}, Case{"damaged", "game_field_0.plix", false, 105}}) {
        SCOPED_TRACE(c.what);
        const fs::path broken = out / (std::string("offer_") + c.what);
        fs::copy(offer, broken, fs::copy_options::recursive);
        const fs::path archive = broken / "plix" / c.archive;
        if (c.truncate) {
            fs::resize_file(archive, fs::file_size(archive) / 2);
        } else {
            std::fstream f(archive, std::ios::binary | std::ios::in | std::ios::out);
            f.write("XXXXXXXX", 8);
        }
        play(c.what, broken);
        EXPECT_GE(FindLine(first, "log: update: failed with the version service's error " + std::to_string(c.error) +
                                      "; the archives in use stay"),
                  0);
        EXPECT_FALSE(has("oldfilelist.json"));
        for (const std::string& f : files) {
            EXPECT_EQ(f.find(".plix"), std::string::npos) << f;
            EXPECT_EQ(f.find(".download"), std::string::npos) << f;
        }
        // What the failed try may have left, for the next try's clean-up.
        EXPECT_EQ(ReadFile(out / c.what / "writable" / "lastJsonFiles.dat"), kArchives);
        EXPECT_LT(FindLine(relaunch, "the last update's"), 0);
        const journey::Picture next = picture(c.what, "relaunch_frame_00040.png");
        ASSERT_TRUE(next.ok);
        EXPECT_EQ(differing(next, plainNext, 0, 0, 1280, 720), 0);
    }
}

}  // namespace
