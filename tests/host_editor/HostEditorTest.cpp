// The editor as a developer's machine has it: the host's --editor-switch option answers the game's
// editor switch file for one run, and the scripts play the editor views with the mouse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/Host.h"
#include "engine/Application.h"
#include "engine/Director.h"
#include "engine/Image.h"
#include "engine/Scene.h"
#include "engine/ui/EditBox.h"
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

// Pixels of a rectangle (design points, y up, of a 1280 x 720 picture) counted by colour.
struct Picture {
    engine::Image img;
    bool ok = false;
    explicit Picture(const fs::path& p) { ok = img.initWithImageFile(p.string()); }
    const unsigned char* px(int x, int y) const {
        return img.getData().data() + (size_t(img.getHeight() - 1 - y) * size_t(img.getWidth()) + size_t(x)) * 4;
    }
    template <class Test>
    int count(int x0, int y0, int w, int h, Test test) const {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) n += test(px(x, y)) ? 1 : 0;
        return n;
    }
    // What the editor lays over the map, counted against the same frame of a run without it (the
    // map's own ground and objects show through the editor's translucent colours): the outline of
    // an unselected (red) and a selected (yellow) object, not its fainter fill, and a site (blue).
    template <class Test>
    int over(const Picture& plain, int x0, int y0, int w, int h, Test test) const {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                const unsigned char *p = px(x, y), *q = plain.px(x, y);
                n += test(int(p[0]) - q[0], int(p[1]) - q[1], int(p[2]) - q[2]) ? 1 : 0;
            }
        return n;
    }
    int red(const Picture& plain, int x0, int y0, int w, int h) const {
        return over(plain, x0, y0, w, h, [](int r, int g, int b) { return r > 40 && r > g + 40 && r > b + 30; });
    }
    int yellow(const Picture& plain, int x0, int y0, int w, int h) const {
        return over(plain, x0, y0, w, h, [](int r, int g, int b) {
            return r > 40 && g > 35 && std::abs(r - g) < 20 && b < std::min(r, g) / 2;
        });
    }
    int blue(const Picture& plain, int x0, int y0, int w, int h) const {
        return over(plain, x0, y0, w, h, [](int r, int g, int b) { return b > r + 40 && b > g + 40; });
    }
    int white(int x0, int y0, int w, int h) const {
        return count(x0, y0, w, h, [](const unsigned char* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; });
    }
    // The editor panel's grey buttons.
    int grey(int x0, int y0, int w, int h) const {
        return count(x0, y0, w, h,
                     [](const unsigned char* p) { return p[0] > 100 && p[0] < 160 && p[0] == p[1] && p[1] == p[2]; });
    }
};

class HostEditor : public ::testing::Test {
protected:
    void SetUp() override {
        // A view's test is named NAME/INDEX: one folder, not a folder in a folder.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        out = test_support::scratchFolder("host_editor", name);
        fs::remove_all(out);
        fs::create_directories(out);
    }
    void TearDown() override { fs::remove_all(out); }

