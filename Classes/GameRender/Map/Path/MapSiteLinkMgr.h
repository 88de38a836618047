#pragma once
// The site-link graph of a stage: the sites by id, the blocks they fall into (with each block's
// hub sites), and the editor's operations on sites, links and site points.
//
// The table is "game_field/config/mapSiteLink_" + stage name + ".slk", one site a row, columns
// id, desc, type (an action name such as "Act_hub", or its number), locRf3 "x,y,z",
// locSizeEnd "w,h", blockId, links "id,id,...", points "x,y,z,x,y,z,...", angles "a,b,...",
// arg1 "base,spread,second", arg2 (text), editGroupId. A row whose id is already in the graph
// leaves the first site unchanged; a row without a usable id is skipped with a content error.
// Links to ids without a site are dropped once the table is read.
//
// Every change of sites or links advances the revision, so searches that keep a compiled copy of
// the graph know to rebuild it; opening and closing sites advances a second counter, so a search
// refreshes its copy of the closed flags. Sites are opened and closed through the manager.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "GameRender/EditorRuntime.h"
#include "GameRender/Map/Path/MapSiteNode.h"

class Map45SpaceView;
class NewFileReadSLK;

class MapSiteLinkMgr {
public:
    static constexpr int32_t kIncIdBase = EditorRuntime::kIdBlock;

    struct Block {
        int32_t id = 0;
        std::vector<MapSiteNode*> sites;  // by ascending site id
        std::vector<MapSiteNode*> hubs;   // the sites of type 2, by ascending id
    };

    MapSiteLinkMgr() = default;
    ~MapSiteLinkMgr();
    MapSiteLinkMgr(const MapSiteLinkMgr&) = delete;
    MapSiteLinkMgr& operator=(const MapSiteLinkMgr&) = delete;

    bool init() { return true; }
    void setMapView(Map45SpaceView* view) { _view = view; }
    Map45SpaceView* getMapView() const { return _view; }
    void setStageName(const std::string& name) { _stageName = name; }
    const std::string& getStageName() const { return _stageName; }
    // The editor's switch (off in play) and the map id its id block comes from.
    void setEditorEnabled(bool enabled, int mapId) {
        _editor = enabled;
        _mapId = mapId;
    }

    // "game_field/config/mapSiteLink_<stage>.slk"
    static std::string tablePath(const std::string& stageName);
    // Reads the stage's table, replacing every site. False (content error) when it cannot be read.
    bool loadSlk();
    // The same from a table already read.
    bool loadFromTable(NewFileReadSLK& table);
    // Orders the sites by id; writes nothing.
    void saveSlk() {}
    // Removes every site and block.
    void clear();

    MapSiteNode* find_node(int32_t id) const;
    // The hub of the block (any block when blockId < 0) nearest to p by squared distance; the
    // lowest id on ties; null when there is none.
    MapSiteNode* find_node_hub_nearest(int32_t blockId, const LocRf3& p) const;
    const std::map<int32_t, MapSiteNode*>& getNodes() const { return _nodes; }
    const std::map<int32_t, Block>& getBlocks() const { return _blocks; }
    const Block* find_block(int32_t blockId) const;
    // Recomputes the blocks from the sites' block ids.
    void calcBlocks();
    uint64_t getRevision() const { return _revision; }
    uint64_t getClosedRevision() const { return _closedRevision; }

    void open_node(int32_t id);
    void close_node(int32_t id);
    // Puts the link back into both sites' lists, or takes it out of both.
    void open_nodes_link(int32_t a, int32_t b);
    void close_nodes_link(int32_t a, int32_t b);

    // ---- the editor's operations ----
    // A new site under the id (-1: the next incremental id, which then advances); null when the id
    // is taken.
    MapSiteNode* create_node(int32_t id);
    // Unlinks the site from every site it links to, removes and frees it.
    void delete_node(MapSiteNode* site);
    // Links both ways, each id entered once; false when either has no site (or a == b).
    bool attach_nodes_link(int32_t a, int32_t b);
    void attach_nodes_links(const std::vector<MapSiteNode*>& sites);
    void dettach_nodes_links(const std::vector<MapSiteNode*>& sites);
    // Appends the sites whose map position lies inside the rectangle (map view space).
    void find_node_by_posRect(const engine::Rect& rect, std::vector<MapSiteNode*>& out) const;
    void find_site_point_indexs_by_posRect(const MapSiteNode* site, const engine::Rect& rect,
                                           std::vector<int>& out) const;
    // Inserts the point at index when 0 <= index < count, else appends it; its index.
    int create_site_point(MapSiteNode* site, const LocRf3& point, int index);
    void delete_site_point(MapSiteNode* site, const std::set<int>& indices);

    int32_t getNextIncId() const { return _nextIncId; }

    // The number of an action name ("Act_hub" 2 ... "Act_skill" 49), 0 when unknown.
    static int32_t actionTypeOfName(const char* name);

private:
    void changed() { ++_revision; }
    void insertNode(MapSiteNode* site);

    Map45SpaceView* _view = nullptr;
    std::string _stageName;
    bool _editor = false;
    int _mapId = 0;
    std::map<int32_t, MapSiteNode*> _nodes;
    std::unordered_map<int32_t, MapSiteNode*> _byId;  // the same sites, for find_node
    std::map<int32_t, Block> _blocks;
    int32_t _nextIncId = 1;
    uint64_t _revision = 0;
    uint64_t _closedRevision = 0;
};
