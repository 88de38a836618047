#pragma once
// A* over the site-link graph. Sites are points on the grid; a link between two sites costs what
// a grid walk between their cells would at best (10 a straight step, 14 a diagonal one), and the
// heuristic is the grid search's own on the sites' cells, so it never overestimates.
//
// The search keeps a compact copy of the graph (sites by index, links as index lists with their
// costs) and rebuilds it when the site manager's revision changes; closed sites are read live.
#include <cstdint>
#include <functional>
#include <vector>

#include "GameRender/Map/Path/MapSiteNode.h"

class MapSiteLinkMgr;

class MapSiteLinkAStar {
public:
    struct InitConfig {
        MapSiteLinkMgr* siteLinkMgr = nullptr;
    };

    struct SearchParam {
        int32_t mode = 0;          // 1 one condition (reach), 2 two (reach and predicate)
        bool partialPath = false;  // on failure, the way to the reached site nearest the end
        int32_t startId = -1;
        int32_t endId = -1;
        std::function<bool(const MapSiteNode*)> reachCondition;  // empty: every site
        std::function<bool(const MapSiteNode*)> predicate;       // empty: every site
        void clear() { *this = SearchParam(); }
    };

    bool init(const InitConfig& config);
    SearchParam& get_search_param() { return _param; }

    // Sites after the start up to the end into out (replaced), and the cost. Start and end in one
    // block, the end open and reachable: [end] at 10 x the distance of their cells. Otherwise A*
    // over the links; a site is entered when it is open and passes the reach condition. On failure
    // with partialPath, out holds the way to the reached site nearest the end; false either way.
    bool find(const SearchParam& param, std::vector<int32_t>& out, int& cost);

    // Every site reached over the links from the start site, as the flags say (see the source);
    // ascending by cost, ties by id. True when out (replaced) is not empty.
    bool find_nodes(const SearchParam& param, std::vector<MapSiteNode*>& out, bool hubSearch, bool excludeBlock0);

    static int linkCost(int dx, int dy);
    static int heuristic(int dx, int dy);

    uint64_t getLastExpansions() const { return _lastExpansions; }

private:
    struct Site {
        MapSiteNode* node;
        int32_t cx, cy;
        uint32_t firstLink, endLink;
    };
    struct Link {
        uint32_t to;
        uint32_t cost;
    };
    struct State {
        uint32_t g;
        int32_t parent;
        uint32_t gen;  // generation << 1 | taken
    };
    struct HeapItem {
        uint64_t key;  // f << 32 | ~g
        uint32_t index;
        uint32_t g() const { return ~uint32_t(key); }
    };

    bool ensureGraph();
    int indexOf(int32_t id) const;
    bool enterable(uint32_t index, const SearchParam& param) const;
    void push(uint32_t f, uint32_t g, uint32_t index);
    HeapItem pop();
    // Relaxes the links out of the site `from`, reached at cost g: every enterable site reached
    // cheaper than before is pushed with f = cost + h(site).
    template <class Heuristic>
    void relaxLinks(uint32_t from, uint32_t g, uint32_t gen, const SearchParam& param, Heuristic h);
    // Dijkstra from the start over the enterable sites; fills _reached with the indices in order.
    void flood(uint32_t start, const SearchParam& param);
    bool isCurrent(uint32_t index) const { return (_state[index].gen >> 1) == _generation; }
    bool isTaken(uint32_t index) const { return isCurrent(index) && (_state[index].gen & 1); }
    void nextGeneration();

    MapSiteLinkMgr* _mgr = nullptr;
    uint64_t _builtRevision = ~uint64_t(0);
    uint64_t _closedRevision = ~uint64_t(0);
    std::vector<uint8_t> _closed;  // the sites' closed flags, parallel to _sites
    std::vector<Site> _sites;
    std::vector<Link> _links;
    std::vector<int32_t> _sortedIds;  // ascending ids, parallel to _sites
    std::vector<State> _state;
    std::vector<HeapItem> _heap;
    std::vector<uint32_t> _reached;
    uint32_t _generation = 0;
    SearchParam _param;
    uint64_t _lastExpansions = 0;
};
