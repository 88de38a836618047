#pragma once
// One site of the site-link graph: a point the actors walk to, with its action kind, its end zone,
// its block, the points and facings of its slots, who holds the slots, and the sites it links to.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "GameRender/Map/Map45Types.h"

struct MapSiteNode {
    static constexpr int32_t kTypeHub = 2;

    // Kept only while the editor is switched on.
    struct EditRecord {
        LocRf3 locRf3;
        std::vector<LocRf3> points;
        std::string typeName;
    };

    int32_t id = -1;
    int32_t type = 0;  // the action kind; 2 is a hub
    LocRf3 locRf3;
    int16_t locSizeEnd[2] = {5, 5};  // end zone, width and height in cells
    int32_t blockId = 0;
    std::vector<LocRf3> points;
    std::vector<int32_t> angles;
    std::vector<int32_t> occupants;  // actor ids, -1 free
    int32_t arg1[3] = {0, 0, 0};     // stay base ms, stay spread ms, second stay ms
    std::string arg2;                // six floats: two corners of a water zone
    int32_t editGroupId = 0;
    bool closed = false;
    std::vector<int32_t> links;  // ids of the linked sites, each once
    std::unique_ptr<EditRecord> edit;

    bool isHub() const { return type == kTypeHub; }
    bool hasLink(int32_t other) const;
    // Adds the id once; false when it was there already.
    bool addLink(int32_t other);
    // Takes the id out; false when it was not there.
    bool removeLink(int32_t other);
    // The editor's moves; a site without an edit record stays. From origin: the edit record's copy
    // plus the offset; else the current place plus the offset.
    void move_node(const LocRf3& offset, bool fromOrigin);
    void move_points(const std::set<int>& indices, const LocRf3& offset, bool fromOrigin);

    // Whether the action kind keeps slots (one per point, at least one).
    static bool typeHasSlots(int32_t type);
    // The cell of a site point, floored (relative to the grid centre).
    static int32_t cellOf(float v);
};
