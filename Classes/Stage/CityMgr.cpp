/*
 * Hub of a running stage: it builds the map, grid, path and actor managers, drives them step by
 * step, keeps the pausable game clock and saves or restores the whole stage. Set-up goes through
 * GameStart, VillObjStart and ArmaObjStart in that order, since each uses what the one before
 * made; Deserialization_Delay then closes the set-up. After that UpdateStep moves the managers,
 * and pauses, tips, news and chapter changes pass through the hub to whichever managers exist.
 * CleanGame takes everything down and is also the first act of GameStart.
 */
#include "Stage/CityMgr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "Common/PlatClock.h"
#include "GameLogic/AngelMgr.h"
#include "GameLogic/AngelUnit.h"
#include "GameLogic/ArmaDataMgr.h"
#include "GameLogic/JetGenerator.h"
#include "GameLogic/JetGeneratorMgr.h"
#include "GameLogic/LuaBindNames.h"
#include "GameLogic/LuaExecuteMgr.h"
#include "GameLogic/MutualCompositeMgr.h"
#include "GameLogic/MutualObj.h"
#include "GameLogic/MutualObjMgr.h"
#include "GameLogic/VillagerBase.h"
#include "GameLogic/VillagerMgr.h"
#include "GameRender/Effect/EffectDataMgr.h"
#include "GameRender/Effect/EffectPlayMgr.h"
#include "GameRender/Map/Map45SpaceView.h"
#include "GameRender/Map/Map45Types.h"
#include "GameRender/Map/MapObjShader.h"
#include "GameRender/Map/Path/MapGridAStar.h"
#include "GameRender/Map/Path/MapGridCollideMgr.h"
#include "GameRender/Map/Path/MapGridData.h"
#include "GameRender/Map/Path/MapSiteLinkAStar.h"
#include "GameRender/Map/Path/MapSiteLinkMgr.h"
#include "Net/TcpProtocolMgr.h"
#include "Protocol/SaveRecords.h"
#include "Record/GameRecord.h"
#include "Record/InstantSaveRoot.h"
#include "Scene/GameClock.h"
#include "Scene/GameMenu.h"
#include "Sound/SoundEnvelope.h"
#include "Stage/BattleRecord.h"
#include "Stage/BuildingObjMgr.h"
#include "Stage/CStageInfoMgr.h"
#include "Stage/MapInfoMgr.h"
#include "Stage/RedCircle.h"
#include "Stage/ScenePlayStage.h"
#include "Stage/TabloidMgr.h"
#include "engine/Log.h"
#include "engine/MessageBox.h"

namespace {
constexpr float kResumeDelay = 30.f;  // step units between a resume with mode 0 and the resume
constexpr int kEffectSoundGroup = 10;
constexpr int kMapViewZOrder = 10;
// The diamond cell: 9 x sqrt 2 by 4.5 x sqrt 2 pixels.
constexpr float kCellW = 12.7279215f;
constexpr float kCellH = 6.363961f;
}  // namespace

CityMgr::CityMgr() { m_sSingleton = this; }

CityMgr::~CityMgr() {
    // The network tasks are withdrawn first, while the hub is still whole.
    if (TcpProtocolMgr* net = TcpProtocolMgr::m_sSingleton) net->UnRegisterTasks(this);
    CleanGame();
    if (m_sSingleton == this) m_sSingleton = nullptr;
}

// Installing a manager drops the hub's own of that kind (the pointer first, then the manager).
template <class T>
static void install(T*& slot, std::unique_ptr<T>& own, T* m) {
    // A manager passed in from outside is only pointed to and stays its giver's property. Passing
    // the hub's own manager again keeps it, because the owner is reset only for a different
    // pointer.
    slot = m;
    if (own && own.get() != m) own.reset();
}
void CityMgr::setMutualObjMgr(MutualObjMgr* m) { install(m_pMutual, m_ownMutual, m); }
void CityMgr::setAngelMgr(AngelMgr* m) { install(m_pAngels, m_ownAngels, m); }
void CityMgr::setVillagerMgr(VillagerMgr* m) { install(m_pVillagerMgr, m_ownVillagers, m); }
void CityMgr::setJetGeneratorMgr(JetGeneratorMgr* m) { install(m_pJet, m_ownJet, m); }
void CityMgr::setBattleRecord(BattleRecord* b) { install(m_pBattle, m_ownBattle, b); }
void CityMgr::setMapGridCollideMgr(MapGridCollideMgr* m) { install(m_pCollide, m_ownCollide, m); }
void CityMgr::setMapSiteLinkMgr(MapSiteLinkMgr* m) { install(m_pSiteLinks, m_ownSiteLinks, m); }
void CityMgr::setArmaDataMgr(ArmaDataMgr* m) { install(m_pArmaData, m_ownArmaData, m); }
void CityMgr::setMapObjShader(MapObjShader* m) { install(m_pShader, m_ownShader, m); }

