/*
 * Turns the press, move and release of a drag into a rectangle, in whole cells or in map pixels,
 * and keeps the outline on the debug draw layer in step with it. Both classes fix the start at the
 * press and replace the end on each move, so the result at release comes from the last move, not
 * from the release point. init must run first, once the layer has its child, because the draw view
 * is looked up there and kept. Without a draw view the drag is still tracked, just not shown.
 */
#include "Editor/RectToucher.h"

#include <algorithm>
#include <cstdlib>

#include "GameRender/Map/Map45LayerDrawView.h"
#include "GameRender/Map/Map45SpaceView.h"

namespace {

// Gives null when the layer is absent or empty, or when its first child is of another type;
// callers test for that before drawing.
Map45LayerDrawView* drawLayerOf(Map45SpaceView* view) {
    engine::Node* layer = view ? view->getLayer(Map45SpaceView::kLayer_DebugDraw) : nullptr;
    if (!layer || layer->getChildren().empty()) return nullptr;
    return dynamic_cast<Map45LayerDrawView*>(layer->getChildren().front());
}

int16_t i16(int v) { return int16_t(v); }

}  // namespace

// ---- cells --------------------------------------------------------------------------------------

void LocRectToucher::init(Map45SpaceView* view) {
    mapView = view;
    drawView = drawLayerOf(view);
}

// Shifts the map's centre-relative coordinates by the centre cell before flooring: -3.5 with
// centre 10 becomes 6.5, so cell 6.
Loc LocRectToucher::convert_posW_to_loc(const PosW& p) const {
    if (!mapView) return Loc();
    const LocRf r = mapView->convert_posW_to_LocRf(p);
    return Loc(Map45Space::floorToInt16(r.x + float(mapView->getCenterX())),
               Map45Space::floorToInt16(r.y + float(mapView->getCenterY())));
}

PosL LocRectToucher::convert_Loc_to_PosL(const Loc& c) const {
    return mapView ? mapView->convert_Loc_to_PosL(c) : PosL();
}

LocRectToucher::PosRect LocRectToucher::convert_Locs_to_PosRect(const Loc& a, const Loc& b) const {
    return mapView ? mapView->convert_Locs_to_PosRect(a, b) : PosRect{};
}

// The drag's length sets the size and its direction is dropped. From (10, 10) to (13, 14), dx is 3
// and dy is 4, giving (10, 9) to (12, 12): 3 by 4 cells counted inclusively, around (11, 11), the
// cell calcLocStart reports.
void LocRectToucher::convert_locRangeAb_to_locRangeApCenter(Loc& a, Loc& b) {
    const int16_t dx = i16(std::abs(b.x - a.x));
    const int16_t dy = i16(std::abs(b.y - a.y));
    const Loc start(i16(a.x + 1 - dx / 2), i16(a.y + 1 - dy / 2));
    const Loc end(i16(a.x + dx / 2 + dx % 2), i16(a.y + dy / 2 + dy % 2));
    a = start;
    b = end;
}

// Works on copies, so locStart and locEnd keep the raw drag and the next move does not centre an
// already centred pair.
void LocRectToucher::drawPair(Loc& a, Loc& b) const {
    a = locStart;
    b = locEnd;
    if (isApCenterRect) convert_locRangeAb_to_locRangeApCenter(a, b);
}

LocRectToucher::LocRange LocRectToucher::ordered(const Loc& a, const Loc& b) {
    return {Loc(std::min(a.x, b.x), std::min(a.y, b.y)), Loc(std::max(a.x, b.x), std::max(a.y, b.y))};
}

void LocRectToucher::touch_began(const PosW& p) {
    const Loc s = convert_posW_to_loc(p);
    isTouching = true;
    locStart = s;
    // One cell further on both axes, since the outline joins corner points and equal ends would
    // enclose nothing. In centred mode a press without a move therefore yields the single cell
    // (s.x + 1, s.y + 1).
    locEnd = Loc(i16(s.x + 1), i16(s.y + 1));
    showLocRange(locStart, locEnd);
}

