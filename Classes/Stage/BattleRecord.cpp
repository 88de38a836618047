/*
 * Books what happens to the objects of a stage with the stage info and the news, and holds the
 * battle state that goes into a snapshot: soul pairs, weather and camera. A kill that leaves a
 * soul is booked in two parts: SoulMatch stores the pair and its score, a later event shows the
 * soul, and the end of the soul's life, or GatherSouls, books the score. The views come from
 * setDialogUI and may be absent, so the methods test for them. Deserialization needs those views
 * in place to restore the camera position and the weather.
 */
#include "Stage/BattleRecord.h"

#include <algorithm>
#include <vector>

#include "Common/FastMath.h"
#include "Common/UtilStr.h"
#include "GameLogic/ArmaDataMgr.h"
#include "GameLogic/VillagerBase.h"
#include "GameRender/Map/Map45SpaceView.h"
#include "GameRender/Map/Map45Types.h"
#include "GameRender/Map/MapCamera.h"
#include "GameRender/Map/MapObjArmature.h"
#include "GameRender/Map/MapStyleView.h"
#include "GameRender/Map/Path/MapGridCollideMgr.h"
#include "GameRender/Map/Path/MapGridData.h"
#include "Protocol/SaveRecordUtil.h"
#include "Protocol/SaveRecords.h"
#include "Record/GameRecord.h"
#include "Scene/GameMenu.h"
#include "Sound/SoundEnvelope.h"
#include "Sound/SoundMixer.h"
#include "Stage/CStageInfoMgr.h"
#include "Stage/CityMgr.h"
#include "Stage/DeadSoulMgr.h"
#include "Stage/ScenePlayStage.h"
#include "Stage/TabloidMgr.h"
#include "Stream/LanguageWord.h"
#include "UI/UiDialogTiny.h"
#include "engine/Log.h"

BattleRecord::BattleRecord()
    : m_city(CityMgr::m_sSingleton),
      m_stageInfo(CStageInfoMgr::m_sSingleton),
      m_tabloid(std::make_unique<TabloidMgr>()) {
    // Without a stage info the news manager stays uninitialized here; the accessors below look the
    // singletons up again on each call, so one that is created later is still found.
    if (m_stageInfo) {
        m_stageInfo->m_nMaskState = -1;
        m_tabloid->Initialize(m_stageInfo->GetCurStageId());
    }
}

BattleRecord::~BattleRecord() = default;

CityMgr* BattleRecord::city() const { return m_city ? m_city : CityMgr::m_sSingleton; }
CStageInfoMgr* BattleRecord::stageInfo() const { return m_stageInfo ? m_stageInfo : CStageInfoMgr::m_sSingleton; }

void BattleRecord::UpdateStep(float step) {
    m_tabloid->Update();
    // Groups the sounds of many souls into one. The first soul shown makes the counter positive,
    // each step then adds kSoulSoundStep, and once it passes the limit one sound plays and the
    // counter returns to 0. Souls shown meanwhile only bring that moment nearer.
    if (m_soulSoundCount > 0) {
        if (m_soulSoundCount > kSoulSoundLimit) {
            if (SoundEnvelope* sound = SoundEnvelope::m_sSingleton)
                sound->PlayEnve("ghost_born_group", SD_CH_EFFECT, SD_TAKE_OVER);
            m_soulSoundCount = 0;
        } else {
            m_soulSoundCount = int16_t(m_soulSoundCount + kSoulSoundStep);
        }
    }
    if (m_guideSeq != -1) CircleUpdate(step);
}

void BattleRecord::ResumeStep() { m_tabloid->ResumeAll(); }

// ---- booking ------------------------------------------------------------------------------------

