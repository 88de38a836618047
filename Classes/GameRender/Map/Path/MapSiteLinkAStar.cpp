/*
 * Searches the graph of linked map sites, either for a path from one site to a goal or for a
 * ranked list of candidate sites. ensureGraph first copies the manager's nodes and links into flat
 * arrays in which a site is known by its index. Both searches then share _state and _heap, and
 * nextGeneration makes the previous search's entries stale without clearing the states each time.
 * relaxLinks does the step they have in common: find drives it with a distance estimate, flood
 * with none. Because of the shared arrays, one object can run one search at a time, and a callback
 * must not start another on it.
 */
#include "GameRender/Map/Path/MapSiteLinkAStar.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "GameRender/Map/Path/MapGridAStar.h"
#include "GameRender/Map/Path/MapSiteLinkMgr.h"

bool MapSiteLinkAStar::init(const InitConfig& config) {
    _mgr = config.siteLinkMgr;
    // The all-ones value marks the arrays as not built, so they aren't taken for the new manager's
    // graph.
    _builtRevision = ~uint64_t(0);
    return _mgr != nullptr;
}

// Counts diagonal steps for the shorter side and straight ones for the rest: dx = -5, dy = 2 costs
// two diagonals and three straight steps.
int MapSiteLinkAStar::linkCost(int dx, int dy) {
    dx = std::abs(dx);
    dy = std::abs(dy);
    int m = std::min(dx, dy), M = std::max(dx, dy);
    return MapGridAStar::kDiagonalCost * m + MapGridAStar::kStepCost * (M - m);
}

int MapSiteLinkAStar::heuristic(int dx, int dy) { return MapGridAStar::heuristic(std::abs(dx), std::abs(dy)); }

bool MapSiteLinkAStar::ensureGraph() {
    if (!_mgr) return false;
    // Two revisions keep the common case cheap: a change of closed flags alone refreshes _closed
    // and leaves sites and links standing. The sites hold raw node pointers, so the manager has to
    // change its main revision whenever nodes come or go.
    if (_builtRevision == _mgr->getRevision()) {
        if (_closedRevision != _mgr->getClosedRevision()) {
            for (size_t i = 0; i < _sites.size(); ++i) _closed[i] = _sites[i].node->closed;
            _closedRevision = _mgr->getClosedRevision();
        }
        return true;
    }
    const auto& nodes = _mgr->getNodes();
    _sites.clear();
    _links.clear();
    _sortedIds.clear();
    _sites.reserve(nodes.size());
    _sortedIds.reserve(nodes.size());
    // Sites and ids are appended together, so a position in _sortedIds is also the site's index.
    // indexOf searches by halves and therefore needs the nodes to arrive in ascending id order.
    for (auto& [id, n] : nodes) {
        _sites.push_back({n, MapSiteNode::cellOf(n->locRf3.x), MapSiteNode::cellOf(n->locRf3.y), 0, 0});
        _sortedIds.push_back(id);
    }
    // A second pass, because a link may lead to a site later in the order. Each site's links form
    // one run, from firstLink up to but not including endLink.
    for (Site& s : _sites) {
        s.firstLink = uint32_t(_links.size());
        for (int32_t other : s.node->links) {
            int j = indexOf(other);
            // A link to an id without a node is dropped, so link targets are valid indices.
            if (j < 0) continue;
            const Site& t = _sites[size_t(j)];
            int64_t dx = int64_t(t.cx) - s.cx, dy = int64_t(t.cy) - s.cy;
            // Cells far apart saturate rather than overflow.
            dx = std::clamp<int64_t>(dx, -20000000, 20000000);
            dy = std::clamp<int64_t>(dy, -20000000, 20000000);
            _links.push_back({uint32_t(j), uint32_t(linkCost(int(dx), int(dy)))});
        }
        s.endLink = uint32_t(_links.size());
    }
    _state.assign(_sites.size(), State{0, -1, 0});
    _closed.resize(_sites.size());
    for (size_t i = 0; i < _sites.size(); ++i) _closed[i] = _sites[i].node->closed;
    _closedRevision = _mgr->getClosedRevision();
    _generation = 0;
    _builtRevision = _mgr->getRevision();
    return true;
}

int MapSiteLinkAStar::indexOf(int32_t id) const {
    auto it = std::lower_bound(_sortedIds.begin(), _sortedIds.end(), id);
    if (it == _sortedIds.end() || *it != id) return -1;
    return int(it - _sortedIds.begin());
}

void MapSiteLinkAStar::nextGeneration() {
    // The generation is stored doubled, so it starts over before the doubled value reaches 2^31.
    // The states are wiped then, as old marks could otherwise match a new search; restarting at 1
    // keeps it apart from the wiped value 0.
    if (++_generation >= (1u << 30)) {
        std::fill(_state.begin(), _state.end(), State{0, -1, 0});
        _generation = 1;
    }
    _heap.clear();
}

