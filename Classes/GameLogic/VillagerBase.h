#pragma once
// Every scripted actor of a stage: walking villagers, props and traps, characters placed like
// props, angels and generators. It carries the actor's identity, kind and object-type row, its
// render node on the map, its state word, the variables its script reads and writes, its timers,
// its obstacle items and its snapshot. Its script runs in phases, each one launch of the script
// runner with the phase number the script reads as CalcMode.
//
// The state word: six two-bit fields (0 on the map, 1 waits for a tap, 2 started, 3 damage area
// active, 4 effect area active, 5 stands on the collision grid), change bits 12 + k for a change
// of field k's low bit, bit 17 also the request to take or leave a grid place, bit 18 a forced
// state-change notice. Only aoState writes it.
//
// Phases (CalcMode): 1 born, 2 next action, 3 interrupt, 4 loop, 6 state change. Each phase keeps
// its own exchange values (rozuz flag, write mask, shader requests, action snapshot), so a phase
// that runs inside another one's follow-up (a witness's interrupt during a rozuz) leaves the outer
// phase's values alone.
//
// The managers own the actors; the render node belongs to the map, and the actor is reached from
// it through the node's user object, whose back pointer the actor clears when it goes.
//
// Main thread only.
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GameLogic/DisturbItems.h"
#include "GameLogic/LuaTask.h"
#include "GameRender/Map/MapObjCollideActor.h"
#include "GameRender/Map/Path/MapGridCollideActor.h"
#include "Protocol/SaveRecords.h"
#include "engine/Types.h"

class ArmaData;
class CityMgr;
class MapGridCollideMgr;
class MapObjArmature;
class MapSiteLinkMgr;
class MutualCompositeMgr;
class VillagerMgr;

class VillagerBase : public LuaTask, public MapObjCollideActor {
public:
    // Kinds (villType).
    enum VillType : int32_t {
        kVill_Prop = 0,
        kVill_Walker = 1,
        kVill_PlacedCharacter = 2,
        kVill_Angel = 3,
        kVill_Generator = 4,
    };
    // Phases (CalcMode).
    enum Phase : int32_t {
        kPhase_Born = 1,
        kPhase_NextAction = 2,
        kPhase_Interrupt = 3,
        kPhase_Loop = 4,
        kPhase_StateChange = 6,
    };
    // State word.
    static constexpr uint32_t kFieldBits = 0xFFF;
    static constexpr uint32_t kChangeShift = 12;
    static constexpr uint32_t kChangeBits = 0x3F000;  // bits 12-17
    static constexpr uint32_t kBitGridRequest = 1u << 17;
    static constexpr uint32_t kBitForced = 1u << 18;
    static constexpr uint32_t kBitSpare = 1u << 19;
    static constexpr uint32_t kPendingBits = kChangeBits | kBitForced;  // bits 12-18
    static constexpr int kLinkVars = 13;
    static constexpr int16_t kGridWatchTime = 120;
    // Ids of the two stage-wide actors.
    static constexpr int32_t kRecordStageId = -7777;
    static constexpr int32_t kCleanStageId = -6666;
    static constexpr int32_t kSoulTemplate = 90000001;

    // Write-mask bits of a phase.
    static constexpr uint16_t kWroteAction = 1u << 0;
    static constexpr uint16_t kWroteTarget = 1u << 1;
    static constexpr uint16_t kAccepted = 1u << 4;

    // The exchange values of one running phase.
    struct PhaseExchange {
        int32_t calcMode = 0;
        uint8_t rozuz = 0;
        uint16_t writeMask = 0;
        int16_t shader = -1;
        int16_t preset = -1;
        int32_t actionSnapshot = 0;
        int32_t targetSnapshot = 0;
        // The read-only stage numbers, fetched when first bound in the run.
        int32_t chapter = 0;
        int32_t kills = 0;
        int32_t wanted = 0;
    };

    VillagerBase();
    ~VillagerBase() override;
    VillagerBase(const VillagerBase&) = delete;
    VillagerBase& operator=(const VillagerBase&) = delete;

    // ---- set-up by the creator ----
    // Born state 0 (the born phase will run) when on, -1 (never) when off.
    void SetCustomBorn(bool on) { m_chSkipBornLua = on ? 0 : -1; }
    // The script path "game_field/luaVill/<name>.lua" and the optional second script; the script id
    // becomes the object's id (set the id first). An empty name changes nothing; a name of more
    // than 26 characters is refused with a developer message.
    void SetLuaPath(const char* name, const char* second);
    void SetLuaExtraPara(int32_t value) { m_linkSkillVar[9] = value; }
    // Binds the render node (or none): the collision grid reaches the node through it.
    void setArma(MapObjArmature* node);
    MapObjArmature* getArma() const { return m_pArma; }