// Makes the hub's own manager of a kind and installs it.
template <class T, class... A>
static T* own(T*& slot, std::unique_ptr<T>& owner, A&&... args) {
    owner = std::make_unique<T>(std::forward<A>(args)...);
    slot = owner.get();
    return slot;
}

// ---- set-up ----
const MapInfoData* CityMgr::stageMapInfo() const {
    CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton;
    // Null before GameStart has made the map table, or without a stage model; otherwise the
    // lookup's own result for the stage's map id.
    if (!m_pMapInfo || !stage) return nullptr;
    return m_pMapInfo->findData(stage->m_iMapId);
}

int CityMgr::GameStart(ScenePlayStage* scene) {
    m_bStarted = false;
    // Drops whatever an earlier stage or a failed set-up left, so the early returns below need no
    // clean-up of their own.
    CleanGame();
    m_pScene = scene;
    // The set-up counts as one step for the clock: what it reads is where the stage time goes on
    // from after the second restore pass.
    m_bInStep = true;
    m_pBuildings = std::make_unique<BuildingObjMgr>();
    if (!m_pBuildings->Initialize()) return 0;
    if (!own(m_pArmaData, m_ownArmaData)->Initialize()) return 0;
    // Made only when nobody else has one; the separate pointer records that CleanGame has to
    // delete it.
    if (!EffectDataMgr::m_sSingleton) m_pOwnEffectData = new EffectDataMgr();
    m_pMapInfo = std::make_unique<MapInfoMgr>();
    m_pMapInfo->init();
    m_pMapInfo->loadSlk();
    // Needs the map table loaded above. Its success also means that the map row exists, so the row
    // is used below without a null check.
    if (!init_map()) return 0;
    const MapInfoData* row = stageMapInfo();
    if (!own(m_pSiteLinks, m_ownSiteLinks)->init()) return 0;
    // The site table is the stage's own ("mapSiteLink_" + stage name).
    if (CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton) m_pSiteLinks->setStageName(stage->m_strStageName);
    m_pSiteLinks->setMapView(m_pMapView);
    m_pSiteLinks->loadSlk();
    m_pSiteAStar = std::make_unique<MapSiteLinkAStar>();
    m_pSiteAStar->init({m_pSiteLinks});
    m_pGrid = std::make_unique<MapGridData>();
    // The grid, the site links and the collision manager are all given the map view, so init_map
    // has to come before them.
    m_pGrid->init(int(row->gridSize.x), int(row->gridSize.y), row->mapId, m_pMapView);
    m_pGrid->load(m_pScene && m_pScene->getIsEdiorMode());
    const engine::Size size = m_pGrid->getSize();
    m_pGridAStar = std::make_unique<MapGridAStar>();
    // The path search takes its size from the grid after loading, not from the map row.
    m_pGridAStar->init({uint16_t(int(size.width)), uint16_t(int(size.height))});
    own(m_pCollide, m_ownCollide)->init(m_pMapView, m_pGrid.get());
    own(m_pShader, m_ownShader)->loadSlkData();
    // Needs the shader table loaded just above. With -1 the preset is set without telling the
    // angels, the mutual objects or the scene.
    ShaderRefresh(-1);
    own(m_pBattle, m_ownBattle);
    return 1;
}

bool CityMgr::init_map() {
    const MapInfoData* row = stageMapInfo();
    if (!row) {
        CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton;
        char text[256];
        std::snprintf(text, sizeof text, "mapInfo.slk is missing mapId=%d !", stage ? int(stage->m_iMapId) : 0);
        engine::MessageBox(text, "error");
        return false;
    }
    Map45SpaceView* view = Map45SpaceView::create();
    if (!view) return false;
    // The hub keeps its own reference, so the view outlives its removal from the scene until
    // CleanGame releases it. It also keeps the view alive when there is no scene to add it to.
    view->retain();
    m_pMapView = view;
    if (m_pScene) m_pScene->addChild(view, kMapViewZOrder);
    view->setPlayCanvasSize(engine::Size(row->canvasSize.x, row->canvasSize.y));
    Map45SpaceView::Config config;
    config.gridW = int(row->gridSize.x);
    config.gridH = int(row->gridSize.y);
    config.cellW = kCellW;
    config.cellH = kCellH;
    view->init_with_config(config);
    view->setPosition(0.f, 0.f);
    view->setIsShowGrid(true);
    return true;
}

