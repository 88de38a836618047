/*
 * Feeds small spreadsheets to the shader table and checks which saturation and value pair each
 * column yields, then which shader program and uniforms follow from such values. The fixture
 * replaces the file reader with one serving texts from memory, so a test fills files() before it
 * calls loadSlkData(). Constructing a table makes it the current one, and the static
 * convCoffParam() then answers from that table's chosen preset. The last two tests work without
 * the fixture: one loads a sample from disk, the other needs no table.
 */
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "Common/TableFileRead.h"
#include "GameRender/Map/MapObjShader.h"
#include "engine/GLProgram.h"
#include "engine/GLProgramState.h"
#include "engine/Ref.h"

namespace {

// The reader is installed as a plain function pointer and cannot carry state, so the texts live in
// a function-local static that tests and reader both reach.
std::map<std::string, std::string>& files() {
    static std::map<std::string, std::string> f;
    return f;
}

// An unknown path returns null and leaves size untouched. Otherwise the result is a fresh malloc
// copy with a closing zero, and the reported size counts that zero: a text of 10 bytes reports 11.
unsigned char* readMemory(const char* path, unsigned* size) {
    auto it = files().find(path);
    if (it == files().end()) return nullptr;
    auto* buf = static_cast<unsigned char*>(std::malloc(it->second.size() + 1));
    std::memcpy(buf, it->second.data(), it->second.size());
    buf[it->second.size()] = 0;
    *size = unsigned(it->second.size() + 1);
    return buf;
}

// A table with the given rows under the header row and a description row; cells are texts.
std::string table(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::vector<std::string>> all = {
        {"name", "building", "villager", "clickwait", "select", "drop", "broken", "soul", "note"},
        {"what", "b", "v", "c", "s", "d", "x", "o", "n"}};
    all.insert(all.end(), rows.begin(), rows.end());
    std::string s = "UTF8\nID;PWXL;N;E\n";
    for (size_t y = 0; y < all.size(); ++y)
        for (size_t x = 0; x < all[y].size(); ++x) {
            // Empty cells get no record at all, so the parser meets a gap in the row instead of an
            // empty text.
            if (all[y][x].empty()) continue;
            // Rows and columns count from 1, and two fixed rows come first, so the first cell
            // after the name in the first given row is written at Y3, X2.
            s += "C;Y" + std::to_string(y + 1) + ";X" + std::to_string(x + 1) + ";K\"" + all[y][x] + "\"\n";
        }
    return s + "E\n";
}

// Puts the same text in all seven shader columns, between the row name and a note column.
std::vector<std::string> row(const std::string& name, const std::string& all) {
    return {name, all, all, all, all, all, all, all, "ignored"};
}

class ShaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        files().clear();
        SetTableFileRead(&readMemory);
    }
    void TearDown() override {
        SetTableFileRead(nullptr);
        // Frees a table left behind when a failed assertion ends a test early. This works for
        // tables on the stack too: they are destroyed before TearDown(), and the destructor clears
        // the pointer, so delete then gets null.
        delete MapObjShader::m_pMapShader;
    }
};

}  // namespace

TEST_F(ShaderTest, FivePresetsMakePresetTwoCurrent) {
    files()[MapObjShader::kTablePath] = table(
        {row("p0", "0.1,0.2"), row("p1", "0.2"), row("p2", "0.3,-0.3"), row("p3", ""), row("p4", "-1,1")});
    auto* s = new MapObjShader();
    EXPECT_EQ(MapObjShader::m_pMapShader, s);
    EXPECT_EQ(s->getPresetIndex(), -1);
    s->loadSlkData();
    ASSERT_EQ(s->getPresetCount(), 5u);
    EXPECT_EQ(s->getPresetIndex(), 2);

    struct Case {
        int16_t n;
        bool ok;
        int16_t current;
    } cases[] = {
        {2, false, 2}, {4, true, 4}, {5, false, 4}, {-1, false, 4}, {0, true, 0}, {0, false, 0},
    };
    // The cases build on each other, since each starts from the preset the one before left.
    // setPreset() returns true only for an actual change: choosing the current preset again, 5 or
    // -1 returns false and keeps the current one.
    for (const Case& c : cases) {
        EXPECT_EQ(s->setPreset(c.n), c.ok) << c.n;
        EXPECT_EQ(s->getPresetIndex(), c.current) << c.n;
    }
    // One number: the value reads 0; an empty cell: (0, 0).
    EXPECT_EQ(s->getPreset(1)->pairs[MapObjShader::kCol_Villager], engine::Vec2(0.2f, 0.f));
    EXPECT_EQ(s->getPreset(3)->pairs[MapObjShader::kCol_Soul], engine::Vec2(0.f, 0.f));

    ASSERT_TRUE(s->setPreset(4));
    // The pair starts at (9, 9), a value no preset holds, so an untouched pair can be told from a
    // written one.
    engine::Vec2 pair(9.f, 9.f);
    MapObjShader::convCoffParam(6, pair);
    EXPECT_EQ(pair, engine::Vec2(-1.f, 1.f));
    // Columns outside the seven leave the pair alone.
    pair = engine::Vec2(9.f, 9.f);
    MapObjShader::convCoffParam(7, pair);
    EXPECT_EQ(pair, engine::Vec2(9.f, 9.f));
    MapObjShader::convCoffParam(-1, pair);
    EXPECT_EQ(pair, engine::Vec2(9.f, 9.f));
    // 262 is 0x106 and its low byte is 6, so the last column is read.
    MapObjShader::convCoffParam(256 + 6, pair);  // read as a signed byte: 6
    EXPECT_EQ(pair, engine::Vec2(-1.f, 1.f));

    // The debug override wins for every column, and deleting the table resets it.
    MapObjShader::DebugMapShader = true;
    MapObjShader::DebugShaderParam = engine::Vec2(0.5f, -0.5f);
    for (int16_t c = 0; c < 7; ++c) {
        pair = engine::Vec2();
        MapObjShader::convCoffParam(c, pair);
        EXPECT_EQ(pair, engine::Vec2(0.5f, -0.5f));
    }
    delete s;
    EXPECT_EQ(MapObjShader::m_pMapShader, nullptr);
    EXPECT_FALSE(MapObjShader::DebugMapShader);
    EXPECT_EQ(MapObjShader::DebugShaderParam, engine::Vec2(0.f, 0.f));
    EXPECT_EQ(MapObjShader::DebugShaderStep, engine::Vec2(0.025f, 0.025f));
    pair = engine::Vec2(3.f, 3.f);
    MapObjShader::convCoffParam(1, pair);
    EXPECT_EQ(pair, engine::Vec2(3.f, 3.f)) << "no table: the pair stays";
}

