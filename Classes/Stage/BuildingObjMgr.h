#pragma once
// The buildings of a map: static sprites placed from "game_field/config/buildingObj_map<id>.slk",
// kept by building id and grouped by group id for the map style layer, which shows, hides and
// restyles whole groups. The stage hub makes the manager at stage start; the play scene makes one
// sprite per record; the map editors create, copy and delete records through it.
//
// Main thread only.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "GameRender/Map/Map45Types.h"
#include "GameRender/Map/MapStyleBuilding.h"
#include "engine/Types.h"

class NewFileReadSLK;

// One building.
class BuildingData : public MapStyleBuildingData {
public:
    int32_t id = 0;
    std::string desc;  // read only with the editor on
    std::string name;  // picture of the sprite
    engine::Vec2 anchor;
    engine::Vec2 size;
    int32_t zOrderOffset = 0;
    LocRf3 location;
    int32_t faceAngle = 0;
    int32_t funcBits = 0;  // bit n set for every item n of the funcBits cell
    int32_t groupId = 0;   // 0 or less: no group
    std::string action;
    int32_t lockEdit = 0;
    int16_t styles[kStyleCount] = {-1, -1, -1, -1, -1};

    int32_t getStyleBuildingId() const override { return id; }
    // -1 for a style outside 0..4.
    int16_t getStyleEntry(int style) const override {
        return style >= 0 && style < kStyleCount ? styles[style] : int16_t(-1);
    }
};

struct BuildingGroup {
    int32_t groupId = 0;
    std::unordered_set<int32_t> ids;
};

class BuildingObjMgr : public MapStyleBuildingGroups {
public:
    using Records = std::unordered_map<int32_t, BuildingData*>;
    using Groups = std::unordered_map<int32_t, BuildingGroup*>;

    BuildingObjMgr();
    ~BuildingObjMgr() override;
    BuildingObjMgr(const BuildingObjMgr&) = delete;
    BuildingObjMgr& operator=(const BuildingObjMgr&) = delete;

    // Loads the current map's table; always 1 (a map without a table has no buildings).
    int Initialize();
    // The table and the merged-picture layout of the current stage's map.
    std::string getSlkPath() const;
    std::string getSlkMergePath() const;
    static std::string slkPathOf(int mapId);

    // The table at getSlkPath(), or `path` when given; a table that cannot be read leaves the
    // manager empty.
    void loadSlkData();
    void loadSlkData(const std::string& path);
    // The records of a parsed table (the manager is emptied first).
    void loadFromTable(NewFileReadSLK& table);

    const Records& getDatas() const { return m_records; }
    BuildingData* findDataById(int32_t id) const;
    // The first record in map order whose name is exactly `name`.
    BuildingData* findDataByName(const std::string& name) const;
    BuildingGroup* findGroupById(int32_t id) const;
    const std::unordered_set<int32_t>* findStyleGroupIds(int32_t groupId) const override;

    void buildGroup();
    void cleanGroup();
    void rebuildGroup() {
        cleanGroup();
        buildGroup();
    }

    // ---- the editors ---------------------------------------------------------------------------
    // A copy of `source` under the next id (which then goes up by one).
    BuildingData* createData(const BuildingData& source);
    // A record with that picture, location and anchor under `id`, or the next id for -1. Null
    // when the id is taken.
    BuildingData* createData(const std::string& name, const LocRf3& location, const engine::Vec2& anchor, int32_t id);
    // Takes the record out of the map and of its group; the caller disposes of it.
    void deleteData(BuildingData* record);
    void saveSlk() {}

    int32_t nextId() const { return m_nextId; }
    const std::string& path() const { return m_path; }
    bool hasStyles() const { return m_hasStyles != 0; }

private:
    void clear();

    Records m_records;
    Groups m_groups;
    // The next id a load starts from: the first of the map's id block with the editor on, else -1.
    static int32_t firstNextId();
    int32_t m_nextId = -1;
    std::string m_path;
    int32_t m_hasStyles = 0;
};