int CityMgr::VillObjStart() {
    own(m_pVillagerMgr, m_ownVillagers, m_pScene);
    if (!own(m_pJet, m_ownJet)->Initialize()) return 0;
    if (!own(m_pMutual, m_ownMutual)->Initialize()) return 0;
    const MapInfoData* row = stageMapInfo();
    // Without a map row the mutual objects get null as their rectangle.
    m_pMutual->SetGridSafeRect(row ? &row->safeGridRect : nullptr);
    if (!own(m_pAngels, m_ownAngels)->Initialize(m_pScene)) return 0;
    // Comes after the generators, mutual objects and angels have been initialized, so that what
    // they use is known before the unused data is erased.
    if (m_pArmaData) m_pArmaData->EraseUnusedData();
    return 1;
}

// Reaches only the managers that exist at the time of the call, so it belongs after VillObjStart;
// a manager installed later is not told.
void CityMgr::setCRedircle(RedCircle* circle) {
    if (m_pMutual) m_pMutual->setRedCircle(circle);
    if (m_pBattle) m_pBattle->setRCircle(circle);
    if (m_pAngels) m_pAngels->setRCircle(circle);
}

int CityMgr::ArmaObjStart() {
    AngelUnit::OptimizeInitBind();
    JetGenerator::OptimizeInitBind();
    MutualObj::OptimizeInitBind();
    VillagerBase::OptimizeInitBind();
    // These three come from VillObjStart or from the setters; without one of them the start fails
    // before anything is restored.
    if (!m_pVillagerMgr || !m_pMutual || !m_pJet) return 0;
    std::map<int, VillagerBase*> objects = m_pMutual->actorsById();
    if (!m_pVillagerMgr->Initialize(&objects)) return 0;
    CGameRecord* record = CGameRecord::m_sSingleton;
    std::shared_ptr<pelmobile::City_Serialize_Infos> root = record ? instant_save::restore(*record) : nullptr;
    // Either the snapshot or the plain start fills the actors, never both. The generators come
    // before the mutual objects in both cases.
    if (root) {
        Deserialization(root.get());
    } else {
        m_pJet->ObjArmaInit();
        if (!m_pMutual->ObjArmaInit()) return 0;
    }
    if (record) record->iDataStart();
    // From here on Serialization accepts a save request; before this the actors would be only
    // partly set up.
    m_bStarted = true;
    return 1;
}

// ---- step ----
void CityMgr::UpdateStep(float dt) {
    // Cleared on both sides of the step: the first read inside fixes the tick for the whole step,
    // so all managers compare times against the same value, and reads between steps follow the
    // running clock.
    m_bTickCached = false;
    m_bInStep = true;
    runStep(dt);
    m_bInStep = false;
    m_bTickCached = false;
}

void CityMgr::runStep(float dt) {
    // A dt of 1/60 gives a step of 1, the unit in which the countdowns are held.
    const float step = dt * 60.f;
    m_fStep = step;
    if (m_bPaused) {
        // The battle record keeps moving during a pause; the other managers and the stage model
        // stand still.
        if (m_pBattle) m_pBattle->UpdateStep(step);
        if (m_fResumeCountdown >= 0.f) {
            m_fResumeCountdown -= step;
            // Mode 1 resumes at once, whereas mode 0 would only start the countdown again.
            if (m_fResumeCountdown < 0.f) PauseGame(false, 1);
        }
        return;
    }
    chapterMoveon();
    if (m_pVillagerMgr) m_pVillagerMgr->UpdateStep();
    if (m_pMutual) m_pMutual->UpdateStep();
    if (m_pBattle) m_pBattle->UpdateStep(step);
    if (m_pAngels) m_pAngels->UpdateStep();
    if (CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton) stage->Update(step);
    // A pause asked for in the middle of a step takes effect here, so the managers all finish the
    // same step before they stop.
    if (m_bDeferredPause) PauseGame(true, 0);
}

