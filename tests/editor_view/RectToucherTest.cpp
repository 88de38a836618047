// The drag rectangles in cells and in pixels, on a bare 16 x 16 map.
#include "Editor/RectToucher.h"

#include <gtest/gtest.h>

#include "GameRender/Map/Map45LayerDrawView.h"
#include "engine/Ref.h"
#include "tests/editor_view/EditorTestSupport.h"

namespace editor_test {
namespace {

// Both touchers are bound to the same map and draw into the same view, the first child of its
// debug layer. A test therefore sees the drawing of whichever toucher acted last.
class Touchers : public ::testing::Test {
protected:
    void SetUp() override {
        map = makeMap(16, 16);
        draw = dynamic_cast<Map45LayerDrawView*>(
            map->getLayer(Map45SpaceView::kLayer_DebugDraw)->getChildren().front());
        ASSERT_NE(draw, nullptr);
        cells.init(map);
        pixels.init(map);
    }
    // makeMap leaves the caller a reference, which is given back here before the pool is cleared.
    void TearDown() override {
        map->release();
        engine::AutoreleasePool::getInstance()->clear();
    }
    // The middle of a cell.
    PosW at(int x, int y) const { return worldOfCell(map, float(x) + 0.5f, float(y) + 0.5f); }
    // A drag from cell a to cell b with `moves` move events on b, ended on b.
    LocRectToucher::LocRange drag(Loc a, Loc b, int moves) {
        // The order matters: without touch_began the later calls do nothing, as the first test
        // shows. With moves at 0 this is a plain click.
        cells.touch_began(at(a.x, a.y));
        for (int i = 0; i < moves; ++i) cells.touch_moved(at(b.x, b.y));
        return cells.touch_ended(at(b.x, b.y));
    }

