/*
 * Keeps a site's link list free of repeats, maps coordinates to cells, and moves a site or its
 * points for the editor, either stepwise or from the edit record's copy.
 */
#include "GameRender/Map/Path/MapSiteNode.h"

#include <algorithm>
#include <cmath>

bool MapSiteNode::hasLink(int32_t other) const { return std::find(links.begin(), links.end(), other) != links.end(); }

bool MapSiteNode::addLink(int32_t other) {
    if (hasLink(other)) return false;
    links.push_back(other);
    return true;
}

bool MapSiteNode::removeLink(int32_t other) {
    auto it = std::find(links.begin(), links.end(), other);
    if (it == links.end()) return false;
    links.erase(it);
    return true;
}

bool MapSiteNode::typeHasSlots(int32_t t) {
    return (t >= 6 && t <= 9) || t == 12 || t == 14 || t == 20 || t == 23 || (t >= 31 && t <= 49);
}

// Floors rather than truncates, so -0.5 falls in cell -1, not 0. Limiting to a billion either way
// keeps the cast to int32_t defined.
int32_t MapSiteNode::cellOf(float v) {
    if (!std::isfinite(v)) return 0;
    double f = std::floor(double(v));
    if (f < -1e9) return -1000000000;
    if (f > 1e9) return 1000000000;
    return int32_t(f);
}

// From the origin, repeated calls don't add up: with x 10 recorded, offsets 3 then 5 give 15,
// while stepwise they give 18. Points beyond the recorded ones stay put.
void MapSiteNode::move_node(const LocRf3& offset, bool fromOrigin) {
    if (!edit) return;
    locRf3 = (fromOrigin ? edit->locRf3 : locRf3) + offset;
    for (size_t i = 0; i < points.size(); ++i) {
        if (!fromOrigin) points[i] = points[i] + offset;
        else if (i < edit->points.size()) points[i] = edit->points[i] + offset;
    }
}

void MapSiteNode::move_points(const std::set<int>& indices, const LocRf3& offset, bool fromOrigin) {
    if (!edit) return;
    for (int i : indices) {
        if (i < 0 || size_t(i) >= points.size()) continue;
        if (!fromOrigin) points[size_t(i)] = points[size_t(i)] + offset;
        else if (size_t(i) < edit->points.size()) points[size_t(i)] = edit->points[size_t(i)] + offset;
    }
}