// ---- pause and clock ----
void CityMgr::PauseGame(bool pause, int16_t mode) {
    m_bPauseAsked = pause;
    // Comes before the early return on purpose: asking for a pause while a resume is counting down
    // changes no state but still cancels that resume.
    m_fResumeCountdown = -1.f;
    if (m_bPaused == pause) return;
    // A pause with a negative mode is only noted; runStep carries it out at the end of the step.
    if (mode < 0) {
        m_bDeferredPause = pause;
        return;
    }
    if (!pause && mode == 0) {
        m_fResumeCountdown = kResumeDelay;
        return;
    }
    m_bDeferredPause = false;
    // A pause ends fast forward, and a resume does not bring the higher speed back.
    if (pause && m_nStageSpeed != 1) {
        m_nStageSpeed = 1;
        if (m_pScene) m_pScene->setStageSpeed(1);
    }
    m_bPaused = pause;
    const uint32_t t = _PlatTickCount();
    EffectPlayMgr* effects = EffectPlayMgr::m_sSingleton;
    SoundEnvelope* sound = SoundEnvelope::m_sSingleton;
    if (pause) {
        m_dwPauseStart = t;
        if (m_pScene) m_pScene->game_pause();
        if (effects) effects->pause_LogicEffect();
        if (sound) sound->HoldSdGroup(kEffectSoundGroup, true);
    } else {
        // Added before the resume calls, so game ticks read inside them are already right. A pause
        // from 5000 to 8000 adds 3000, and at clock 9000 the game tick is 6000.
        m_dwPausedTotal += t - m_dwPauseStart;
        if (sound) sound->HoldSdGroup(kEffectSoundGroup, false);
        if (m_pScene) m_pScene->game_resume();
        if (effects) effects->resume_LogicEffect();
        if (m_pBattle) m_pBattle->ResumeStep();
    }
    if (m_pMutual) m_pMutual->AcePauseExec(pause);
    if (m_pAngels) m_pAngels->AcePauseExec(pause);
}

uint32_t CityMgr::getGameTick() {
    CityMgr* city = m_sSingleton;
    if (!city) return _PlatTickCount();
    // Frozen at the moment the pause began, less the earlier pauses, so game time does not jump
    // when it goes on.
    if (city->m_bPaused) return city->m_dwPauseStart - city->m_dwPausedTotal;
    if (city->m_bTickCached) return city->m_dwCachedTick;
    const uint32_t tick = _PlatTickCount() - city->m_dwPausedTotal;
    // Kept only inside a step or the set-up; outside, a cached value would go stale.
    if (city->m_bInStep) {
        city->m_dwCachedTick = tick;
        city->m_bTickCached = true;
    }
    return tick;
}

void CityMgr::FastForwardGame(int16_t n) {
    // Refused during a pause, as PauseGame has set the speed to 1; a value below 1 or equal to the
    // current speed changes nothing.
    if (m_bPaused || n < 1 || n == m_nStageSpeed) return;
    m_nStageSpeed = n;
    if (m_pScene) m_pScene->setStageSpeed(n);
}

// ---- shader and chapter ----
void CityMgr::ShaderRefresh(int16_t preset) {
    const int16_t asked = preset;
    if (preset < 0) {
        // A negative preset means the one for the current chapter. With presets 3 and 5, chapter 1
        // takes 5, and chapter 4, past the end, falls back to 3; an empty list gives 0.
        preset = 0;
        if (CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton) {
            const auto& presets = stage->m_vShaderPresets;
            const int32_t chapter = stage->m_iChapter;
            if (!presets.empty())
                preset = chapter >= 0 && size_t(chapter) < presets.size() ? presets[chapter] : presets.front();
        }
    }
    // The preset is set before -1 is tested, so -1 still changes the shader and only skips the
    // notices. Other values, such as the -2 of a chapter move, pass them on if setPreset reports
    // success.
    if (!m_pShader || !m_pShader->setPreset(preset) || asked == -1) return;
    if (m_pAngels) m_pAngels->shaderNotice();
    if (m_pMutual) m_pMutual->shaderNotice();
    if (m_pScene) m_pScene->onSaturationRefresh();
}

