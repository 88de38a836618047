#pragma once
// The effect table "game_field/config/effectData.slk", one effect a row:
//   id          the effect id
//   renderType  0 armature, 1 particle system, 2 sprite, 4 logic (no picture; posts an event)
//   space       where it plays: 0 the map view, 1 the scene, 2 the UI root
//   cleanType   which of the player's three collections keeps it (0, 1, 2)
//   funcBits    bit 2: not paused with the logic effects
//   armaName    the armature (file "game_field/arma/effect/<armaName>.ExportJson"), the particle
//               file under "game_field/par/" or the picture under "game_field/img/"
//   movName     the armature's movement (a logic effect's argument)
//   initScale   "x,y" (1,1 when empty)
//   initPos     "x,y,z": added to the place it plays at (cells in the map view, pixels elsewhere)
//   initFace    degrees added to the facing it plays with
//   plays       passes of the movement before the effect ends; 0 or less: until stopped or life
//   life        seconds before the effect ends; 0: no limit
//   shader      optional: the colour preset of its node, -1 (none) to 6
// A row whose id is already in the table keeps the first; a row with an unknown render type is
// left out; a space, clean type or shader outside its range is a content error and takes its
// default (0, 0, -1).
#include <cstdint>
#include <map>
#include <string>

#include "Common/TSingleton.h"
#include "GameRender/Map/Map45Types.h"

class NewFileReadSLK;

struct EffectData {
    enum eRenderType { kRender_Armature = 0, kRender_Particle = 1, kRender_Sprite = 2, kRender_Logic = 4 };
    static constexpr int32_t kFuncBit_NoLogicPause = 2;

    int32_t id = 0;
    int32_t renderType = kRender_Armature;
    int32_t space = 0;
    int32_t cleanType = 0;
    int32_t funcBits = 0;
    std::string armaName;
    std::string movName;
    engine::Vec2 initScale{1.f, 1.f};
    LocRf3 initPos;
    int32_t initFace = 0;
    int32_t plays = 0;
    float life = 0.f;
    int32_t shader = -1;
};

class EffectDataMgr : public TSingleton<EffectDataMgr> {
public:
    static constexpr const char* kPath = "game_field/config/effectData.slk";
    static constexpr int32_t kShaderMin = -1;
    static constexpr int32_t kShaderMax = 6;

    // Reads the table (a content error when it cannot be read; the table is then empty).
    EffectDataMgr();
    ~EffectDataMgr();

    bool loadSlk();
    bool loadFromTable(NewFileReadSLK& table);
    const EffectData* find(int32_t id) const;
    const std::map<int32_t, EffectData>& getAll() const { return _rows; }

private:
    std::map<int32_t, EffectData> _rows;
};
