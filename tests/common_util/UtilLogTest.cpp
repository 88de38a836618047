/*
 * Checks the error log, the error dialog and the debug files of UtilLog against a real folder and
 * a clock the test controls. SetUp makes an empty folder, sets it as the engine's writable path
 * and installs a clock source that reads a member of the fixture; the tests then compare whole
 * file contents byte by byte. TearDown undoes the clock source and the path, since both are shared
 * by the whole process.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Common/UtilLog.h"
#include "clock/Clock.h"
#include "engine/FileUtils.h"
#include "engine/MessageBox.h"

namespace {

class UtilLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder carries the test's name, so two tests of this group never share files.
        dir = std::filesystem::temp_directory_path() /
              ("util_log_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an interrupted earlier run may have left, since the log is appended to and
        // old records would spoil the comparison.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        engine::FileUtils::getInstance()->setWritablePath(dir.string());
        // 2019-05-04 17:30:09 UTC; the tests run with TZ=UTC.
        UtilLog::setClockSource([this] { return now; });
        engine::clearMessageBoxes();
    }
    void TearDown() override {
        // The source captures this, so it must be gone before the fixture is destroyed.
        UtilLog::setClockSource(nullptr);
        engine::FileUtils::destroyInstance();
        std::filesystem::remove_all(dir);
    }
    // Opened as binary so that the "\r\n" pairs reach the comparison unchanged.
    std::string logText() const {
        std::ifstream in(dir / "error_log.txt", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path dir;
    // Seconds since 1970. The clock source reads it again at each call, so adding 61 moves the
    // next record from 17:30:09 to 17:31:10.
    int64_t now = 1556991009;
};

}  // namespace

TEST_F(UtilLogTest, RecordFormat) {
    EXPECT_EQ(UtilLog::get_datetime_now(), "2019-05-04_17:30:09");
    UtilLog::logfE("missing table %s (%d)", "a.slk", 3);
    now += 61;
    UtilLog::logfE("second");
    EXPECT_EQ(logText(),
              "[error] 2019-05-04_17:30:09\r\nmissing table a.slk (3)\r\n\n"
              "[error] 2019-05-04_17:31:10\r\nsecond\r\n\n");
    const std::string before = logText();
    // A null format writes no record at all, not even the header line.
    UtilLog::logfE(nullptr);
    EXPECT_EQ(logText(), before);

    EXPECT_TRUE(UtilLog::logfE_deleteFile());
    EXPECT_FALSE(std::filesystem::exists(dir / "error_log.txt"));
    EXPECT_FALSE(UtilLog::logfE_deleteFile());
}

TEST_F(UtilLogTest, LongMessagesAreCut) {
    // The formatted message is cut to 511 characters. In the dialog case the "!" after the 2000 x
    // is therefore lost.
    const std::string longText(2000, 'x');
    UtilLog::logfE("%s", longText.c_str());
    EXPECT_EQ(logText(), "[error] 2019-05-04_17:30:09\r\n" + std::string(511, 'x') + "\r\n\n");
    UtilLog::dialogE("%s!", longText.c_str());
    ASSERT_EQ(engine::messageBoxes().size(), 1u);
    EXPECT_EQ(engine::messageBoxes()[0].message, std::string(511, 'x'));
}

TEST_F(UtilLogTest, DialogShowsTheErrorBox) {
    UtilLog::dialogE("bad cell %d,%d", 4, -2);
    UtilLog::dialogE(nullptr);
    ASSERT_EQ(engine::messageBoxes().size(), 1u);
    EXPECT_EQ(engine::messageBoxes()[0].title, "error");
    EXPECT_EQ(engine::messageBoxes()[0].message, "bad cell 4,-2");
    // The dialog does not write to the error log as well.
    EXPECT_FALSE(std::filesystem::exists(dir / "error_log.txt"));
}

TEST_F(UtilLogTest, DebugFilesAndTheProgramClock) {
    UtilLog::printDebugInfoAppendToFile("trace.txt", "one");
    UtilLog::printDebugInfoAppendToFile("trace.txt", "two");
    std::ifstream in(dir / "trace.txt", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), "one\ntwo\n");
    EXPECT_TRUE(UtilLog::deleteDebugInfoFile("trace.txt"));
    EXPECT_FALSE(UtilLog::deleteDebugInfoFile("trace.txt"));
    // A folder that does not exist loses the record without harm.
    UtilLog::printDebugInfoAppendToFile("no/such/dir/x.txt", "lost");
    // A name that leaves the writable folder is neither written nor removed.
    const std::filesystem::path outside = dir.parent_path() / (dir.filename().string() + "_outside.txt");
    std::filesystem::remove(outside);
    // Tries one name that climbs out by "../" and one absolute name. The outside file is created
    // between the two calls, so that the delete has something it must refuse to remove.
    for (const std::string& name : {"../" + outside.filename().string(), outside.string()}) {
        UtilLog::printDebugInfoAppendToFile(name, "escaped");
        EXPECT_FALSE(std::filesystem::exists(outside)) << name;
        std::ofstream(outside) << "kept";
        EXPECT_FALSE(UtilLog::deleteDebugInfoFile(name)) << name;
        EXPECT_TRUE(std::filesystem::exists(outside)) << name;
        std::filesystem::remove(outside);
    }
    // An absolute name inside the writable folder is that file.
    UtilLog::printDebugInfoAppendToFile((dir / "abs.txt").string(), "inside");
    EXPECT_TRUE(std::filesystem::exists(dir / "abs.txt"));

    UtilLog::setClockSource(nullptr);
    // With no source set the time comes from the platform clock, given here in microseconds. The
    // cast makes the product 64 bits wide, as it would overflow 32.
    platform::clock::useSimulated(int64_t(1556991009) * 1000000);
    EXPECT_EQ(UtilLog::get_datetime_now(), "2019-05-04_17:30:09");
    // The simulated clock belongs to the whole process, so it is switched back for the tests that
    // follow.
    platform::clock::useReal();
}