void CityMgr::chapterMoveon() {
    CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton;
    if (!stage) return;
    const int32_t change = stage->gsChapterChange(-1, false);
    if (change <= 0) return;
    ShaderRefresh(-2);
    if (m_pScene) m_pScene->onStyleRefresh(stage->m_iChapter);
    if (change != 1) return;
    if (m_pMutual) m_pMutual->chapterNotice();
    if (m_pJet) m_pJet->chapterNotice();
    if (stage->m_iStageId == 11 && stage->m_iChapter == 1)
        if (CGameRecord* record = CGameRecord::m_sSingleton) record->iDataPunch();
}

// ---- actors ----
VillagerBase* CityMgr::findItemByID(int id) {
    // The managers are asked in a fixed order and the first hit wins, so an id present in two of
    // them yields the villager manager's actor first.
    if (VillagerBase* v = m_pVillagerMgr ? m_pVillagerMgr->FindVillByID(id) : nullptr) return v;
    if (VillagerBase* v = m_pMutual ? m_pMutual->find(id) : nullptr) return v;
    if (VillagerBase* v = m_pJet ? m_pJet->GetGeneratorById(id) : nullptr) return v;
    return m_pAngels ? m_pAngels->FindVillByID(id) : nullptr;
}

void CityMgr::modifyVillList(int value, VillagerBase* actor) {
    if (!actor) return;
    // Generators are known to their own manager only and skip the villager and mutual lists.
    if (actor->m_villType == VillagerBase::kVill_Generator) {
        if (!m_pJet) return;
        m_pJet->modifyVillList(value, actor);
        if (value >= 1) m_pJet->ObjSingleInit(dynamic_cast<JetGenerator*>(actor));
        return;
    }
    // The scene lets go of the arma before the managers get the change, so it is handed an actor
    // that is still listed. Clearing the pointer keeps later code, such as plotTalk, from using
    // it.
    if (value < 1 && actor->getArma()) {
        if (m_pScene) m_pScene->onMapObjRemove(actor, true);
        actor->setArma(nullptr);
    }
    if (m_pVillagerMgr) m_pVillagerMgr->modifyVillList(value, actor);
    if (!m_pMutual) return;
    m_pMutual->modifyVillList(value, actor);
    // Runs after the actor has been passed to both lists, so the script set-up works on a listed
    // actor.
    if (value >= 1) m_pMutual->initLuaData(actor);
}

void CityMgr::villagerDeadOccur(VillagerBase* actor) {
    if (!actor) return;
    // The battle record hears of the death before the scene removes the actor's map object.
    if (m_pBattle) m_pBattle->RuinObjDialog(actor, 1, nullptr);
    if (m_pScene) m_pScene->onMapObjRemove(actor, false);
}

void CityMgr::plotTalk(int id, int talk) {
    VillagerBase* actor = findItemByID(id);
    // An unknown id, or an actor without an arma, is skipped silently.
    if (actor && actor->getArma() && m_pScene) m_pScene->showTalk(actor, talk);
}

void CityMgr::buildingGroupFresh(int group, int option) {
    // Remembered even without a scene: Serialization saves these options and resetBuildingState
    // plays them back. The last option given for a group replaces the earlier one.
    m_mBuildingGroups[group] = option;
    if (m_pScene) m_pScene->showBuildingGroupByManualOpt(option, group);
}

void CityMgr::resetBuildingState() {
    if (!m_pScene) return;
    for (const auto& [group, option] : m_mBuildingGroups) m_pScene->showBuildingGroupByManualOpt(option, group);
}

void CityMgr::setPanInScene(int handle, const LocRf3& position) {
    SoundEnvelope* sound = SoundEnvelope::m_sSingleton;
    if (!m_pScene || !sound) return;
    const float pan = m_pScene->calcSoundPanValue(position);
    const int channel = sound->ConvMultiHandles(handle, true);
    sound->SetPan(channel, pan);
    // At either end of the pan range, within 0.001, the volume is set to 60 as well: a pan of
    // 0.9995 qualifies, 0.99 does not.
    if (std::fabs(pan + 1.f) <= 0.001f || std::fabs(pan - 1.f) <= 0.001f) sound->SetImposedVolume(channel, 60);
}

