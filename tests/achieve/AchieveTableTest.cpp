/*
 * Checks how AchieveMgr takes its items from an SLK table and their texts from the language table.
 * Tables come from the sample file on disk, from text in memory, or through the readLanguage hook.
 * A row passes through loadSlk, which settles its slot, repeat flag and word ids, and readTexts
 * later replaces titles and descriptions by word id. The last tests cover a failed load and the
 * singleton pointer, which follows the life of the instance.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "Common/NewFileReadSLK.h"
#include "Common/TableFileRead.h"
#include "Record/AchieveMgr.h"
#include "Stream/LanguageWord.h"

namespace {

// The language table the texts test reads, served from memory.
const char kLanguage[] =
    "ID;PWXL;N;E\n"
    "C;Y1;X1;K\"Name\"\nC;X2;K\"CHS\"\nC;X4;K\"EN\"\n"
    "C;Y2;X1;K0\n"
    "C;Y3;X1;K12\nC;X4;K\"Night owl\"\n"
    "C;Y4;X1;K13\nC;X4;K\"Play after midnight\"\n"
    "E\n";

unsigned char* readLanguage(const char* path, unsigned* size) {
    // Any other path reads as a missing file, so the hook cannot hide a wrong name.
    if (std::string(path) != "lang.slk") return nullptr;
    auto* buf = static_cast<unsigned char*>(std::malloc(sizeof(kLanguage)));
    // The size takes in the text's closing zero byte, so it is one more than the length of the
    // text. The buffer comes from malloc and is not freed here.
    std::memcpy(buf, kLanguage, sizeof(kLanguage));
    *size = unsigned(sizeof(kLanguage));
    return buf;
}

std::string sampleTable() {
    // Without the variable the path is taken from the current directory, so the test then has to
    // run at the source root.
    const char* root = std::getenv("GAME_SOURCE_DIR");
    return std::string(root ? root : ".") + "/data/game_field/config/achievement.slk";
}

}  // namespace

TEST(AchieveTable, SampleTable) {
    AchieveMgr m;
    ASSERT_TRUE(m.loadSlk(sampleTable().c_str()));
    ASSERT_EQ(m.items().size(), 6u);

    const AchieveItem* nonRepeat = m.getItem(100);
    ASSERT_NE(nonRepeat, nullptr);
    EXPECT_FALSE(nonRepeat->repeat);
    EXPECT_EQ(nonRepeat->progressSum, 6);
    EXPECT_EQ(nonRepeat->serialID, 0);
    EXPECT_EQ(nonRepeat->icon, "ach_combo_1");
    EXPECT_EQ(nonRepeat->title, "Warm-up");
    EXPECT_EQ(nonRepeat->titleWord, -1);
    EXPECT_EQ(nonRepeat->descWord, -1);

    const AchieveItem* repeat = m.getItem(103);  // the first of its two rows
    ASSERT_NE(repeat, nullptr);
    EXPECT_TRUE(repeat->repeat);
    EXPECT_EQ(repeat->progressSum, 20);
    // The slot shows which of the two rows was kept, as the first row of an id wins.
    EXPECT_EQ(repeat->serialID, 1);
    EXPECT_EQ(repeat->title, "Quota met");

    EXPECT_TRUE(m.getItem(106)->secret);
    EXPECT_FALSE(m.getItem(200)->secret);

    const AchieveItem* once = m.getItem(201);  // progressSum 1 with ifRepeat 0, no lang_idx
    EXPECT_TRUE(once->repeat);
    EXPECT_EQ(once->titleWord, -1);
    EXPECT_EQ(once->title, "Premi\xC3\xA8re une");  // the file is marked UTF8: no conversion

    EXPECT_EQ(m.getItem(300)->serialID, 20);  // kept, never saved

    // The embedded ids count from the stage model, not from scripts.
    m.pushProgress(103, 0, true);
    EXPECT_EQ(m.getItem(103)->progress, 0);
    m.pushProgress(200, 0, true);
    EXPECT_EQ(m.getItem(200)->progress, 1);
}

TEST(AchieveTable, WordIdsAndOddRows) {
    // The first row names the columns and the second, a lead row, makes no item; six data rows
    // follow. Two of them have ids outside 16 bits, which leaves the four items checked below.
    std::string text =
        "ID;PWXL;N;E\n"
        "C;Y1;X1;K\"achieveID\"\nC;X2;K\"serialID\"\nC;X3;K\"progressSum\"\nC;X4;K\"ifRepeat\"\nC;X5;K\"lang_idx\"\n"
        "C;Y2;X1;K\"lead\"\n"
        "C;Y3;X1;K1\nC;X2;K0\nC;X3;K4\nC;X4;K1\nC;X5;K\"12,13\"\n"
        "C;Y4;X1;K2\nC;X2;K1\nC;X3;K4\nC;X5;K\"7\"\n"
        "C;Y5;X1;K3\nC;X2;K258\nC;X3;K4\n"     // a slot that does not fit 8 bits is never saved
        "C;Y6;X1;K40000\nC;X2;K3\nC;X3;K4\n"   // an id that does not fit 16 bits is dropped
        "C;Y7;X1;K-32769\nC;X2;K4\nC;X3;K4\n"  // nor one below them
        "C;Y8;X1;K-32768\nC;X2;K5\nC;X3;K4\n"  // the smallest 16-bit id is kept
        "E\n";
    NewFileReadSLK table;
    table.setCharsetConvert(false);
    ASSERT_TRUE(table.GetInfoFromMemory(text.data(), unsigned(text.size())));
    AchieveMgr m;
    m.loadSlk(table);
    ASSERT_EQ(m.items().size(), 4u);
    EXPECT_EQ(m.getItem(1)->titleWord, 12);
    EXPECT_EQ(m.getItem(1)->descWord, 13);
    EXPECT_EQ(m.getItem(2)->titleWord, 7);
    // A single number in lang_idx is the title's word, and the description is left without one.
    EXPECT_EQ(m.getItem(2)->descWord, -1);
    // This row has no ifRepeat cell, which reads as not repeating.
    EXPECT_FALSE(m.getItem(2)->repeat);
    // Cut to 8 bits, 258 would become slot 2 and overwrite another item's save, so the item gets
    // no slot at all.
    EXPECT_EQ(m.getItem(3)->serialID, AchieveItem::kNoSlot);
    ASSERT_NE(m.getItem(-32768), nullptr);
    EXPECT_EQ(m.getItem(-32768)->serialID, 5);
}

TEST(AchieveTable, TextsFromTheLanguageTable) {
    // The hook has to be in place before Initialize, which reads the language table through it.
    SetTableFileRead(&readLanguage);
    AchieveMgr m;
    AchieveItem worded(1, 0, 2, true);
    worded.titleWord = 12;
    worded.descWord = 13;
    worded.title = "fallback";
    AchieveItem plain(2, 1, 2, true);
    // -1 means that the item has no word and keeps its own title, unlike the word 99 below, which
    // is looked up and found empty.
    plain.titleWord = -1;
    plain.descWord = 99;  // a word the table lacks reads as the empty text
    plain.title = "Own title";
    plain.desc = "Own text";
    m.AddItem(worded);
    m.AddItem(plain);
    m.readTexts();  // without a language table nothing changes
    EXPECT_EQ(m.getItem(1)->title, "fallback");
    {
        // The words can be read only while this object lives, so readTexts runs inside the block.
        CLanguageWord words;
        words.Initialize("lang.slk");
        m.readTexts();
    }
    // The hook is shared by the whole process and would otherwise serve the tests that run later.
    SetTableFileRead(nullptr);
    EXPECT_EQ(m.getItem(1)->title, "Night owl");
    EXPECT_EQ(m.getItem(1)->desc, "Play after midnight");
    EXPECT_EQ(m.getItem(2)->title, "Own title");
    EXPECT_EQ(m.getItem(2)->desc, "");
}

TEST(AchieveTable, MissingTableLeavesNoAchievements) {
    AchieveMgr m;
    m.AddItem(AchieveItem(5, 0, 2, true));
    EXPECT_FALSE(m.loadSlk("no/such/achievement.slk"));
    // A failed load also drops the items added before it, so the report for id 5 below finds
    // nothing and the blob is that of an empty table.
    EXPECT_TRUE(m.items().empty());
    m.pushProgress(5, 0, false);
    EXPECT_TRUE(m.IsQueueEmpty());
    std::vector<uint8_t> blob;
    EXPECT_EQ(m.leadout(blob, 0), 32);
}

TEST(AchieveTable, InstancesRegisterThemselves) {
    // This holds only if the tests run earlier in the process left no manager behind.
    EXPECT_EQ(TSingleton<AchieveMgr>::m_sSingleton, nullptr);
    {
        AchieveMgr m;
        EXPECT_EQ(TSingleton<AchieveMgr>::m_sSingleton, &m);
    }
    EXPECT_EQ(TSingleton<AchieveMgr>::m_sSingleton, nullptr);
    // With no instance registered, getInstance makes one, which lives until destoryInstance is
    // called.
    AchieveMgr* made = AchieveMgr::getInstance();
    EXPECT_EQ(TSingleton<AchieveMgr>::m_sSingleton, made);
    AchieveMgr::destoryInstance();
    EXPECT_EQ(TSingleton<AchieveMgr>::m_sSingleton, nullptr);
}
