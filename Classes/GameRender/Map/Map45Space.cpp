/*
 * Converts between map pixels (PosL), cell coordinates counted from the grid corner (Locf, Loc)
 * and from the grid centre (LocRf), using the sizes that setGeometry stores. The centre-based
 * forms are the corner-based ones shifted by the integer centre. Height exists in PosL only as a
 * vertical lift, so converting back yields the ground point under the picture, not the original x,
 * y and z. Movement paths, angles and the box test do not use the cell sizes.
 */
#include "GameRender/Map/Map45Space.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr float kRadToDeg = 57.29577951308232f;
}

void Map45Space::setGeometry(int gridW, int gridH, float cellW, float cellH, const PosL& origin) {
    _gridW = float(gridW);
    _gridH = float(gridH);
    // Integer halves keep the centre on a cell corner: a side of 5 gives 2, so LocRf and Locf
    // differ by whole cells.
    _centerX = gridW / 2;
    _centerY = gridH / 2;
    _cellW = cellW;
    _cellH = cellH;
    _origin = origin;
    _heightScale = std::sqrt(cellW * cellW * 0.25f + cellH * cellH * 0.25f) / kHeightScaleDivisor;
}

int16_t Map45Space::floorToInt16(float v) {
    // Only NaN differs from itself; it becomes 0. The range is tested before the cast, since
    // casting an out-of-range float is undefined. Flooring takes -0.5 to -1, not to cell 0.
    if (!(v == v)) return 0;
    float f = std::floor(v);
    if (f < float(std::numeric_limits<int16_t>::min())) return std::numeric_limits<int16_t>::min();
    if (f > float(std::numeric_limits<int16_t>::max())) return std::numeric_limits<int16_t>::max();
    return int16_t(f);
}

Locf Map45Space::convert_PosL_to_Locf(const PosL& p) const {
    float dx = (p.x - _origin.x) / _cellW;
    float dy = (p.y - _origin.y) / _cellH;
    // The epsilon keeps a point that rounding left just below a whole number in its cell: 2.99999
    // becomes 3.00001 and floors to 3.
    return {dx - dy + kLocEpsilon, dx + dy + kLocEpsilon};
}

LocRf Map45Space::convert_PosL_to_LocRf(const PosL& p) const { return convert_PosL_to_Locf(p) - getCenterOffset(); }

PosL Map45Space::convert_Locf3_to_PosL(const Locf3& v) const {
    return {(v.x + v.y) * _cellW * 0.5f + _origin.x, (v.y - v.x) * _cellH * 0.5f + _origin.y + v.z * _heightScale};
}

PosL Map45Space::convert_LocRf3_to_PosL(const LocRf3& v) const {
    return convert_Locf3_to_PosL({v.x + float(_centerX), v.y + float(_centerY), v.z});
}

Locf Map45Space::convert_LocRf3_to_Locf(const LocRf3& v) const {
    return convert_PosL_to_Locf(convert_LocRf3_to_PosL(v));
}

Loc Map45Space::convert_LocRf3_to_Loc(const LocRf3& v) const {
    Locf l = convert_LocRf3_to_Locf(v);
    return {floorToInt16(l.x), floorToInt16(l.y)};
}

Locf Map45Space::convert_LocRf3_to_Locf_fast(const LocRf3& v) const {
    float c = v.x + float(_centerX);
    float d = v.y + float(_centerY);
    // The origin is left out because the way back to cells would only subtract it again.
    float px = (_cellW * c + _cellW * d) * 0.5f;
    float py = v.z * _heightScale + (_cellH * d - _cellH * c) * 0.5f;
    float a = px / _cellW;
    float b = py / _cellH;
    return {a - b + kLocEpsilon, a + b + kLocEpsilon};
}

Loc Map45Space::convert_LocRf3_to_Loc_fast(const LocRf3& v) const {
    Locf l = convert_LocRf3_to_Locf_fast(v);
    return {floorToInt16(l.x), floorToInt16(l.y)};
}

LocRf3 Map45Space::convert_Locf_to_LocRf3(const Locf& l, float z) const {
    PosL ground = convert_Locf_to_PosL(l);
    // The point is lowered by the lift of z, so that drawing the result at height z raises it back
    // onto l.
    LocRf r = convert_PosL_to_LocRf(PosL(ground.x, ground.y - z * _heightScale));
    return {r, z};
}

