/*
 * Exercises a grid of 16-bit cells: bounded reads and writes, rectangle edits, the byte format and
 * the load and save through the file layer. Small grids are parsed from text art and raw files are
 * built byte by byte, so the expected values can be worked out by hand. The file test replaces the
 * process-wide file delegate, log sink and clock, and its steps depend on one another: each save
 * or overwritten file is the input of the next load. Message boxes are shared state as well, so
 * they are cleared before being counted.
 */
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "GameRender/Map/Path/MapGridData.h"
#include "GridArt.h"
#include "clock/Clock.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/MessageBox.h"

namespace {

// Builds the 24-byte file header: six 32-bit words, each with its low byte first, the last one 0.
// Version 1 becomes the bytes 1, 0, 0, 0. The signed id goes through uint32_t, which keeps its
// bits.
std::vector<uint8_t> header(uint32_t version, uint32_t w, uint32_t h, uint32_t elem, int32_t id) {
    std::vector<uint8_t> out;
    for (uint32_t v : {version, w, h, elem, uint32_t(id), 0u})
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    return out;
}

// Uses EXPECT because ASSERT cannot stand in a function that returns a value. Bad art is therefore
// reported here, but the calling test still runs on.
MapGridData artGrid(const char* art, int mapId = 3) {
    MapGridData g;
    std::string err;
    EXPECT_TRUE(gridart::parse(art, mapId, g, &err)) << err;
    return g;
}

}  // namespace

TEST(MapGridData, ReadsOffTheGridGiveZeroAndWritesAreClipped) {
    MapGridData g = artGrid("...\n...\n");
    EXPECT_EQ(g.findLoc(0, 0), 0x3);
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {3, 0}, {0, 2}, {-32768, 32767}}) EXPECT_EQ(g.findLoc(x, y), 0);
    // rectangles hanging over every edge touch only the cells inside
    g.add_locs_bit_ab_fast(-5, -5, 20, 20, 0x100, false);
    // Starts on the last cell, (2, 1), so that cell alone loses the bit just added: 0x103 goes
    // back to 0x3 while (0, 0) keeps 0x103.
    g.remove_locs_bit_ab_fast(2, 1, 100, 100, 0x100, false);
    g.add_locs_bit_ab_fast(1000, 1000, 5, 5, 0x200, false);
    g.setLoc(-1, 5, 7);
    g.add_loc_bit(3, 3, 1);
    EXPECT_EQ(g.findLoc(0, 0), 0x103);
    EXPECT_EQ(g.findLoc(2, 1), 0x3);
    EXPECT_TRUE(g.checkIsMatchHas_loc_bit(1, 1, 0x100));
    EXPECT_FALSE(g.checkIsMatchHas_loc_bit(1, 1, 0x200));
}

TEST(MapGridData, OnlyNonZeroKeepsEmptyCellsEmpty) {
    MapGridData g = artGrid(". .\n");
    // The far edge is included: the rectangle ends at column 2 and row 0, and cell (2, 0) still
    // changes. The blank at column 1 is a zero cell and has to stay zero.
    g.add_locs_bit_ab_fast(0, 0, 2, 0, 0x400, true);
    EXPECT_EQ(g.findLoc(0, 0), 0x403);
    EXPECT_EQ(g.findLoc(1, 0), 0);
    EXPECT_EQ(g.findLoc(2, 0), 0x403);
    g.remove_locs_bit_ab_fast(0, 0, 2, 0, 0x400, true);
    EXPECT_EQ(g.findLoc(2, 0), 0x3);
}

TEST(MapGridData, SetByMinMaxClampsAndExcludesTheUpperBound) {
    MapGridData g = artGrid("....\n....\n....\n");
    // The bounds clamp to columns 0 and 1 and rows 1 and 2. The call replaces the whole cell
    // rather than adding a bit, hence 0x40 and not 0x43.
    g.set_locs_bit_byMinPMaxP(Loc(-3, 1), Loc(2, 9), 0x40);
    EXPECT_EQ(g.findLoc(0, 1), 0x40);
    EXPECT_EQ(g.findLoc(1, 1), 0x40);
    EXPECT_EQ(g.findLoc(2, 1), 0x3);
    EXPECT_EQ(g.findLoc(0, 0), 0x3);
    EXPECT_EQ(g.findLoc(0, 2), 0x40);  // the upper bound clamps to H: the last row is set
    g.set_locs_bit_byMinPMaxP(Loc(2, 0), Loc(9, 1), 0x8);
    EXPECT_EQ(g.findLoc(3, 0), 0x8);  // and the last column
    EXPECT_EQ(g.findLoc(2, 1), 0x3);
}

