#pragma once
// The editor's own access to the current stage's object table
// "game_field/config/mutualObj_" + stage name + ".slk": every data row as an editable record,
// indexed by its spreadsheet row number (the first data row, after the column names and the
// lead row, is row 3) and by its object id, and the current map places of placed objects copied
// back into their rows.
//
// Saving the rows back to the table is not settled: the save operations write nothing and report
// failure, so the object editor keeps its changed marks.
//
// Main thread only.
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "GameRender/Map/Map45Types.h"

namespace engine {
class Node;
}
class VillagerBase;

class AccessMutualObj {
public:
    struct MutualObjData {
        int32_t id = 0;  // mutualObjID; 0: no record
        std::string objType;
        std::string desc;
        std::string villType;
        std::string customBorn;
        std::string faceAngle;
        LocRf3 locRf_start;
        LocRf3 LocRf_end;
        std::string disturbSite;
        std::string disturbGrid;
        std::string personID;
        std::string delayTime;
        std::string luaName;
        std::string luaDesc;
        std::string luaParam;
        std::string dialog;
        std::string tipsTitle;
        std::string talks;
        std::string lang_idx;
        int32_t row = 0;
    };

    AccessMutualObj();
    ~AccessMutualObj();
    AccessMutualObj(const AccessMutualObj&) = delete;
    AccessMutualObj& operator=(const AccessMutualObj&) = delete;

    // Reads the table of the current stage (the stage model's stage name). A table that cannot be
    // read leaves the access object empty apart from the path.
    void loadSlk();
    // Reads the table at the path (the same steps, for any table of this form).
    void loadSlk(const std::string& path);
    void cleanData();
    // Copies the current place of each node that carries a villager into the locRf_start of the
    // record of its object id; other nodes are skipped.
    void bindSlk(const std::vector<engine::Node*>& nodes);
    // Writing the rows back is not settled: nothing is written, false (0) is returned.
    bool convert_saveSlk(const std::vector<engine::Node*>& nodes) { return false; }
    bool convert_saveSlk__2017_07_18(const std::vector<engine::Node*>& nodes) { return false; }
    int saveSlk() { return 0; }
    // Filling the empty-row set is not settled either: the set is left as it is.
    void readSlk_emptyRows(const std::string& path, std::unordered_set<int32_t>& rows) {}
    // The villager held by the node's user object, or null.
    static VillagerBase* getVillagerBase(engine::Node* node);

    const std::string& getPath() const { return m_path; }
    // Index: row number; null for a row without a record (and always for rows 0 to 2).
    const std::vector<std::unique_ptr<MutualObjData>>& getRows() const { return m_rows; }
    // The first record of the id, or null.
    MutualObjData* findById(int32_t id) const;
    const std::unordered_map<int32_t, MutualObjData*>& getIdMap() const { return m_byId; }
    std::unordered_set<int32_t>& getEmptyRows() { return m_emptyRows; }

    static constexpr int32_t kFirstDataRow = 3;
    static constexpr size_t kMaxPath = 254;

private:
    std::string m_path;
    std::vector<std::unique_ptr<MutualObjData>> m_rows;
    std::unordered_map<int32_t, MutualObjData*> m_byId;
    std::unordered_set<int32_t> m_emptyRows;
};
