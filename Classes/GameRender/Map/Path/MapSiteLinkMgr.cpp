/*
 * Owns the sites of a stage's link graph: reads them from a table, answers lookups by id, block
 * and place, and edits sites, links and points. The ordered map owns the sites, while the hash map
 * and the blocks hold the same pointers, so whatever adds or frees a site must update all three.
 * Loading runs in fixed stages: clear, read rows, drop dead links, mirror the rest, group into
 * blocks. Links are kept on both ends, and changes to sites or links made here advance the
 * revision that searches compare with their own copy.
 */
#include "GameRender/Map/Path/MapSiteLinkMgr.h"

#include <algorithm>
#include <cstring>

#include "Common/NewFileReadSLK.h"
#include "GameRender/EditorRuntime.h"
#include "GameRender/Map/Map45SpaceView.h"
#include "GameRender/Map/Path/ActionNames.h"
#include "engine/Log.h"
#include "engine/MessageBox.h"

namespace {

void contentError(const std::string& text) {
    engine::log("%s", text.c_str());
    engine::MessageBox(text.c_str(), "error");
}

// Clamps before the narrowing cast: 40000 becomes 32767, where a bare int16_t cast would wrap it
// to a negative size.
int32_t toInt16Range(int v) { return std::clamp(v, -32768, 32767); }

}  // namespace

MapSiteLinkMgr::~MapSiteLinkMgr() { clear(); }

std::string MapSiteLinkMgr::tablePath(const std::string& stageName) {
    return "game_field/config/mapSiteLink_" + stageName + ".slk";
}

int32_t MapSiteLinkMgr::actionTypeOfName(const char* name) {
    uint16_t id = action_names::Search(name, action_names::SortedTable(), action_names::kCount);
    return id == action_names::kAbsent ? 0 : id;
}

// Frees the sites, so pointers handed out earlier by find_node, create_node or the blocks dangle
// from here on. Advancing the revision makes a search drop the pointers it copied.
void MapSiteLinkMgr::clear() {
    for (auto& [id, site] : _nodes) delete site;
    _nodes.clear();
    _byId.clear();
    _blocks.clear();
    changed();
}

bool MapSiteLinkMgr::loadSlk() {
    std::string path = tablePath(_stageName);
    NewFileReadSLK table;
    if (!table.LoadFromFile(path.c_str())) {
        contentError("site links: cannot read " + path);
        // An unreadable table leaves an empty graph, not the sites of the stage loaded before.
        clear();
        return false;
    }
    return loadFromTable(table);
}

bool MapSiteLinkMgr::loadFromTable(NewFileReadSLK& table) {
    clear();
    // The id counter is seeded before the rows are read because each accepted row then passes its
    // id through calcIncId together with the counter so far.
    if (_editor) _nextIncId = EditorRuntime::calcIncId_init(kIncIdBase, _mapId);
    if (table.GetColByName("id") < 0) {
        contentError("site links: the table has no id column");
        return false;
    }
    // Rows without an id are counted and reported once after the loop, so a bad table raises one
    // message box rather than one per row.
    int skipped = 0;
    for (int row = table.GetSecondRow(); row != -1; row = table.GetNextRow()) {
        const char* idText = table.GetString("id");
        if (!idText || !*idText) {
            ++skipped;
            continue;
        }
        int32_t id = table.GetInt("id");
        // -1 stands for "no site" throughout, and find_node returns null for it, so it can't be an
        // id.
        if (id == -1 || _nodes.count(id)) continue;  // the first row of an id wins
        auto* site = new MapSiteNode;
        site->id = id;
        const char* typeText = table.GetString("type");
        site->type = action_names::Convert(typeText);

        float f = 0.f;
        float v[3] = {0.f, 0.f, 0.f};
        table.SetArrayData("locRf3");
        for (int i = 0; i < 3 && table.GetNextArrayItem(&f); ++i) v[i] = f;
        site->locRf3 = LocRf3(v[0], v[1], v[2]);

        int n = 0;
        table.SetArrayData("locSizeEnd");
        // An absent value keeps the node's default of 5; a lone "8" gives 8 by 5.
        if (table.GetNextArrayItem(&n)) {
            site->locSizeEnd[0] = int16_t(toInt16Range(n));
            if (table.GetNextArrayItem(&n)) site->locSizeEnd[1] = int16_t(toInt16Range(n));
        }
        site->blockId = table.GetInt("blockId");

        table.SetArrayData("links");
        // Self links and -1 are refused here, and addLink ignores repeats. The mirroring pass
        // below relies on there being no self link.
        while (table.GetNextArrayItem(&n))
            if (n != id && n != -1) site->addLink(n);

        std::vector<float> pts;
        table.SetArrayData("points");
        while (table.GetNextArrayItem(&f)) pts.push_back(f);
        // Only whole triples become points: seven numbers give two points and the seventh is
        // dropped.
        for (size_t i = 0; i + 2 < pts.size(); i += 3) site->points.emplace_back(pts[i], pts[i + 1], pts[i + 2]);

        table.SetArrayData("angles");
        while (table.GetNextArrayItem(&n)) site->angles.push_back(n);

        table.SetArrayData("arg1");
        for (int i = 0; i < 3 && table.GetNextArrayItem(&n); ++i) site->arg1[i] = n;
        site->arg2 = table.GetString("arg2");
        site->editGroupId = table.GetInt("editGroupId");

        // A slot kind without points still gets one slot, and -1 marks each slot free.
        if (MapSiteNode::typeHasSlots(site->type)) site->occupants.assign(std::max<size_t>(1, site->points.size()), -1);
        if (_editor) {
            site->edit = std::make_unique<MapSiteNode::EditRecord>();
            site->edit->locRf3 = site->locRf3;
            site->edit->points = site->points;
            site->edit->typeName = typeText ? typeText : "";
            _nextIncId = EditorRuntime::calcIncId(_nextIncId, id, kIncIdBase, _mapId);
        }
        _nodes.emplace(id, site);
        _byId.emplace(id, site);
    }
    if (skipped) contentError("site links: " + std::to_string(skipped) + " rows without an id skipped");

    // Links to missing sites are dropped; a link given on one side only is made both ways.
    for (auto& [id, site] : _nodes) {
        std::vector<int32_t> kept;
        for (int32_t other : site->links)
            if (_nodes.count(other)) kept.push_back(other);
        site->links.swap(kept);
    }
    // Must follow the pass above: with dead ids gone, the [] lookup can't insert a null site, and
    // without self links the list being iterated never grows. If 3 lists 5 but 5 lists nothing, 5
    // gains 3 here.
    for (auto& [id, site] : _nodes)
        for (int32_t other : site->links) _nodes[other]->addLink(id);
    calcBlocks();
    changed();
    return true;
}