void BattleRecord::RuinObjDialog(VillagerBase* obj, int kind, VillagerBase* other) {
    CStageInfoMgr* stage = stageInfo();
    if (!stage) return;
    const int32_t id = obj ? obj->m_mutualObjID : -1;
    // The multi-kill counter handed to the stage belongs to the other object when there is one,
    // else to the object itself; with neither, the stage gets null.
    VillagerBase* counterOf = other ? other : obj;
    int16_t* counter = counterOf ? reinterpret_cast<int16_t*>(&counterOf->m_nMultiKills) : nullptr;
    switch (kind) {
        case kRuinRozuz:
            // In stage state 11 only the news entry is left out; the stage still books the event.
            if (stage->m_nStageState != 11) m_tabloid->RuinRozuz(id, other ? other->m_mutualObjID : 0);
            stage->Ruin(id, CStageInfoMgr::kRuinRozuz, counter);
            break;
        case kRuinBodyRemoved: {
            // Here the id is that of the dead object, and a positive value is the id of its soul.
            // If AppearSoul has already shown the soul, the pair is gone and it is not shown
            // twice.
            auto it = m_soulCaches.find(id);
            CityMgr* hub = city();
            if (obj && it != m_soulCaches.end() && it->second > 0 && hub) {
                VillagerBase* soul = hub->findItemByID(it->second);
                VillagerBase* dead = hub->findItemByID(id);
                // When either object cannot be found the pair stays in the map; the removal of the
                // body is booked in both cases.
                if (soul && dead) {
                    m_soulCaches.erase(it);
                    ShowSoul(soul, dead, 1);
                }
            }
            stage->Ruin(id, CStageInfoMgr::kRuinBodyRemoved, counter);
            break;
        }
        case kRuinLifeEnd: {
            // Here the id is that of the soul, whose pair holds its score negated: a value of -25
            // is booked as a collected soul worth 25. The break keeps the same end from being
            // booked again as that of an ordinary object.
            auto it = m_soulCaches.find(id);
            if (obj && it != m_soulCaches.end() && it->second <= 0) {
                // Copied out before the erase, which makes the iterator invalid.
                int16_t score = int16_t(-it->second);
                m_soulCaches.erase(it);
                stage->Ruin(0, CStageInfoMgr::kRuinSoul, &score);
                break;
            }
            stage->Ruin(id, CStageInfoMgr::kRuinObjEnd, counter);
            break;
        }
        case kRuinCaught: stage->Ruin(-1, CStageInfoMgr::kRuinCatch, counter); break;
        default: engine::log("stage controller: event kind %d of object %d not booked", kind, id); break;
    }
}

// Reports the soul at the place of the dead object, or at a default position if that has no node.
// The reason tells the callers apart: 1 for a removed body, 3 for AppearSoul; PushSoul sends 2
// itself.
void BattleRecord::ShowSoul(VillagerBase* soul, VillagerBase* dead, int reason) {
    MapObjArmature* node = dead->getArma();
    const LocRf3 at = node ? node->getLocRf3() : LocRf3{};
    soul->TriggerOccur(17, 1, dead->m_mutualObjID, &at, reason);
    // Stops at the top of the 16-bit range: a wrap to a negative count would fail the test in
    // UpdateStep and silence the group sound.
    if (m_soulSoundCount < INT16_MAX) ++m_soulSoundCount;
    if (m_deadSoul) m_deadSoul->onSoulCreate(soul);
}

// Uses the last kill score as it stands at the call, so it must run before another kill replaces
// that score. A negative soul id means the kill leaves no soul, and the score is booked at once.
void BattleRecord::SoulMatch(int32_t deadId, int32_t soulId) {
    CStageInfoMgr* stage = stageInfo();
    const int16_t last = stage ? stage->m_nLastKillScore : 0;
    if (soulId < 0) {
        int16_t score = last;
        if (stage) stage->Ruin(0, CStageInfoMgr::kRuinSoul, &score);
        return;
    }
    engine::log("souls: object %d is the soul of %d", int(soulId), int(deadId));
    // One map holds two kinds of pairs, told apart by the sign of the value. Dead object 12 with
    // soul 40 and a score of 25 gives 12 -> 40 and 40 -> -25. The first pair goes when the soul is
    // shown, the second when its score is booked. An existing key keeps its old value, since
    // emplace does not overwrite.
    m_soulCaches.emplace(deadId, soulId);
    m_soulCaches.emplace(soulId, -int32_t(last));
}

void BattleRecord::AppearSoul(int32_t soulId) {
    // The map is keyed by the dead object, so finding the pair by its soul takes a walk over the
    // values.
    auto it = std::find_if(m_soulCaches.begin(), m_soulCaches.end(),
                           [soulId](const auto& p) { return p.second == soulId; });
    // Ids of 0 and below are turned away because they could match a stored score instead of a soul
    // id.
    if (it == m_soulCaches.end() || soulId <= 0) return;
    CityMgr* hub = city();
    VillagerBase* soul = hub ? hub->findItemByID(soulId) : nullptr;
    VillagerBase* dead = hub ? hub->findItemByID(it->first) : nullptr;
    // The pair is kept on this path, so the removal of the body can still show the soul later.
    if (!soul || !dead) return;
    // Only the pair of the dead object goes; the soul's own pair with the score stays until the
    // end of its life or GatherSouls.
    m_soulCaches.erase(it);
    ShowSoul(soul, dead, 3);
}

