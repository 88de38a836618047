// The grid brush: painting with the mouse into the grid data and the canvas, the colours of the
// brush values, redrawing after a load, the opacity, and the save and load messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <utility>

#include "Editor/MapGridView.h"
#include "GameRender/Map/Path/MapGridData.h"
#include "UI/UiTipLabel.h"
#include "engine/Image.h"
#include "engine/MessageBox.h"
#include "engine/Ref.h"
#include "tests/editor_view/EditorTestSupport.h"
#include "tests/editor_view/ScratchFiles.h"

namespace editor_test {
namespace {

namespace fs = std::filesystem;
using engine::Color4B;
using Button = engine::EventMouse::MouseButton;
using Type = engine::EventMouse::MouseEventType;

// Sends mouse events at cell positions to a grid view and checks each result twice: in the
// MapGridData the view was given and in the canvas texel of the same cell. The fixture owns the
// grid and shares it with the view, so the tests can change a value behind the view's back and see
// what load brings back. Files live in a scratch folder, with pkg for what is supplied and out for
// what is saved. The small uneven size makes a mix-up of rows and columns show.
constexpr int kW = 8, kH = 6, kMapId = 77;
const Color4B kNone(0, 0, 0, 0);
const Color4B kYellow(255, 255, 0, 204), kBlue(0, 0, 255, 204), kGreen(0, 255, 0, 204), kRed(255, 0, 0, 204),
    kCyan(0, 255, 255, 204);

class GridViewTest : public ScratchFiles {
protected:
    GridViewTest() : ScratchFiles("editor_grid_view") {}
    void SetUp() override {
        ScratchFiles::SetUp();
        // The one-pixel brush image.
        const unsigned char white[4] = {255, 255, 255, 255};
        engine::Image pixel;
        ASSERT_TRUE(pixel.initWithRawData(white, 1, 1));
        fs::create_directories(root / "pkg/game_field/img/editor");
        // Saved before the view is created, so the image is on disk when the view needs it.
        ASSERT_TRUE(pixel.saveToFile((root / "pkg" / MapGridView::kPixelImage).string()));
        map = makeMap(kW, kH);
        // The grid has to be set up before its address goes to the view. It is a member of the
        // fixture and so outlives the view, which TearDown releases.
        ASSERT_TRUE(grid.init(kW, kH, kMapId, map));
        view = MapGridView::create();
        ASSERT_NE(view, nullptr);
        // This reference keeps the view alive until TearDown releases it.
        view->retain();
        view->init(map, 0, &grid);
        view->cleanCanvas(false);
        // The tests count messages from zero, so anything shown during the setup must be gone.
        engine::clearMessageBoxes();
    }
    void TearDown() override {
        // The view goes before the map it was set up with. The pool is emptied after both, ahead
        // of the clean-up of the files.
        view->release();
        map->release();
        engine::AutoreleasePool::getInstance()->clear();
        ScratchFiles::TearDown();
    }
    // Takes x and y in cells: 3.5 and 2.5 are the middle of cell (3, 2), well away from its
    // borders. The right button is the default because it is the one that paints.
    void mouse(Type type, float x, float y, Button button = Button::BUTTON_RIGHT) {
        engine::EventMouse e(type);
        const PosW p = worldOfCell(map, x, y);
        e.setCursorPosition(p.x, p.y);
        e.setMouseButton(button);
        if (type == Type::MOUSE_DOWN) view->onMouseDown(&e);
        if (type == Type::MOUSE_MOVE) view->onMouseMove(&e);
        if (type == Type::MOUSE_UP) view->onMouseUp(&e);
    }
    // Painted texels carry the brush's hue (the blend of the brush sprite sets the exact bytes);
    // none is (0, 0, 0, 0).
    static bool sameHue(Color4B shown, Color4B brush) {
        if (brush == kNone) return shown == kNone;
        // Compares only which channels are zero. The five brush colours all differ in that
        // pattern: yellow has red and green, cyan green and blue, and the others one channel each.
        // Two shades of the same hue are not told apart.
        return (shown.r > 0) == (brush.r > 0) && (shown.g > 0) == (brush.g > 0) && (shown.b > 0) == (brush.b > 0) &&
               shown.a > 0;
    }
    // The cells holding value, and those whose canvas texel has the colour, must be exactly `cells`.
    void expectPainted(const std::set<std::pair<int, int>>& cells, uint16_t value, Color4B colour) {
        // Goes through all 48 cells, so paint outside the expected set fails as surely as a
        // missing cell.
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const bool in = cells.count({x, y}) != 0;
                EXPECT_EQ(grid.findLoc(x, y), in ? value : 0) << x << "," << y;
                EXPECT_TRUE(sameHue(view->canvasColorOf(x, y), in ? colour : kNone)) << x << "," << y;
            }
    }
    static std::set<std::pair<int, int>> rangeCells(Loc min, Loc max) {
        std::set<std::pair<int, int>> s;
        // The upper corner is not included: from (0, 0) to (kW, kH) is the whole grid.
        for (int y = min.y; y < max.y; ++y)
            for (int x = min.x; x < max.x; ++x) s.insert({x, y});
        return s;
    }

