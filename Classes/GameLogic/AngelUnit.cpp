/*
 * Gives an angel its script entry points, its arrival and the clean-up of its searchlight.
 * OptimizeInitBind puts two names into the stage's table, and ConvRemoteCall acts on the ids
 * stored with them. The light itself is made by AngelMgr on a later step and only released here.
 */
#include "GameLogic/AngelUnit.h"

#include "GameLogic/LuaBindNames.h"
#include "GameLogic/VillagerBase.h"
#include "GameRender/Effect/EffectPlayMgr.h"
#include "GameRender/Map/MapObjArmature.h"
#include "Stage/CityMgr.h"
#include "engine/Armature.h"

namespace {

enum BindId : int16_t {
    kCreateAngel = 300,
    kResumeAngelCheck = 301,
};

}  // namespace

AngelUnit::AngelUnit(int32_t id) {
    m_mutualObjID = id;
    m_villType = kVill_Angel;
}

AngelUnit::~AngelUnit() {
    if (m_pSearchLight) {
        m_pSearchLight->removeFromParentAndCleanup(true);
        // Gives back the reference AngelMgr took with retain; until then it keeps the light alive
        // after leaving its parent.
        m_pSearchLight->release();
        m_pSearchLight = nullptr;
    }
}

void AngelUnit::OptimizeInitBind() {
    CityMgr* city = CityMgr::m_sSingleton;
    if (!city) return;
    LuaBindNameTable& table = city->getBindNames();
    table.insertName("nCreateAngel", kCreateAngel);
    table.insertName("nResumeAngelCheck", kResumeAngelCheck);
}

void AngelUnit::AngelCreate() {
    EffectPlayMgr::getInstance()->play(kArrivalEffect, m_stStartPos, 0);
    aoState(0x11, -1, 0);
}

bool AngelUnit::ConvRemoteCall(int16_t id, const char* name, void*& result, const LuaCallArgs& args) {
    switch (id) {
        case kCreateAngel: AngelCreate(); return true;
        case kResumeAngelCheck: m_bCaught = false; return true;
        // Ids other than the angel's own go to the base, so its script calls keep working.
        default: return VillagerBase::ConvRemoteCall(id, name, result, args);
    }
}

void AngelUnit::ArmaCreateInit() {
    VillagerBase::ArmaCreateInit();
    // Placed after the base's step, and only if there is a node by then.
    if (MapObjArmature* node = getArma()) node->setLocRf3(m_stStartPos);
    m_bEnabled = true;
    m_bCaught = false;
}

float AngelUnit::screenDirection() const {
    const MapObjArmature* node = getArma();
    return node ? node->getAngle2D() : 0.f;
}