void BattleRecord::PushSoul(VillagerBase* soul, int mode) {
    if (!soul) return;
    // A mode of 0 or more hands the soul back to the soul manager, with any nonzero mode passed as
    // true, and does nothing without a manager. A negative mode triggers the soul's event with no
    // dead object and no position.
    if (mode >= 0) {
        if (m_deadSoul) {
            m_deadSoul->onSoulRemove(soul);
            m_deadSoul->push_soul(soul, mode != 0);
        }
        return;
    }
    soul->TriggerOccur(17, 1, 0, nullptr, 2);
}

// Books every score still waiting, then drops all pairs. With 12 -> 40, 40 -> -25 and 41 -> -10 it
// books 25 and 10; the positive value is an id and is passed over, and a score of 0 is not booked.
void BattleRecord::GatherSouls() {
    CStageInfoMgr* stage = stageInfo();
    for (const auto& [key, value] : m_soulCaches) {
        if (value >= 0) continue;
        int16_t score = int16_t(-value);
        if (stage) stage->Ruin(0, CStageInfoMgr::kRuinSoul, &score);
    }
    m_soulCaches.clear();
    // A missing stage counts as state 9, so the record is still punched; only states 10 and 12
    // leave it out.
    const int state = stage ? stage->m_nStageState : 9;
    if (state == 10 || state == 12) return;
    if (CGameRecord* record = CGameRecord::m_sSingleton) record->iDataPunch();
}

// Follows replica ids to the end of the chain: if 7 is a replica of 5 and 5 of 3, the result is 3.
// The last id is returned even when no object has it, and -1 when the object is null or not a
// replica.
int32_t BattleRecord::RecursiveClone(VillagerBase* obj) {
    CityMgr* hub = city();
    int32_t last = -1;
    // A replica chain that loops back is cut after as many links as there can be ids.
    for (int guard = 0; obj && obj->IsReplica() && guard < 1 << 16; ++guard) {
        last = obj->getReplicaID();
        VillagerBase* next = hub ? hub->findItemByID(last) : nullptr;
        if (next == obj) break;
        obj = next;
    }
    return last;
}

int BattleRecord::RuinHpState(int32_t, int32_t value) {
    CStageInfoMgr* stage = stageInfo();
    return stage ? stage->AdjustHpState(value) : 0;
}

void BattleRecord::TabloidTrigger(int32_t newsId, int32_t value) { m_tabloid->RuinAction(newsId, value > 0); }

TABLOID_INFO* BattleRecord::NewsMoveon(int32_t id) { return m_tabloid->NewsMoveon(id); }
void BattleRecord::NewsPostpone(int32_t id) { m_tabloid->NewsPostpone(id); }
TABLOID_INFO* BattleRecord::FindTabloId(int32_t id) const { return m_tabloid->Find(id); }

// ---- weather ------------------------------------------------------------------------------------

int BattleRecord::WeatherSlot(int32_t kind) { return kind < 1 ? -1 : FastConvLog2(kind); }