void LocRectToucher::touch_moved(const PosW& p) {
    if (!isTouching) return;
    locEnd = convert_posW_to_loc(p);
    Loc a, b;
    drawPair(a, b);
    if (drawView) drawView->setLocRc(convert_Locs_to_PosRect(a, b));
}

LocRectToucher::LocRange LocRectToucher::touch_ended(const PosW& p) {
    if (!isTouching) return {Loc(-1, -1), Loc(-1, -1)};
    const LocRange range = calcLocRange();
    if (drawView) drawView->setVisible(false);
    return range;
}

LocRectToucher::LocRange LocRectToucher::calcLocRange() const {
    Loc a, b;
    drawPair(a, b);
    return ordered(a, b);
}

Loc LocRectToucher::calcLocStart() const {
    return isApCenterRect ? Loc(i16(locStart.x + 1), i16(locStart.y + 1)) : locStart;
}

void LocRectToucher::clean_range() {
    if (drawView) drawView->reset_locRc();
}

void LocRectToucher::showLocRange(const Loc& a, const Loc& b) {
    if (!drawView) return;
    drawView->setVisible(true);
    drawView->setLocRc(convert_Locs_to_PosRect(a, b));
}

// Takes the raw drag even in centred mode, unlike calcLocRange.
void LocRectToucher::swap(LocRange& range) const { range = ordered(locStart, locEnd); }

// Both corners are inclusive, and an even size has its extra cell on the low side: around x = 10,
// width 3 gives 9 to 11 and width 4 gives 8 to 11.
void LocRectToucher::find_locs_minP_maxP_byAp(int x, int y, int width, int height, Loc& minP, Loc& maxP) {
    minP = Loc(i16(x - (width >> 1)), i16(y - (height >> 1)));
    maxP = Loc(i16(x + (width >> 1) + width % 2 - 1), i16(y + (height >> 1) + height % 2 - 1));
}

// ---- pixels -------------------------------------------------------------------------------------

void PosRectToucher::init(Map45SpaceView* view) {
    mapView = view;
    drawView = drawLayerOf(view);
}

PosL PosRectToucher::convert_posW_to_posL(const PosW& p) const {
    return mapView ? mapView->convert_posW_to_PosL(p) : p;
}

PosRectToucher::PosRect PosRectToucher::convert_pos_to_posRect(const PosL& a, const PosL& b) {
    const PosL lo(std::min(a.x, b.x), std::min(a.y, b.y));
    const PosL hi(std::max(a.x, b.x), std::max(a.y, b.y));
    const PosL size = hi - lo;
    return {lo, lo + PosL(size.x, 0.f), hi, lo + PosL(0.f, size.y)};
}

// The corners may mix: (5, 1) and (2, 7) become (2, 1) and (5, 7).
void PosRectToucher::swap(PosL& a, PosL& b) {
    // The std:: is needed, as the member swap would otherwise hide the library's.
    if (a.x > b.x) std::swap(a.x, b.x);
    if (a.y > b.y) std::swap(a.y, b.y);
}

void PosRectToucher::touch_began(const PosW& p) {
    isTouching = true;
    posStart = posEnd = convert_posW_to_posL(p);
    // Computed before the draw view is tested, so getPosRect also works when nothing is drawn.
    posRect = convert_pos_to_posRect(posStart, posEnd);
    if (!drawView) return;
    drawView->setPosRc(posRect);
    drawView->setVisible(true);
}

void PosRectToucher::touch_moved(const PosW& p) {
    if (!isTouching) return;
    posEnd = convert_posW_to_posL(p);
    posRect = convert_pos_to_posRect(posStart, posEnd);
    if (drawView) drawView->setPosRc(posRect);
}

void PosRectToucher::touch_ended(const PosW& p) {
    if (isTouching && drawView) drawView->setVisible(false);
}

void PosRectToucher::clean_range() {
    if (drawView) drawView->reset_posRc();
}
