/*
 * Builds the stage's angels from table rows, then on each step turns their searchlights and tests
 * them against the selection circle. The stage hub should exist before Initialize, because the
 * rows take their type data from it; the circle comes in through setRCircle, and without it no
 * test hits. Within a step a light is moved first and tested second, so the test sees the pose
 * just set. A hit sets the angel's m_bCaught, which keeps it from being tested again until its
 * script or ArmaCreateInit clears the flag.
 */
#include "GameLogic/AngelMgr.h"

#include <cmath>
#include <vector>

#include "GameLogic/AngelUnit.h"
#include "GameLogic/ArmaDataMgr.h"
#include "GameLogic/StageObjectTable.h"
#include "GameLogic/VillagerBase.h"
#include "GameRender/Effect/EffectPlayMgr.h"
#include "GameRender/Map/MapObjArmature.h"
#include "Stage/BattleRecord.h"
#include "Stage/CStageInfoMgr.h"
#include "Stage/CityMgr.h"
#include "Stage/RedCircle.h"
#include "Stage/ScenePlayStage.h"
#include "Stage/TabloidMgr.h"
#include "UI/UIDebugText.h"
#include "engine/Armature.h"
#include "engine/ArmatureDataManager.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/ui/Widgets.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDegToRad = kPi / 180.f;

// x in [-180, 180).
float wrap180(float x) {
    // fmod keeps the sign of its input, so a negative remainder is lifted by 360 before the shift
    // back. 190 gives 370, then 10, then -170; -190 gives -10, then 350, then 170. 180 itself
    // becomes -180.
    float y = std::fmod(x + 180.f, 360.f);
    if (y < 0.f) y += 360.f;
    return y - 180.f;
}

// The angular distance of two directions in degrees, at most 180.
float angularDistance(float a, float b) { return std::fabs(wrap180(a - b)); }

engine::Vec2 ray(float degrees, float length) {
    return engine::Vec2(std::cos(degrees * kDegToRad) * length, std::sin(degrees * kDegToRad) * length);
}

