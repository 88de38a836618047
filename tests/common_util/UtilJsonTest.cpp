/*
 * Checks the readers that copy one named member of a JSON object into a C++ variable and report by
 * bool whether it was there with a fitting type. The variables start with marker values, which
 * shows that a refused member leaves its target as it was. The list readers append, so their
 * targets start with one element that has to survive.
 */
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include "Common/UtilJson.h"

namespace {

// Uses EXPECT because the ASSERT macros return without a value and so cannot stand in a function
// that returns a Document.
rapidjson::Document parse(const char* text) {
    rapidjson::Document d;
    d.Parse(text);
    EXPECT_FALSE(d.HasParseError()) << text;
    return d;
}

}  // namespace

TEST(UtilJson, ScalarReaders) {
    rapidjson::Document d = parse(
        R"({"i":7,"neg":-2,"f":2.5,"three":3,"big":5000000000,"s":"text","n":null,"o":{},"b":true})");
    // 99 marks an untouched target. A fraction, a number beyond 32 bits, null and a name in the
    // wrong case ("I" for "i") are all refused.
    struct IntCase {
        const char* name;
        bool ok;
        int32_t value;
    } ints[] = {{"i", true, 7},   {"neg", true, -2}, {"f", false, 99},       {"big", false, 99},
                {"s", false, 99}, {"n", false, 99},  {"missing", false, 99}, {"I", false, 99}};
    for (const IntCase& c : ints) {
        int32_t v = 99;
        EXPECT_EQ(UtilJson::readInt32(d, c.name, v), c.ok) << c.name;
        EXPECT_EQ(v, c.value) << c.name;
    }
    // Unlike the integer reader, this one takes whole numbers too, even 5000000000, but neither
    // text nor a bool.
    struct FloatCase {
        const char* name;
        bool ok;
        float value;
    } floats[] = {{"three", true, 3.f}, {"f", true, 2.5f},  {"big", true, 5e9f},     {"neg", true, -2.f},
                  {"s", false, -1.f},   {"b", false, -1.f}, {"missing", false, -1.f}};
    for (const FloatCase& c : floats) {
        float v = -1.f;
        EXPECT_EQ(UtilJson::readFloat(d, c.name, v), c.ok) << c.name;
        EXPECT_EQ(v, c.value) << c.name;
    }
    std::string s = "keep";
    EXPECT_TRUE(UtilJson::readStr(d, "s", s));
    EXPECT_EQ(s, "text");
    s = "keep";
    EXPECT_FALSE(UtilJson::readStr(d, "i", s));
    EXPECT_FALSE(UtilJson::readStr(d, "o", s));
    EXPECT_EQ(s, "keep");

    // The JSON string holds five characters with a zero in the middle; the reader stops at the
    // zero and gives "ab".
    rapidjson::Document nul = parse(R"({"s":"ab\u0000cd"})");
    EXPECT_TRUE(UtilJson::readStr(nul, "s", s));
    EXPECT_EQ(s, "ab");

    // A root that is an array has no members by name, so the read is refused just as on an empty
    // object.
    rapidjson::Document empty = parse("{}"), array = parse("[1]");
    int32_t v = 5;
    EXPECT_FALSE(UtilJson::readInt32(empty, "i", v));
    EXPECT_FALSE(UtilJson::readInt32(array, "i", v));
    EXPECT_EQ(v, 5);
}

