#pragma once
// The actor of every row of the stage object table with villType 0 (prop, trap or machine), 1
// (walking villager listed in the table) or 2 (character placed like a prop), and of the clones
// made from them. Beside the actor base it carries an animation chosen from the state word,
// effects and sounds its script starts, scripted moves (straight, drops, jumps and arcs), a
// script-set collider, binds to other objects, rozuz cries and damage sounds, and its own fields
// in the snapshot. Its script reaches these through the binding ids 100 to 130.
//
// Deferred requests use bits of the delayed overlap flags: 1 a move, 2 an animation, 3 the
// animation-end callback; bit 0 (an action change is pending) and bit 4 are the base's.
//
// Main thread only.
#include <cstdint>
#include <string>

#include "GameLogic/VillagerBase.h"
#include "GameRender/Map/MapObjShader.h"

class MutualObjMgr;
struct MutualBind;

class MutualObj : public VillagerBase {
public:
    static constexpr int32_t kSacrificeSoulTemplate = 90000002;
    // Delayed overlap flags.
    static constexpr uint16_t kOverlapActionPending = 1u << 0;
    static constexpr uint16_t kOverlapMove = 1u << 1;
    static constexpr uint16_t kOverlapAnime = 1u << 2;
    static constexpr uint16_t kOverlapCallback = 1u << 3;
    static constexpr uint16_t kOverlapMark = 1u << 4;
    // Rozuz-cry bits of iLifeSESign.
    static constexpr int16_t kLifeMale = 1;
    static constexpr int16_t kLifeFemale = 2;
    static constexpr int16_t kLifeGroup = 4;
    static constexpr int16_t kLifeBooked = 8;
    static constexpr int16_t kLifeArmed = 0x10;
    static constexpr int16_t kLifeHitPlayed = 0x20;
    static constexpr int16_t kLifeIdle = 64;
    // Re-applies the node's current colour preset (the presets are MapObjShader's columns).
    static constexpr int16_t kPreset_Current = -1;
    static constexpr int32_t kEffectChannel = 10;
    static constexpr unsigned kEffectFlags = 0x400;
    static constexpr int32_t kTrackChannel = 1;
    static constexpr unsigned kTrackFlags = 0x420;
    // A z at or below this plays an effect at its own place.
    static constexpr float kNoPositionZ = -10000.f;

    // The interactive object manager is taken from the stage hub.
    MutualObj(int32_t id, int32_t villType);
    ~MutualObj() override;

    // Inserts the names 100 to 130 into the stage's table.
    static void OptimizeInitBind();

    // Starts an effect at pos (an id below 1 stops the last one); the instance, or -1.
    int32_t setEffect(int32_t effectId, LocRf3 pos);
    // Plays the object's sound, stopping its previous one.
    void setEffectSound(const char* name, bool effectChannel);
    // Chooses the animation from the state word when none was asked for, and plays it.
    void setAnimation();
    // A scripted move: mode, kind, a, b, c, and the jump height (site: the site of kind 5).
    void setMove(int32_t mode, int32_t kind, float a, float b, float c, float midZ, int32_t site);
    void execMove();
    // Faces the angle (nObjSetFace).
    void setFace(int32_t angle);
    // Releases this object as a follower when the composite manager hands its bind back.
    void BindSync();
    void setEdgeParam(float factor, float alphaLimit);
    // The selected look: colour preset and movement.
    void applyPreset(int16_t preset);
    // The waiting movement: szAnimeName, else the type's movInit.
    void playWaitingMovement();
    MutualObjMgr* getManager() const { return m_pMgr; }

    // ---- the base's virtual operations ----
    bool ConvVariable(int16_t id, const char* name, void*& value, bool* writable, size_t* capacity) override;
    bool ConvRemoteCall(int16_t id, const char* name, void*& result, const LuaCallArgs& args) override;
    bool GridSearch(int kind) override;
    void GridBoardcast(int16_t placeResult) override;
    bool ListRefresh(uint32_t changed, bool silent) override;
    void PlayLifeEnve(bool final) override;
    void OverlapActions(bool now) override;
    void CleanLiveState() override;
    void AsoStateChanged() override;
    void ArmaCreateInit() override;
    void CancelOwnClickWait() override;
    bool ArmaAnimEvent(const char* name) override;
    void donehDirectMove() override;
    void Clone(int32_t newId, const VillagerBase* source, int32_t typeId) override;
    pelmobile::Villager_Serialize_Infos Serialization() override;
    void Deserialization(const pelmobile::Villager_Serialize_Infos& record) override;

    // ---- members ----
    MutualObjMgr* m_pMgr = nullptr;
    int32_t m_iLastEffectID = -1;
    int32_t m_soundHandle = -1;
    int16_t m_iLifeSESign = kLifeIdle;
    int32_t m_iFaceAngle = 0;
    int32_t m_iMulAnimeState = 0;
    bool m_nAnimeCallback = false;
    std::string m_szAnimeName;
    std::string m_szSelectName;
    LocRect m_stDynCollider{-1, -1, -1, -1};
    LocRf3 m_stStartPos;
    LocRf3 m_stEndxPos;
    int32_t m_iMoveMode = -1;
    float m_fMoveMidZ = 0.f;
    int32_t m_iTypeID = 0;
    bool m_nMoveFaceReset = false;

protected:
    // The sound seam: plays a sound of the audio list, giving the byte handle (255 none).
    virtual unsigned char playSound(const char* name, int channel, unsigned flags);
    // Stops a sound: false when the mixer refused to stop it.
    virtual bool stopSound(int handle);

private:
    void playPanned(const char* name);
    void releaseAsFollower(int32_t leaderId);
    void resumeAfterRestore(const pelmobile::Villager_Serialize_Infos& r);
    const char* m_animeResult = "";
};