// The low corner is the anchor minus half the side, rounded down, and the high corner is low +
// side - 1. For x = 5 and width 4 that is 3 and 6, so an even side has its extra cell on the low
// side. Corners are not clipped to a grid, and the high one is inclusive here, unlike in
// set_locs_bit_byMinPMaxP.
TEST(MapGridData, RectangleCornersByAnchor) {
    struct Case {
        int x, y, w, h;
        Loc min, max;
    } cases[] = {
        {5, 5, 7, 7, {2, 2}, {8, 8}},
        {5, 5, 4, 2, {3, 4}, {6, 5}},
        {0, 0, 1, 1, {0, 0}, {0, 0}},
        {0, 0, 3, 3, {-1, -1}, {1, 1}},
    };
    for (const Case& c : cases) {
        Loc mn, mx;
        MapGridData::find_locs_minP_maxP_byAp(c.x, c.y, c.w, c.h, mn, mx);
        EXPECT_EQ(mn, c.min) << c.w << "x" << c.h;
        EXPECT_EQ(mx, c.max) << c.w << "x" << c.h;
    }
}

TEST(MapGridData, InitRefusesBadSizesWithAContentError) {
    engine::clearMessageBoxes();
    for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-1, 5}, {5, -7}, {4097, 1}, {1, 100000}}) {
        MapGridData g;
        EXPECT_FALSE(g.init(w, h, 1, nullptr)) << w << "x" << h;
        EXPECT_FALSE(g.isLoaded());
        EXPECT_EQ(g.findLoc(0, 0), 0);
        // Edits and a reset on a grid without cells must do nothing. The count of six boxes below
        // also shows that they report nothing: each refused init accounts for one.
        g.add_locs_bit_ab_fast(0, 0, 3, 3, 1, false);
        g.reset();
    }
    ASSERT_EQ(engine::messageBoxes().size(), 6u);
    EXPECT_EQ(engine::messageBoxes()[0].title, "error");
    MapGridData ok;
    // 4096 is the largest side accepted, one less than the refused 4097.
    EXPECT_TRUE(ok.init(4096, 1, 1, nullptr));
}

TEST(MapGridData, FileRoundTrip) {
    MapGridData g = artGrid("._#\n12o\nee.\n", 7);
    // Two different bytes, so that a swapped byte order would show. The cell has index 1 * 3 + 1 =
    // 4 and so lies 8 bytes behind the header.
    g.setLoc(1, 1, 0xBEEF);
    std::vector<uint8_t> bytes = g.saveToBytes();
    ASSERT_EQ(bytes.size(), 24u + 9 * 2);
    std::vector<uint8_t> h = header(1, 3, 3, 2, 7);
    EXPECT_TRUE(std::equal(h.begin(), h.end(), bytes.begin()));
    EXPECT_EQ(bytes[24 + 2 * 4], 0xEF);  // cell (1, 1), little-endian
    EXPECT_EQ(bytes[24 + 2 * 4 + 1], 0xBE);

    MapGridData back;
    std::string err;
    // A grid that was never sized takes its size and map id from the header.
    ASSERT_TRUE(back.loadFromBytes(bytes.data(), bytes.size(), false, &err)) << err;
    EXPECT_EQ(back.getWidth(), 3);
    EXPECT_EQ(back.getHeight(), 3);
    EXPECT_EQ(back.getStoredMapId(), 7);
    EXPECT_EQ(back.saveToBytes(), bytes);
}