// Walks the sites in ascending id, which gives the sorted block lists that insertNode's binary
// search needs. A site whose blockId or type is altered directly stays in its old lists until this
// runs. Block pointers from find_block don't survive it.
void MapSiteLinkMgr::calcBlocks() {
    _blocks.clear();
    for (auto& [id, site] : _nodes) {
        Block& b = _blocks[site->blockId];
        b.id = site->blockId;
        b.sites.push_back(site);
        if (site->isHub()) b.hubs.push_back(site);
    }
}

const MapSiteLinkMgr::Block* MapSiteLinkMgr::find_block(int32_t blockId) const {
    auto it = _blocks.find(blockId);
    return it == _blocks.end() ? nullptr : &it->second;
}

MapSiteNode* MapSiteLinkMgr::find_node(int32_t id) const {
    if (id == -1) return nullptr;
    auto it = _byId.find(id);
    return it == _byId.end() ? nullptr : it->second;
}

MapSiteNode* MapSiteLinkMgr::find_node_hub_nearest(int32_t blockId, const LocRf3& p) const {
    MapSiteNode* best = nullptr;
    float bestD = 0.f;
    auto consider = [&](MapSiteNode* s) {
        float dx = s->locRf3.x - p.x, dy = s->locRf3.y - p.y, dz = s->locRf3.z - p.z;
        float d = dx * dx + dy * dy + dz * dz;
        // The strict comparison keeps the first of equal distances, which is the lowest id because
        // both loops run in ascending order.
        if (!best || d < bestD) {
            best = s;
            bestD = d;
        }
    };
    if (blockId < 0) {
        for (auto& [id, s] : _nodes)
            if (s->isHub()) consider(s);
    } else if (const Block* b = find_block(blockId)) {
        for (MapSiteNode* s : b->hubs) consider(s);
    }
    return best;
}

void MapSiteLinkMgr::open_node(int32_t id) {
    if (MapSiteNode* s = find_node(id)) {
        s->closed = false;
        // Only the closed counter moves, so a search can refresh its flags without rebuilding the
        // graph. Setting the flag directly on a site would go unnoticed.
        ++_closedRevision;
    }
}

void MapSiteLinkMgr::close_node(int32_t id) {
    if (MapSiteNode* s = find_node(id)) {
        s->closed = true;
        ++_closedRevision;
    }
}

void MapSiteLinkMgr::open_nodes_link(int32_t a, int32_t b) {
    MapSiteNode* sa = find_node(a);
    MapSiteNode* sb = find_node(b);
    if (!sa || !sb || sa == sb) return;
    bool c1 = sa->addLink(b);
    bool c2 = sb->addLink(a);
    if (c1 || c2) changed();
}

void MapSiteLinkMgr::close_nodes_link(int32_t a, int32_t b) {
    MapSiteNode* sa = find_node(a);
    MapSiteNode* sb = find_node(b);
    // Each end is handled on its own, so a link left on one side is still removed when the other
    // site doesn't exist.
    bool c = false;
    if (sa) c |= sa->removeLink(b);
    if (sb) c |= sb->removeLink(a);
    if (c) changed();
}