TEST_F(ShaderTest, SingleNumberAndFewPresets) {
    // The first row leaves column 0 empty and fills only column 1; the second fills only column 0.
    // Both are shorter than the header row.
    files()[MapObjShader::kTablePath] = table({{"p0", "", "-0.5"}, {"p1", "0.25,0.5,0.75"}});
    MapObjShader s;
    s.loadSlkData();
    ASSERT_EQ(s.getPresetCount(), 2u);
    EXPECT_EQ(s.getPresetIndex(), -1) << "two presets: the hub picks one";
    engine::Vec2 pair(7.f, 7.f);
    MapObjShader::convCoffParam(1, pair);
    EXPECT_EQ(pair, engine::Vec2(7.f, 7.f)) << "no current preset";
    ASSERT_TRUE(s.setPreset(0));
    MapObjShader::convCoffParam(1, pair);
    // A cell with one number still writes both halves: the value goes from 7 to 0 instead of being
    // left alone.
    EXPECT_EQ(pair, engine::Vec2(-0.5f, 0.f));
    ASSERT_TRUE(s.setPreset(1));
    MapObjShader::convCoffParam(0, pair);
    EXPECT_EQ(pair, engine::Vec2(0.25f, 0.5f)) << "a third number is ignored";
}

TEST_F(ShaderTest, UnreadableTableHasNoPresets) {
    MapObjShader s;
    // No text was registered, so the reader returns null and loading ends with zero presets; every
    // index tried afterwards is out of range.
    s.loadSlkData();
    EXPECT_EQ(s.getPresetCount(), 0u);
    for (int16_t n : {int16_t(-1), int16_t(0), int16_t(1)}) EXPECT_FALSE(s.setPreset(n));
}

TEST(ShaderSample, SampleTableLoads) {
    const char* root = std::getenv("GAME_SOURCE_DIR");
    // Without the environment variable the path is relative to the working directory.
    std::string path = std::string(root ? root : ".") + "/data/game_field/config/mapShader.slk";
    MapObjShader s;
    s.loadSlkData(path.c_str());
    ASSERT_EQ(s.getPresetCount(), 5u);
    EXPECT_EQ(s.getPresetIndex(), 2);
    engine::Vec2 pair;
    MapObjShader::convCoffParam(MapObjShader::kCol_Broken, pair);
    EXPECT_EQ(pair.x, -1.f) << "broken objects are grey in every preset";
}

TEST(ShaderProgram, ChoiceAndUniforms) {
    const float U = MapObjShader::kUnset;
    // A non-zero saturation or value selects the saturation program, with unset read as zero. The
    // edge program needs both edge numbers: a factor of 1 with an unset alpha limit falls back to
    // the plain program.
    struct Case {
        float s, v, f, a;
        const char* name;
    } cases[] = {
        {U, U, U, U, engine::GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR},  // unset is no saturation
        {0, 0, U, U, engine::GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR},
        {0.2f, 0, U, U, engine::GLProgram::SHADER_NAME_SATURATION},
        {U, -0.3f, U, U, engine::GLProgram::SHADER_NAME_SATURATION},
        {0, 0, 1, 0.5f, engine::GLProgram::SHADER_NAME_EDGE},
        {U, U, 1, U, engine::GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(MapObjShader::selectProgramName(c.s, c.v, c.f, c.a, false), c.name) << c.s << " " << c.v;
    EXPECT_STREQ(MapObjShader::selectProgramName(0.2f, 0, U, U, true),
                 engine::GLProgram::SHADER_NAME_SATURATION_NO_MVP);

    engine::GLProgramState* st = engine::GLProgramState::getOrCreateWithGLProgramName(
        engine::GLProgram::SHADER_NAME_SATURATION);
    ASSERT_NE(st, nullptr);
    // Covers limiting and defaults in one call: saturation 2 is cut to 1, an unset value becomes
    // 0, an unset edge factor becomes 1, and the alpha limit 0.25 passes through unchanged.
    MapObjShader::applyParams(st, 2.f, U, U, 0.25f);
    float out = 0.f;
    ASSERT_TRUE(st->getUniformFloat("u_saturation", &out));
    EXPECT_EQ(out, 1.f);
    ASSERT_TRUE(st->getUniformFloat("u_value", &out));
    EXPECT_EQ(out, 0.f);
    ASSERT_TRUE(st->getUniformFloat("u_edgeFactor", &out));
    EXPECT_EQ(out, 1.f);
    ASSERT_TRUE(st->getUniformFloat("u_edgeAlphaLimit", &out));
    EXPECT_EQ(out, 0.25f);
    // A null state must be accepted without a crash.
    MapObjShader::applyParams(nullptr, 0, 0, 0, 0);
    engine::AutoreleasePool::getInstance()->clear();
}