TEST(MapGridData, FileRefusals) {
    // A valid 2 x 2 file of 24 + 8 bytes; the short cases are cut from it.
    std::vector<uint8_t> good = header(1, 2, 2, 2, 1);
    good.resize(24 + 8, 1);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 23)},
        {"short cells", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"zero width", header(1, 0, 2, 2, 1)},
        {"zero height", header(1, 2, 0, 2, 1)},
        {"huge width", header(1, 4097, 1, 2, 1)},
        {"huge height", header(1, 1, 0xFFFFFFFFu, 2, 1)},
        {"element size 3",
         [] {
             // The three cell bytes are present, so the refusal has to come from the element size
             // and not from missing data.
             auto b = header(1, 1, 1, 3, 1);
             b.resize(27);
             return b;
         }()},
        {"element size 0", header(1, 1, 1, 0, 1)},
        {"claims 4096 x 4096 of 4 bytes", header(1, 4096, 4096, 4, 1)},
    };
    for (const Case& c : cases) {
        MapGridData g;
        std::string err;
        EXPECT_FALSE(g.loadFromBytes(c.bytes.data(), c.bytes.size(), false, &err)) << c.name;
        EXPECT_FALSE(err.empty()) << c.name;
        EXPECT_FALSE(g.isLoaded()) << c.name << ": nothing may be allocated";
    }
    MapGridData g;
    // The uncut bytes do load, and a null error pointer is accepted.
    EXPECT_TRUE(g.loadFromBytes(good.data(), good.size(), false, nullptr));
}

TEST(MapGridData, ElementSizesAreWidenedOrNarrowedAndSizesAdapted) {
    // 1-byte cells, 3 x 2
    std::vector<uint8_t> b1 = header(1, 3, 2, 1, 9);
    for (uint8_t v : {1, 2, 3, 4, 5, 6}) b1.push_back(v);
    MapGridData g1;
    ASSERT_TRUE(g1.loadFromBytes(b1.data(), b1.size(), false, nullptr));
    EXPECT_EQ(g1.findLoc(2, 1), 6);
    // 4-byte cells keep their low 16 bits
    std::vector<uint8_t> b4 = header(1, 1, 1, 4, 9);
    for (uint8_t v : {0x34, 0x12, 0xFF, 0xFF}) b4.push_back(v);
    MapGridData g4;
    ASSERT_TRUE(g4.loadFromBytes(b4.data(), b4.size(), false, nullptr));
    EXPECT_EQ(g4.findLoc(0, 0), 0x1234);
    // a grid sized 2 x 3 takes the overlap of the 3 x 2 file and zeroes the rest
    MapGridData g;
    // The file's rows are 1 2 3 and 4 5 6, so the grid must end up as 1 2, 4 5, 0 0. The 0x77 put
    // into the last row beforehand proves that cells outside the overlap are cleared, not left
    // alone.
    ASSERT_TRUE(g.init(2, 3, 4, nullptr));
    g.setLoc(1, 2, 0x77);
    ASSERT_TRUE(g.loadFromBytes(b1.data(), b1.size(), true, nullptr));
    EXPECT_EQ(g.getWidth(), 2);
    EXPECT_EQ(g.findLoc(0, 0), 1);
    EXPECT_EQ(g.findLoc(1, 1), 5);
    EXPECT_EQ(g.findLoc(1, 2), 0);
    EXPECT_EQ(g.getStoredMapId(), 4);  // the expected id replaces the stored one
}