TEST(UtilJson, PointsAndCells) {
    rapidjson::Document d = parse(
        R"({"p3":[1,2,3],"p1":[5],"e":[],"loc":[2.9,-1.7],"wide":[70000,1e12],"mixed":[1,"x"],"num":4,)"
        R"("locs":[[1,2],[3],[4,5]],"one":[[7]],"none":[],"badLocs":[[1,2],[1.5]],"flat":[1,2],)"
        R"("long":[[1,2,"z"],[3,4,0.5,[]]],)"
        R"("ints":[3,-1,0],"badInts":[1,2.5]})");
    // Extra items are ignored and absent ones keep the old coordinate: [5] over (7, 8) gives (5,
    // 8), and [] changes nothing.
    engine::Vec2 p(7, 8);
    EXPECT_TRUE(UtilJson::readVec2(d, "p3", p));
    EXPECT_EQ(p, engine::Vec2(1, 2));
    p = engine::Vec2(7, 8);
    EXPECT_TRUE(UtilJson::readVec2(d, "p1", p));
    EXPECT_EQ(p, engine::Vec2(5, 8));
    p = engine::Vec2(7, 8);
    EXPECT_TRUE(UtilJson::readVec2(d, "e", p));
    EXPECT_EQ(p, engine::Vec2(7, 8));
    // The first item of [1,"x"] is a good number, yet x stays 7: both items are checked before
    // either is written.
    EXPECT_FALSE(UtilJson::readVec2(d, "mixed", p));
    EXPECT_FALSE(UtilJson::readVec2(d, "num", p));
    EXPECT_EQ(p, engine::Vec2(7, 8));

    // Fractions are dropped toward zero, so 2.9 becomes 2 and -1.7 becomes -1.
    Loc cell(9, 9);
    EXPECT_TRUE(UtilJson::readLoc(d, "loc", cell));
    EXPECT_EQ(cell, Loc(2, -1));
    EXPECT_TRUE(UtilJson::readLoc(d, "p1", cell));  // the missing y starts at 0
    EXPECT_EQ(cell, Loc(5, 0));
    EXPECT_TRUE(UtilJson::readLoc(d, "wide", cell));  // the low 16 bits, nothing out of range
    // 70000 - 65536 leaves 4464. 1e12 ends at -1, not at its own low 16 bits, which would be 4096.
    EXPECT_EQ(cell, Loc(int16_t(70000 & 0xFFFF), int16_t(-1)));
    cell = Loc(9, 9);
    EXPECT_FALSE(UtilJson::readLoc(d, "mixed", cell));
    EXPECT_EQ(cell, Loc(9, 9));

    // An item without y takes the y of the cell before it, so [3] after [1,2] gives (3, 2). The
    // first item has none before it and gets -1, as in [[7]].
    struct LocsCase {
        const char* name;
        bool ok;
        std::vector<Loc> cells;
    } cases[] = {
        {"locs", true, {Loc(1, 2), Loc(3, 2), Loc(4, 5)}},
        {"one", true, {Loc(7, -1)}},
        {"long", true, {Loc(1, 2), Loc(3, 4)}},  // what follows x and y is not read
        {"none", true, {}},
        {"badLocs", false, {}},
        {"flat", false, {}},
        {"missing", false, {}},
    };
    for (const LocsCase& c : cases) {
        // The list starts with one cell to show that reading appends. "badLocs" begins with a
        // valid [1,2], but the bad item after it keeps that one out as well.
        std::vector<Loc> cells = {Loc(0, 0)};
        EXPECT_EQ(UtilJson::readLocs(d, c.name, cells), c.ok) << c.name;
        std::vector<Loc> want = {Loc(0, 0)};
        want.insert(want.end(), c.cells.begin(), c.cells.end());
        EXPECT_EQ(cells, want) << c.name;
    }

    std::vector<int32_t> ints = {9};
    EXPECT_TRUE(UtilJson::readInt32Array(d, "ints", ints));
    EXPECT_EQ(ints, (std::vector<int32_t>{9, 3, -1, 0}));
    EXPECT_TRUE(UtilJson::readInt32Array(d, "none", ints));
    EXPECT_FALSE(UtilJson::readInt32Array(d, "badInts", ints));
    EXPECT_FALSE(UtilJson::readInt32Array(d, "num", ints));
    EXPECT_FALSE(UtilJson::readInt32Array(d, "missing", ints));
    // The 1 of "badInts" was not kept either: the four elements are 9, 3, -1 and 0.
    EXPECT_EQ(ints.size(), 4u);
}
