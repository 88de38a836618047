#pragma once
// Object types: the rows of "game_field/config/objTypeData.slk", one per objType, telling which
// armature draws an actor, how it reacts to taps, its movements and sounds, its collision and touch
// areas and the rozuz type of its victims. ArmaDataMgr loads the table once per stage, hands rows
// out by id and, once the stage's actors are loaded, deletes the rows that the stage neither lists
// in "UseStage" nor asked for. Rows never change after loading; actors keep plain pointers to them.
//
// Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "GameRender/Map/Map45Types.h"
#include "GameRender/Map/TouchZone.h"

// Bits of ArmaData::interact, as masks.
enum eInteract : int32_t {
    eInteract_None = 0,
    eInteract_SelectCircle = 4,     // a tap selects, a second tap activates
    eInteract_TapDialog = 8,        // tap priority while not clickable; a tap shows its dialog
    eInteract_KeepColour = 16,      // keeps its normal colour preset while clickable
    eInteract_FaceRule = 32,        // face rule of its straight moves
    eInteract_PreviewCells = 64,    // the selection circle previews the affected cells
    eInteract_SafeArea = 128,       // watched against the stage's safe grid rectangle
    eInteract_FollowersStay = 256,  // the followers bound to it do not turn with it
};

class ArmaData {
public:
    virtual ~ArmaData() = default;
    // True when the row's mask and `mask` share a bit, and when both are 0.
    bool checkInteract(eInteract mask) const { return (interact & mask) != 0 || (mask == 0 && interact == 0); }

    int32_t objType = 0;
    int32_t interact = 0;
    TouchZone touchZone;  // left, bottom, right, top in node pixels
    LocRect collideLocRect;
    LocRect effectLocRect;
    int32_t redR = 0;
    std::string armaName;
    std::string movInit;
    std::string movSelect;
    std::string movTrigger;
    int32_t rozuz = 0;
    int32_t dmgSound = 0;
    std::string clickSound;
    std::string defaultAI;
    int32_t gender = 0;
    int32_t zOrderOffset = 0;
};

class ArmaDataMgr {
public:
    static constexpr const char* kTablePath = "game_field/config/objTypeData.slk";

    ArmaDataMgr() = default;
    virtual ~ArmaDataMgr() = default;
    ArmaDataMgr(const ArmaDataMgr&) = delete;
    ArmaDataMgr& operator=(const ArmaDataMgr&) = delete;

    // Loads the table; returns 1.
    int Initialize();
    // Reads every row (a missing table is a content error and leaves no rows). A repeated objType
    // keeps its first row; a row whose "UseStage" does not name the current stage may be pruned.
    void loadSlkData();
    // The row of the type, or null; a found type is no longer pruned.
    ArmaData* getObjData_byID(int objType);
    // Deletes the rows still prunable.
    void EraseUnusedData();
    // Grows touch zones below 80 x 80 pixels to an area of 6400 around (w/2, h/2).
    void ScaleTouchRect();

    size_t size() const { return m_mapData.size(); }
    // Every row, by type.
    const std::map<int32_t, std::unique_ptr<ArmaData>>& datas() const { return m_mapData; }
    bool isPrunable(int objType) const { return m_setPrunable.count(objType) != 0; }

private:
    std::map<int32_t, std::unique_ptr<ArmaData>> m_mapData;
    std::set<int32_t> m_setPrunable;
};
