/*
 * Checks that a key and value table answers typed lookups, and that a key without a row gives the
 * caller's default. One test serves the table from the in-memory map to the shared instance. The
 * other makes its own object over the sample data directory, whose root comes from the
 * environment. Both set up the source of the files before the object exists.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Common/GlobalInitConfig.h"
#include "engine/FileUtils.h"
#include "tests/common_table/MemoryFiles.h"
#include "tests/common_table/SylkText.h"

TEST(GlobalInitConfig, FirstRowWinsAndDefaults) {
    memory_files::Scope files;
    memory_files::files()[GlobalInitConfig::kPath] = sylk_text::fromGrid(
        {{"key", "val"},
         {"string", "string"},
         {"statisPointScale", "=2"},
         {"userCommentUrl", "https://first.example.com/"},
         {"userCommentUrl", "https://second.example.com/"},
         {"ratio", "=0.25"}});
    GlobalInitConfig* config = GlobalInitConfig::getInstance();
    EXPECT_EQ(config->getInt32("statisPointScale", 4), 2);
    EXPECT_EQ(config->getStr("userCommentUrl", ""), "https://first.example.com/");
    EXPECT_FLOAT_EQ(config->getFloat("ratio", 1.0f), 0.25f);
    EXPECT_EQ(config->getInt32("missing", 7), 7);
    // The lead row holds "string" in both columns, so a lookup that reached it would return
    // "string" here.
    EXPECT_EQ(config->getStr("string", "lead row skipped"), "lead row skipped");

    // Without the table every getter gives its default.
    memory_files::files().clear();
    // The failed load also drops the rows read earlier: the scale was 2 above and falls back to 4
    // below.
    EXPECT_FALSE(config->loadSlk());
    EXPECT_EQ(config->getInt32("statisPointScale", 4), 4);
    EXPECT_EQ(config->getStr("userCommentUrl", ""), "");
    GlobalInitConfig::destoryInstance();
    EXPECT_EQ(GlobalInitConfig::m_sSingleton, nullptr);
}

// The sample game's table, read through the engine's file utilities.
TEST(GlobalInitConfig, SampleTable) {
    const char* root = std::getenv("GAME_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    engine::FileUtils::getInstance()->setDefaultResourceRootPath(std::string(root) + "/data/");
    GlobalInitConfig config;
    EXPECT_EQ(config.getInt32("statisPointScale", 0), 4);
    EXPECT_EQ(config.getStr("userCommentUrl", ""), "https://comments.example.com/feedback");
    engine::FileUtils::destroyInstance();
}