// The reach condition isn't asked about closed sites. Searches place their start directly, without
// this test.
bool MapSiteLinkAStar::enterable(uint32_t index, const SearchParam& param) const {
    if (_closed[index]) return false;
    return !param.reachCondition || param.reachCondition(_sites[index].node);
}

// A 4-ary min-heap on one 64-bit key: f in the high half, the complement of g in the low half, so
// that on equal f the deeper entry comes first.
void MapSiteLinkAStar::push(uint32_t f, uint32_t g, uint32_t index) {
    // With f = 100, g = 60 gives the low half 0xFFFFFFC3 and g = 40 gives 0xFFFFFFD7, so the entry
    // with g = 60 is popped first.
    const uint64_t key = (uint64_t(f) << 32) | uint64_t(~g);
    size_t i = _heap.size();
    _heap.push_back({});
    // Larger parents slide down into the gap and the new item is written once at the end. Entries
    // 5 to 8 share parent 1.
    while (i > 0) {
        size_t parent = (i - 1) >> 2;
        if (_heap[parent].key <= key) break;
        _heap[i] = _heap[parent];
        i = parent;
    }
    _heap[i] = {key, index};
}

// Needs a non-empty heap. The last entry fills the gap left by the top, sinking while a child has
// a smaller key.
MapSiteLinkAStar::HeapItem MapSiteLinkAStar::pop() {
    HeapItem top = _heap[0];
    HeapItem last = _heap.back();
    _heap.pop_back();
    const size_t n = _heap.size();
    if (n == 0) return top;
    size_t i = 0;
    for (;;) {
        size_t c = 4 * i + 1;
        if (c >= n) break;
        size_t best = c;
        // The last parent may have fewer than four children: with n = 4, the root's are entries 1
        // to 3.
        size_t stop = c + 4 < n ? c + 4 : n;
        for (size_t k = c + 1; k < stop; ++k) best = _heap[k].key < _heap[best].key ? k : best;
        if (_heap[best].key >= last.key) break;
        _heap[i] = _heap[best];
        i = best;
    }
    _heap[i] = last;
    return top;
}

template <class Heuristic>
void MapSiteLinkAStar::relaxLinks(uint32_t from, uint32_t g0, uint32_t gen, const SearchParam& param, Heuristic h) {
    const Site& s = _sites[from];
    for (uint32_t k = s.firstLink; k < s.endLink; ++k) {
        const Link& l = _links[k];
        State& ns = _state[l.to];
        uint32_t g = g0 + l.cost;
        // Skips a site this search has already taken or reached at no greater cost. This comes
        // before enterable so that the caller's condition runs less often.
        if (isCurrent(l.to) && ((ns.gen & 1) || ns.g <= g)) continue;
        if (!enterable(l.to, param)) continue;
        // A cheaper way overwrites cost and parent, but the older heap entry stays behind. The
        // popping loops recognise it by its differing g.
        ns = {g, int32_t(from), gen};
        push(g + h(l.to), g, l.to);
    }
}

bool MapSiteLinkAStar::find(const SearchParam& param, std::vector<int32_t>& out, int& cost) {
    out.clear();
    cost = 0;
    _lastExpansions = 0;
    if (!ensureGraph()) return false;
    int si = indexOf(param.startId);
    if (si < 0) return false;
    int ei = param.endId == -1 ? -1 : indexOf(param.endId);
    if (param.endId != -1 && ei < 0) return false;
    // Searching by predicate needs endId -1 and mode 2. An endId that isn't in the graph fails
    // above and never falls back to the predicate.
    const bool predicateGoal = ei < 0 && param.mode == 2 && param.predicate;
    if (ei < 0 && !predicateGoal) return false;

    if (ei >= 0) {
        const Site& s = _sites[size_t(si)];
        const Site& e = _sites[size_t(ei)];
        // Within one block the links are not consulted: the path is just the end site, at
        // straight-line cost. From (0, 0) to (3, 4) that is 5 * kStepCost. If the end can't be
        // entered, the ordinary search runs.
        if (s.node->blockId == e.node->blockId && enterable(uint32_t(ei), param)) {
            double dx = double(e.cx) - s.cx, dy = double(e.cy) - s.cy;
            cost = int(MapGridAStar::kStepCost * std::sqrt(dx * dx + dy * dy));
            out.push_back(e.node->id);
            return true;
        }
    }

    const int ex = ei >= 0 ? _sites[size_t(ei)].cx : 0;
    const int ey = ei >= 0 ? _sites[size_t(ei)].cy : 0;
    auto h = [&](uint32_t i) -> uint32_t {
        // Without a fixed end the estimate is 0, so sites are taken in order of cost and the first
        // match is the cheapest.
        if (ei < 0) return 0;
        return uint32_t(heuristic(_sites[i].cx - ex, _sites[i].cy - ey));
    };
    nextGeneration();
    // The low bit is left free to mean "taken": generation 3 is stored as 6 and becomes 7 once the
    // site is popped.
    const uint32_t cur = _generation << 1;
    _state[size_t(si)] = {0, -1, cur};
    push(h(uint32_t(si)), 0, uint32_t(si));
    int64_t found = -1;
    uint32_t nearest = uint32_t(si);
    uint32_t nearestH = h(uint32_t(si));
    while (!_heap.empty()) {
        HeapItem top = pop();
        State& st = _state[top.index];
        if (st.gen & 1) continue;       // taken already
        if (top.g() != st.g) continue;  // a stale entry
        st.gen |= 1;
        ++_lastExpansions;
        const MapSiteNode* node = _sites[top.index].node;
        // The goal is tested when popped, not when first reached, since a cheaper way could still
        // turn up in between. The predicate isn't asked about the start.
        if (int(top.index) == ei || (predicateGoal && int(top.index) != si && param.predicate(node))) {
            found = top.index;
            break;
        }
        uint32_t hh = h(top.index);
        // Remembers the popped site closest to the goal for partialPath; on a tie the earlier one
        // stays. In a predicate search it remains the start, which gives an empty partial path.
        if (hh < nearestH) {
            nearestH = hh;
            nearest = top.index;
        }
        relaxLinks(top.index, st.g, cur, param, h);
    }
    uint32_t endIndex = found >= 0 ? uint32_t(found) : nearest;
    // With partialPath the way to the nearest site is still written out, yet the result is false,
    // so the caller has to look at out as well.
    if (found < 0 && !param.partialPath) return false;
    // Follows the parents back and leaves out the start: a way 1, 4, 7 is returned as 4, 7.
    for (int32_t i = int32_t(endIndex); i != si && i >= 0; i = _state[size_t(i)].parent)
        out.push_back(_sites[size_t(i)].node->id);
    std::reverse(out.begin(), out.end());
    cost = int(std::min<uint32_t>(_state[endIndex].g, uint32_t(INT32_MAX)));
    return found >= 0;
}