    Map45SpaceView* map = nullptr;
    Map45LayerDrawView* draw = nullptr;
    LocRectToucher cells;
    PosRectToucher pixels;
};

void expectRange(const LocRectToucher::LocRange& r, Loc lo, Loc hi) {
    EXPECT_EQ(r.minP.x, lo.x);
    EXPECT_EQ(r.minP.y, lo.y);
    EXPECT_EQ(r.maxP.x, hi.x);
    EXPECT_EQ(r.maxP.y, hi.y);
}

// The eight marker values all differ, so any write to the outline would be noticed. Without a drag
// the returned range is (-1, -1) at both ends, which no cell of the map has.
TEST_F(Touchers, EndWithoutABeginGivesMinusOneAndLeavesTheDrawingAlone) {
    const Map45LayerDrawView::Corners mark = {PosL(1, 2), PosL(3, 4), PosL(5, 6), PosL(7, 8)};
    draw->setLocRc(mark);
    expectRange(cells.touch_ended(at(3, 3)), Loc(-1, -1), Loc(-1, -1));
    EXPECT_EQ(draw->getLocRc(), mark);
    EXPECT_FALSE(draw->isVisible());
    cells.touch_moved(at(3, 3));
    EXPECT_EQ(draw->getLocRc(), mark) << "no drag, no drawing";
}

// Without a move the high corner lies one past the cell, so (5, 7) gives (5, 7) to (6, 8). One
// move event on the same cell replaces that with the cell under the pointer, and low and high
// become equal.
TEST_F(Touchers, ClickWithAndWithoutAMove) {
    cells.touch_began(at(5, 7));
    EXPECT_TRUE(draw->isVisible());
    EXPECT_EQ(draw->getLocRc(), cells.convert_Locs_to_PosRect(Loc(5, 7), Loc(6, 8))) << "the start cell's outline";
    expectRange(cells.touch_ended(at(5, 7)), Loc(5, 7), Loc(6, 8));
    EXPECT_FALSE(draw->isVisible());
    EXPECT_TRUE(cells.getIsTouching()) << "the owner decides when the drag is over";

    expectRange(drag(Loc(5, 7), Loc(5, 7), 1), Loc(5, 7), Loc(5, 7));
    const auto& rc = draw->getLocRc();
    EXPECT_EQ(rc[0], rc[2]) << "an outline without area";
}

// In this mode the length of the drag sets the size of a block around the start cell. In the wider
// cases the high corner lies one past the block: 9 to 12 on x means cells 9, 10 and 11.
TEST_F(Touchers, CentredDrags) {
    cells.setIsApCenterRect(true);
    struct Case {
        Loc start, end, lo, hi;
    } cases[] = {
        {Loc(10, 10), Loc(10, 10), Loc(10, 10), Loc(11, 11)},  // a move on the start cell
        {Loc(10, 10), Loc(11, 10), Loc(11, 10), Loc(11, 11)},  // one cell away on x: low x == high x
        {Loc(10, 10), Loc(14, 10), Loc(9, 10), Loc(12, 11)},   // four to the right: three cells around 10
        {Loc(10, 10), Loc(12, 10), Loc(10, 10), Loc(11, 11)},  // two: the start cell alone
        {Loc(10, 10), Loc(6, 10), Loc(9, 10), Loc(12, 11)},    // four to the left is the same block
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.end.x << "," << c.end.y);
        expectRange(drag(c.start, c.end, 1), c.lo, c.hi);
    }
    EXPECT_EQ(cells.calcLocStart(), Loc(11, 11));
}

// The low and high corners are sorted, and touch_ended, calcLocRange and swap agree on them.
// calcLocStart still gives (8, 9), where the drag began.
TEST_F(Touchers, ReversedDragStartsAtTheEndCell) {
    expectRange(drag(Loc(8, 9), Loc(3, 4), 2), Loc(3, 4), Loc(8, 9));
    expectRange(cells.calcLocRange(), Loc(3, 4), Loc(8, 9));
    LocRectToucher::LocRange r;
    cells.swap(r);
    expectRange(r, Loc(3, 4), Loc(8, 9));
    EXPECT_EQ(cells.calcLocStart(), Loc(8, 9));
}

// Negative values show the difference from cutting off the fraction: -0.5 must give -1, not 0.
// Cells outside the map are returned as they are, not pulled back to its edge.
TEST_F(Touchers, CellOfAWorldPointIsTheFloor) {
    // A corner point belongs to the cell on its higher side.
    EXPECT_EQ(cells.convert_posW_to_loc(map->convertToWorldSpace(map->convert_Loc_to_PosL(Loc(3, 5)))), Loc(3, 5));
    EXPECT_EQ(cells.convert_posW_to_loc(worldOfCell(map, -0.5f, 2.5f)), Loc(-1, 2));
    EXPECT_EQ(cells.convert_posW_to_loc(worldOfCell(map, 2.5f, -0.25f)), Loc(2, -1));
    EXPECT_EQ(cells.convert_posW_to_loc(worldOfCell(map, 15.99f, 0.f)), Loc(15, 0));
}

// Here the high corner is part of the block. An even size puts the extra cell on the low side:
// height 4 around 10 runs from 10 - 2 = 8 to 8 + 4 - 1 = 11. The result may lie outside the map.
TEST_F(Touchers, BlockAroundACell) {
    struct Case {
        int x, y, w, h;
        Loc lo, hi;
    } cases[] = {
        {10, 10, 3, 4, Loc(9, 8), Loc(11, 11)},
        {10, 10, 1, 1, Loc(10, 10), Loc(10, 10)},
        {0, 0, 2, 2, Loc(-1, -1), Loc(0, 0)},
    };
    for (const Case& c : cases) {
        Loc lo, hi;
        LocRectToucher::find_locs_minP_maxP_byAp(c.x, c.y, c.w, c.h, lo, hi);
        EXPECT_EQ(lo, c.lo) << c.w << "x" << c.h;
        EXPECT_EQ(hi, c.hi) << c.w << "x" << c.h;
    }
}

TEST_F(Touchers, PixelDrag) {
    pixels.touch_began(PosW(100, 50));
    EXPECT_TRUE(draw->isVisible());
    EXPECT_EQ(draw->getPosRc()[0], draw->getPosRc()[2]) << "a rectangle of no size";
    pixels.touch_moved(PosW(40, 80));
    // Corner 0 is the low one and the others follow around the rectangle, whichever way the drag
    // went. The map is at the origin here, so world and map positions are equal.
    const PosRectToucher::PosRect want = {PosL(40, 50), PosL(100, 50), PosL(100, 80), PosL(40, 80)};
    EXPECT_EQ(draw->getPosRc(), want);
    pixels.touch_ended(PosW(40, 80));
    EXPECT_FALSE(draw->isVisible());
    EXPECT_EQ(pixels.getPosRect(), want) << "kept for the owner";
    pixels.clean_range();
    EXPECT_EQ(draw->getPosRc()[1], PosL());

    PosL a(5, 9), b(1, 20);
    // Each axis is sorted on its own: x is exchanged, while y is already in order and stays.
    PosRectToucher::swap(a, b);
    EXPECT_EQ(a, PosL(1, 9));
    EXPECT_EQ(b, PosL(5, 20));
}

TEST_F(Touchers, PixelsFollowTheMapNodeSpace) {
    map->setPosition(engine::Vec2(30, -20));
    pixels.touch_began(PosW(130, 30));
    // The map's offset is taken off: 130 - 30 = 100 and 30 + 20 = 50.
    EXPECT_EQ(pixels.getPosRect()[0], PosL(100, 50));
}

// Neither toucher has been given a map with init, so these calls must get by without a draw view.
TEST(TouchersUnbound, DoNothingWithoutAMap) {
    LocRectToucher cells;
    PosRectToucher pixels;
    cells.touch_began(PosW(1, 1));
    cells.showLocRange(Loc(0, 0), Loc(1, 1));
    cells.clean_range();
    // The same result as an unmoved click on cell (0, 0).
    expectRange(cells.touch_ended(PosW(1, 1)), Loc(0, 0), Loc(1, 1));
    pixels.touch_began(PosW(1, 1));
    pixels.touch_moved(PosW(4, 5));
    pixels.touch_ended(PosW(4, 5));
    pixels.clean_range();
    // The rectangle is still worked out from the points as given, and corner 2 is the high one.
    EXPECT_EQ(pixels.getPosRect()[2], PosL(4, 5));
}

}  // namespace
}  // namespace editor_test
