// The editor as a developer's machine has it: the host's --editor-switch option answers the game's
// editor switch file for one run, and the scripts play the editor views with the mouse.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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
        out = test_support::scratchFolder("host_editor",
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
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

// What each editor view shows, and what its mouse changes, counted in the pictures.
TEST_F(HostEditor, EachEditorViewShowsItsPanelAndAnswersTheMouse) {
    enum Colour { Grey, Red, Yellow, Blue, White };
    struct Check {
        int frame;
        Colour colour;
        int x, y, w, h;  // design points, y up
        int atLeast, atMost;
    };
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
            const int n = c.colour == Grey     ? p.grey(c.x, c.y, c.w, c.h)
                          : c.colour == Red    ? p.red(plain, c.x, c.y, c.w, c.h)
                          : c.colour == Yellow ? p.yellow(plain, c.x, c.y, c.w, c.h)
                          : c.colour == Blue   ? p.blue(plain, c.x, c.y, c.w, c.h)
                                               : p.white(c.x, c.y, c.w, c.h);
            EXPECT_GE(n, c.atLeast);
            EXPECT_LE(n, c.atMost);
        }
    }
}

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
