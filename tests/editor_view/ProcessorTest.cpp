// The editor's batch processors: the tile plan of a picture, the cut of a small generated
// picture into PNG files, and the search for map points that share a position.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Common/NewFileReadSLK.h"
#include "Editor/MapPointMgr.h"
#include "Editor/ProcessorCutImage.h"
#include "Editor/ProcessorPointIdCleanUp.h"
#include "engine/FileUtils.h"
#include "engine/Image.h"
#include "tests/common_table/SylkText.h"
#include "tests/editor_view/ScratchFiles.h"
#include "tests/support/ScratchFolder.h"

namespace editor_test {
namespace {

namespace fs = std::filesystem;
using Info = ProcessorCutImage::ImageInfo;

// Files are read from the "pkg" folder under root and written below "out", which lets the tests
// tell the two apart. The point table is a singleton, so it is destroyed after each test to keep
// loaded points from reaching the next one.
class Processors : public ScratchFiles {
protected:
    Processors() : ScratchFiles("editor_processors") {}
    void TearDown() override {
        MapPointMgr::destoryInstance();
        ScratchFiles::TearDown();
    }
    // Lists the files below "out" relative to it. The folder must exist, since the iterator throws
    // otherwise, and the order is unspecified, so callers should rely on the count or sort first.
    std::vector<std::string> written() {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(root / "out"))
            if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root / "out").string());
        return out;
    }
};

// The expected grid place and size of one tile; the origin and the name are worked out from these
// in the test.
struct Tile {
    int column, row;
    float w, h;
};