    // ---- the state word ----
    // set < 0: a query. clear < 0: the 12 field bits become set's low 12 bits (bits 12-18 kept).
    // Otherwise each field whose low bit is in clear is cleared, then its low bit set from set.
    // The change mask is OR-ed into bits 12-17 (mode 1: only bit 17, when field 5 changed); mode 2
    // also sets bit 18 and multi-kill bit 0. Returns the new word.
    uint32_t aoState(int32_t set, int32_t clear, int32_t mode);
    uint32_t getState() const { return m_aoState; }
    // Bit k set when the low bit of field k differs between the two words.
    static uint32_t changeMask(uint32_t before, uint32_t after);
    int field(int k) const { return int((m_aoState >> (2 * k)) & 3u); }
    // Handles pending change bits; -1 while the object waits for a grid place.
    int16_t FrameCheckState();
    void SetIndivActive(int kind);

    // ---- phases ----
    void NextAction(bool interrupt, int32_t interruptId, int32_t interruptType);
    void NextAsoState();
    void AutoMoveTwiceTrigger() { beginSiteRule(); }

    // ---- the grid-place watch ----
    static void gGridMapSyncDec();
    bool gGridMapCheck(bool take);
    static int32_t gridWatchHolder() { return g_gridMapSet; }
    static int16_t gridWatchTime() { return g_gridTMapTime; }
    static void resetGridWatch() {
        g_gridMapSet = -1;
        g_gridTMapTime = 0;
    }

    // ---- obstacles, triggers, clones ----
    // Takes the item; a grid item's rectangle is turned from centre form into corner form.
    void loadDisturb(std::unique_ptr<DISTURB_GRID_ITEM> item);
    void loadDisturb(std::unique_ptr<DISTURB_SITE_ITEM> item);
    void DistribBoardCast();
    void setDisturbPending() { m_bDisturbPending = true; }
    bool IsReplica() const { return m_replica > 0; }
    int32_t getReplicaID() const { return m_replica; }
    bool Unclone();
    void Deserialization_UpdateGrid();
    const MapGridCollideRepeatTable& repeatTable() const { return m_interruptRepeat; }

    // ---- touch zones ----
    // The selection circle's centre (the type row's touch zone on the render node) and radius (the
    // row's redR when above 0).
    float calcRedCircleRadius(engine::Vec2& center) const;
    // The same from the zone's corners, turned by the node's fixed facing.
    float calcRedCircleRadius_new(engine::Vec2& center) const;

    // ---- script bindings ----
    // Inserts the base's names into the stage's table.
    static void OptimizeInitBind();
    int16_t GetProtoAiEnumByName(const char* name) const;
    int32_t LockCameraControl(const LuaCallArgs& args);

    // ---- LuaTask ----
    bool BindVariable(const char* name, void*& value, bool* writable, size_t* capacity) override;
    void ClearCommand(int from, int to) override;
    bool RemoteCall(const char* name, void*& result, const LuaCallArgs& args) override;
    void _ModifyBindVar(const char* name) override;

    // ---- the collision grid's questions ----
    int32_t getCollideActorId() const override { return m_mutualObjID; }
    int getCollideVillType() const override { return m_villType; }
    int getCollideRespMoveFail() const override { return m_iRespMoveFail; }
    LocRect getCollideDamageRect() const override;
    LocRect getCollideEffectRect() const override;
    // The repeat guard of the hits the grid found in this actor's areas.
    void findInterruptRepeat(MapGridCollideActor* other, int hitType) override;

