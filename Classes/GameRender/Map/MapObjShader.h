#pragma once
// The colour moods of a stage's map objects. "game_field/config/mapShader.slk" holds one preset a
// row; each preset gives, for the seven kinds of map object (its columns "building", "villager",
// "clickwait", "select", "drop", "broken", "soul"), a pair (saturation, value) of offsets in -1..1
// (0 leaves the colour as it is; negative saturation greys, negative value darkens). One preset is
// current at a time; map objects read their column of it (MapObjBase::changeStauration).
//
// At most one table exists, reached through m_pMapShader: the stage hub makes it at stage start and
// deletes it with the stage.
//
// The helpers at the end pick the engine program for a set of shader parameters and write the
// parameters into a program state: the one rule of the armature and sprite map objects.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Types.h"

namespace engine {
class GLProgramState;
}

class MapObjShader {
public:
    static constexpr int kColumnCount = 7;
    static constexpr const char* kTablePath = "game_field/config/mapShader.slk";
    // The value the engine's HSV and edge uniforms treat as unset.
    static constexpr float kUnset = 1024.f;

    enum eColumn : int16_t {
        kCol_Building = 0,
        kCol_Villager = 1,
        kCol_ClickWait = 2,
        kCol_Select = 3,
        kCol_Drop = 4,
        kCol_Broken = 5,
        kCol_Soul = 6,
    };

    // One preset: (saturation, value) for each column.
    struct SVPair {
        engine::Vec2 pairs[kColumnCount];
    };

    static MapObjShader* m_pMapShader;
    static const char* const cols[kColumnCount];
    // A developer override: while set, every column reads as DebugShaderParam.
    static bool DebugMapShader;
    static engine::Vec2 DebugShaderParam;
    static engine::Vec2 DebugShaderStep;

    MapObjShader();
    virtual ~MapObjShader();
    MapObjShader(const MapObjShader&) = delete;
    MapObjShader& operator=(const MapObjShader&) = delete;

    // Reads the table (a table that cannot be read leaves no presets). With more than two presets,
    // preset 2 becomes current.
    void loadSlkData() { loadSlkData(kTablePath); }
    void loadSlkData(const char* path);

    // False for a negative index, one past the presets or the current one; else it becomes current.
    bool setPreset(int16_t n);
    int16_t getPresetIndex() const { return _presetIndex; }
    size_t getPresetCount() const { return _presets.size(); }
    const SVPair* getPreset(size_t i) const { return i < _presets.size() ? _presets[i].get() : nullptr; }

    // The current preset's pair of the column (the debug pair while the override is on); the pair is
    // left as it is without a table, without a current preset or for a column outside 0..6.
    static void convCoffParam(int16_t column, engine::Vec2& pair);

    // ---- program choice ----
    // The saturation program only when saturation or value is set and not 0; else the edge program
    // when both edge parameters are set; else the plain textured one. noMVP picks the variant whose
    // vertices are already in world space (the skins of an armature's bones).
    static const char* selectProgramName(float saturation, float value, float edgeFactor, float edgeAlphaLimit,
                                         bool noMVP);
    // Writes u_saturation and u_value (0 when unset, clamped to -1..1) and u_edgeFactor and
    // u_edgeAlphaLimit (1 when unset, clamped to 0..1) into the state; nothing for a null state.
    static void applyParams(engine::GLProgramState* state, float saturation, float value, float edgeFactor,
                            float edgeAlphaLimit);
    static bool isSet(float v) { return v != kUnset; }

private:
    std::vector<std::unique_ptr<SVPair>> _presets;
    int16_t _presetIndex = -1;
    SVPair* _preset = nullptr;
};