// Takes each site that can be reached, cheapest first, so _reached is in ascending cost order and
// begins with the start at cost 0. The costs stay readable in _state until the next search.
void MapSiteLinkAStar::flood(uint32_t start, const SearchParam& param) {
    nextGeneration();
    _reached.clear();
    const uint32_t cur = _generation << 1;
    _state[start] = {0, -1, cur};
    push(0, 0, start);
    while (!_heap.empty()) {
        HeapItem top = pop();
        State& st = _state[top.index];
        if ((st.gen & 1) || top.g() != st.g) continue;
        st.gen |= 1;
        ++_lastExpansions;
        _reached.push_back(top.index);
        relaxLinks(top.index, st.g, cur, param, [](uint32_t) { return 0u; });
    }
}

bool MapSiteLinkAStar::find_nodes(const SearchParam& param, std::vector<MapSiteNode*>& out, bool hubSearch,
                                  bool excludeBlock0) {
    out.clear();
    _lastExpansions = 0;
    if (!ensureGraph()) return false;
    int si = indexOf(param.startId);
    if (si < 0) return false;
    flood(uint32_t(si), param);

    std::vector<std::pair<uint64_t, MapSiteNode*>> found;  // (cost, site); sites come in id order
    if (hubSearch) {
        for (uint32_t i : _reached) {
            MapSiteNode* n = _sites[i].node;
            // The start itself is listed too if its type fits. The predicate is not applied in
            // this branch.
            if (n->type == 0 || n->type == MapSiteNode::kTypeHub) found.emplace_back(_state[i].g, n);
        }
        std::stable_sort(found.begin(), found.end(), [](auto& a, auto& b) {
            return a.first < b.first || (a.first == b.first && a.second->id < b.second->id);
        });
    } else {
        // The cheapest reached hub of each block.
        std::map<int32_t, uint32_t> blockCost;
        for (uint32_t i : _reached) {
            const MapSiteNode* n = _sites[i].node;
            if (!n->isHub()) continue;
            auto [it, fresh] = blockCost.emplace(n->blockId, _state[i].g);
            if (!fresh) it->second = std::min(it->second, _state[i].g);
        }
        // Block 0 takes part even when none of its hubs was reached, then at base cost 0. emplace
        // leaves the cost alone if one was.
        if (!excludeBlock0) blockCost.emplace(0, 0u);
        else blockCost.erase(0);
        const Site& start = _sites[size_t(si)];
        // Goes over all sites, not just the reached ones: a reached hub opens its whole block. The
        // rank adds the hub's cost to the estimate from the start to the site, so 30 and 12 give
        // 42.
        for (const Site& s : _sites) {
            auto it = blockCost.find(s.node->blockId);
            if (it == blockCost.end()) continue;
            // _closed runs parallel to _sites, so the element's offset serves as its index.
            if (_closed[size_t(&s - _sites.data())]) continue;
            if (param.predicate && !param.predicate(s.node)) continue;
            uint64_t c = uint64_t(it->second) + uint64_t(heuristic(s.cx - start.cx, s.cy - start.cy));
            found.emplace_back(c, s.node);
        }
        // Equal costs keep the id order in which the sites were added, which makes the list
        // repeatable.
        std::stable_sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.first < b.first; });
    }
    for (auto& [c, n] : found) out.push_back(n);
    return !out.empty();
}
