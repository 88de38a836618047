/*
 * Reads the colour presets into a list, keeps one of them current as an index with a matching
 * pointer, and serves lookups through the static instance, so callers need no reference to the
 * table. Loading comes before setPreset, which accepts only rows already in the list. The last two
 * functions use no table: they turn a set of shader parameters into a program name and into
 * uniform values.
 */
#include "GameRender/Map/MapObjShader.h"

#include <algorithm>

#include "Common/NewFileReadSLK.h"
#include "engine/GLProgram.h"
#include "engine/GLProgramState.h"

MapObjShader* MapObjShader::m_pMapShader = nullptr;
const char* const MapObjShader::cols[kColumnCount] = {"building", "villager", "clickwait", "select",
                                                      "drop",     "broken",   "soul"};
bool MapObjShader::DebugMapShader = false;
engine::Vec2 MapObjShader::DebugShaderParam(0.f, 0.f);
engine::Vec2 MapObjShader::DebugShaderStep(0.025f, 0.025f);

MapObjShader::MapObjShader() { m_pMapShader = this; }

MapObjShader::~MapObjShader() {
    _presets.clear();
    _preset = nullptr;
    // Cleared only while it still points here, so deleting an older table does not unhook a newer
    // one.
    if (m_pMapShader == this) m_pMapShader = nullptr;
    DebugMapShader = false;
    DebugShaderParam = engine::Vec2(0.f, 0.f);
    DebugShaderStep = engine::Vec2(0.025f, 0.025f);
}

void MapObjShader::loadSlkData(const char* path) {
    NewFileReadSLK table;
    if (!path || !table.LoadFromFile(path)) return;
    for (int r = table.GetSecondRow(); r != -1; r = table.GetNextRow()) {
        auto row = std::make_unique<SVPair>();
        for (int c = 0; c < kColumnCount; ++c) {
            engine::Vec2& pair = row->pairs[c];
            pair = engine::Vec2(0.f, 0.f);
            table.SetArrayData(cols[c]);
            float v = 0.f;
            // A column with a single number, say -0.5, gives (-0.5, 0); an empty one stays (0, 0).
            if (table.GetNextArrayItem(&v)) {
                pair.x = v;
                if (table.GetNextArrayItem(&v)) pair.y = v;
            }
        }
        _presets.push_back(std::move(row));
    }
    // The current preset points into the list: re-bind it after the list grew.
    if (_presetIndex >= 0 && size_t(_presetIndex) < _presets.size()) _preset = _presets[size_t(_presetIndex)].get();
    // With three rows or more, each load puts preset 2 back in force over an earlier setPreset.
    // With fewer, a first load leaves the index at -1, and convCoffParam changes nothing until
    // setPreset succeeds.
    if (_presets.size() > 2 && _presetIndex != 2) {
        _presetIndex = 2;
        _preset = _presets[2].get();
    }
}

bool MapObjShader::setPreset(int16_t n) {
    if (n < 0 || size_t(n) >= _presets.size() || n == _presetIndex) return false;
    _presetIndex = n;
    _preset = _presets[size_t(n)].get();
    return true;
}

void MapObjShader::convCoffParam(int16_t column, engine::Vec2& pair) {
    MapObjShader* self = m_pMapShader;
    if (!self) return;
    if (DebugMapShader) {
        pair = DebugShaderParam;
        return;
    }
    int8_t c = int8_t(column);
    if (!self->_preset || c < 0 || c >= kColumnCount) return;
    pair = self->_preset->pairs[c];
}

const char* MapObjShader::selectProgramName(float saturation, float value, float edgeFactor, float edgeAlphaLimit,
                                            bool noMVP) {
    // A set value of 0 changes no colour, so it does not claim the saturation program: (0, 0) with
    // both edge values set still gets the edge program, while (-0.3, 0) takes the saturation one.
    auto setNonZero = [](float v) { return isSet(v) && v != 0.f; };
    if (setNonZero(saturation) || setNonZero(value))
        return noMVP ? engine::GLProgram::SHADER_NAME_SATURATION_NO_MVP : engine::GLProgram::SHADER_NAME_SATURATION;
    if (isSet(edgeFactor) && isSet(edgeAlphaLimit))
        return noMVP ? engine::GLProgram::SHADER_NAME_EDGE_NO_MVP : engine::GLProgram::SHADER_NAME_EDGE;
    return noMVP ? engine::GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP
                 : engine::GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR;
}

void MapObjShader::applyParams(engine::GLProgramState* state, float saturation, float value, float edgeFactor,
                               float edgeAlphaLimit) {
    if (!state) return;
    // The unset test has to come before the clamp, which would turn 1024 into a full offset of 1.
    auto offset = [](float v) { return isSet(v) ? std::clamp(v, -1.f, 1.f) : 0.f; };
    auto unit = [](float v) { return isSet(v) ? std::clamp(v, 0.f, 1.f) : 1.f; };
    state->setUniformFloat("u_saturation", offset(saturation));
    state->setUniformFloat("u_value", offset(value));
    state->setUniformFloat("u_edgeFactor", unit(edgeFactor));
    state->setUniformFloat("u_edgeAlphaLimit", unit(edgeAlphaLimit));
}