void MapSiteLinkMgr::insertNode(MapSiteNode* site) {
    _nodes.emplace(site->id, site);
    _byId.emplace(site->id, site);
    Block& b = _blocks[site->blockId];
    b.id = site->blockId;
    // Keeps the list sorted: 9 goes into 3, 7, 12 just before 12. Hubs aren't touched, since
    // create_node passes a fresh site of type 0.
    b.sites.insert(std::lower_bound(b.sites.begin(), b.sites.end(), site,
                                    [](const MapSiteNode* x, const MapSiteNode* y) { return x->id < y->id; }),
                   site);
    changed();
}

MapSiteNode* MapSiteLinkMgr::create_node(int32_t id) {
    // Ids given explicitly don't advance the counter, so it steps over those already taken: with 4
    // and 5 in use and the counter at 4, the site gets 6 and the counter ends at 7.
    if (id == -1) {
        while (_nodes.count(_nextIncId)) ++_nextIncId;
        id = _nextIncId++;
    } else if (_nodes.count(id)) {
        return nullptr;
    }
    auto* site = new MapSiteNode;
    site->id = id;
    if (_editor) site->edit = std::make_unique<MapSiteNode::EditRecord>();
    insertNode(site);
    return site;
}

void MapSiteLinkMgr::delete_node(MapSiteNode* site) {
    if (!site) return;
    auto it = _nodes.find(site->id);
    // Compares the pointer as well as the id, so a site this manager doesn't own is left alone.
    if (it == _nodes.end() || it->second != site) return;
    // Following the site's own list finds every neighbour only because links are kept on both
    // ends.
    for (int32_t other : site->links)
        if (MapSiteNode* o = find_node(other)) o->removeLink(site->id);
    _nodes.erase(it);
    _byId.erase(site->id);
    delete site;
    // The blocks still hold the freed pointer until this rebuild, which clears them without
    // reading it.
    calcBlocks();
    changed();
}

// A link that already exists also returns true and advances the revision, unlike open_nodes_link,
// which advances it only on a real change.
bool MapSiteLinkMgr::attach_nodes_link(int32_t a, int32_t b) {
    MapSiteNode* sa = find_node(a);
    MapSiteNode* sb = find_node(b);
    if (!sa || !sb || sa == sb) return false;
    sa->addLink(b);
    sb->addLink(a);
    changed();
    return true;
}

void MapSiteLinkMgr::attach_nodes_links(const std::vector<MapSiteNode*>& sites) {
    if (sites.size() < 2) return;
    // Visits each unordered pair once, so four sites give six links; null entries are passed over.
    for (size_t i = 0; i < sites.size(); ++i)
        for (size_t j = i + 1; j < sites.size(); ++j)
            if (sites[i] && sites[j]) attach_nodes_link(sites[i]->id, sites[j]->id);
}

void MapSiteLinkMgr::dettach_nodes_links(const std::vector<MapSiteNode*>& sites) {
    if (sites.size() < 2) return;
    for (size_t i = 0; i < sites.size(); ++i)
        for (size_t j = i + 1; j < sites.size(); ++j)
            if (sites[i] && sites[j]) close_nodes_link(sites[i]->id, sites[j]->id);
}

void MapSiteLinkMgr::find_node_by_posRect(const engine::Rect& rect, std::vector<MapSiteNode*>& out) const {
    if (!_view) return;
    for (auto& [id, s] : _nodes)
        if (rect.containsPoint(_view->convert_LocRf3_to_PosL(s->locRf3))) out.push_back(s);
}

void MapSiteLinkMgr::find_site_point_indexs_by_posRect(const MapSiteNode* site, const engine::Rect& rect,
                                                       std::vector<int>& out) const {
    if (!_view || !site) return;
    for (size_t i = 0; i < site->points.size(); ++i)
        if (rect.containsPoint(_view->convert_LocRf3_to_PosL(site->points[i]))) out.push_back(int(i));
}

int MapSiteLinkMgr::create_site_point(MapSiteNode* site, const LocRf3& point, int index) {
    if (!site) return -1;
    if (index >= 0 && size_t(index) < site->points.size()) {
        site->points.insert(site->points.begin() + index, point);
        return index;
    }
    site->points.push_back(point);
    return int(site->points.size() - 1);
}

// Filters in one pass so that all indices refer to the numbering before the call. Erasing 1 and
// then 2 one at a time would remove the wrong second point. Indices out of range have no effect.
void MapSiteLinkMgr::delete_site_point(MapSiteNode* site, const std::set<int>& indices) {
    if (!site) return;
    std::vector<LocRf3> kept;
    for (size_t i = 0; i < site->points.size(); ++i)
        if (!indices.count(int(i))) kept.push_back(site->points[i]);
    site->points.swap(kept);
}