// A kind is a single bit and its slot is the number of that bit, so kind 8 has slot 3. Any name
// but "start", a null name included, stops the weather, and so does "start" with a negative kind.
void BattleRecord::setWeather(const char* name, int32_t kind, int32_t arg) {
    const int slot = WeatherSlot(kind);
    if (name && std::string(name) == "start" && kind >= 0) {
        if (kind == 8) {
            // Acid rain falls on an object's collision rectangle: without the object (or its
            // place on the map) nothing starts and nothing is kept for a restore.
            CityMgr* hub = city();
            VillagerBase* obj = hub ? hub->findItemByID(arg) : nullptr;
            MapObjArmature* node = obj ? obj->getArma() : nullptr;
            if (!node || !m_mapView) {
                engine::log("stage controller: acid rain on object %d, which has no place", arg);
                return;
            }
            m_weatherBits |= kind;
            m_weatherArgs[size_t(slot)] = arg;
            // The collision rectangle is relative to the object's cell: cell (10, 12) with a
            // rectangle at (-1, -1) of 3 by 3 rains on (9, 11), still 3 by 3. An object without
            // type data gets a default rectangle.
            const Loc cell = m_mapView->convert_LocRf3_to_Loc(node->getLocRf3());
            const LocRect r = obj->m_pArmaData ? obj->m_pArmaData->collideLocRect : LocRect();
            const LocRect area(int16_t(cell.x + r.x), int16_t(cell.y + r.y), r.w, r.h);
            if (m_mapStyle) m_mapStyle->start_weather(8, &area);
            return;
        }
        // Kind 0 has no slot: it is started but not kept for a restore. A kind beyond the slots
        // keeps its bit but no argument, and RestoreWeather does not reach it.
        if (slot >= 0) {
            m_weatherBits |= kind;
            if (slot < kWeatherSlots) m_weatherArgs[size_t(slot)] = arg;
        }
        const float value = float(arg);
        // The pointer's type depends on the kind: a rectangle for kind 8 above, a float for the
        // others.
        if (m_mapStyle) m_mapStyle->start_weather(kind, &value);
        return;
    }
    // Stopping kind 8 while bits 9 are set leaves 9 & 0xFFF7 = 1. A negative kind clears all bits,
    // and kind 0 leaves them as they are; each is still passed on to the map style.
    if (kind != 0) {
        if (slot < 0) m_weatherBits = 0;
        else m_weatherBits &= (0xFFFF - kind);
    }
    if (m_mapStyle) m_mapStyle->stop_weather(kind);
}

void BattleRecord::RestoreWeather() {
    // Works from a copy because setWeather writes the bits during the walk.
    const int32_t bits = m_weatherBits;
    for (int slot = 0; slot < kWeatherSlots; ++slot) {
        const int32_t kind = 1 << slot;
        if (bits & kind) setWeather("start", kind, m_weatherArgs[size_t(slot)]);
    }
}

// ---- dialogs and notices ------------------------------------------------------------------------

void BattleRecord::showDialog_whenClick(VillagerBase* obj) {
    MapObjArmature* node = obj ? obj->getArma() : nullptr;
    // Only a node that is hidden blocks the click; an object with no node at all can still open
    // its dialog.
    if (!obj || (node && !node->isVisible())) return;
    const ArmaData* type = obj->m_pArmaData;
    if (type && !type->clickSound.empty() && obj->m_iRozuzType == -1) {
        SoundEnvelope* sound = SoundEnvelope::m_sSingleton;
        const unsigned char handle = sound ? sound->PlayEnve(type->clickSound.c_str(), SD_CH_EFFECT,
                                                             SD_TAKE_OVER | SD_NO_HOLD_GROUP)
                                           : 255;
        CityMgr* hub = city();
        // The pan is set on a handle, so it can only follow the play call; 255 is the handle that
        // names no sound.
        if (node && hub) hub->setPanInScene(handle, node->getLocRf3());
    }
    if (type && type->checkInteract(eInteract_TapDialog) && !obj->m_strDialog.empty()) showDialog(obj);
}

// Picks one piece of a text split at "|": the sequence number if it is in range, else the chapter,
// else the first. For "a|b|c", sequence 2 gives "c", sequence 5 with chapter 1 gives "b", and
// sequence -1 with chapter 7 gives "a".
std::string BattleRecord::DialogPiece(const std::string& text, int32_t seq, int32_t chapter) {
    std::vector<std::string> pieces;
    UtilStr::str_split(text, "|", pieces);
    if (pieces.empty()) return std::string();
    const int32_t count = int32_t(pieces.size());
    int32_t index = seq;
    if (index < 0 || index >= count) index = (chapter >= 0 && chapter < count) ? chapter : 0;
    return pieces[size_t(index)];
}

