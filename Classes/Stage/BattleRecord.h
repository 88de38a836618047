#pragma once
// The controller of one stage in play: books kills, hearts and newspaper events with the stage
// model, pairs dead actors with their souls, starts and stops weather, shows an object's dialog
// when it is tapped, rolls a notice on the HUD and saves its part of the stage snapshot; it also
// carries out the scripts' camera commands and runs the first-time guide sequences.
//
// Made by the stage hub at the end of a stage's set-up and deleted when the stage is cleaned up.
// The operations that the actors' scripts and managers call are virtual so that tests can record
// them.
//
// Main thread only.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "GameRender/Map/Map45Types.h"
#include "Stage/TabloidMgr.h"

class CityMgr;
class CStageInfoMgr;
class DeadSoulMgr;
class Map45SpaceView;
class MapCamera;
class MapCameraTracer;
class MapObjArmature;
class MapStyleView;
class RedCircle;
class ScenePlayStage;
class UiDialogTiny;
class UiMaskCircle2View;
class UiMaskCircleView;
class VillagerBase;
namespace pelmobile {
struct City_Serialize_Infos;
}

class BattleRecord {
public:
    // Kinds of RuinObjDialog.
    enum : int {
        kRuinRozuz = 0,
        kRuinBodyRemoved = 1,
        kRuinLifeEnd = 2,
        kRuinCaught = 3,
    };
    // Steps of the soul sound's grouping counter, and where it plays.
    static constexpr int16_t kSoulSoundStep = 256;
    static constexpr int16_t kSoulSoundLimit = 1023;
    static constexpr int kWeatherSlots = 6;

    // Takes the stage hub and the stage model (when they exist), sets the model's mask state to -1
    // and reads the stage's newspaper reports.
    BattleRecord();
    virtual ~BattleRecord();
    BattleRecord(const BattleRecord&) = delete;
    BattleRecord& operator=(const BattleRecord&) = delete;

    // ---- per step ----
    void UpdateStep(float step);
    // The game resumed (or a snapshot's second pass ended): postponed reports take effect.
    void ResumeStep();

    // ---- booking ----
    virtual void RuinObjDialog(VillagerBase* obj, int kind, VillagerBase* other);
    void SoulMatch(int32_t deadId, int32_t soulId);
    virtual void AppearSoul(int32_t soulId);
    // mode >= 0: the soul flies (0 queued, else at once); below 0: its flight landed.
    virtual void PushSoul(VillagerBase* soul, int mode);
    // Books every soul still waiting; the play time too unless the stage was cleared.
    void GatherSouls();
    // The last replica id of the actor's replica chain; -1 for an actor that is no replica.
    int32_t RecursiveClone(VillagerBase* obj);
    virtual int RuinHpState(int32_t id, int32_t value);
    virtual void TabloidTrigger(int32_t newsId, int32_t value);
    TABLOID_INFO* NewsMoveon(int32_t id);
    void NewsPostpone(int32_t id);
    TABLOID_INFO* FindTabloId(int32_t id) const;
    TabloidMgr* getTabloid() const { return m_tabloid.get(); }

    // ---- weather ----
    // The slot of a weather kind (its trailing zero bits), -1 for none.
    static int WeatherSlot(int32_t kind);
    virtual void setWeather(const char* name, int32_t kind, int32_t arg);
    void RestoreWeather();
    int32_t getWeatherBits() const { return m_weatherBits; }
    int32_t getWeatherArg(int slot) const { return m_weatherArgs[size_t(slot)]; }

    // ---- dialogs and notices ----
    void showDialog_whenClick(VillagerBase* obj);
    void showDialog(VillagerBase* obj);
    // The piece of a "|"-separated dialog text at seq; a seq out of range takes the chapter
    // when it is in range, else the first piece.
    static std::string DialogPiece(const std::string& text, int32_t seq, int32_t chapter);
    virtual void setRollNoticeText(int32_t mode, int32_t word, int32_t frames);

    // ---- wiring ----
    void setDialogUI(Map45SpaceView* mapView, UiDialogTiny* dialogTiny, MapCameraTracer* tracer, MapCamera* camera,
                     UiMaskCircle2View* maskCircle, ScenePlayStage* scene, UiMaskCircleView* maskOval,
                     MapStyleView* mapStyle, DeadSoulMgr* deadSoul);
    void setRCircle(RedCircle* circle) { m_redCircle = circle; }

    // ---- coordinates ----
    virtual void ConvertRf3toRf2(LocRf3& point);
    // A rectangle given around the grid's centre, in grid-corner coordinates.
    LocRect ConvLocAxis(const LocRect& rect) const;

