/*
 * Turns the effect table into an in-memory map that hands out rows by effect id. Construction
 * publishes the singleton and loads at once, and a reload first empties the map, so pointers from
 * an earlier find are then invalid. Bad cells are gathered over the whole pass and shown in one
 * message, while the usable rows stay in the table.
 */
#include "GameRender/Effect/EffectDataMgr.h"

#include <cmath>

#include "Common/NewFileReadSLK.h"
#include "engine/Log.h"
#include "engine/MessageBox.h"

namespace {
void contentError(const std::string& text) {
    engine::log("%s", text.c_str());
    engine::MessageBox(text.c_str(), "error");
}
}  // namespace

EffectDataMgr::EffectDataMgr() {
    m_sSingleton = this;
    loadSlk();
}

EffectDataMgr::~EffectDataMgr() {
    if (m_sSingleton == this) m_sSingleton = nullptr;
}

bool EffectDataMgr::loadSlk() {
    NewFileReadSLK table;
    if (!table.LoadFromFile(kPath)) {
        // A failed reload must not leave the rows of the previous load behind; find then returns
        // null for each id.
        _rows.clear();
        contentError(std::string("effects: cannot read ") + kPath);
        return false;
    }
    return loadFromTable(table);
}

bool EffectDataMgr::loadFromTable(NewFileReadSLK& table) {
    _rows.clear();
    std::string problems;
    auto note = [&](int32_t id, const char* what) {
        // The length is tested before adding, so the text stops growing once it reaches 400
        // characters and a badly broken table still gives a readable box.
        if (problems.size() < 400) problems += " " + std::to_string(id) + ":" + what;
    };
    const bool hasShader = table.GetColByName("shader") >= 0;
    for (int row = table.GetSecondRow(); row != -1; row = table.GetNextRow()) {
        const char* idText = table.GetString("id");
        if (!idText || !*idText) continue;
        EffectData d;
        d.id = table.GetInt("id");
        // Only accepted rows count: when the first row of an id was left out for its render type,
        // a later row can still supply that id.
        if (_rows.count(d.id)) continue;  // the first row of an id wins
        d.renderType = table.GetInt("renderType");
        if (d.renderType != EffectData::kRender_Armature && d.renderType != EffectData::kRender_Particle &&
            d.renderType != EffectData::kRender_Sprite && d.renderType != EffectData::kRender_Logic) {
            note(d.id, "renderType");
            continue;
        }
        d.space = table.GetInt("space");
        if (d.space < 0 || d.space > 2) {
            note(d.id, "space");
            d.space = 0;
        }
        d.cleanType = table.GetInt("cleanType");
        if (d.cleanType < 0 || d.cleanType > 2) {
            note(d.id, "cleanType");
            d.cleanType = 0;
        }
        d.funcBits = table.GetInt("funcBits");
        d.armaName = table.GetString("armaName");
        d.movName = table.GetString("movName");
        float f = 0.f;
        // One number scales both axes: "2" gives 2,2 and "2,3" gives 2,3, while an empty cell
        // keeps 1,1.
        table.SetArrayData("initScale");
        if (table.GetNextArrayItem(&f)) {
            d.initScale.x = d.initScale.y = f;
            if (table.GetNextArrayItem(&f)) d.initScale.y = f;
        }
        // Missing parts stay 0, so "5,1" gives 5,1,0.
        float v[3] = {0.f, 0.f, 0.f};
        table.SetArrayData("initPos");
        for (int i = 0; i < 3 && table.GetNextArrayItem(&f); ++i) v[i] = f;
        d.initPos = LocRf3(v[0], v[1], v[2]);
        d.initFace = table.GetInt("initFace");
        d.plays = table.GetInt("plays");
        d.life = table.GetFloat("life");
        // A negative or non-finite life becomes 0, which means no limit; this one is not reported.
        if (!std::isfinite(d.life) || d.life < 0.f) d.life = 0.f;
        // Without the column, or with an empty cell, the shader stays at -1 and is not parsed as a
        // number.
        if (hasShader && *table.GetString("shader")) {
            d.shader = table.GetInt("shader");
            if (d.shader < kShaderMin || d.shader > kShaderMax) {
                note(d.id, "shader");
                d.shader = -1;
            }
        }
        _rows.emplace(d.id, std::move(d));
    }
    if (!problems.empty()) contentError("effects: bad cells in effectData.slk (id:column)" + problems);
    // Bad cells do not fail the load; only an unreadable file gives false, in loadSlk.
    return true;
}

const EffectData* EffectDataMgr::find(int32_t id) const {
    auto it = _rows.find(id);
    return it == _rows.end() ? nullptr : &it->second;
}