void BattleRecord::showDialog(VillagerBase* obj) {
    if (!obj || !m_dialogTiny) return;
    CStageInfoMgr* stage = stageInfo();
    UiDialogTiny::Data data;
    data.gender = obj->m_gender;
    data.typeId = obj->m_pArmaData ? obj->m_pArmaData->objType : 0;
    data.name = obj->m_strTipsTitle;
    data.text = DialogPiece(obj->m_strDialog, obj->m_iDialogSeq, stage ? stage->m_iChapter : 0);
    m_dialogTiny->bind(data);
    UiDialogTiny::ShowParam* param = m_dialogTiny->getShowParam();
    param->show = true;
    param->animate = true;
    param->move = false;
    param->target = engine::Vec2(20.f, 70.f);
    // With a node, the dialog also gets the world position of the node's origin to open from.
    if (MapObjArmature* node = obj->getArma()) {
        param->fromPos = true;
        param->fromPosition = node->convertToWorldSpace(engine::Vec2());
    }
    m_dialogTiny->show(param);
}

void BattleRecord::setRollNoticeText(int32_t mode, int32_t word, int32_t frames) {
    // Mode 0 stops the roll and mode 1 starts one; other modes are ignored without a log line.
    if (mode != 0 && mode != 1) return;
    CityMgr* city = m_city ? m_city : CityMgr::m_sSingleton;
    GameMenu* hud = city ? city->getGameMenu() : nullptr;
    if (!hud) {
        engine::log("BattleRecord: no HUD for the notice roll (mode %d)", int(mode));
        return;
    }
    if (mode == 0) {
        hud->stopPaperRolling();
    } else {
        CLanguageWord* words = CLanguageWord::m_sSingleton;
        const std::string text = words ? words->GetRelativeWord(word) : std::string();
        // The time is given in frames at 60 per second and passed on in seconds, so 180 becomes
        // 3.0; any negative count becomes -1.
        hud->showPaperRolling(text, frames < 0 ? -1.f : float(frames) / 60.f);
    }
}

void BattleRecord::setDialogUI(Map45SpaceView* mapView, UiDialogTiny* dialogTiny, MapCameraTracer* tracer,
                               MapCamera* camera, UiMaskCircle2View* maskCircle, ScenePlayStage* scene,
                               UiMaskCircleView* maskOval, MapStyleView* mapStyle, DeadSoulMgr* deadSoul) {
    // These are plain pointers that this class does not own or delete, so they must be set again,
    // or cleared with null, before the views go away.
    m_mapView = mapView;
    m_dialogTiny = dialogTiny;
    m_tracer = tracer;
    m_camera = camera;
    m_maskCircle = maskCircle;
    m_scene = scene;
    m_maskOval = maskOval;
    m_mapStyle = mapStyle;
    m_deadSoul = deadSoul;
}

// ---- coordinates --------------------------------------------------------------------------------

void BattleRecord::ConvertRf3toRf2(LocRf3& point) {
    if (!m_mapView) return;
    // Goes through the drawn position and back to the ground, so the point becomes the ground
    // place that is drawn at the same spot. Only x and y change, in place.
    const LocRf ground = m_mapView->convert_PosL_to_LocRf(m_mapView->convert_LocRf3_to_PosL(point));
    point.x = ground.x;
    point.y = ground.y;
}

LocRect BattleRecord::ConvLocAxis(const LocRect& rect) const {
    CityMgr* hub = city();
    MapGridCollideMgr* collide = hub ? hub->getMapGridCollideMgr() : nullptr;
    MapGridData* grid = collide ? collide->getGrid() : nullptr;
    if (!grid) return rect;
    const engine::Size size = grid->getSize();
    // Moves the origin by half the grid: on a grid of 60 by 40, a rectangle at (-30, -20) comes
    // out at (0, 0). Odd sizes round down, so 41 shifts by 20. Without a grid the rectangle is
    // returned unchanged.
    return LocRect(int16_t(rect.x + int(size.width) / 2), int16_t(rect.y + int(size.height) / 2), rect.w, rect.h);
}

// ---- snapshot -----------------------------------------------------------------------------------

namespace {

// The map's pairs are first turned into the record's own element type, because fillCapped is given
// a range to copy into the fixed array along with its count.
template <class Array, class Count>
void fillPairs(Array& array, Count& count, const std::map<int32_t, int32_t>& pairs) {
    std::vector<pelmobile::Int_Key_Value> kv;
    for (const auto& [k, v] : pairs) {
        pelmobile::Int_Key_Value e{};
        e.iKey = k;
        e.iValue = v;
        kv.push_back(e);
    }
    pelmobile::SaveRecordUtil::fillCapped(array, count, kv.begin(), kv.end());
}

template <class Array, class Count>
void readPairs(const Array& array, Count count, std::map<int32_t, int32_t>& pairs) {
    pairs.clear();
    // The count comes from the snapshot, so it is held between 0 and the array's length. The array
    // is passed by reference, which is why sizeof gives its full size and not that of a pointer.
    const int n = std::clamp(int(count), 0, int(sizeof(array) / sizeof(array[0])));
    for (int i = 0; i < n; ++i) pairs.emplace(array[i].iKey, array[i].iValue);
}

}  // namespace

