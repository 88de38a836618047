/*
 * Checks the editor's helper functions: id blocks for maps, editor modes and the switch that turns
 * them on, path handling, backups and whole-file writes. The id, mode and switch functions read
 * and write one process-wide configuration, so the fixture resets it around each test. Tests that
 * touch the disk work in a scratch folder, which is removed afterwards. Message boxes are
 * collected in a list shared by the process, so tests that count them clear it first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "Editor/UtilEditor.h"
#include "clock/Clock.h"
#include "engine/MessageBox.h"
#include "tests/support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using Keys = std::map<std::string, std::string>;

// Puts the process-wide configuration back to its start values around each test.
class Editor : public ::testing::Test {
protected:
    void SetUp() override { UtilEditor::editorConfig = UtilEditor::EditorConfig{}; }
    void TearDown() override {
        UtilEditor::editorConfig = UtilEditor::EditorConfig{};
        // Tests that never call scratch() leave root empty and have nothing to remove.
        if (!root.empty()) fs::remove_all(root);
    }
    fs::path scratch() {
        root = test_support::scratchFolder("editor_util");
        // Removes what an interrupted earlier run may have left, so that checks for missing files
        // start from an empty folder.
        fs::remove_all(root);
        fs::create_directories(root);
        return root;
    }
    fs::path root;
};

}  // namespace

// A map's block starts at map id times block size, and the first id handed out is one above that:
// 3 * 100 + 1 = 301. The last id of the block is 399.
TEST_F(Editor, IdBlocks) {
    UtilEditor::setMapId(3);
    EXPECT_EQ(UtilEditor::calcIncId_init(100), 301);
    struct Case {
        // next is the counter so far, id an id already in use, and want the counter afterwards.
        int next, id, want;
    };
    // An id moves the counter to id + 1 when it lies in the map's own block and not below the
    // counter, so 350 gives 351. Id 399 would give 400, which belongs to map 4, so the counter
    // stays at 399.
    const Case cases[] = {
        {301, 350, 351},                   // inside the block, above the counter
        {351, 320, 351},                   // below the counter
        {351, 250, 351},                   // map 2's block
        {351, 398, 399}, {399, 399, 399},  // 400 is outside the block
        {351, 450, 351},                   // map 4's block
        {351, 300, 351},                   // 300 is below the counter
    };
    for (const Case& c : cases) EXPECT_EQ(UtilEditor::calcIncId(c.next, c.id, 100), c.want) << c.next << " " << c.id;

    UtilEditor::setMapId(0);  // the block 1 to 99999
    EXPECT_EQ(UtilEditor::calcIncId_init(UtilEditor::kIdBlock), 1);
    EXPECT_EQ(UtilEditor::calcIncId(1, 99998, UtilEditor::kIdBlock), 99999);
    EXPECT_EQ(UtilEditor::calcIncId(99999, 99999, UtilEditor::kIdBlock), 99999);
    // The map given outright.
    EXPECT_EQ(UtilEditor::calcIncId_init(UtilEditor::kIdBlock, 7), 700001);
    // The last argument takes the place of the stored map id, which is 0 here, so 700010 counts as
    // inside the block.
    EXPECT_EQ(UtilEditor::calcIncId(700001, 700010, UtilEditor::kIdBlock, 7), 700011);
}

// Modes 1 to 5 and 64 are supported. Any other number can still be stored and read back, but its
// name is "unknow".
TEST_F(Editor, ModesAndNames) {
    const std::map<int, std::pair<bool, const char*>> modes = {
        {0, {false, "unknow"}},    {1, {true, "game"}},     {2, {true, "building"}}, {3, {true, "mutual"}},
        {4, {true, "point"}},      {5, {true, "link"}},     {6, {false, "unknow"}},  {64, {true, "debug"}},
        {1000, {false, "unknow"}}, {-1, {false, "unknow"}},
    };
    for (const auto& [mode, want] : modes) {
        EXPECT_EQ(UtilEditor::checkIsSupportEditorMode(mode), want.first) << mode;
        UtilEditor::setEditorMode(UtilEditor::eEditorMode(mode));
        EXPECT_EQ(UtilEditor::getModeName(), want.second) << mode;
        EXPECT_EQ(UtilEditor::getEditorMode(), mode);
    }
}

TEST_F(Editor, SwitchFile) {
    struct Want {
        // The return value is checked against enabled as well, so the two must agree.
        bool enabled;
        int mode, mapId, debug, pixel;
        std::string str;
    };
    struct Case {
        const char* what;
        // The mode in the configuration before the switch is applied; 1000 is the start value,
        // meaning none was chosen yet.
        int storedMode;
        bool file;
        Keys keys;
        Want want;
    };
    // The start values. Map id 1 shows that the 9 passed in was not stored.
    const Want untouched{false, 1000, 1, 0, 0, ""};
    // A missing "enable" key counts as on, and "0" or an unsupported mode stops before anything is
    // stored. Game mode without debug 2 stores the mode and the map but stays off. In the last row
    // the file asks for 5, but the stored 2 is kept and the editor is on.
    const Case cases[] = {
        {"no file: nothing changes", 1000, false, {}, untouched},
        {"switched off", 1000, true, {{"enable", "0"}, {"mode", "4"}}, untouched},
        {"an unsupported mode leaves everything", 1000, true, {{"mode", "7"}, {"debug", "3"}}, untouched},
        {"a supported mode",
         1000,
         true,
         {{"mode", "4"}, {"pixel", "1"}, {"str", "(1,2,3)"}},
         {true, 4, 9, 0, 1, "(1,2,3)"}},
        {"no mode key: no editor mode, but on", 1000, true, {{"enable", "1"}}, {true, 1000, 9, 0, 0, ""}},
        {"the game with debug 2 is the debug view",
         1000,
         true,
         {{"mode", "1"}, {"debug", "2"}},
         {true, 64, 9, 2, 0, ""}},
        {"the game alone stays off", 1000, true, {{"mode", "1"}}, {false, 1, 9, 0, 0, ""}},
        {"a mode chosen once holds", 2, true, {{"mode", "5"}}, {true, 2, 9, 0, 0, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UtilEditor::editorConfig = UtilEditor::EditorConfig{};
        UtilEditor::editorConfig.mode = c.storedMode;
        // A null pointer stands for a missing switch file, which differs from a file with no keys.
        const bool on = UtilEditor::applyEditorSwitch(c.file ? &c.keys : nullptr, 9);
        const UtilEditor::EditorConfig& got = UtilEditor::editorConfig;
        const Want& w = c.want;
        EXPECT_EQ(on, w.enabled);
        EXPECT_EQ(got.enabled, w.enabled);
        EXPECT_EQ(got.mode, w.mode);
        EXPECT_EQ(got.mapId, w.mapId);
        EXPECT_EQ(got.debug, w.debug);
        EXPECT_EQ(got.pixel, w.pixel);
        EXPECT_EQ(got.str, w.str);
    }
    // The game's own reader finds no switch file.
    UtilEditor::editorConfig = UtilEditor::EditorConfig{};
    EXPECT_FALSE(UtilEditor::readEditorSwitch(5));
    EXPECT_EQ(UtilEditor::editorConfig.mapId, 1);
}

TEST_F(Editor, PathPieces) {
    // The extension runs from the dot to the end of the text, even across a backslash.
    EXPECT_EQ(UtilEditor::GetFileExt("a.b\\c"), ".b\\c");
    EXPECT_EQ(UtilEditor::GetFileExt("noext"), "");
    // Only the backslash separates folders here, so a path with forward slashes comes back whole.
    EXPECT_EQ(UtilEditor::GetFileName("dir/file.txt"), "dir/file.txt");
    EXPECT_EQ(UtilEditor::GetFileName("d:\\dir\\file.txt"), "file.txt");
    EXPECT_EQ(UtilEditor::getResDir(), "");
    // A path ending in Debug.win32 loses its last two parts before Resources is added. With fewer
    // than two backslashes there is nothing to cut at, so Resources is added to the whole path.
    // Other folders come back unchanged.
    const std::map<std::string, std::string> dirs = {
        {"D:\\proj\\proj.win32\\Debug.win32", "D:\\proj\\Resources"},
        {"proj.win32\\Debug.win32", "proj.win32\\Debug.win32\\Resources"},  // one backslash only
        {"Debug.win32", "Debug.win32\\Resources"},
        {"D:\\proj\\bin", "D:\\proj\\bin"},
        {"", ""},
    };
    for (const auto& [dir, want] : dirs) EXPECT_EQ(UtilEditor::resDirOf(dir), want) << dir;
    // The stamp follows the full name and the extension is repeated after it, so a backup keeps
    // its file type. A name without an extension ends with the stamp.
    EXPECT_EQ(UtilEditor::backupPathOf("game_field/config/grids/grids_map3.bin", "2019-05-07_140309"),
              "game_field/config/grids/grids_map3.bin.2019-05-07_140309.bin");
    EXPECT_EQ(UtilEditor::backupPathOf("dir/noext", "2019-05-07_140309"), "dir/noext.2019-05-07_140309");
}

TEST_F(Editor, CopiesEndWithALineFeed) {
    const fs::path dir = scratch();
    test_support::putFile(dir, "empty.bin", "");
    // The length is given because the data starts with a zero byte, which would otherwise end the
    // string at once.
    test_support::putFile(dir, "grid.bin", std::string("\0\1\2", 3));
    EXPECT_TRUE(UtilEditor::copy_file_to((dir / "empty.bin").string(), (dir / "empty.copy").string()));
    EXPECT_EQ(test_support::readFile(dir, "empty.copy"), "\n");
    EXPECT_FALSE(UtilEditor::copy_file_to((dir / "missing.bin").string(), (dir / "x.copy").string()));
    // A missing source must not leave an empty target behind.
    EXPECT_FALSE(fs::exists(dir / "x.copy"));
    EXPECT_FALSE(UtilEditor::copy_file_to((dir / "grid.bin").string(), (dir / "no/such/dir/x").string()));

    // The clock counts microseconds, hence the factor of a million; LL keeps the product in 64
    // bits.
    platform::clock::useSimulated(1557237789LL * 1000000);  // 2019-05-07 14:03:09 UTC (TZ=UTC)
    EXPECT_TRUE(UtilEditor::createBackupFile((dir / "grid.bin").string()));
    // The simulated time holds for the whole process, so it is switched off before any check can
    // end the test.
    platform::clock::useReal();
    EXPECT_EQ(test_support::readFile(dir, "grid.bin.2019-05-07_140309.bin"), std::string("\0\1\2\n", 4));
    EXPECT_FALSE(UtilEditor::createBackupFile((dir / "missing.bin").string()));
}

TEST_F(Editor, WholeFileWrites) {
    const fs::path dir = scratch();
    engine::clearMessageBoxes();
    EXPECT_TRUE(UtilEditor::write_file_text((dir / "a.txt").string(), "one\ntwo"));
    EXPECT_EQ(test_support::readFile(dir, "a.txt"), "one\ntwo");
    EXPECT_FALSE(UtilEditor::write_file_text((dir / "no/a.txt").string(), "x"));
    // Plain text writes report through the return value alone, with no message box on success or
    // failure.
    EXPECT_TRUE(engine::messageBoxes().empty());

    EXPECT_TRUE(UtilEditor::write_file_slk((dir / "t.slk").string(), "ID;P\nE\n"));
    EXPECT_FALSE(UtilEditor::write_file_slk((dir / "no/t.slk").string(), "E\n"));
    // The table writer shows one box per call, whether it worked or not.
    ASSERT_EQ(engine::messageBoxes().size(), 2u);
    EXPECT_EQ(engine::messageBoxes()[0].title, "info");
    EXPECT_EQ(engine::messageBoxes()[0].message, "save ok !");
    EXPECT_EQ(engine::messageBoxes()[1].title, "error");
    EXPECT_EQ(engine::messageBoxes()[1].message, "save failded ! please close the slk");
    engine::clearMessageBoxes();
    // Text is written under the name plus ".tmp" first, and a finished write leaves no such file.
    EXPECT_FALSE(fs::exists(dir / "a.txt.tmp"));
}

// A write that fails at any step is a failure, and the file written over stays whole: a full
// device fails at the flush, a temporary name that cannot be opened before anything is written.
TEST_F(Editor, FailedWritesFailAndKeepTheOldFile) {
    const fs::path dir = scratch();
    test_support::putFile(dir, "src.bin", "abc");
    test_support::putFile(dir, "kept.slk", "old");
    // A folder with the temporary name makes opening that file fail, which blocks the write before
    // kept.slk is touched.
    fs::create_directories(dir / "kept.slk.tmp");
    // The full device exists on Linux; elsewhere the path stays empty and the loop skips that
    // case.
    const std::string full = fs::exists("/dev/full") ? "/dev/full" : "";
    struct Case {
        const char* name;
        std::string path;
    } cases[] = {{"full device", full}, {"blocked temporary", (dir / "kept.slk").string()}};
    for (const Case& c : cases) {
        if (c.path.empty()) continue;
        SCOPED_TRACE(c.name);
        engine::clearMessageBoxes();
        EXPECT_FALSE(UtilEditor::write_file_text(c.path, "new"));
        EXPECT_FALSE(UtilEditor::copy_file_to((dir / "src.bin").string(), c.path));
        EXPECT_FALSE(UtilEditor::write_file_slk(c.path, "new"));
        // Three writes fail, but just the table writer raises a box, so one is expected.
        ASSERT_EQ(engine::messageBoxes().size(), 1u);
        EXPECT_EQ(engine::messageBoxes()[0].title, "error");
    }
    EXPECT_EQ(test_support::readFile(dir, "kept.slk"), "old");
    engine::clearMessageBoxes();
}