PosL Map45Space::convert_Loc_to_PosL(const Loc& c) const {
    float x = float(c.x);
    float y = float(c.y);
    return PosL((x * _cellW + _cellW * y) * 0.5f, (y * _cellH - x * _cellH) * 0.5f) + _origin;
}

std::array<PosL, 4> Map45Space::convert_Locs_to_PosRect(const Loc& a, const Loc& b) const {
    return {convert_Loc_to_PosL(a), convert_Loc_to_PosL(Loc(b.x, a.y)), convert_Loc_to_PosL(b),
            convert_Loc_to_PosL(Loc(a.x, b.y))};
}

void Map45Space::convert_LocSize_to_PosRect(const Loc& size, std::array<PosL, 4>& corners, PosL& centre) const {
    std::array<PosL, 4> abs = convert_Locs_to_PosRect(Loc(0, 0), size);
    PosL base = convert_Loc_to_PosL(Loc(0, 0));
    PosL sum;
    for (size_t i = 0; i < 4; ++i) {
        // Taking off the corner of cell (0, 0) removes the origin. With 100 x 50 cells a size of
        // (2, 2) gives (0, 0), (100, -50), (200, 0), (100, 50) and the mean (100, 0).
        corners[i] = abs[i] - base;
        sum += corners[i];
    }
    centre = sum * 0.25f;
}

float Map45Space::convert_PosLy_to_LocRf3z(float dy) const { return _heightScale != 0.f ? dy / _heightScale : 0.f; }

bool Map45Space::convert_Locs_to_movepath(std::vector<engine::Vec2>& points, bool truncate, bool relative,
                                          std::vector<engine::Vec2>& out) const {
    if (points.empty()) return false;
    for (engine::Vec2& p : points) {
        if (truncate) p = engine::Vec2(std::trunc(p.x), std::trunc(p.y));
        if (relative) p -= getCenterOffset();
    }
    if (points.size() == 1) {
        out.push_back(points[0]);
        out.push_back(points[0]);
        return true;
    }
    out.push_back(points[0]);
    const size_t segments = points.size() - 1;
    for (size_t i = 0; i < segments; ++i) {
        const engine::Vec2 c = points[i];
        const engine::Vec2 f = points[i + 1];
        const engine::Vec2 d = f - c;
        float h;
        if (i == 0 || i + 1 == segments) {
            h = d.length();
        } else {
            float sumChange = std::fabs((f.x + f.y) - (c.x + c.y));
            // A step along one axis changes x + y by 1; a diagonal one changes it by 0 or 2 and
            // counts as 1.414. The first gives n = 2 and a midpoint, the second n = 3 with points
            // at about 0.35 and 0.71 of the way.
            h = std::fabs(sumChange - 1.f) < 1e-4f ? 1.f : 1.414f;
        }
        // At least one step, so a short last segment still ends on its exact end point.
        int n = std::max(1, int(2.f * h + 0.5f));
        for (int j = 1; j < n; ++j) out.push_back(c + d * (float(j) * 0.5f / h));
        out.push_back(f);
    }
    return true;
}

float Map45Space::convert_LocRf3_to_angleRaw(const LocRf3& direction) {
    return -std::atan2(direction.y, direction.x) * kRadToDeg;
}

int Map45Space::convert_angleRaw_to_angleFix(float raw) {
    if (!std::isfinite(raw)) raw = 0.f;
    raw = std::fmod(raw, 360.f);
    // fmod leaves a value strictly between -360 and 360, so one shift is enough: 315 becomes -45
    // and falls in the -90 sector.
    if (raw <= -180.f) raw += 360.f;
    if (raw > 180.f) raw -= 360.f;
    if (raw > -135.f && raw <= -45.f) return -90;
    if (raw > -45.f && raw <= 45.f) return 0;
    if (raw > 45.f && raw < 135.f) return 90;
    return 180;
}

bool Map45Space::checkIsRect3DContainsLocRf3(const LocRf3& a, const LocRf3& b, const LocRf3& p) {
    // Where b is below a on an axis, the box shrinks to the single value a there.
    return p.x >= a.x && p.x <= std::max(a.x, b.x) && p.y >= a.y && p.y <= std::max(a.y, b.y) && p.z >= a.z &&
           p.z <= std::max(a.z, b.z);
}
