#pragma once
// Drag rectangles over the play map for the editor views, shown on the map's debug draw layer
// (the first child of layer 12) while the drag lasts.
//
// LocRectToucher works in grid cells: the rectangle is a range of whole cells, drawn as the
// diamond outline of the cells' corner points. PosRectToucher works in map pixels (the map view's
// node space): the rectangle is axis-aligned. The owner calls the touch operations from its mouse
// handlers and decides itself when a drag goes on: touch_ended hides the drawing but leaves the
// drag flag set.
//
// Both hold the map view and its draw layer without owning them. Main thread only.
#include <array>

#include "GameRender/Map/Map45Types.h"

class Map45LayerDrawView;
class Map45SpaceView;

class LocRectToucher {
public:
    // The low and the high corner of a cell range; -1 everywhere for a drag never begun.
    struct LocRange {
        Loc minP;
        Loc maxP;
    };
    using PosRect = std::array<PosL, 4>;

    // Takes the map and its draw layer (the first child of layer 12).
    void init(Map45SpaceView* view);

    void touch_began(const PosW& p);
    void touch_moved(const PosW& p);
    // The ordered range of the drag (centred in centred mode); hides the drawing.
    LocRange touch_ended(const PosW& p);
    // The range of the current fields, without looking at isTouching and without hiding.
    LocRange calcLocRange() const;
    // The start cell, one cell further on both axes in centred mode.
    Loc calcLocStart() const;
    void setIsApCenterRect(bool centred) { isApCenterRect = centred; }
    bool getIsApCenterRect() const { return isApCenterRect; }
    bool getIsTouching() const { return isTouching; }
    void clean_range();
    // Shows the draw layer with the outline of the cells a to b.
    void showLocRange(const Loc& a, const Loc& b);

    // The cell under a world point (floored: a coordinate between -1 and 0 gives -1).
    Loc convert_posW_to_loc(const PosW& p) const;
    // The corner point of a cell in the map's node space.
    PosL convert_Loc_to_PosL(const Loc& c) const;
    // The corner points of (a.x, a.y), (b.x, a.y), (b.x, b.y), (a.x, b.y).
    PosRect convert_Locs_to_PosRect(const Loc& a, const Loc& b) const;
    // Rewrites a start and an end cell in place into the rectangle centred on the start.
    static void convert_locRangeAb_to_locRangeApCenter(Loc& a, Loc& b);
    // The per-axis ordered corners of the current drag.
    void swap(LocRange& range) const;
    // The cells of a width x height block around (x, y).
    static void find_locs_minP_maxP_byAp(int x, int y, int width, int height, Loc& minP, Loc& maxP);

private:
    // The pair to draw or to order: centred in centred mode.
    void drawPair(Loc& a, Loc& b) const;
    static LocRange ordered(const Loc& a, const Loc& b);

    Map45SpaceView* mapView = nullptr;
    bool isTouching = false;
    Loc locStart;
    Loc locEnd;
    Map45LayerDrawView* drawView = nullptr;
    bool isApCenterRect = false;
};

class PosRectToucher {
public:
    using PosRect = std::array<PosL, 4>;

    void init(Map45SpaceView* view);

    void touch_began(const PosW& p);
    void touch_moved(const PosW& p);
    // Hides the drawing; the last rectangle stays for getPosRect.
    void touch_ended(const PosW& p);
    PosRect getPosRect() const { return posRect; }
    bool getIsTouching() const { return isTouching; }
    void clean_range();

    // The point in the map view's node space.
    PosL convert_posW_to_posL(const PosW& p) const;
    // The corners low, low + (width, 0), high, low + (0, height) of the box spanned by a and b.
    static PosRect convert_pos_to_posRect(const PosL& a, const PosL& b);
    // Orders the two points per axis: afterwards a.x <= b.x and a.y <= b.y.
    static void swap(PosL& a, PosL& b);

private:
    Map45SpaceView* mapView = nullptr;
    bool isTouching = false;
    PosL posStart;
    PosL posEnd;
    Map45LayerDrawView* drawView = nullptr;
    PosRect posRect{};
};