    Map45SpaceView* map = nullptr;
    MapGridData grid;
    MapGridView* view = nullptr;
};

TEST_F(GridViewTest, ClickPaintsTheCellUnderTheMouse) {
    mouse(Type::MOUSE_DOWN, 3.5f, 2.5f);
    // The tip is there only between press and release, so it has to be checked before the button
    // goes up.
    ASSERT_TRUE(view->getTipLabel()->isVisible());
    mouse(Type::MOUSE_UP, 3.5f, 2.5f);
    expectPainted({{3, 2}}, 1, kYellow);
    EXPECT_FALSE(view->getTipLabel()->isVisible());
    // Other buttons paint nothing.
    mouse(Type::MOUSE_DOWN, 5.5f, 1.5f, Button::BUTTON_LEFT);
    mouse(Type::MOUSE_UP, 5.5f, 1.5f, Button::BUTTON_LEFT);
    expectPainted({{3, 2}}, 1, kYellow);
}

TEST_F(GridViewTest, DragPaintsTheTouchersRangeAndShiftItsCentredRange) {
    struct Case {
        bool shift;
        Locf from, to;
    } cases[] = {
        {false, Locf(1.5f, 1.5f), Locf(4.5f, 3.5f)},
        {false, Locf(4.5f, 3.5f), Locf(1.5f, 0.5f)},  // reversed
        {false, Locf(5.5f, 3.5f), Locf(7.5f, 5.5f)},  // up to the last row and column
        {true, Locf(3.5f, 2.5f), Locf(5.5f, 4.5f)},
    };
    for (const Case& c : cases) {
        // Every case starts empty. With true the grid values must go as well, since expectPainted
        // wants 0 in each cell outside the new range.
        view->cleanCanvas(true);
        if (c.shift) view->onKeyPressed(engine::KeyCode::KEY_SHIFT, nullptr);
        // The range a toucher of its own reports for the same drag.
        LocRectToucher expected;
        // A second toucher on the same map gets the same drag, so the expected range follows the
        // toucher's own rules and the test checks only that the view paints that range.
        expected.init(map);
        expected.setIsApCenterRect(c.shift);
        expected.touch_began(worldOfCell(map, c.from.x, c.from.y));
        expected.touch_moved(worldOfCell(map, c.to.x, c.to.y));
        const LocRectToucher::LocRange r = expected.touch_ended(worldOfCell(map, c.to.x, c.to.y));
        mouse(Type::MOUSE_DOWN, c.from.x, c.from.y);
        mouse(Type::MOUSE_MOVE, c.to.x, c.to.y);
        mouse(Type::MOUSE_UP, c.to.x, c.to.y);
        std::set<std::pair<int, int>> cells;
        // A centred range can reach past the border of the grid, where nothing can be painted, so
        // those cells are left out.
        for (auto cell : rangeCells(r.minP, r.maxP))
            if (grid.isInside(cell.first, cell.second)) cells.insert(cell);
        // An empty set would let a view that paints nothing pass.
        ASSERT_FALSE(cells.empty()) << r.minP.x << "," << r.minP.y << " " << r.maxP.x << "," << r.maxP.y;
        expectPainted(cells, 1, kYellow);
        view->onKeyReleased(engine::KeyCode::KEY_SHIFT, nullptr);
        EXPECT_FALSE(view->getToucher().getIsApCenterRect());
    }
}

TEST_F(GridViewTest, BrushValuesShowTheirColoursAndTheEraserClears) {
    view->setBrush(3);
    view->drawLocRange(Loc(0, 0), Loc(kW, kH));
    expectPainted(rangeCells(Loc(0, 0), Loc(kW, kH)), 3, kGreen);
    view->setBrush(0);
    // The eraser clears columns 2 to 7 of rows 1 to 5, which is 30 of the 48 cells. The 18 left
    // are row 0 and the first two columns, still green.
    view->drawLocRange(Loc(2, 1), Loc(kW, kH));
    auto left = rangeCells(Loc(0, 0), Loc(kW, kH));
    for (auto c : rangeCells(Loc(2, 1), Loc(kW, kH))) left.erase(c);
    expectPainted(left, 3, kGreen);
    // drawLocs paints single cells with its value and keeps the brush.
    view->drawLocs({Loc(7, 5)}, 4);
    EXPECT_EQ(grid.findLoc(7, 5), 4);
    EXPECT_TRUE(sameHue(view->canvasColorOf(7, 5), kRed));
    EXPECT_EQ(view->getBrush(), 0);
}

TEST_F(GridViewTest, LoadRedrawsOnlyTheValuesWithAColour) {
    struct Cell {
        int x, y;
        uint16_t value;
        // The rows with 0x401, 5 and 9 must be loaded but not drawn. 0x401 contains the bit of
        // value 1 and still isn't yellow, so the colour is chosen by the whole value.
        Color4B shown;
    } cells[] = {{0, 0, 0x401, kNone}, {1, 0, 1, kYellow}, {2, 0, 2, kBlue}, {3, 0, 3, kGreen},
                 {4, 0, 4, kRed},      {5, 0, 8, kCyan},   {6, 0, 5, kNone}, {7, 5, 9, kNone}};
    MapGridData stored;
    // Has the same size and id as the view's grid; the id also gives the file path.
    ASSERT_TRUE(stored.init(kW, kH, kMapId, map));
    for (const Cell& c : cells) stored.setLoc(c.x, c.y, c.value);
    const fs::path file = root / "pkg" / MapGridData::filePath(kMapId);
    fs::create_directories(file.parent_path());
    // The file is written here directly and not through the view, so loading is tested without
    // relying on save.
    const auto bytes = stored.saveToBytes();
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    view->drawLocRange(Loc(0, 1), Loc(kW, kH));  // painted before: the load replaces it
    view->load();
    EXPECT_TRUE(engine::messageBoxes().empty());
    for (const Cell& c : cells) {
        EXPECT_EQ(grid.findLoc(c.x, c.y), c.value);
        EXPECT_TRUE(sameHue(view->canvasColorOf(c.x, c.y), c.shown)) << c.value;
    }
    EXPECT_EQ(view->canvasColorOf(3, 3), kNone);
    // A redrawn texel is the one painting the value gives.
    for (const Cell& c : cells) {
        // Row 3 is empty after the load and each column is used once. The comparison is exact
        // here: painting a value and redrawing it after a load must give the same bytes.
        view->drawLocs({Loc(c.x, 3)}, c.value);
        EXPECT_EQ(view->canvasColorOf(c.x, 3), view->canvasColorOf(c.x, c.y)) << c.value;
    }
    for (const Cell& c : cells) grid.setLoc(c.x, 3, 0);
    // Opacity changes the sprite, not the texels.
    view->setCanvasOpacity(128);
    EXPECT_EQ(view->getCanvasSprite()->getOpacity(), 128);
    EXPECT_TRUE(sameHue(view->canvasColorOf(1, 0), kYellow));
}

TEST_F(GridViewTest, SaveAndLoadReportTheirOutcome) {
    view->load();  // no grid file
    ASSERT_EQ(engine::messageBoxes().size(), 1u);
    EXPECT_EQ(engine::messageBoxes()[0].message, "load failed!");
    EXPECT_EQ(engine::messageBoxes()[0].title, "info");
    view->drawLocRange(Loc(1, 1), Loc(2, 2));
    // Read from the grid instead of being assumed, so the test doesn't depend on the brush the
    // view starts with.
    const uint16_t saved = grid.findLoc(1, 1);
    view->save();
    ASSERT_EQ(engine::messageBoxes().size(), 2u);
    EXPECT_EQ(engine::messageBoxes()[1].message, "save ok!");
    const fs::path file = root / "out" / MapGridData::filePath(kMapId);
    EXPECT_TRUE(fs::exists(file));
    // Load reads what save wrote.
    grid.setLoc(1, 1, uint16_t(saved + 1));
    view->load();
    // A load that succeeds shows no message, so the count stays at two.
    EXPECT_EQ(engine::messageBoxes().size(), 2u) << engine::messageBoxes().back().message;
    EXPECT_EQ(grid.findLoc(1, 1), saved);
    // A write that fails is reported and leaves the saved file whole.
    const auto before = fs::file_size(file);
    grid.setLoc(1, 1, uint16_t(saved + 1));
    // A folder of that name stands where the temporary file has to go, so the write can't succeed.
    // The unchanged size and the load that follows show that the saved file was not touched.
    fs::create_directories(file.string() + ".tmp");
    view->save();
    EXPECT_EQ(engine::messageBoxes().back().message, "save failed!");
    EXPECT_EQ(fs::file_size(file), before);
    view->load();
    EXPECT_EQ(grid.findLoc(1, 1), saved);
    fs::remove(file.string() + ".tmp");
    // This grid was never given a size, so there is nothing to save and the view has to report it.
    MapGridData empty;
    MapGridView* bare = MapGridView::create();
    bare->retain();
    bare->init(map, 0, &empty);
    bare->save();
    EXPECT_EQ(engine::messageBoxes().back().message, "save failed!");
    bare->release();
}

TEST(GridViewBrush, ValuesToBrushIndex) {
    // Values 0 to 4 are their own index and 8 is the fifth brush. The others, with 0x401 among
    // them, fall back to 0, which is why a load draws nothing for them.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4},    {5, 0},
                                         {6, 0}, {7, 0}, {8, 5}, {9, 0}, {0x401, 0}};
    for (auto [value, index] : cases) EXPECT_EQ(MapGridView::bits_to_brushIndex(value), index) << value;
}

}  // namespace
}  // namespace editor_test