void BattleRecord::Serialization(pelmobile::City_Serialize_Infos* infos) const {
    if (!infos) return;
    pelmobile::Battle_Record_Infos& r = infos->stBattle_record_infos;
    fillPairs(r.astBattleRecord_aimWhiteLists, r.iBattleRecord_aimWhiteLists_size, m_aimWhiteLists);
    fillPairs(r.astBattleRecord_soulCaches, r.iBattleRecord_soulCaches_size, m_soulCaches);
    r.iLastCameraCtrlID = m_lastCameraCtrlID;
    r.fCameraScale = m_cameraScale;
    // Entry 0 holds the bits and entry i + 1 the argument of slot i; Deserialization reads the
    // same layout, so both must change together.
    r.weatherCaches[0] = m_weatherBits;
    for (int i = 0; i < kWeatherSlots; ++i) r.weatherCaches[i + 1] = m_weatherArgs[size_t(i)];
    const engine::Vec2 pos = m_camera ? m_camera->getPosition() : engine::Vec2();
    r.stCameraPos.x = pos.x;
    r.stCameraPos.y = pos.y;
    m_tabloid->Serialization(infos->stTabloid_mgr_infos);
}

// Finds souls whose life was already over in the snapshot, for which no further end event would
// book the score. It needs the objects to be in the city already, since a soul that is not found
// is skipped and its pair stays.
void BattleRecord::BookEndedSouls() {
    CityMgr* hub = city();
    if (!hub) return;
    // Booking erases the pair: the walk goes over a copy.
    const std::map<int32_t, int32_t> pairs = m_soulCaches;
    for (const auto& [soulId, worth] : pairs) {
        if (worth > 0) continue;  // a dead actor's pair, keyed by the dead actor
        // If a dead object's pair still points at this soul, it has not been shown yet and so
        // cannot have ended. The id is captured under a new name because C++17 lambdas cannot
        // capture a structured binding.
        const bool unshown = std::any_of(pairs.begin(), pairs.end(),
                                         [id = soulId](const auto& p) { return p.second == id; });
        VillagerBase* soul = unshown ? nullptr : hub->findItemByID(soulId);
        if (!soul || soul->field(0) != 0 || (soul->getState() & (1u << VillagerBase::kChangeShift))) continue;
        engine::log("souls: soul %d had ended its life when the snapshot was taken; its kill is booked as collected",
                    int(soulId));
        // Goes through the normal end event, which finds the soul's pair, books the score and
        // erases the pair.
        RuinObjDialog(soul, kRuinLifeEnd, nullptr);
    }
}

void BattleRecord::Deserialization(const pelmobile::City_Serialize_Infos* infos) {
    if (!infos) return;
    const pelmobile::Battle_Record_Infos& r = infos->stBattle_record_infos;
    readPairs(r.astBattleRecord_aimWhiteLists, r.iBattleRecord_aimWhiteLists_size, m_aimWhiteLists);
    readPairs(r.astBattleRecord_soulCaches, r.iBattleRecord_soulCaches_size, m_soulCaches);
    m_lastCameraCtrlID = r.iLastCameraCtrlID;
    m_cameraScale = r.fCameraScale;
    m_weatherBits = r.weatherCaches[0];
    for (int i = 0; i < kWeatherSlots; ++i) m_weatherArgs[size_t(i)] = r.weatherCaches[i + 1];
    m_tabloid->Deserialization(infos->stTabloid_mgr_infos);
    // The snapshot holds the camera as a drawn position, which only the map view can turn into a
    // map location; without the view the camera is reset to the default location.
    const LocRf3 at = m_mapView ? m_mapView->convert_PosL_to_LocRf3(engine::Vec2(r.stCameraPos.x, r.stCameraPos.y))
                                : LocRf3{};
    ResetCameraState(at);
    // Runs after the bits and arguments are read, as it starts the weather from them. Acid rain
    // also needs its object to be in the city by now.
    RestoreWeather();
}