    // ---- virtual operations ----
    virtual bool ConvVariable(int16_t id, const char* name, void*& value, bool* writable, size_t* capacity);
    virtual bool ConvRemoteCall(int16_t id, const char* name, void*& result, const LuaCallArgs& args);
    virtual void LuaScriptVarInit();
    virtual void LuaScriptVarAssign();
    virtual bool GridSearch(int kind);
    virtual void GridBoardcast(int16_t placeResult);
    virtual bool ListRefresh(uint32_t changed, bool silent);
    virtual void PlayLifeEnve(bool on) {}
    virtual void OverlapActions(bool on);
    virtual void CleanLiveState();
    virtual void BornStart();
    virtual void LoopAI();
    virtual bool UpdateAction();
    virtual void InterruptClean();
    virtual void TriggerOccur(int32_t type, int32_t delay, int32_t fromId, const LocRf3* position, int32_t para);
    virtual void AsoStateChanged();
    virtual void ArmaCreateInit();
    virtual void CancelOwnClickWait() {}
    virtual bool ArmaAnimEvent(const char* name) { return false; }
    virtual void donehDirectMove() {}
    virtual void Clone(int32_t newId, const VillagerBase* source, int32_t typeId);
    virtual pelmobile::Villager_Serialize_Infos Serialization();
    virtual void Deserialization(const pelmobile::Villager_Serialize_Infos& record);
    virtual void Deserialization_Delay(const pelmobile::Villager_Serialize_Infos& record);

    // The running phase's exchange values, or null outside a phase of this actor.
    PhaseExchange* phase() const { return m_pPhase; }

    // ---- members (the managers and subclasses read and write them) ----
    uint32_t m_aoState = 0;
    int8_t m_chSkipBornLua = 0;
    int32_t m_replica = -1;      // 29-bit source id, -1: no clone
    uint8_t m_uncloneCalls = 0;  // 3-bit counter
    MapGridCollideRepeatTable m_interruptRepeat;
    bool m_bDisturbPending = false;
    std::vector<std::unique_ptr<DISTURB_GRID_ITEM>> m_gridDisturb;
    std::vector<std::unique_ptr<DISTURB_SITE_ITEM>> m_siteDisturb;
    pelmobile::Villager_Serialize_Infos m_serialize{};
    int32_t m_mutualObjID = 0;
    int32_t m_iSubState = 0;
    int32_t m_iSelectCircle = 0;
    int32_t m_iTimeCounter = -1;
    double m_dTimeMargin = 0.0;
    int32_t m_gender = 0;
    std::string m_strDialog;
    std::string m_strTipsTitle;
    std::string m_strTalks;
    int32_t m_iDialogSeq = -1;
    char m_szLuaPath[50] = {};
    char m_szLuaPath2[50] = {};
    int32_t m_iLuaId = 0;
    int32_t m_iBeginSite = -1;
    int32_t m_iTargetSite = -1;
    int32_t m_iAction = 0;
    int32_t m_iCarryItem = 0;
    float m_fSpeedCoeff = 1.f;
    int32_t m_iStrategicChoice = 0;
    int32_t m_iInterruptID = -1;
    int32_t m_iInterruptType = 0;
    int32_t m_linkSkillVar[kLinkVars] = {};
    int32_t m_iTerrifyStay = -1;
    bool m_bInTerrify = false;
    int32_t m_villType = 0;
    int32_t m_iVisionDetect = 0;
    int32_t m_iRespMoveFail = -1;
    uint16_t m_nMultiKills = 0;
    uint16_t m_nDelayOverlapAction = 0;
    std::map<int32_t, int32_t> m_personDelays;
    std::list<int32_t> m_midRoutePoint;
    MutualCompositeMgr* m_pComposite = nullptr;
    const ArmaData* m_pArmaData = nullptr;
    int32_t m_iSection = -1;
    bool m_bSeq = true;
    uint8_t m_chCDoAction = 1;
    bool m_bOriginCheck = false;
    int32_t m_iRozuzType = -1;
    int32_t m_iRozuzTriPhase = 0;
    uint32_t m_dwActionTime = 0;
    uint32_t m_dwStayTime = 0;
    std::string m_strLastActName;

    // Shared by all actors, taken from the stage hub when an actor is made.
    static inline CityMgr* m_pCity = nullptr;
    static inline VillagerMgr* m_pVM = nullptr;
    static inline MapGridCollideMgr* m_MapGC = nullptr;
    static inline MapSiteLinkMgr* m_MapSL = nullptr;

protected:
    // Runs one phase: exchange values, launch, follow-up. False when the launch failed.
    bool runPhase(int32_t calcMode, bool& mainMissing);
    void beginSiteRule();
    // A map coordinate times 10000 as an integer, saturated (NaN gives 0).
    static int32_t scaledCoordinate(float v);
    // Whether a site id names a site of the stage's graph.
    static bool siteExists(int32_t id);

private:
    bool bindLinkVar(const char* name, void*& value);
    void clearRender();

    MapObjArmature* m_pArma = nullptr;
    PhaseExchange* m_pPhase = nullptr;

    static inline int32_t g_gridMapSet = -1;
    static inline int16_t g_gridTMapTime = 0;
};