// ---- guide tips ----
void CityMgr::JackarooTipProcess(VillagerBase* source, int16_t tip) {
    // The tip already showing is ended before a new one is stored, and a negative tip only ends
    // it. A tip with a guide object ends through that object's trigger, one without through the
    // battle record.
    if (m_nPendingTip >= 0) {
        if (m_bGuideWaits) {
            // Started before the guide is triggered, so a PauseGame call from its handler
            // overrides this countdown. It also runs when the guide is gone, so the game does not
            // stay paused for it.
            if (m_bPaused) m_fResumeCountdown = kResumeDelay;
            if (VillagerBase* guide = findItemByID(m_iGuideObj)) guide->TriggerOccur(11, 1, m_nPendingTip, nullptr, 0);
            else
                engine::log("CityMgr: guide object %d is gone; tip %d ends without it", int(m_iGuideObj),
                            int(m_nPendingTip));
            // Cleared after the trigger, so getJackarooVillCall still finds the guide while its
            // handler runs.
            m_bGuideWaits = false;
            m_iGuideObj = -1;
        } else if (m_pBattle) {
            m_pBattle->JackarooCallback(m_nPendingTip);
        }
        m_nPendingTip = -1;
    }
    if (tip >= 0) {
        m_bGuideWaits = source != nullptr;
        m_iGuideObj = source ? int32_t(source->m_mutualObjID) : -1;
        m_nPendingTip = tip;
    }
}

// Only the id is kept and looked up again, so a guide that has left the managers gives null and
// not a stale pointer.
VillagerBase* CityMgr::getJackarooVillCall() { return m_bGuideWaits ? findItemByID(m_iGuideObj) : nullptr; }

// ---- newspaper ----
void CityMgr::newsOccur(TABLOID_INFO* report) {
    if (!report) return;
    // A report without a picture has nothing to show and moves on at once; others go to the stage
    // model's queue for the HUD.
    if (report->paperPic.empty()) {
        newsMoveon(report->newsID);
        return;
    }
    engine::log("newspaper: report %d is out", int(report->newsID));
    if (CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton) stage->setTabloid(report);
}

void CityMgr::newsMoveon(int32_t id) {
    if (!m_pBattle) return;
    // While paused the report is handed to the battle record for later, and neither the mutual
    // objects nor the angels are told yet.
    if (m_bPaused) {
        m_pBattle->NewsPostpone(id);
        return;
    }
    TABLOID_INFO* report = m_pBattle->NewsMoveon(id);
    if (!report) return;
    engine::log("newspaper: report %d moved on", int(id));
    if (m_pMutual) m_pMutual->tabloidNotice(report);
    if (m_pAngels) m_pAngels->PlayAngelShowArma(report);
}

// ---- clean-up ----
void CityMgr::CleanGame() {
    m_pScene = nullptr;
    // Each pointer is cleared before its manager goes, so a manager's destructor never reaches a
    // half-deleted hub. The angels and the generators go after the villagers' manager.
    auto drop = [](auto*& slot, auto& own) {
        // For a manager that was passed in from outside the owner is empty, so only the pointer is
        // dropped and the manager lives on.
        slot = nullptr;
        own.reset();
    };
    drop(m_pBattle, m_ownBattle);
    drop(m_pVillagerMgr, m_ownVillagers);
    drop(m_pMutual, m_ownMutual);
    drop(m_pAngels, m_ownAngels);
    drop(m_pArmaData, m_ownArmaData);
    m_pBuildings.reset();
    drop(m_pJet, m_ownJet);
    m_pMapInfo.reset();
    // Goes before the site links, because it was initialized with a pointer to them.
    m_pSiteAStar.reset();
    drop(m_pSiteLinks, m_ownSiteLinks);
    m_pGrid.reset();
    m_pGridAStar.reset();
    drop(m_pCollide, m_ownCollide);
    drop(m_pShader, m_ownShader);
    // Released after the grid, the site links and the collision manager, which were all given this
    // view.
    if (Map45SpaceView* view = m_pMapView) {
        m_pMapView = nullptr;
        view->release();
    }
    if (EffectDataMgr* effects = m_pOwnEffectData) {
        m_pOwnEffectData = nullptr;
        delete effects;
    }
    m_bindNames = LuaBindNameTable();
    // Puts the clock back to no paused time; a tick cached by the earlier stage would otherwise be
    // handed out in the new set-up.
    m_bTickCached = false;
    m_dwPausedTotal = 0;
    m_bGuideWaits = false;
    m_iGuideObj = -1;
    m_nPendingTip = -1;
    // Set directly and not through PauseGame, since a resume would call into the scene and sound
    // while the stage is being taken down.
    m_bPaused = false;
    m_bDeferredPause = false;
    m_fResumeCountdown = -1.f;
    m_nStageSpeed = 1;
    if (CGameRecord* record = CGameRecord::m_sSingleton) record->iDataRelease();
    if (LuaExecuteMgr* lua = LuaExecuteMgr::m_sSingleton) lua->ClearCacheLuaBuffer();
}

