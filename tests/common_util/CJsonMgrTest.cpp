/*
 * Checks how CJsonMgr turns JSON text into a flat list of records, each with a joined name, a type
 * code and the value as text. The table tests feed one text to a fresh object and compare either
 * the records, copied by keysOf and matched in stored order by expectKeys, or just the result and
 * the key count. Further tests load several texts into one object, walk its nodes by handle, push
 * its arrays past their growth points and cut single items out of "name:value" and comma lists.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/CJsonMgr.h"

namespace {

// An expected record. The cases use type 0 for quoted text, 1 for whole numbers, and 2 for numbers
// with a point as well as for null, whose text is empty.
struct Key {
    std::string name;
    int type;
    std::string text;
};

std::vector<Key> keysOf(const CJsonMgr& json) {
    std::vector<Key> out;
    for (int i = 0; i < json.GetKeyCount(); ++i) {
        const CJsonMgr::KeyRecord* r = json.GetKeyRecord(i);
        out.push_back({r->name, r->type, r->value});
    }
    return out;
}

// The size check comes first because the loop indexes got by the positions of want. A fatal
// failure here leaves only this helper, so the calling test goes on with its next case.
void expectKeys(const CJsonMgr& json, const std::vector<Key>& want, const std::string& label) {
    std::vector<Key> got = keysOf(json);
    ASSERT_EQ(got.size(), want.size()) << label;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].name, want[i].name) << label << " key " << i;
        EXPECT_EQ(got[i].type, want[i].type) << label << " key " << i;
        EXPECT_EQ(got[i].text, want[i].text) << label << " key " << i;
    }
}

std::string repeat(char c, size_t n) { return std::string(n, c); }

}  // namespace

TEST(CJsonMgr, FlattenedNamesAndTypes) {
    // Object levels are joined by "->" and array items add "[i]". Where a value or an array has no
    // name of its own, "zero" stands in: the top-level [1,2] gives "zero[0]->zero" and
    // "zero[1]->zero".
    struct Case {
        const char* json;
        std::vector<Key> keys;
    } cases[] = {
        {R"({"a":1,"b":"t"})", {{"a", 1, "1"}, {"b", 0, "t"}}},
        {R"({"a":{"b":1}})", {{"a->b", 1, "1"}}},
        {R"({"l":[{"x":1},{"x":2}]})", {{"l[0]->x", 1, "1"}, {"l[1]->x", 1, "2"}}},
        {R"({"a":[1,2]})", {{"a[0]->zero", 1, "1"}, {"a[1]->zero", 1, "2"}}},
        {R"([1,2])", {{"zero[0]->zero", 1, "1"}, {"zero[1]->zero", 1, "2"}}},
        {R"([{"x":"p"}])", {{"zero[0]->x", 0, "p"}}},
        {R"({"v":1.5,"i":-3,"n":null,"d":.5})", {{"v", 2, "1.5"}, {"i", 1, "-3"}, {"n", 2, ""}, {"d", 2, ".5"}}},
        // quoted values are read whole, escapes kept as written
        {R"({"q":"a,{b}:[c]"})", {{"q", 0, "a,{b}:[c]"}}},
        {R"({"e":"say \"hi\", \\"})", {{"e", 0, R"(say \"hi\", \\)"}}},
        {"{\"u\":\"\xe4\xb8\xad\xe6\x96\x87\xe2\x80\x9c\"}", {{"u", 0, "\xe4\xb8\xad\xe6\x96\x87\xe2\x80\x9c"}}},
        {"{ \"a\" :\r\n 1 ,\n \"b\" : { \"c\" : \"x y\" } }", {{"a", 1, "1"}, {"b->c", 0, "x y"}}},
        {R"({"a":{"b":{"c":1}},"d":2})", {{"a->b->c", 1, "1"}, {"d", 1, "2"}}},
        // an unfinished value at the end of the text is not stored
        {R"({"a":1,"b":2)", {{"a", 1, "1"}}},
    };
    for (const Case& c : cases) {
        CJsonMgr json;
        EXPECT_TRUE(json.InitWithString(c.json)) << c.json;
        expectKeys(json, c.keys, c.json);
    }
}

// Walks both sides of the limits: 10 nested levels pass and 11 fail, a 49-byte name passes and a
// 50-byte one fails. The keys column counts the records stored before the parser gave up, so
// {"a":1,"b":true} fails but still leaves one.
TEST(CJsonMgr, FailingInputsKeepWhatWasStored) {
    const std::string deep = repeat('{', 10) + "\"a\":1" + repeat('}', 10);
    const std::string tooDeep = repeat('{', 11) + "\"a\":1" + repeat('}', 11);
    const std::string name49 = repeat('n', 49), name50 = repeat('n', 50);
    // five levels of 45-byte names make a flattened name of 233 bytes
    std::string longKey, longKeyEnd;
    // Five names of 45 bytes make 225, and four "->" add 8. Each single name is within the limit
    // of 49, so the refusal can come only from the joined length.
    for (int i = 0; i < 5; ++i) {
        longKey += "{\"" + repeat(char('a' + i), 45) + "\":";
        longKeyEnd += "}";
    }
    longKey += "1" + longKeyEnd;
    struct Case {
        std::string json;
        bool ok;
        size_t keys;
    } cases[] = {
        {R"({"a":1,"b":true})", false, 1},
        {R"({"a":false})", false, 0},
        {R"({"a":1e5})", false, 0},
        {"{\"a\":\t1}", false, 0},
        {"{\t\"a\":1}", false, 0},
        {R"({a:1})", false, 0},
        {R"({"a":1}})", false, 1},  // a stray '}'
        {"}", false, 0},
        {"]", false, 0},
        {R"("a":1)", false, 0},  // a member with no open level
        {deep, true, 1},
        {tooDeep, false, 0},
        {"{\"" + name49 + "\":1}", true, 1},
        {"{\"" + name50 + "\":1}", false, 0},
        {"{\"" + repeat('n', 100) + "\":1}", false, 0},
        {longKey, false, 0},
    };
    for (const Case& c : cases) {
        CJsonMgr json;
        EXPECT_EQ(json.InitWithString(c.json.c_str()), c.ok) << c.json;
        EXPECT_EQ(size_t(json.GetKeyCount()), c.keys) << c.json;
    }
    CJsonMgr none;
    EXPECT_FALSE(none.InitWithString(nullptr));
}

TEST(CJsonMgr, TextsAccumulateAndAFailureDoesNotLeakIntoTheNext) {
    CJsonMgr json;
    EXPECT_TRUE(json.InitWithString(R"({"a":1})"));
    EXPECT_TRUE(json.InitWithString(R"({"b":{"c":"x"}})"));
    // Fails at true while the level "o" is still open. The next text must start again at the root,
    // so its key is stored as "d" and not as "o->d".
    EXPECT_FALSE(json.InitWithString(R"({"o":{"p":true})"));
    EXPECT_TRUE(json.InitWithString(R"({"d":2})"));
    expectKeys(json, {{"a", 1, "1"}, {"b->c", 0, "x"}, {"d", 1, "2"}}, "accumulated");
    const char* text = nullptr;
    EXPECT_EQ(json.GetKey("b->c", &text), 0);
    EXPECT_STREQ(text, "x");
    // "b" is only a level on the way to "b->c", so looking it up as a key misses.
    EXPECT_EQ(json.GetKey("b", &text), -1);
}

TEST(CJsonMgr, NodeWalks) {
    CJsonMgr json;
    ASSERT_TRUE(json.InitWithString(R"({"l":[{"x":1},{"x":2}],"m":"w:3,h:4"})"));
    // A walk starts at parent -1, the root, and an index of -1 asks for the node without an array
    // index. From there l[1] is reached by passing the handle of "l" with the same name and index
    // 1, and "x" by passing the handle of l[1].
    const int l = json.GetKeyHandle(-1, "l", -1);
    ASSERT_GE(l, 0);
    const int l1 = json.GetKeyHandle(l, "l", 1);
    ASSERT_GE(l1, 0);
    const int x = json.GetKeyHandle(l1, "x", -1);
    ASSERT_GE(x, 0);
    const char* text = nullptr;
    EXPECT_EQ(json.GetKeyHandleValue(x, &text), 1);
    EXPECT_STREQ(text, "2");
    EXPECT_EQ(json.GetKeyHandle(l, "l", 2), -1);
    EXPECT_EQ(json.GetKeyHandleValue(l, &text), -1);  // no key ends at the array itself
    EXPECT_EQ(json.GetKeyHandleValue(-1, &text), -1);

    const int m = json.GetKeyHandle(-1, "m", -1);
    const char* out = nullptr;
    // Splits the text stored under "m", "w:3,h:4". By name, "h" gives just "4"; by position, item
    // 1 gives the whole piece "h:4". Success is reported as 3, which is none of the type codes of
    // the stored records.
    EXPECT_EQ(json.GetSecHandleByMap(m, "h", &out), 3);
    EXPECT_STREQ(out, "4");
    EXPECT_EQ(json.GetSecHandleByArray(m, 1, &out), 3);
    EXPECT_STREQ(out, "h:4");
    EXPECT_EQ(json.GetSecHandleByArray(x, 0, &out), -1);  // not a text

    // A link stored on a miss that closes a loop does not make later walks hang.
    EXPECT_EQ(json.SetKeyHandle(-1, "zz", -1, m), -1);
    EXPECT_EQ(json.GetKeyHandle(-1, "zz", -1), -1);
    // Here the node "m" is linked to itself, the shortest possible loop; the lookup that follows
    // must still come back with -1.
    EXPECT_EQ(json.SetKeyHandle(m, "m", 7, m), -1);
    EXPECT_EQ(json.GetKeyHandle(m, "m", 7), -1);
    EXPECT_EQ(json.GetKeyHandle(-1, "nowhere", -1), -1);
}

TEST(CJsonMgr, ArraysGrowByTheirSteps) {
    // One name for every key keeps the node count at one, so the key count drives the growth.
    auto same = [](int n) {
        std::string t = "{";
        for (int i = 0; i < n; ++i) t += (i ? ",\"a\":" : "\"a\":") + std::to_string(i);
        return t + "}";
    };
    // Growth comes one key before the array is full: 1998 keys stay at 2000, while 1999 go to
    // 4000. The capacity rises by 2000 at a time up to 10000, and the next step, at 9999 keys,
    // adds 10000.
    struct Step {
        int keys;
        int capacity;
    } steps[] = {{1998, 2000}, {1999, 4000}, {3999, 6000}, {7998, 8000}, {7999, 10000}, {9998, 10000}, {9999, 20000}};
    for (const Step& s : steps) {
        CJsonMgr json;
        ASSERT_TRUE(json.InitWithString(same(s.keys).c_str()));
        ASSERT_EQ(json.GetKeyCount(), s.keys);
        EXPECT_EQ(json.GetNodeCount(), 1);
        EXPECT_EQ(json.GetCapacity(), s.capacity) << s.keys;
        // The first and last values are read back to show that the records outlive the moves to
        // larger arrays.
        EXPECT_EQ(json.GetKeyRecord(0)->value, "0");
        EXPECT_EQ(json.GetKeyRecord(s.keys - 1)->value, std::to_string(s.keys - 1));
    }
    // Distinct names: one node a key, so the node count drives it (1979 + 21 reaches 2000).
    auto distinct = [](int n) {
        std::string t = "{";
        for (int i = 0; i < n; ++i) t += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":1";
        return t + "}";
    };
    // 1978 nodes plus 21 make 1999, still under 2000, so the first object keeps its capacity and
    // the second one grows.
    CJsonMgr below, at;
    ASSERT_TRUE(below.InitWithString(distinct(1978).c_str()));
    ASSERT_TRUE(at.InitWithString(distinct(1979).c_str()));
    EXPECT_EQ(below.GetNodeCount(), 1978);
    EXPECT_EQ(below.GetCapacity(), 2000);
    EXPECT_EQ(at.GetCapacity(), 4000);
    // A null out pointer is accepted; the type code alone comes back.
    EXPECT_EQ(at.GetKey("k0", nullptr), 1);
}

// Two forms are covered. Those that take the list itself return a bool and keep the item for
// GetSectionText; those that take a key name look up its stored text first, return 3 or -1, and
// hand the item out through the pointer.
TEST(CJsonMgr, Sections) {
    CJsonMgr json;
    EXPECT_TRUE(json.GetSectionByMap("w:3,h:4", "h"));
    EXPECT_STREQ(json.GetSectionText(), "4");
    EXPECT_TRUE(json.GetSectionByMap("w:3,h:4", "w"));
    EXPECT_STREQ(json.GetSectionText(), "3");
    EXPECT_FALSE(json.GetSectionByMap("w:3,h:4", "x"));
    EXPECT_FALSE(json.GetSectionByMap("w:,h:4", "w"));  // nothing follows
    EXPECT_TRUE(json.GetSectionByArray("5,6,7", 2));
    EXPECT_STREQ(json.GetSectionText(), "7");
    EXPECT_TRUE(json.GetSectionByArray("5,6,7", 0));
    EXPECT_STREQ(json.GetSectionText(), "5");
    EXPECT_FALSE(json.GetSectionByArray("5,6,7", 3));
    EXPECT_FALSE(json.GetSectionByArray("5,6,7", -1));
    // An item longer than the section buffer is cut to 254 characters and still counts as found.
    const std::string longItem(400, 'z');
    EXPECT_TRUE(json.GetSectionByArray(longItem.c_str(), 0));
    EXPECT_EQ(std::string(json.GetSectionText()), std::string(254, 'z'));

    ASSERT_TRUE(json.InitWithString(R"({"size":"w:3,h:4","list":"5,6,7","n":5})"));
    const char* out = nullptr;
    EXPECT_EQ(json.GetSectionByMap("size", "h", &out), 3);
    EXPECT_STREQ(out, "4");
    EXPECT_EQ(json.GetSectionByArray("list", 1, &out), 3);
    EXPECT_STREQ(out, "6");
    EXPECT_EQ(json.GetSectionByArray("list", 5, &out), -1);
    // "n" holds the integer 5, and a number is not split even for item 0.
    EXPECT_EQ(json.GetSectionByArray("n", 0, &out), -1);
    EXPECT_EQ(json.GetSectionByMap("missing", "h", &out), -1);
}