    // ---- camera and guide sequences (BattleRecordCamera.cpp) ----
    // Camera commands. The control in force: -1 none, 0 a ground aim, 2 x id follows actor id,
    // 2 x id + 1 the player steers actor id.
    enum : int {
        kCameraFollow = 1,
        kCameraAimGround = 2,
        kCameraThirdPerson = 3,
        kCameraStop = 4,
        kCameraQuery = 5,
        kCameraThirdPersonQuery = 6,
        kCameraRestrict = 7,
        kCameraMaskCircle = 8,
        kCameraMaskOval = 9,
    };
    // Guide sequences.
    static constexpr int16_t kGuideNone = -1;
    static constexpr int16_t kGuideClosing = 0;
    static constexpr int16_t kGuideGreenTip = 2;
    static constexpr int16_t kGuideGreyTip = 5;
    static constexpr int16_t kGuideAirCraft = 51;
    static constexpr int16_t kGuideSacrifice = 52;
    static constexpr int16_t kGuideAngelDetect = 55;
    // Types 1 to 3 start a trace (value: the gear, negative for 2; point: the ground x, y for 2);
    // 4 stops obj's control (level: the restore level); 5 and 6 query; 7 restricts the camera to
    // point[0] x point[1]; 8 opens a circular mask of radius value at the map location point (x, y,
    // z), above 900 closes it; 9 an oval mask of scale (point[0], point[1]) on the scene node named
    // name, point[0] above 900 closes it.
    virtual int CameraControl(VillagerBase* obj, int type, float value, const float* point, int level,
                              const char* name);
    void ResetCameraState(const LocRf3& point);
    void setAimGround(const LocRf3& point);
    virtual void setAimWhitelist(int32_t id, int32_t count);
    bool IsAimControlList(int32_t id) const;
    virtual float CalcCameraAdaptScale(int32_t level);
    virtual void SetCricleTips(VillagerBase* obj);
    bool StartAirCraft();
    bool StartSacrificeProcess();
    bool StartAngelDetect();
    void JackarooCallback(int16_t tip);
    void CircleUpdate(float step);
    bool getCameraRestore() const { return m_cameraRestore; }
    int32_t getLastCameraCtrlID() const { return m_lastCameraCtrlID; }
    float getCameraScale() const { return m_cameraScale; }
    int16_t getGuideSeq() const { return m_guideSeq; }
    int16_t getGuideStep() const { return m_guideStep; }
    float getGuideTime() const { return m_guideTime; }
    int32_t getGuideObjId() const { return m_guideObj; }
    const std::map<int32_t, int32_t>& aimWhiteLists() const { return m_aimWhiteLists; }

    // ---- snapshot ----
    void Serialization(pelmobile::City_Serialize_Infos* infos) const;
    void Deserialization(const pelmobile::City_Serialize_Infos* infos);
    // The second restore pass. A shown soul that was queued or in flight lands in the first pass
    // (the actor's restore); one whose life had ended at the save waits for a life end that
    // never comes, so its kill is booked as collected here.
    void BookEndedSouls();

    const std::map<int32_t, int32_t>& soulCaches() const { return m_soulCaches; }
    int16_t soulSoundCount() const { return m_soulSoundCount; }

private:
    CityMgr* city() const;
    CStageInfoMgr* stageInfo() const;
    // Shows the soul at its dead actor (the soul protocol's reason code), counts its sound.
    void ShowSoul(VillagerBase* soul, VillagerBase* dead, int reason);
    // ---- camera and guide sequences ----
    // The actor of the running guide sequence, looked up by its id (null when it is gone).
    VillagerBase* guideObject() const;
    // The actor the player steers in third-person mode, -1 for none.
    int32_t steeredId() const;
    void startCameraTrace(VillagerBase* obj, int type, float value, const float* point);
    void stopCameraControl(VillagerBase* obj, int level);
    void playCircleMask(VillagerBase* obj, float value, const LocRf3& at);
    void playCircleMaskAt(VillagerBase* obj, float value, const engine::Vec2& centre, int16_t state);
    void playOvalMask(const float* point, const char* name);
    // The centre (map pixels) and radius of the actor's selection circle; false without its node.
    bool circleCentre(const VillagerBase* obj, engine::Vec2& centre, float& radius) const;
    void startGuideSequence(int16_t seq, VillagerBase* obj);
    // The object a scripted sequence starts on; null while another sequence runs or without the
    // object, and then the pending tip ends.
    VillagerBase* sequenceObject(VillagerBase* obj);
    // The sequence ends and the pending tip with it.
    void endGuideSequence();
    void sacrificeStep(VillagerBase* obj, MapObjArmature* node);

    CityMgr* m_city = nullptr;
    CStageInfoMgr* m_stageInfo = nullptr;
    std::unique_ptr<TabloidMgr> m_tabloid;
    RedCircle* m_redCircle = nullptr;
    ScenePlayStage* m_scene = nullptr;
    UiDialogTiny* m_dialogTiny = nullptr;
    Map45SpaceView* m_mapView = nullptr;
    MapCameraTracer* m_tracer = nullptr;
    MapCamera* m_camera = nullptr;
    UiMaskCircle2View* m_maskCircle = nullptr;
    UiMaskCircleView* m_maskOval = nullptr;
    MapStyleView* m_mapStyle = nullptr;
    DeadSoulMgr* m_deadSoul = nullptr;
    int32_t m_lastCameraCtrlID = -1;
    float m_cameraScale = 0.f;
    int16_t m_guideSeq = -1;
    float m_guideTime = 0.f;
    int16_t m_guideStep = 0;
    int32_t m_guideObj = -1;  // the actor's id (none: -1)
    bool m_cameraRestore = true;
    std::map<int32_t, int32_t> m_aimWhiteLists;
    std::map<int32_t, int32_t> m_soulCaches;
    int16_t m_soulSoundCount = 0;
    int32_t m_weatherBits = 0;
    std::array<int32_t, kWeatherSlots> m_weatherArgs{};
};