TEST(MapGridData, LoadAndSaveThroughTheFileLayerWithABackup) {
    namespace fs = std::filesystem;
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char tmpl[] = "/tmp/map_grid_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path root(tmpl);
    fs::create_directories(root / "pkg/game_field/config/grids");
    fs::create_directories(root / "write");
    engine::FileUtils* before = engine::FileUtils::getInstance();
    auto* fu = new engine::FileUtilsFolder((root / "pkg").string(), (root / "write").string());
    // The write folder is searched first, so a saved grid hides the packaged one of the same name.
    fu->setSearchPaths({(root / "write").string(), (root / "pkg").string()});
    engine::FileUtils::setDelegate(fu);

    MapGridData src = artGrid("..\n.#\n", 5);
    std::vector<uint8_t> bytes = src.saveToBytes();
    std::ofstream((root / "pkg" / MapGridData::filePath(5)).string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    // The backup's name carries the time, so the clock is fixed; it counts in microseconds.
    platform::clock::useSimulated(1557237789LL * 1000000);  // 2019-05-07 14:03:09 UTC
    MapGridData g;
    ASSERT_TRUE(g.init(2, 2, 5, nullptr));
    EXPECT_FALSE(MapGridData().load(false));  // never sized, map 0: no file
    ASSERT_TRUE(g.load(false));
    EXPECT_EQ(g.findLoc(1, 1), 0x43);

    g.setLoc(0, 0, 0x40);
    ASSERT_TRUE(g.save());  // first save: nothing to back up yet
    const fs::path written = root / "write" / MapGridData::filePath(5);
    ASSERT_TRUE(fs::exists(written));
    g.setLoc(0, 0, 0x1);
    // The second save finds the first one's file and keeps it under the dated name.
    ASSERT_TRUE(g.save());
    const fs::path backup = written.string() + ".2019-05-07_140309.bin";
    ASSERT_TRUE(fs::exists(backup));
    EXPECT_EQ(fs::file_size(backup), 24u + 8 + 1);  // the previous file, ended with a line feed

    MapGridData again;
    ASSERT_TRUE(again.init(2, 2, 5, nullptr));
    ASSERT_TRUE(again.load(false));  // the written copy comes first in the search paths
    EXPECT_EQ(again.findLoc(0, 0), 0x1);
    EXPECT_FALSE(MapGridData().save());  // no cells

    // a file of another version, size and element size is converted into the grid's layout, the
    // log says so, and the grid is written back in its own version
    std::vector<uint8_t> other = header(2, 3, 1, 1, 5);
    for (uint8_t v : {0x11, 0x22, 0x33}) other.push_back(v);
    std::ofstream(written.string(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(other.data()), std::streamsize(other.size()));
    std::vector<std::string> logs;
    auto previousSink = engine::setLogSink([&](const std::string& l) { logs.push_back(l); });
    MapGridData converted;
    ASSERT_TRUE(converted.init(2, 2, 5, nullptr));
    // The result is stored so that the previous sink is back before an assertion can leave the
    // test; the temporary sink refers to the local logs.
    const bool loaded = converted.load(false);
    engine::setLogSink(previousSink);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(converted.getReadVersion(), 2u);
    EXPECT_EQ(converted.getWidth(), 2);
    EXPECT_EQ(converted.findLoc(0, 0), 0x11);
    EXPECT_EQ(converted.findLoc(1, 0), 0x22);
    EXPECT_EQ(converted.findLoc(0, 1), 0);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0], "map grid: " + MapGridData::filePath(5) +
                           " is of version 2; its cells were converted into version 1's layout");
    const std::vector<uint8_t> back = converted.saveToBytes();
    const std::vector<uint8_t> ownHeader = header(1, 2, 2, 2, 5);
    EXPECT_TRUE(std::equal(ownHeader.begin(), ownHeader.end(), back.begin()));

    // a broken file is refused with a content error
    engine::clearMessageBoxes();
    // Five bytes, fewer than the header needs.
    std::ofstream(written.string(), std::ios::binary | std::ios::trunc) << "short";
    EXPECT_FALSE(again.load(false));
    ASSERT_EQ(engine::messageBoxes().size(), 1u);
    EXPECT_EQ(engine::messageBoxes()[0].title, "error");

    platform::clock::useReal();
    // The old delegate goes back before fu is deleted, so the file layer is not left pointing at a
    // freed object.
    engine::FileUtils::setDelegate(before);
    delete fu;
    fs::remove_all(root);
}

TEST(GridArt, RefusesBadArt) {
    MapGridData g;
    std::string err;
    EXPECT_FALSE(gridart::parse("", 1, g, &err));
    EXPECT_FALSE(gridart::parse("..x\n", 1, g, &err));
    EXPECT_NE(err.find("line 1, column 3"), std::string::npos);
    // The line starting with a semicolon is no row. The longest row gives the width, and the
    // shorter one is filled up with zero cells.
    ASSERT_TRUE(gridart::parse("; comment\n.\n...\n", 1, g, &err));
    EXPECT_EQ(g.getWidth(), 3);
    EXPECT_EQ(g.getHeight(), 2);
    EXPECT_EQ(g.findLoc(2, 0), 0);
}