    fs::path writeFile(const std::string& name, const std::string& text) {
        const fs::path p = out / name;
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    fs::path writeSwitch(const std::string& text) { return writeFile("editor_switch.txt", text); }
    // One run of the script with the options given; the switch file's path is passed when it is not
    // empty.
    int run(const std::string& script, const fs::path& switchFile, std::vector<std::string> args = {},
            const std::string& folder = "run") {
        for (const std::string& a :
             {std::string("--package"), PackageDir(), std::string("--script"), (SourceDir() / script).string(),
              std::string("--out"), (out / folder).string(), std::string("--quiet")})
            args.push_back(a);
        if (!switchFile.empty()) {
            args.push_back("--editor-switch");
            args.push_back(switchFile.string());
        }
        return RunHost(args);
    }
    std::vector<std::string> trace() const { return Lines(ReadFile(out / "run" / "trace.txt")); }
    fs::path picture(int frame, const std::string& folder = "run") const {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%05d.png", frame);
        return out / folder / "frames" / name;
    }
    fs::path writable(const std::string& name) const { return out / "run" / "writable" / name; }

    fs::path out;
};

// The well of stage 1 and the editor's "save" button, in design points (y up).
constexpr int kWellX = 705, kWellY = 340, kWellW = 60, kWellH = 70;
constexpr int kSaveX = 1100, kSaveY = 570, kSaveW = 80, kSaveH = 20;

TEST_F(HostEditor, TheBuildingEditorPicksTheWellByRectangleGroupAndIdAndSavesTheMapsPicture) {
    const fs::path answers = writeFile("answers.txt", "1\n100002\n");
    ASSERT_EQ(run("tests/host_editor/object_view.script", writeSwitch("# the building editor\nmode = 2\n"),
                  {"--edit-answers", answers.string()}),
              0);
    const auto t = trace();
    const long started = FindLine(t, "task: ScenePlayStage started");
    EXPECT_GE(started, 0);
    EXPECT_GT(FindLine(t, "edit box \"input groupId\": answered \"1\"", started), started);
    EXPECT_GT(FindLine(t, "edit box \"info\": answered \"100002\"", started), started);
    EXPECT_LT(FindLine(t, "can't find this group id", started), 0);
    EXPECT_GE(FindLine(t, "end: 1330 frames ran"), 0);

    // The same play without the editor, frame for frame.
    ASSERT_EQ(run("tests/host_editor/object_view.script", {}, {}, "plain"), 0);
    Picture before(picture(1225)), picked(picture(1245)), group(picture(1258)), byId(picture(1266)),
        saved(picture(1300));
    Picture plainBefore(picture(1225, "plain")), plainPicked(picture(1245, "plain")),
        plainGroup(picture(1258, "plain")), plainById(picture(1266, "plain"));
    for (const Picture* p :
         {&before, &picked, &group, &byId, &saved, &plainBefore, &plainPicked, &plainGroup, &plainById})
        ASSERT_TRUE(p->ok);
    // The editor's panel is on the map, the well tinted red until the rectangle picks it.
    EXPECT_GT(before.grey(kSaveX, kSaveY, kSaveW, kSaveH), kSaveW * kSaveH / 2);
    EXPECT_GT(before.red(plainBefore, kWellX, kWellY, kWellW, kWellH), 100);
    EXPECT_EQ(before.yellow(plainBefore, kWellX, kWellY, kWellW, kWellH), 0);
    EXPECT_GT(picked.yellow(plainPicked, kWellX, kWellY, kWellW, kWellH), 100);
    EXPECT_LT(picked.red(plainPicked, kWellX, kWellY, kWellW, kWellH), 50);
    // The barn's group took the selection from the well; its id gave it back.
    EXPECT_GT(group.red(plainGroup, kWellX, kWellY, kWellW, kWellH), 100);
    EXPECT_EQ(group.yellow(plainGroup, kWellX, kWellY, kWellW, kWellH), 0);
    EXPECT_GT(byId.yellow(plainById, kWellX, kWellY, kWellW, kWellH), 100);

    // "save img" wrote the whole map's picture, named by the stage; "save" wrote no table.
    Picture map(writable("screenshot_mapView_prologue.png"));
    ASSERT_TRUE(map.ok);
    EXPECT_GT(map.img.getWidth(), 0);
    int written = 0;
    for (const auto& e : fs::recursive_directory_iterator(out / "run" / "writable"))
        written += e.path().extension() == ".slk";
    EXPECT_EQ(written, 0);
}

TEST_F(HostEditor, WithoutTheSwitchTheStagePlaysWithoutTheEditor) {
    ASSERT_EQ(run("tests/host_editor/object_view.script", {}), 0);
    Picture before(picture(1225)), after(picture(1300));
    for (const Picture* p : {&before, &after}) ASSERT_TRUE(p->ok);
    EXPECT_LT(before.grey(kSaveX, kSaveY, kSaveW, kSaveH), kSaveW * kSaveH / 2);
    EXPECT_EQ(after.yellow(before, kWellX, kWellY, kWellW, kWellH), 0);  // the picks select nothing
    EXPECT_FALSE(fs::exists(writable("screenshot_mapView_prologue.png")));
}

// A colour counted in a rectangle of a frame (design points, y up): the editor's translucent marks
// against the same frame of a run without the editor, the panel's grey and white as they are.
enum Colour { Grey, Red, Yellow, Blue, White, Green, Cyan };
struct Check {
    int frame;
    Colour colour;
    int x, y, w, h;
    int atLeast, atMost;
};

int countOf(const Picture& p, const Picture& plain, const Check& c) {
    switch (c.colour) {
        case Grey: return p.grey(c.x, c.y, c.w, c.h);
        case Red: return p.red(plain, c.x, c.y, c.w, c.h);
        case Yellow: return p.yellow(plain, c.x, c.y, c.w, c.h);
        case Blue: return p.blue(plain, c.x, c.y, c.w, c.h);
        case White: return p.white(c.x, c.y, c.w, c.h);
        case Green:
            return p.over(plain, c.x, c.y, c.w, c.h, [](int r, int g, int b) { return g > r + 40 && g > b + 40; });
        case Cyan:
            return p.count(c.x, c.y, c.w, c.h,
                           [](const unsigned char* q) { return q[0] < 100 && q[1] > 150 && q[2] > 150; });
    }
    return 0;
}

// What each editor view shows, and what its mouse changes, counted in the pictures.
TEST_F(HostEditor, EachEditorViewShowsItsPanelAndAnswersTheMouse) {
    struct View {
        const char* name;
        const char* switchFile;
        const char* answers;    // what is typed into the edit boxes
        const char* traceLine;  // a line the run's trace holds after the stage started
        std::vector<Check> checks;
    };
    // The site below the well, the panel's second row and the link view's check box.
    constexpr int kSite[4] = {703, 303, 15, 15};
    constexpr int kRake[4] = {594, 348, 54, 38};
    const std::vector<View> views = {
        {"mutual",
         "mode=3\n",
         "",
         "message box [info] unimplement",              // "show group" is the buildings' only
         {{1225, Grey, 1100, 530, 80, 20, 1200, 1600},  // "find group"
          {1245, Red, kRake[0], kRake[1], kRake[2], kRake[3], 100, 200},
          {1245, Yellow, kRake[0], kRake[1], kRake[2], kRake[3], 0, 0},
          {1265, Yellow, kRake[0], kRake[1], kRake[2], kRake[3], 100, 200},  // picked by the second rectangle
          {1265, Red, kRake[0], kRake[1], kRake[2], kRake[3], 0, 40}}},      // the anchor dot stays red
        {"point",
         "mode=4\n",
         "7\n",  // an edit group that holds none of the sites
         "edit box \"input editGroupId: (int)\": answered \"7\"",
         {{1225, Grey, 1100, 570, 80, 20, 1200, 1600},  // "save"
          {1225, Grey, 1100, 530, 80, 20, 1200, 1600},  // "load"
          {1225, Blue, kSite[0], kSite[1], kSite[2], kSite[3], 90, 225},
          {1225, Red, kSite[0], kSite[1], kSite[2], kSite[3], 0, 0},
          {1245, Red, kSite[0], kSite[1], kSite[2], kSite[3], 90, 225},  // picked by the first rectangle
          {1245, Blue, kSite[0], kSite[1], kSite[2], kSite[3], 0, 10},
          {1280, Red, kSite[0], kSite[1], kSite[2], kSite[3], 0, 0},  // the edit group hides it
          {1280, Blue, kSite[0], kSite[1], kSite[2], kSite[3], 0, 0}}},
        {"link",
         "mode=5\n",
         "",
         "task: ScenePlayStage started",
         {{1225, White, 981, 672, 18, 18, 300, 324},    // the "One Link" check box
          {1225, Grey, 1100, 670, 80, 20, 1200, 1600},  // "Id?"
          {1225, Grey, 1100, 570, 80, 20, 0, 0}}},      // no "save"
        {"debug",
         "mode=64\n",
         "",
         "task: ScenePlayStage started",
         {{1225, White, 981, 672, 18, 18, 300, 324},    // "hide touchRect"
          {1225, Grey, 1100, 570, 80, 20, 1200, 1600},  // "save"
          {1225, Grey, 1100, 530, 80, 20, 0, 0}}},      // no "find group"
        {"debug by level",
         "mode=1\ndebug=2\n",
         "",
         "task: ScenePlayStage started",
         {{1225, White, 981, 672, 18, 18, 300, 324}, {1225, Grey, 1100, 570, 80, 20, 1200, 1600}}},
        {"switched off",
         "enable=0\nmode=2\n",
         "",
         "task: ScenePlayStage started",
         {{1225, White, 981, 672, 18, 18, 0, 0}, {1225, Grey, 1100, 570, 80, 20, 0, 0}}},
    };
    // The same play without the editor, frame for frame.
    ASSERT_EQ(run("tests/host_editor/editor_views.script", {}, {}, "plain"), 0);
    for (const View& v : views) {
        SCOPED_TRACE(v.name);
        fs::remove_all(out / "run");
        ASSERT_EQ(run("tests/host_editor/editor_views.script", writeSwitch(v.switchFile),
                      {"--edit-answers", writeFile("answers.txt", v.answers).string()}),
                  0);
        const auto t = trace();
        const long started = FindLine(t, "task: ScenePlayStage started");
        EXPECT_GE(started, 0);
        EXPECT_GE(FindLine(t, v.traceLine, started), started);
        EXPECT_GE(FindLine(t, "end: 1290 frames ran"), 0);
        for (const Check& c : v.checks) {
            SCOPED_TRACE("frame " + std::to_string(c.frame) + " colour " + std::to_string(c.colour) + " at " +
                         std::to_string(c.x) + "," + std::to_string(c.y));
            Picture p(picture(c.frame)), plain(picture(c.frame, "plain"));
            ASSERT_TRUE(p.ok && plain.ok);
            const int n = countOf(p, plain, c);
            EXPECT_GE(n, c.atLeast);
            EXPECT_LE(n, c.atMost);
        }
    }
}

// The keys and the mouse edit each view: what the pictures show at the key moments and what the
// saves leave in the writable folder. The same script without the editor shows no panel and
// writes no editor file: its keys reach no editor. One test per view (each plays its script with
// and without the editor), so that the views run side by side.
constexpr int kEditorViews = 6;
class HostEditorView : public HostEditor, public ::testing::WithParamInterface<int> {};

TEST_P(HostEditorView, TheKeysAndTheMouseEditEachView) {
    struct View {
        const char* name;
        const char* script;
        const char* switchFile;
        const char* answers;
        std::vector<std::string> traceLines;  // in this order after the stage started
        std::vector<Check> checks;
        std::function<void(const fs::path& writable)> files;
    };
    // The well before and after its move, and its clone under the mouse and after its move.
    constexpr int kWell[4] = {715, 350, 41, 49}, kMoved[4] = {775, 320, 41, 49};
    constexpr int kClone[4] = {540, 380, 41, 49}, kCloneMoved[4] = {530, 280, 41, 49};
    // The site below the well, where the drag takes it, the site made by C and the points of V.
    constexpr int kSite[4] = {703, 303, 15, 15}, kSiteMoved[4] = {763, 273, 15, 15};
    constexpr int kNewSite[4] = {590, 290, 20, 20}, kPoints[4] = {633, 243, 55, 25};
    // The rectangle the grid brush paints, and the rake of the debug view before and after its
    // moves.
    constexpr int kPainted[4] = {564, 300, 158, 79};
    constexpr int kRake[4] = {596, 350, 49, 33}, kRakeRaised[4] = {596, 377, 49, 33},
                  kRakeMoved[4] = {656, 347, 49, 33};
    auto rect = [](int frame, Colour colour, const int(&r)[4], int atLeast, int atMost) {
        return Check{frame, colour, r[0], r[1], r[2], r[3], atLeast, atMost};
    };
    const std::string groupAnswer = "edit box \"input groupId\": answered \"5\"";
    const std::vector<View> views = {
        {"building",
         "tests/host_editor/object_keys.script",
         "mode=2\n",
         "5\n5\n",
         {groupAnswer, groupAnswer, "message box [info] cut image success!"},
         {rect(1235, White, {685, 365, 60, 50}, 100, 1000),  // the rectangle while it is dragged
          rect(1240, Yellow, kWell, 100, 400), rect(1255, Yellow, kWell, 0, 0), rect(1255, Yellow, kMoved, 100, 400),
          rect(1264, Yellow, kClone, 100, 400), rect(1264, Yellow, kMoved, 0, 0), rect(1264, Red, kMoved, 300, 1000),
          rect(1277, Yellow, kCloneMoved, 100, 400), rect(1292, Yellow, kCloneMoved, 100, 400),
          rect(1292, Yellow, kMoved, 100, 400), rect(1305, Yellow, kCloneMoved, 0, 0), rect(1305, Yellow, kMoved, 0, 0),
          rect(1312, Yellow, kCloneMoved, 100, 400), rect(1312, Yellow, kMoved, 100, 400),
          // The cut replaced the clone by its tile, whose anchor dot sits at its middle.
          rect(1312, Red, {544, 299, 12, 10}, 0, 0), rect(1332, Red, {544, 299, 12, 10}, 15, 80),
          rect(1332, Yellow, kCloneMoved, 40, 400)},
         [](const fs::path& writable) {
             // The map's picture holds both wells: the clone left of the rake, the well right of it.
             Picture map(writable / "screenshot_mapView_prologue.png");
             ASSERT_TRUE(map.ok);
             const int w = int(map.img.getWidth()), h = int(map.img.getHeight());
             auto water = [](const unsigned char* p) { return p[2] > 120 && p[0] < 70 && p[1] < 100; };
             EXPECT_GT(map.count(0, 0, 660, h, water), 100);
             EXPECT_GT(map.count(660, 0, w - 660, h, water), 100);
             // The cut wrote the clone's picture as its one tile.
             Picture tile(writable / "game_field/img/map/map_1/well_cut0.png");
             Picture source(SourceDir() / "data/game_field/img/map/map_1/well.png");
             ASSERT_TRUE(tile.ok && source.ok);
             EXPECT_EQ(tile.img.getWidth(), source.img.getWidth());
             EXPECT_EQ(tile.img.getHeight(), source.img.getHeight());
             // (The tile is written without alpha: the opaque pixels keep their colours.)
             const auto &a = tile.img.getData(), &b = source.img.getData();
             ASSERT_EQ(a.size(), b.size());
             int opaque = 0, same = 0;
             for (size_t i = 0; i < b.size(); i += 4) {
                 if (b[i + 3] != 255) continue;
                 ++opaque;
                 same += a[i] == b[i] && a[i + 1] == b[i + 1] && a[i + 2] == b[i + 2];
             }
             EXPECT_GT(opaque, 100);
             EXPECT_EQ(same, opaque);
         }},
        {"mutual",
         "tests/host_editor/mutual_keys.script",
         "mode=3\n",
         "moveTo(x,2,5)\n[10,10]\n",
         {"message box [info] unimplement!", "message box [info] unimplement!",
          "edit box \"info\": answered \"moveTo(x,2,5)\"", "edit box \"info\": answered \"[10,10]\""},
         {rect(1240, Yellow, kRake, 80, 300), rect(1255, Yellow, kRakeRaised, 60, 300),
          rect(1255, Yellow, {596, 345, 49, 20}, 0, 0), rect(1280, Yellow, {781, 377, 49, 33}, 0, 0),
          rect(1290, Yellow, {781, 377, 49, 33}, 80, 300)},  // the camera went to the cell
         [](const fs::path& writable) {
             // Saving mutual objects writes no table.
             for (const auto& e : fs::recursive_directory_iterator(writable))
                 EXPECT_NE(e.path().extension(), ".slk") << e.path();
         }},
        {"site links",
         "tests/host_editor/site_keys.script",
         "mode=4\n",
         "4\nAct_hub\n",
         {"edit box \"info\": answered \"4\"", "edit box \"info\": answered \"Act_hub\""},
         {rect(1240, Red, kSite, 90, 225), rect(1255, Red, kSite, 0, 30), rect(1255, Red, kSiteMoved, 90, 225),
          rect(1255, Green, kNewSite, 0, 0), rect(1262, Green, kNewSite, 60, 400),
          rect(1274, White, {763, 301, 49, 47}, 40, 400),  // its label "<id> b:4"
          rect(1262, Red, kPoints, 0, 0), rect(1286, Red, kPoints, 30, 200), rect(1296, Red, kSiteMoved, 0, 0),
          rect(1296, Green, kNewSite, 60, 400)},
         {}},
        {"grid",
         "tests/host_editor/grid_keys.script",
         "mode=4\n",
         "",
         {"message box [info] save ok!"},
         {rect(1235, Green, kPainted, 0, 0), rect(1247, Cyan, kPainted, 100, 2000),  // the drag's outline
          rect(1255, Green, kPainted, 3000, 5000), rect(1285, Green, kPainted, 0, 0),
          rect(1300, Green, kPainted, 3000, 5000), rect(1316, Cyan, {350, 335, 95, 50}, 50, 400)},
         [](const fs::path& writable) {
             // The saved grid: map 1's 48 x 48 cells, the painted rectangle 3 and every other cell 0.
             const std::string bytes = ReadFile(writable / "game_field/config/grids/grids_map1.bin");
             ASSERT_EQ(bytes.size(), 24u + 48u * 48u * 2u);
             auto u32 = [&](size_t at) {
                 uint32_t v = 0;
                 for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(bytes[at + size_t(i)]);
                 return v;
             };
             EXPECT_EQ((std::vector<uint32_t>{u32(0), u32(4), u32(8), u32(12), u32(16), u32(20)}),
                       (std::vector<uint32_t>{1, 48, 48, 2, 1, 0}));
             int painted = 0, x0 = 48, y0 = 48, x1 = -1, y1 = -1;
             for (int i = 0; i < 48 * 48; ++i) {
                 const int v = uint8_t(bytes[24 + 2 * size_t(i)]) | uint8_t(bytes[25 + 2 * size_t(i)]) << 8;
                 if (v == 0) continue;
                 EXPECT_EQ(v, 3) << "cell " << i;
                 ++painted;
                 x0 = std::min(x0, i % 48), x1 = std::max(x1, i % 48);
                 y0 = std::min(y0, i / 48), y1 = std::max(y1, i / 48);
             }
             EXPECT_GT(painted, 20);
             EXPECT_EQ(painted, (x1 - x0 + 1) * (y1 - y0 + 1));
         }},
        {"links",
         "tests/host_editor/link_keys.script",
         "mode=5\n",
         "3\n",
         {"edit box \"info\": answered \"3\"", "message box [info] copy ok!", "point clean-up:"},
         {rect(1225, White, {595, 296, 110, 110}, 0, 0), rect(1238, White, {595, 296, 110, 110}, 300, 500),
          rect(1244, White, {595, 296, 110, 110}, 0, 0)},
         {}},
        {"debug",
         "tests/host_editor/debug_keys.script",
         "mode=64\n",
         "2001\n2001,1001\n",
         {"edit box \"info\": answered \"2001\"", "edit box \"info\": answered \"2001,1001\""},
         {rect(1240, Yellow, kRake, 80, 300), rect(1250, Yellow, kRakeRaised, 50, 300),
          rect(1250, Yellow, {596, 345, 49, 20}, 0, 0), rect(1266, Yellow, kRakeMoved, 80, 300),
          rect(1266, White, {680, 353, 45, 12}, 0, 15), rect(1272, White, {680, 353, 45, 12}, 25, 200),  // "id:2001"
          rect(1290, Yellow, kRakeMoved, 80, 300), rect(1290, Cyan, {655, 340, 50, 40}, 0, 0),
          rect(1296, Cyan, {655, 340, 50, 40}, 70, 400),  // the rake's touch zone
          rect(1290, Yellow, {570, 355, 60, 55}, 0, 0),
          rect(1304, Yellow, {570, 355, 60, 55}, 100, 400)},  // the camera went to the rake
         {}},
    };
    ASSERT_EQ(views.size(), size_t(kEditorViews));
    {
        const View& v = views[size_t(GetParam())];
        SCOPED_TRACE(v.name);
        const std::string plainFolder = std::string("plain_") + v.name;
        ASSERT_EQ(run(v.script, {}, {}, plainFolder), 0);
        fs::remove_all(out / "run");
        ASSERT_EQ(
            run(v.script, writeSwitch(v.switchFile), {"--edit-answers", writeFile("answers.txt", v.answers).string()}),
            0);
        const auto t = trace();
        long at = FindLine(t, "task: ScenePlayStage started");
        EXPECT_GE(at, 0);
        for (const std::string& line : v.traceLines) {
            const long next = FindLine(t, line, at + 1);
            EXPECT_GT(next, at) << line;
            at = std::max(at, next);
        }
        for (const Check& c : v.checks) {
            SCOPED_TRACE("frame " + std::to_string(c.frame) + " colour " + std::to_string(c.colour) + " at " +
                         std::to_string(c.x) + "," + std::to_string(c.y));
            Picture p(picture(c.frame)), plain(picture(c.frame, plainFolder));
            ASSERT_TRUE(p.ok && plain.ok);
            const int n = countOf(p, plain, c);
            EXPECT_GE(n, c.atLeast);
            EXPECT_LE(n, c.atMost);
        }
        if (v.files) v.files(out / "run" / "writable");
        // Without the switch: no panel, no dialog, and nothing of the editor's written.
        Picture plainFirst(picture(1225, plainFolder));
        ASSERT_TRUE(plainFirst.ok);
        EXPECT_LT(plainFirst.grey(1200, 670, 80, 20), 800);  // no "find"
        const auto plainTrace = Lines(ReadFile(out / plainFolder / "trace.txt"));
        EXPECT_LT(FindLine(plainTrace, "edit box"), 0);
        EXPECT_LT(FindLine(plainTrace, "message box [info]"), 0);
        for (const char* name : {"game_field", "screenshot_mapView_prologue.png"})
            EXPECT_FALSE(fs::exists(out / plainFolder / "writable" / name)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(EachView, HostEditorView, ::testing::Range(0, kEditorViews));

TEST_F(HostEditor, ASwitchFileThatCannotBeReadStopsTheRunBeforeTheLaunch) {
    struct Case {
        const char* what;
        const char* text;  // null: no file
    };
    for (const Case& c : std::vector<Case>{{"missing", nullptr},
                                           {"no key=value", "mode 2\n"},
                                           {"unknown key", "mode=2\nlevel=3\n"},
                                           {"key twice", "mode=2\nmode=3\n"}}) {
        SCOPED_TRACE(c.what);
        const fs::path p = c.text ? writeSwitch(c.text) : out / "none.txt";
        if (!c.text) fs::remove(p);
        EXPECT_EQ(run("tests/host_editor/object_view.script", p), 2);
        EXPECT_FALSE(fs::exists(out / "run" / "trace.txt"));
    }
}

// The keyboard's answers go to the boxes in turn; a box after the last one is cancelled and keeps
// its text.
TEST(HostEditAnswers, EachBoxTakesTheNextAnswerUntilTheyAreUsedUp) {
    struct BoxesApp : engine::Application {
        std::vector<std::string> texts;
        bool applicationDidFinishLaunching() override {
            for (const char* title : {"first", "second", "third"}) {
                engine::ui::EditBox* box = engine::ui::EditBox::create(engine::Size(200.f, 40.f), "");
                box->setTitle(title);
                box->setText("kept");
                box->openKeyboard();
                texts.push_back(box->getText());
            }
            engine::Director::getInstance()->runWithScene(engine::Scene::create());
            return true;
        }
        void applicationDidEnterBackground() override {}
        void applicationWillEnterForeground() override {}
    };
    BoxesApp* app = nullptr;
    host::Options o;
    o.packageDir = "/nonexistent-package";
    o.scriptText = "frames 2\n";
    o.editAnswers = {"100002", ""};
    o.makeApplication = [&app] { return app = new BoxesApp; };
    std::vector<std::string> texts;
    o.onFrame = [&](int) {
        if (app) texts = app->texts;
    };
    host::Host h;
    EXPECT_EQ(h.run(o), 0);
    EXPECT_EQ(texts, (std::vector<std::string>{"100002", "", "kept"}));
    EXPECT_GE(FindLine(h.trace(), "edit box \"first\": answered \"100002\""), 0);
    EXPECT_GE(FindLine(h.trace(), "edit box \"second\": answered \"\""), 0);
    EXPECT_GE(FindLine(h.trace(), "edit box \"third\": cancelled"), 0);
}

}  // namespace