// Tiles are at most 2048 on a side and are numbered row by row, with the last column and row
// taking the rest. 5000 x 3000 leaves 5000 - 4096 = 904 and 3000 - 2048 = 952, and tile 3 is the
// first of the second row. If either side is 0 there are no tiles.
TEST_F(Processors, TilePlans) {
    const struct {
        int w, h;
        std::vector<Tile> tiles;
    } cases[] = {
        {2048, 2048, {{0, 0, 2048, 2048}}},
        {2049, 1, {{0, 0, 2048, 1}, {1, 0, 1, 1}}},
        {5000,
         3000,
         {{0, 0, 2048, 2048},
          {1, 0, 2048, 2048},
          {2, 0, 904, 2048},
          {0, 1, 2048, 952},
          {1, 1, 2048, 952},
          {2, 1, 904, 952}}},
        {0, 0, {}},
        {1, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        ProcessorCutImage::Param param;
        ProcessorCutImage::planTiles(param, c.w, c.h, "pic");
        // This has to stop the test on a mismatch, because the loop below indexes param.tiles by
        // the expected count.
        ASSERT_EQ(param.tiles.size(), c.tiles.size());
        for (size_t i = 0; i < c.tiles.size(); ++i) {
            const Info& t = *param.tiles[i];
            const Tile& e = c.tiles[i];
            SCOPED_TRACE(i);
            EXPECT_EQ(t.name, "game_field/img/map/map_1/pic_cut" + std::to_string(i) + ".png");
            EXPECT_EQ(t.column, e.column);
            EXPECT_EQ(t.row, e.row);
            EXPECT_EQ(t.src.size.width, e.w);
            EXPECT_EQ(t.src.size.height, e.h);
            EXPECT_EQ(t.src.origin.x, 2048.f * float(e.column));
            EXPECT_EQ(t.src.origin.y, 2048.f * float(e.row));
            EXPECT_EQ(t.rect.origin.x, t.src.origin.x);
            // src counts from the top of the picture and rect from the bottom. At height 3000, the
            // upper row starts at 3000 - 0 - 2048 = 952 and the lower one at 3000 - 2048 - 952 =
            // 0.
            EXPECT_EQ(t.rect.origin.y, float(c.h) - t.src.origin.y - e.h) << "placed from the bottom";
            EXPECT_EQ(t.locRf3, LocRf3()) << "no position-to-cell function: the origin";
        }
        EXPECT_EQ(param.image->src.size.width, float(c.w));
        EXPECT_EQ(param.image->rect.size.height, float(c.h));
    }
}

// Places the picture by an anchor in its middle and checks that the tiles get their own centres,
// from which their cells are computed.
TEST_F(Processors, TileCentresOnTheMap) {
    ProcessorCutImage::Param param;
    param.image->anchor = engine::Vec2(0.5f, 0.5f);
    param.image->position = engine::Vec2(3000.f, 500.f);
    param.positionToLocRf3 = [](const engine::Vec2& p) { return LocRf3(p.x / 10.f, p.y / 10.f, 1.f); };
    ProcessorCutImage::planTiles(param, 4096, 2048, "wide");
    ASSERT_EQ(param.tiles.size(), 2u);
    EXPECT_EQ(param.image->rect.origin, engine::Vec2(3000.f - 2048.f, 500.f - 1024.f));
    EXPECT_EQ(param.tiles[0]->position, engine::Vec2(3000.f - 1024.f, 500.f));
    // The picture's left edge is at 3000 - 2048 = 952. The second tile starts 2048 further on and
    // its centre lies another 1024 on, at 4024, which the function above turns into 402.4.
    EXPECT_EQ(param.tiles[1]->position, engine::Vec2(3000.f + 1024.f, 500.f));
    EXPECT_EQ(param.tiles[1]->anchor, engine::Vec2(0.5f, 0.5f));
    EXPECT_EQ(param.tiles[1]->locRf3, LocRf3(402.4f, 50.f, 1.f));

    ProcessorCutImage::Param tall;
    ProcessorCutImage::planTiles(tall, 10, 5000, "tall");
    ASSERT_EQ(tall.tiles.size(), 3u);
    EXPECT_GT(tall.tiles[0]->position.y, tall.tiles[1]->position.y) << "row 0 is the top of the picture";
    EXPECT_GT(tall.tiles[1]->position.y, tall.tiles[2]->position.y);
    // 5000 is cut into 2048, 2048 and 904, so counted from the bottom the tiles start at 2952, 904
    // and 0.
    EXPECT_EQ(tall.tiles[0]->rect.origin.y, 5000.f - 2048.f);
}

// A pixel that tells where it came from.
uint8_t channel(int x, int y, int k) { return uint8_t((x * 7 + y * 131 + k * 57) & 0xFF); }

// Runs the whole way from a PNG in the package to tile files. One column more than a tile's width
// is enough to force a second tile, and two rows show whether the picture was turned upside down.
TEST_F(Processors, CutOfASmallPictureWritesItsTiles) {
    const int w = 2049, h = 2;
    std::vector<unsigned char> rgba(size_t(w) * h * 4);
    // Alpha is 255 throughout, and the comparison at the end covers only the three colour
    // channels.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 4; ++k) rgba[(size_t(y) * w + x) * 4 + k] = k == 3 ? 255 : channel(x, y, k);
    engine::Image picture;
    ASSERT_TRUE(picture.initWithRawData(rgba.data(), w, h));
    fs::create_directories(root / "pkg/game_field/img/map/map_1");
    ASSERT_TRUE(picture.saveToFile((root / "pkg/game_field/img/map/map_1/strip.png").string()));

    ProcessorCutImage cutter;
    ASSERT_TRUE(cutter.init());
    auto* param = static_cast<ProcessorCutImage::Param*>(cutter.getParam());
    ASSERT_NE(param, nullptr);
    // clean() leaves the image pointer null, so a new ImageInfo must be set before a name can be
    // given.
    param->clean();
    EXPECT_EQ(param->image, nullptr);
    param->image = new Info();
    param->image->name = "game_field/img/map/map_1/strip.png";
    // The cutter is handed the parameter it already owns, so setParam must leave that object
    // usable.
    cutter.setParam(param);
    cutter.start();

    ASSERT_EQ(param->tiles.size(), 2u);
    const int widths[] = {2048, 1};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // The tile's name is the picture's name without its extension, plus "_cut" and the index.
        const std::string name = "game_field/img/map/map_1/strip_cut" + std::to_string(i) + ".png";
        EXPECT_EQ(param->tiles[i]->name, name);
        engine::Image tile;
        ASSERT_TRUE(tile.initWithImageFile((root / "out" / name).string())) << "below the writable path";
        ASSERT_EQ(tile.getWidth(), widths[i]);
        ASSERT_EQ(tile.getHeight(), 2);
        // Column x of tile i is column x + 2048 * i of the picture, so the single column of tile 1
        // is compared with column 2048.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < widths[i]; ++x)
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(tile.getData()[(size_t(y) * widths[i] + x) * 4 + k], channel(x + 2048 * int(i), y, k))
                        << x << "," << y << "," << k;
    }
    EXPECT_EQ(written().size(), 2u);
    EXPECT_FALSE(fs::exists(root / "pkg/game_field/img/map/map_1/strip_cut0.png"));
}