float distance(const engine::Vec2& a, const engine::Vec2& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

AngelMgr::~AngelMgr() {
    for (auto& [id, angel] : m_angels) delete angel;
    m_angels.clear();
}

// ---- loading ----

int AngelMgr::Initialize(ScenePlayStage* scene) {
    m_pScene = scene;
    // Set before the load, which reaches the type rows through it.
    m_pCity = CityMgr::m_sSingleton;
    loadSlkData();
    return 1;
}

void AngelMgr::loadSlkData() {
    std::vector<StageObjectRow> rows;
    if (!StageObjectTable::readCurrentStage(rows)) return;
    loadRows(rows);
}

void AngelMgr::loadRows(const std::vector<StageObjectRow>& rows) {
    CityMgr* city = m_pCity ? m_pCity : CityMgr::m_sSingleton;
    ArmaDataMgr* types = city ? city->getArmaDataMgr() : nullptr;
    for (const StageObjectRow& row : rows) {
        if (row.villType != VillagerBase::kVill_Angel) continue;
        if (m_angels.count(row.id)) {
            engine::log("angels: id %d is in the table twice (the first row is kept)", row.id);
            continue;
        }
        auto* angel = new AngelUnit(row.id);
        angel->SetCustomBorn(row.customBorn > 0);
        // The lookup also takes the type off the prunable set, so this pointer stays valid when
        // EraseUnusedData runs later. Without a hub or a type row the angel is still added, with a
        // null m_pArmaData.
        angel->m_pArmaData = types ? types->getObjData_byID(row.objType) : nullptr;
        if (!angel->m_pArmaData) engine::log("angels: angel %d has no type row %d", row.id, row.objType);
        angel->SetLuaPath(row.luaName.c_str(), row.luaParam.c_str());
        angel->m_stStartPos = row.start;
        m_angels.emplace(row.id, angel);
    }
}

// True passes ownership to the manager, whose destructor deletes the angel. False, for null or an
// id already present, leaves it with the caller.
bool AngelMgr::AddToAllList(AngelUnit* angel) { return angel && m_angels.emplace(angel->m_mutualObjID, angel).second; }

AngelUnit* AngelMgr::FindVillByID(int id) const {
    auto it = m_angels.find(id);
    return it == m_angels.end() ? nullptr : it->second;
}

// ---- the step ----

void AngelMgr::UpdateStep() {
    bool caughtThisStep = false;
    // The loop runs over a copy of the pointers, so an angel added during a catch waits for the
    // next step. No angel may be deleted while the loop runs, since the copy would still hold it.
    std::vector<AngelUnit*> angels;
    angels.reserve(m_angels.size());
    for (const auto& [id, angel] : m_angels) angels.push_back(angel);
    for (AngelUnit* angel : angels) {
        if (angel->m_bEnabled && angel->field(0) == 1) AdjustSearchLight(angel, caughtThisStep);
        else if (angel->m_pSearchLight) angel->m_pSearchLight->setVisible(false);
    }
}

void AngelMgr::AdjustSearchLight(AngelUnit* angel, bool& caughtThisStep) {
    // Without a running action the light is left as it is, neither turned nor hidden.
    if (!angel || angel->m_iAction == 0) return;
    MapObjArmature* node = angel->getArma();
    if (!node) return;
    const float a = angel->screenDirection();
    if (!angel->m_pSearchLight) {
        engine::Node* parent = node->getParent();
        if (!parent) return;
        engine::ArmatureDataManager::getInstance()->addArmatureFileInfo(AngelUnit::kLightFile);
        engine::Armature* light = engine::Armature::create(AngelUnit::kLightArmature);
        if (!light) return;
        // This reference belongs to the angel and is released in its destructor.
        light->retain();
        // The anchor is the middle of the left edge, so the fan turns about its source.
        light->setAnchorPoint(engine::Vec2(0.f, 0.5f));
        light->setRotation(angel->m_fSweepOffset + a);
        light->setPosition(node->getPosition());
        light->getAnimation()->play("idle");
        parent->addChild(light, -2);
        angel->m_pSearchLight = light;
    }
    engine::Armature* light = angel->m_pSearchLight;
    const float r = light->getRotation();
    // The signed shortest turn from the present rotation to the wanted one, so the light never
    // takes the long way round.
    const float d = wrap180(angel->m_fSweepOffset + a - r);
    const float speed = std::fabs(angel->m_fSweepSpeed);
    float rotation;
    // With offset 0, speed 1, a direction of 90 and a light at 0, d is 90 and the light turns one
    // degree a step while the offset stands still. At 86 d is 4, no longer above the limit, and
    // the sweep takes over: the offset becomes 1 and the rotation 91.
    if (std::fabs(d) > 4.f * speed) {
        // Far from where it should point: turn towards it one speed step.
        angel->m_fSweepSpeed = d < 0.f ? -speed : speed;
        rotation = r + angel->m_fSweepSpeed;
    } else {
        // The sign is set by the side passed rather than flipped, so an offset beyond the limit
        // always heads back. At speed 1 the offset goes 45, 46, then 45 again.
        if (angel->m_fSweepOffset < -45.f) angel->m_fSweepSpeed = speed;
        else if (angel->m_fSweepOffset > 45.f) angel->m_fSweepSpeed = -speed;
        angel->m_fSweepOffset = wrap180(angel->m_fSweepOffset + angel->m_fSweepSpeed);
        rotation = angel->m_fSweepOffset + a;
    }
    light->setVisible(true);
    light->setRotation(rotation);
    // The light is a sibling of the angel's node, not its child, so it has to be moved along every
    // step.
    light->setPosition(node->getPosition());

    if (caughtThisStep || !CheckIfHitRedCircle(angel)) return;
    // Set before the tip is asked for, so the angel counts as caught even when TriggerJackaroo
    // refuses. In that case caughtThisStep stays false and a later angel can still book the catch
    // in this step.
    angel->m_bCaught = true;
    CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton;
    if (!stage || !stage->TriggerJackaroo(kCatchTip)) return;
    CityMgr* city = m_pCity ? m_pCity : CityMgr::m_sSingleton;
    if (city) {
        city->PauseGame(true, -1);
        city->JackarooTipProcess(angel, kCatchTip);
        if (BattleRecord* battle = city->getBattleRecord()) battle->RuinObjDialog(nullptr, 3, angel);
    }
    angel->NextAction(true, angel->m_mutualObjID, kCatchInterrupt);
    caughtThisStep = true;
}

bool AngelMgr::CheckIfHitRedCircle(AngelUnit* angel) const {
    if (!angel || angel->m_bCaught || !m_pCircle || !m_pCircle->m_circle || !m_pCircle->m_circle->isVisible())
        return false;
    const engine::Vec2 o = angel->m_pSearchLight ? angel->m_pSearchLight->getPosition()
                           : angel->getArma()    ? angel->getArma()->getPosition()
                                                 : engine::Vec2();
    const engine::Vec2 c = m_pCircle->m_centre;
    const float radius = m_pCircle->getCurCircleR();
    const float length = angel->m_fLightLength;
    const float half = angel->m_fLightAngle / 2.f;
    const float t = distance(c, o);
    // Even the nearest rim of the circle lies beyond the light's reach.
    if (t > radius + length) return false;
    float bearing = std::atan2(c.y - o.y, c.x - o.x) / kDegToRad;
    FilterAngle(bearing);
    // Node rotation and atan2 count angles in opposite senses, hence the minus.
    float direction = -(angel->m_pSearchLight ? angel->m_pSearchLight->getRotation()
                                              : angel->m_fSweepOffset + angel->screenDirection());
    FilterAngle(direction);
    if (angularDistance(bearing, direction) <= half) return true;
    // The two edges of the fan: the nearest point of each edge to the centre.
    for (float edge : {direction - half, direction + half}) {
        // The centre's distance projected onto the edge. With the centre 100 away at bearing 45,
        // an edge at 30 and a length of 120, along is about 96.6 and the edge passes about 25.9
        // from the centre, so a radius of 40 is a hit.
        const float along = t * std::cos(angularDistance(bearing, edge) * kDegToRad);
        // Stays at the light's source when along is negative, that is when the edge points away
        // from the centre.
        engine::Vec2 point = o;
        if (along > length) point = o + ray(edge, t);
        else if (along >= 0.f) point = o + ray(edge, along);
        if (distance(point, c) <= radius) return true;
    }
    return false;
}

// ---- notices ----

void AngelMgr::AcePauseExec(bool pause) {
    for (const auto& [id, angel] : m_angels) {
        MapObjArmature* node = angel->getArma();
        if (!angel->m_bEnabled || !node) continue;
        if (pause) node->pause();
        else node->resume();
    }
}

void AngelMgr::PlayAngelShowArma(const TABLOID_INFO* report) {
    if (!report) return;
    // The map runs in id order, so of several named angels the one with the lowest id arrives.
    for (const auto& [id, angel] : m_angels) {
        if (!report->noticeMutual.count(id)) continue;
        angel->AngelCreate();
        return;
    }
}

void AngelMgr::shaderNotice() {
    for (const auto& [id, angel] : m_angels)
        if (angel->field(0) == 1)
            if (MapObjArmature* node = angel->getArma()) node->changeStauration(-1);
}

void AngelMgr::FilterAngle(float& x) {
    x = std::fmod(x, 360.f);
    if (x < 0.f) x += 360.f;
    // A tiny negative such as -0.000001 rounds to exactly 360 when 360 is added, which would fall
    // outside the range.
    if (x >= 360.f) x = 0.f;
}

void AngelMgr::AssertLog(const char* text) {
    if (UIDebugText* layer = UIDebugText::getInstance()) layer->SetResidentDebugInfo(text, 255, char(255));
}
