/*
 * Checks how a table of words, one row per id and one column per language, becomes slots that are
 * looked up by id. The fixture tests build small tables in the in-memory map, load them with
 * Initialize, choose a language with Reset and read words back, while a hook counts loads and a
 * sink collects log lines. The last test runs without the fixture and compares two sample files on
 * disk. Ids from 100000 up form a separate high part, stored right behind the normal ids.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Stream/LanguageWord.h"
#include "engine/Log.h"
#include "tests/common_table/MemoryFiles.h"
#include "tests/common_table/SylkText.h"

namespace {

const char* kPath = "game_field/config/language.slk";

// A language table: names, a lead row with the given "Name", then rows of (id, CHS, EN).
std::string languageFile(const std::string& lead, const std::vector<std::vector<std::string>>& rows) {
    // Column positions matter below: CHS is 1, EN is 3 and PT is 13. The lead row fills only
    // "Name", and its number is the highest high id the table announces.
    std::vector<std::vector<std::string>> grid{
        {"Name", "CHS", "CHT", "EN", "JA", "KO", "FR", "IT", "DE", "ES", "TR", "RU", "PL", "PT"}, {lead}};
    for (auto& r : rows) {
        std::vector<std::string> line(14);
        line[0] = "=" + r[0];
        line[1] = r.size() > 1 ? r[1] : "";
        line[3] = r.size() > 2 ? r[2] : "";
        line[13] = r.size() > 3 ? r[3] : "";
        grid.push_back(line);
    }
    return sylk_text::fromGrid(grid);
}

int g_registered = 0;
// The hook is a plain function that can't capture the fixture, so the count is global and SetUp
// has to zero it for each test.
void countRegister(CLanguageWord*) { ++g_registered; }

struct Fixture : ::testing::Test {
    memory_files::Scope files;
    std::vector<std::string> logged;
    void SetUp() override {
        g_registered = 0;
        CLanguageWord::SetRegisterHook(&countRegister);
        // The sink holds a pointer to this fixture, so TearDown must take it out before the
        // fixture is destroyed.
        engine::setLogSink([this](const std::string& line) { logged.push_back(line); });
    }
    void TearDown() override {
        CLanguageWord::SetRegisterHook(nullptr);
        engine::setLogSink(nullptr);
    }
};

}  // namespace

TEST_F(Fixture, NormalAndHighIds) {
    std::vector<std::vector<std::string>> rows;
    // Ids run downwards, so the last normal row is 0 and the size of the normal part can't be
    // taken from it.
    for (int id = 15; id >= 0; --id)
        rows.push_back({std::to_string(id), "c" + std::to_string(id), "e" + std::to_string(id)});
    for (int id = 100000; id <= 100003; ++id) rows.push_back({std::to_string(id), "", "high" + std::to_string(id)});
    memory_files::files()[kPath] = languageFile("=100003", rows);
    CLanguageWord words;
    EXPECT_EQ(CLanguageWord::m_sSingleton, &words);
    words.Initialize(kPath);
    // Normal ids 0 to 15 need 16 slots and high ids 100000 to 100003 need 4, which makes 20. Id
    // 100000 therefore sits in slot 16.
    EXPECT_EQ(words.WordSlots(), 20);
    EXPECT_EQ(words.MaxNormalId(), 15);
    EXPECT_EQ(words.GetRelativeWord(7), "e7");  // English at construction
    EXPECT_EQ(words.GetRelativeWord(100000), "high100000");
    EXPECT_EQ(words.GetRelativeWord(100003), "high100003");
    EXPECT_EQ(words.GetRelativeWord(100004), "");
    EXPECT_EQ(words.GetRelativeWord(-1), "");
    // 20 is the slot count, one past the last slot.
    EXPECT_EQ(words.GetRelativeWord(20), "");
    words.Reset(eLangCHS);
    EXPECT_EQ(words.GetRelativeWord(7), "c7");
    EXPECT_EQ(words.GetRelativeWord(100001), "high100001");  // no Chinese text: English
    words.Reset(eLangPT);
    EXPECT_EQ(words.GetRelativeWord(3), "e3");
    // PT is 12, so 13 is one past the last language. Such a number reads empty and does not fall
    // back to English, although word 3 has an English text.
    words.Reset(13);
    EXPECT_EQ(words.GetRelativeWord(3), "");
    // Only Initialize runs the hook; the three Reset calls leave the count alone.
    EXPECT_EQ(g_registered, 1);
    EXPECT_TRUE(logged.empty());
}

TEST_F(Fixture, RowsWithoutSlots) {
    // The lead row reserves no high slots (below 100000), a normal id follows the high part, a
    // negative id, a repeated id: none writes outside the table.
    memory_files::files()[kPath] = languageFile("=5", {{"0", "a", "A"},
                                                       {"2", "b", "B"},
                                                       {"2", "b2", "B2"},
                                                       {"100000", "h", "H"},
                                                       {"1", "late", "LATE"},
                                                       {"3", "after", "AFTER"},
                                                       {"-4", "neg", "NEG"}});
    CLanguageWord words;
    words.Initialize(kPath);
    // The normal part is sized from the rows before the first high id, whose largest id is 2, so
    // there are 3 slots. Id 1 comes later but still fits, while id 3 does not.
    EXPECT_EQ(words.WordSlots(), 3);
    EXPECT_EQ(words.GetRelativeWord(2), "B2");  // the later row wins
    EXPECT_EQ(words.GetRelativeWord(100000), "");
    EXPECT_EQ(words.GetRelativeWord(1), "LATE");
    EXPECT_EQ(words.GetRelativeWord(3), "");
    // Reported: the repeat, the high id and the normal id beyond the normal part; not the negative id.
    ASSERT_EQ(logged.size(), 3u);
    // Messages follow row order, so the repeated 2 comes first and 100000 second. The size is
    // asserted beforehand because a shorter list would make these indexes invalid.
    EXPECT_NE(logged[0].find("Initialize:125"), std::string::npos);
    EXPECT_NE(logged[1].find("Initialize:123"), std::string::npos);
}

TEST_F(Fixture, HugeLeadRowIsCappedByTheRows) {
    memory_files::files()[kPath] = languageFile("=2147483647", {{"0", "a", "A"}, {"100000", "h", "H"}});
    CLanguageWord words;
    words.Initialize(kPath);
    // Taken at its word, the lead row would ask for 2147383648 high slots. The cap is the row
    // count, here 3 with the lead row, on top of the single normal slot for id 0.
    EXPECT_LE(words.WordSlots(), 1 + 3);
    EXPECT_EQ(words.GetRelativeWord(100000), "H");
    EXPECT_EQ(words.GetRelativeWord(2147483647), "");
}

TEST_F(Fixture, UnchangedFileIsParsedOnce) {
    memory_files::files()[kPath] = languageFile("=0", {{"0", "a", "A"}});
    CLanguageWord words;
    words.Initialize(kPath);
    words.Initialize(kPath);
    // The second call still reads the bytes, but the hook stays at one. An unchanged file is thus
    // recognised by its content, not by its path.
    EXPECT_EQ(memory_files::reads(), 2);
    EXPECT_EQ(g_registered, 1);
    memory_files::files()[kPath] = languageFile("=0", {{"0", "a", "Changed"}});
    words.Initialize(kPath);
    EXPECT_EQ(g_registered, 2);
    EXPECT_EQ(words.GetRelativeWord(0), "Changed");
    // A missing file keeps the table and tells nobody.
    words.Initialize("game_field/config/missing.slk");
    EXPECT_EQ(words.GetRelativeWord(0), "Changed");
    EXPECT_EQ(g_registered, 2);
}

TEST_F(Fixture, MissingLanguageColumnsReadEmpty) {
    memory_files::files()[kPath] = sylk_text::fromGrid({{"Name", "EN"}, {"=0"}, {"=0", "only english"}});
    CLanguageWord words;
    words.Initialize(kPath);
    // The table has no RU column, so the word falls back to English just as an empty cell does.
    words.Reset(eLangRU);
    EXPECT_EQ(words.GetRelativeWord(0), "only english");
    // No "Name" column at all: every row is word 0.
    memory_files::files()[kPath] = sylk_text::fromGrid({{"Id", "EN"}, {"=0"}, {"=3", "x"}});
    words.Initialize(kPath);
    // The 3 stands under "Id" and is not taken as an id, so its text lands in word 0.
    EXPECT_EQ(words.GetRelativeWord(0), "x");
    // Only the names: one empty slot.
    memory_files::files()[kPath] = sylk_text::fromGrid({{"Name", "EN"}});
    words.Initialize(kPath);
    // Unlike a missing file, a readable one without rows replaces the table: the "x" loaded above
    // is gone.
    EXPECT_EQ(words.GetRelativeWord(0), "");
}

TEST_F(Fixture, ShortNames) {
    EXPECT_EQ(CLanguageWord::ConvertLangTypeToLangShortName(2), "EN");
    EXPECT_EQ(CLanguageWord::ConvertLangTypeToLangShortName(12), "PT");
    // An unknown number is named CHS here, whereas Reset with an unknown number makes words read
    // empty.
    EXPECT_EQ(CLanguageWord::ConvertLangTypeToLangShortName(99), "CHS");
    char text[] = "x";
    EXPECT_EQ(CLanguageWord::GB2BIG5(text), text);
}

// The sample game's table in GBK and the same words in UTF-8 behind the marker read alike.
TEST(LanguageSample, GbkAndUtf8FilesAgree) {
    const char* root = std::getenv("GAME_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    std::string gbkPath = std::string(root) + "/data/game_field/config/language.slk";
    std::string utfPath = std::string(root) + "/data/tests/language_utf8.slk";
    CLanguageWord gbk;
    gbk.Initialize(gbkPath.c_str());
    // Two empty tables would agree on everything below, so the test stops here if nothing was
    // loaded.
    ASSERT_GT(gbk.WordSlots(), 0);
    // Made on the heap so that it can be deleted while the older object is still alive.
    CLanguageWord* second = new CLanguageWord;  // the newest instance is the singleton
    second->Initialize(utfPath.c_str());
    EXPECT_EQ(CLanguageWord::m_sSingleton, second);
    EXPECT_EQ(gbk.WordSlots(), second->WordSlots());
    for (unsigned lang = 0; lang < eLangCount; ++lang) {
        // Each object keeps its own current language, so both must be switched before their words
        // are compared.
        gbk.Reset(lang);
        second->Reset(lang);
        for (int id : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 44, 65, 100000, 100001, 100002, 100003})
            EXPECT_EQ(gbk.GetRelativeWord(id), second->GetRelativeWord(id)) << lang << " " << id;
    }
    gbk.Reset(eLangCHS);
    EXPECT_EQ(gbk.GetRelativeWord(0), "确定");
    EXPECT_EQ(gbk.GetRelativeWord(100001), "第一章");
    EXPECT_EQ(gbk.GetRelativeWord(5), "还有%d个隐藏成就；\n继续寻找");
    gbk.Reset(eLangEN);
    // The semicolon, the inner quotes and the line break have to survive the file's escaping, and
    // "%d" comes back unformatted.
    EXPECT_EQ(gbk.GetRelativeWord(5), "%d secret achievements are still hidden; find them \"all\".\nKeep looking.");
    gbk.Reset(eLangKO);
    EXPECT_EQ(
        gbk.GetRelativeWord(1),
        "Time is up, agent. The town sleeps on untouched.|Come back with a better plan.");  // no Korean text: English
    gbk.Reset(eLangRU);
    EXPECT_EQ(gbk.GetRelativeWord(1), "Время вышло, агент. Город спит спокойно.|Возвращайся с планом получше.");
    delete second;
    // Deleting the newest object clears the singleton; it does not return to the older one, which
    // still exists.
    EXPECT_EQ(CLanguageWord::m_sSingleton, nullptr);
}