// A file that is absent and one that is no picture must end the same way: no tiles, sizes of 0 and
// nothing written.
TEST_F(Processors, PictureThatCannotBeLoaded) {
    test_support::putFile(root / "pkg", "game_field/img/map/map_1/broken.png", "not a picture");
    for (const char* name : {"game_field/img/map/map_1/missing.png", "game_field/img/map/map_1/broken.png"}) {
        SCOPED_TRACE(name);
        ProcessorCutImage cutter;
        auto* param = static_cast<ProcessorCutImage::Param*>(cutter.getParam());
        param->image->name = name;
        param->image->position = engine::Vec2(5.f, 6.f);
        cutter.setParam(param);
        cutter.start();
        EXPECT_TRUE(param->tiles.empty());
        EXPECT_EQ(param->image->src.size.width, 0.f);
        EXPECT_EQ(param->image->rect.size.height, 0.f);
        // With a size of 0 the anchor shifts nothing, so the rectangle starts at the position
        // itself.
        EXPECT_EQ(param->image->rect.origin, engine::Vec2(5.f, 6.f));
    }
    EXPECT_TRUE(written().empty());
}

// The cutter accepts only its own kind of parameter. Another kind leaves it with none, not with
// the previous one, so start() has to cope with a null parameter.
TEST_F(Processors, ParameterOfAnotherKindLeavesTheCutterWithout) {
    ProcessorCutImage cutter;
    ProcessorBase::ParamBase bare;
    cutter.setParam(&bare);
    EXPECT_EQ(cutter.getParam(), nullptr);
    cutter.start();  // nothing to cut
    ProcessorCutImage::Param other;
    other.image->name = "game_field/img/map/map_1/none.png";
    cutter.setParam(&other);
    EXPECT_EQ(cutter.getParam(), &other);
    EXPECT_TRUE(written().empty());
}

TEST_F(Processors, PointCleanUpFindsSharedPositionsAndChangesNothing) {
    // Positions count as shared when they agree to two decimals. 1.001 becomes 1.00 and falls
    // together with ids 0 and 7, while 1.01 stays apart. That makes three distinct positions out
    // of five points. The ids have gaps so that a lookup of 3 can fail.
    const std::string table = "UTF8" + sylk_text::fromGrid({{"id", "locRf3"},
                                                            {"lead row"},
                                                            {"=0", "1,2,3"},
                                                            {"=1", "1.001,2,3"},
                                                            {"=2", "4,5,6"},
                                                            {"=7", "1,2,3"},
                                                            {"=9", "1.01,2,3"}});
    test_support::putFile(root / "pkg", MapPointMgr::kTablePath, table);
    ProcessorPointIdCleanUp cleanUp;
    EXPECT_STREQ(cleanUp.getHashCode(LocRf3(1.234f, -0.5f, 0.f)), "1.23,-0.50,0.00");
    EXPECT_STREQ(cleanUp.getHashCode(LocRf3(1.001f, 2.f, 3.f)), "1.00,2.00,3.00");
    ProcessorBase::ParamBase none;
    EXPECT_TRUE(cleanUp.init());
    // Unlike the cutter, this processor keeps a plain ParamBase.
    cleanUp.setParam(&none);
    EXPECT_EQ(cleanUp.getParam(), &none);
    cleanUp.start();
    ASSERT_NE(MapPointMgr::m_sSingleton, nullptr) << "the point table is made and loaded";
    EXPECT_EQ(cleanUp.lastPointCount(), 5);
    EXPECT_EQ(cleanUp.lastDistinctCount(), 3);
    EXPECT_EQ(cleanUp.lastDuplicateCount(), 2) << "ids 1 and 7 share the position of id 0";
    const MapPointMgr* points = MapPointMgr::m_sSingleton;
    // The point keeps its exact 1.001; rounding is used for the comparison only.
    EXPECT_EQ(*points->getPoint(1), LocRf3(1.001f, 2.f, 3.f));
    EXPECT_EQ(*points->getPoint(7), LocRf3(1.f, 2.f, 3.f));
    EXPECT_EQ(points->getPoint(3), nullptr);
    // The table is compared as a whole, so even rewriting it with the same points in another form
    // would fail.
    EXPECT_EQ(test_support::readFile(root / "pkg", MapPointMgr::kTablePath), table);
    EXPECT_TRUE(written().empty());
}

}  // namespace
}  // namespace editor_test