// ---- the stage snapshot ----
// The stage script's state: a temporary actor runs "_RecordStage" with interrupt 18 (from 0 to
// hand its state out, from 1 to read it back), through the binding sLuaGlobalSerial.
static std::string runRecordStage(int32_t from, const char* input) {
    VillagerBase recorder;
    recorder.m_mutualObjID = VillagerBase::kRecordStageId;
    recorder.SetLuaPath("_RecordStage", nullptr);
    if (input) recorder.m_strDialog = input;
    recorder.TriggerOccur(18, 0, from, nullptr, 0);
    // The recorder is local, but its member would be copied on return without the explicit move.
    return std::move(recorder.m_strTalks);
}

bool CityMgr::Serialization(pelmobile::City_Serialize_Infos* root) {
    // False means that nothing was written: there is no record to fill, or ArmaObjStart has not
    // finished.
    if (!root || !m_bStarted) return false;
    pelmobile::Villager_Mgr_Serialize_Infos* actors = &root->stVillager_mgr_infos;
    // The three managers write into the same actor record one after the other.
    if (m_pVillagerMgr) m_pVillagerMgr->Serialization(actors);
    if (m_pMutual) m_pMutual->Serialization(actors);
    if (m_pJet) m_pJet->Serialization(actors);
    if (CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton) stage->Serialization(root->stStage_mgr_infos);
    pelmobile::Angel_Mgr_Infos& angels = root->stAngel_mgr_infos;
    angels.iM_vAngels_size = 0;
    if (m_pAngels) {
        const int32_t kSlots = int32_t(std::size(angels.astM_vAngels));
        for (const auto& [id, angel] : m_pAngels->getAngels()) {
            // Angels beyond the record's slots are left out, and empty entries take no slot, so
            // the saved ones stand without gaps.
            if (angels.iM_vAngels_size == kSlots) break;
            if (angel) angels.astM_vAngels[angels.iM_vAngels_size++] = angel->Serialization();
        }
    }
    root->nM_iPhaseJackaroo = m_nPendingTip;
    // 0 stands for no guide object, which is how Deserialization reads it back.
    root->iM_pVillJackaroo = m_nPendingTip >= 0 && m_bGuideWaits ? m_iGuideObj : 0;
    if (m_pBattle) m_pBattle->Serialization(root);
    const int32_t kGroupSlots = int32_t(std::size(root->astMvBuildingStates));
    root->iMvBuildingStates_size = 0;
    for (const auto& [group, option] : m_mBuildingGroups) {
        // Groups beyond the fixed number of slots are not saved.
        if (root->iMvBuildingStates_size == kGroupSlots) break;
        pelmobile::Int_Key_Value& slot = root->astMvBuildingStates[root->iMvBuildingStates_size++];
        slot.iKey = group;
        slot.iValue = option;
    }
    root->nHeartTime = m_nHeartTime;
    root->fHeart_tick = m_fHeartTick;
    root->nHeart_phase = m_nHeartPhase;
    // The HUD's clock; without a HUD a clock's starting values.
    if (const GameClock* clock = m_pMenu ? m_pMenu->GetGameClock() : nullptr) {
        clock->Serialization(&root->stGameClock_infos);
    } else {
        const GameClock fresh;
        fresh.Serialization(&root->stGameClock_infos);
    }
    if (EffectPlayMgr* effects = EffectPlayMgr::m_sSingleton) effects->serialize(root->stEffectPlay_mgr_infos);
    if (MutualCompositeMgr* binds = m_pMutual ? m_pMutual->getCompositeMgr() : nullptr)
        binds->Serialization(&root->stMutualComposite_mgr_infos);
    // A longer state is cut to the field (the script gets the cut text back on restore).
    const std::string state = runRecordStage(0, nullptr);
    if (instant_save::setLuaData(*root, state.data(), state.size()) < state.size())
        engine::log("CityMgr: the stage script's state of %zu bytes is cut to %zu", state.size(),
                    sizeof root->szLua_data - 1);
    return true;
}

