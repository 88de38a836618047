#pragma once
// The geometry of the 45-degree map: grid size, diamond cell size, origin and height scale, and
// every conversion between the coordinate families that needs no scene graph. The map view owns
// one and adds the conversions from world space.
//
// A ground cell point (lx, ly) in Locf is drawn at
//     PosL = ((lx + ly) * w / 2, (ly - lx) * h / 2) + origin
// and a height z lifts the picture by z * s pixels, s = length(w / 2, h / 2) / 0.7905694.
#include <array>
#include <vector>

#include "GameRender/Map/Map45Types.h"

class Map45Space {
public:
    static constexpr float kLocEpsilon = 0.00002f;
    static constexpr float kHeightScaleDivisor = 0.7905694f;

    Map45Space() = default;
    // Grid of W x H cells, diamond cells of cellW x cellH pixels, PosL of the corner of cell (0, 0).
    void setGeometry(int gridW, int gridH, float cellW, float cellH, const PosL& origin);

    float getGridW() const { return _gridW; }
    float getGridH() const { return _gridH; }
    float getCellW() const { return _cellW; }
    float getCellH() const { return _cellH; }
    float getHeightScale() const { return _heightScale; }
    const PosL& getOrigin() const { return _origin; }
    // (int(W / 2), int(H / 2)): LocRf = Locf - centre.
    int getCenterX() const { return _centerX; }
    int getCenterY() const { return _centerY; }
    engine::Vec2 getCenterOffset() const { return {float(_centerX), float(_centerY)}; }

    // ---- ground and height ----
    LocRf convert_PosL_to_LocRf(const PosL& p) const;
    Locf convert_PosL_to_Locf(const PosL& p) const;
    LocRf3 convert_PosL_to_LocRf3(const PosL& p) const { return {convert_PosL_to_LocRf(p), 0.f}; }
    PosL convert_LocRf3_to_PosL(const LocRf3& v) const;
    PosL convert_LocRf_to_PosL(const LocRf& v) const { return convert_LocRf3_to_PosL({v, 0.f}); }
    // A Locf with a height.
    PosL convert_Locf3_to_PosL(const Locf3& v) const;
    PosL convert_Locf_to_PosL(const Locf& v) const { return convert_Locf3_to_PosL({v, 0.f}); }
    // The ground Locf under the drawn point of v.
    Locf convert_LocRf3_to_Locf(const LocRf3& v) const;
    // The cell under the drawn point of v (both coordinates floored; cells off the grid come out
    // negative or at least W, H; clamped to the int16 range).
    Loc convert_LocRf3_to_Loc(const LocRf3& v) const;
    // The same straight from the sizes, without the PosL round trip.
    Locf convert_LocRf3_to_Locf_fast(const LocRf3& v) const;
    Loc convert_LocRf3_to_Loc_fast(const LocRf3& v) const;
    // The LocRf3 of height z drawn at the same screen point as the ground point l.
    LocRf3 convert_Locf_to_LocRf3(const Locf& l, float z) const;
    // The corner point of a cell.
    PosL convert_Loc_to_PosL(const Loc& c) const;
    // The corner points of the cells (a.x, a.y), (b.x, a.y), (b.x, b.y), (a.x, b.y).
    std::array<PosL, 4> convert_Locs_to_PosRect(const Loc& a, const Loc& b) const;
    // The PosL offsets of the cell rectangle (0, 0)-(w, h) from the corner of cell (0, 0), in the
    // order (0, 0), (w, 0), (w, h), (0, h), and their mean.
    void convert_LocSize_to_PosRect(const Loc& size, std::array<PosL, 4>& corners, PosL& centre) const;
    // A vertical distance in map pixels as a height.
    float convert_PosLy_to_LocRf3z(float dy) const;

    // Rewrites the points in place (truncated to whole numbers, then made relative to the grid
    // centre, each when asked) and appends the move path to out: every segment is cut into steps of
    // about half a cell; the first and last segments by their exact length, the others as one
    // straight (1) or diagonal (1.414) step. False for no points (out unchanged).
    bool convert_Locs_to_movepath(std::vector<engine::Vec2>& points, bool truncate, bool relative,
                                  std::vector<engine::Vec2>& out) const;

    // ---- angles and boxes (no geometry needed) ----
    // -atan2(y, x) in degrees.
    static float convert_LocRf3_to_angleRaw(const LocRf3& direction);
    // The raw angle normalised to (-180, 180], then by sector: (-135, -45] -90, (-45, 45] 0,
    // (45, 135) 90, otherwise 180. A non-finite angle counts as 0.
    static int convert_angleRaw_to_angleFix(float raw);
    // Whether p lies in the box from a up to max(a, b) on each axis, edges included.
    static bool checkIsRect3DContainsLocRf3(const LocRf3& a, const LocRf3& b, const LocRf3& p);
    // Floors into the int16 range.
    static int16_t floorToInt16(float v);

private:
    float _gridW = 0.f;
    float _gridH = 0.f;
    int _centerX = 0;
    int _centerY = 0;
    float _cellW = 1.f;
    float _cellH = 1.f;
    float _heightScale = 0.f;
    PosL _origin;
};
