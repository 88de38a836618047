#pragma once
// The stage object table "game_field/config/mutualObj_" + stage name + ".slk": one row per actor
// the stage places (villType 0 prop or trap, 1 walking villager, 2 placed character, 3 angel,
// 4 generator; other kinds are skipped by every loader). The reader turns each data row into a
// plain StageObjectRow; the loaders of the interactive objects, the generators and the angels
// (and the editor) pick the kinds they own and build their actors from it.
//
// Main thread only.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "GameRender/Map/Map45Types.h"

struct StageObjectRow {
    int32_t villType = -1;
    int32_t id = 0;          // mutualObjID
    int32_t customBorn = 0;  // > 0: the actor runs its born phase
    int32_t objType = 0;
    int32_t faceAngle = 0;
    std::vector<int32_t> delayTime;
    std::vector<int32_t> personID;
    LocRf3 start;  // locRf_start: x, y, z (further items overwrite z)
    LocRf3 end;    // LocRf_end, the same rule
    std::string luaName;
    std::string luaParam;
    std::vector<int32_t> disturbSite;
    std::vector<int32_t> disturbGrid;
    std::vector<std::string> langIdx;
    std::string dialog;
    std::string tipsTitle;
    std::string talks;
    int32_t galleryGroup = 0;

    // The persons told when this actor dies, with their delays: personID item i pairs with
    // delayTime item i, or with 0 when delayTime is shorter; a repeated id keeps its first pairing.
    std::map<int32_t, int32_t> personDelays() const;
    // The site disturbances: groups "1, a, b" (the link between a and b) or "0, b" (site b
    // alone), as (from, to) with from 0 for a single site. A group with another lead item, or cut
    // short at the end, ends the list (and is logged).
    std::vector<std::pair<int32_t, int32_t>> siteDisturbs() const;
    // The grid disturbances: groups of five items kind, x, y, w, h (rectangle around the grid's
    // centre); an incomplete last group is dropped (and logged).
    struct GridDisturb {
        int32_t kind;
        LocRect rect;
    };
    std::vector<GridDisturb> gridDisturbs() const;
    // The dialog text, the tips title and the talks: the language words of lang_idx's three
    // decimal ids when it holds exactly three items, else the dialog, tipsTitle and talks cells.
    void texts(std::string& dialogText, std::string& title, std::string& talkText) const;
};

class StageObjectTable {
public:
    static std::string pathOf(const std::string& stageName) {
        return "game_field/config/mutualObj_" + stageName + ".slk";
    }
    // Reads every data row of the table (in table order, all kinds). False when the table cannot
    // be read (no row then).
    static bool read(const std::string& path, std::vector<StageObjectRow>& rows);
    // The table of the current stage (the stage model's stage name).
    static bool readCurrentStage(std::vector<StageObjectRow>& rows);
};