void CityMgr::Deserialization(const pelmobile::City_Serialize_Infos* root) {
    if (!root) return;
    const pelmobile::Villager_Mgr_Serialize_Infos* actors = &root->stVillager_mgr_infos;
    if (m_pJet) m_pJet->Deserialization(actors);
    if (m_pVillagerMgr) m_pVillagerMgr->Deserialization(actors);
    if (m_pMutual) m_pMutual->Deserialization(actors);
    const pelmobile::Angel_Mgr_Infos& angels = root->stAngel_mgr_infos;
    // The count comes from saved data and is held to the array's size, so a negative or too large
    // one cannot lead the loop outside it.
    const int32_t count = std::clamp<int32_t>(angels.iM_vAngels_size, 0, int32_t(std::size(angels.astM_vAngels)));
    for (int32_t i = 0; m_pAngels && i < count; ++i)
        if (AngelUnit* angel = m_pAngels->FindVillByID(angels.astM_vAngels[i].iCharID))
            angel->Deserialization(angels.astM_vAngels[i]);
    if (m_pBattle) m_pBattle->Deserialization(root);
    if (CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton) stage->Deserialization(root->stStage_mgr_infos);
    // A tip that was showing is ended at once; a guide object that is gone leaves it to the
    // stage controller's callback.
    m_nPendingTip = root->nM_iPhaseJackaroo;
    // Needs the actors restored above, as the guide is looked up among them by its saved id.
    VillagerBase* guide = root->iM_pVillJackaroo ? findItemByID(root->iM_pVillJackaroo) : nullptr;
    m_bGuideWaits = guide != nullptr;
    m_iGuideObj = guide ? root->iM_pVillJackaroo : -1;
    if (m_nPendingTip >= 0) JackarooTipProcess(nullptr, -1);
    m_nPendingTip = -1;
    m_nHeartTime = root->nHeartTime;
    m_nHeartPhase = root->nHeart_phase;
    // A heart phase above 4 puts the tick at -1 whatever was saved.
    m_fHeartTick = m_nHeartPhase > 4 ? -1.f : root->fHeart_tick;
    if (GameClock* clock = m_pMenu ? m_pMenu->GetGameClock() : nullptr)
        clock->Deserialization(&root->stGameClock_infos);
    if (MutualCompositeMgr* binds = m_pMutual ? m_pMutual->getCompositeMgr() : nullptr)
        binds->Deserialization(&root->stMutualComposite_mgr_infos);
    // Comes last, so the script reads its state back when the managers already hold theirs.
    runRecordStage(1, root->szLua_data);
}

// Second restore pass, and the end of the set-up step even when no snapshot is waiting. It has to
// run before the first UpdateStep, which throws away the tick cached during set-up.
void CityMgr::Deserialization_Delay() {
    CGameRecord* record = CGameRecord::m_sSingleton;
    if (record && record->instantRestorePending()) {
        std::shared_ptr<pelmobile::City_Serialize_Infos> root = record->instantRestoreRoot();
        if (root) {
            if (m_pVillagerMgr) m_pVillagerMgr->Deserialization_Delay(&root->stVillager_mgr_infos);
            // The saved options replace the remembered ones as a whole and are then shown through
            // the scene.
            m_mBuildingGroups.clear();
            const int32_t count = std::clamp<int32_t>(root->iMvBuildingStates_size, 0,
                                                      int32_t(std::size(root->astMvBuildingStates)));
            for (int32_t i = 0; i < count; ++i)
                m_mBuildingGroups.emplace(root->astMvBuildingStates[i].iKey, root->astMvBuildingStates[i].iValue);
            resetBuildingState();
            if (EffectPlayMgr* effects = EffectPlayMgr::m_sSingleton)
                effects->deserialize(root->stEffectPlay_mgr_infos);
            if (m_pBattle) m_pBattle->BookEndedSouls();
        }
        // The snapshot is let go only after its last use; root keeps its own share until the block
        // above ends.
        instant_save::releaseRestore(*record);
        if (m_pBattle) m_pBattle->ResumeStep();
        if (const CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton)
            engine::log("snapshot: restored, stage %d, played %d s, hours left %d", stage->m_iStageId,
                        stage->durationPlayed(), int(stage->m_nTimeLimit));
    }
    // Makes game time go on from the tick read during set-up: with 40000 cached and the clock now
    // at 43000, the paused total becomes 3000 and the next read gives 40000 again. If nothing read
    // the tick, the total stays as it was.
    if (m_bTickCached) m_dwPausedTotal = _PlatTickCount() - m_dwCachedTick;
    m_bInStep = false;
    m_bTickCached = false;
}
