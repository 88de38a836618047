#pragma once
// The controller of one stage in play: books kills, hearts and newspaper events with the stage
// model, pairs dead actors with their souls, starts and stops weather, shows an object's dialog
// when it is tapped, rolls a notice on the HUD and saves its part of the stage snapshot. The
// camera commands and the first-time guide sequences are declared here as well.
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
    void setDialogUI(Map45SpaceView* mapView, UiDialogTiny* dialogTiny, MapCameraTracer* tracer,
                     MapCamera* camera, UiMaskCircle2View* maskCircle, ScenePlayStage* scene,
                     UiMaskCircleView* maskOval, MapStyleView* mapStyle, DeadSoulMgr* deadSoul);
    void setRCircle(RedCircle* circle) { m_redCircle = circle; }

    // ---- coordinates ----
    virtual void ConvertRf3toRf2(LocRf3& point);
    // A rectangle given around the grid's centre, in grid-corner coordinates.
    LocRect ConvLocAxis(const LocRect& rect) const;

    // ---- camera and guide sequences (not built yet: PendingSubsystems.cpp) ----
    virtual int CameraControl(VillagerBase* obj, int type, float value, const float* point,
                              int level, const char* name);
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

    // ---- snapshot ----
    void Serialization(pelmobile::City_Serialize_Infos* infos) const;
    void Deserialization(const pelmobile::City_Serialize_Infos* infos);

    const std::map<int32_t, int32_t>& soulCaches() const { return m_soulCaches; }
    int16_t soulSoundCount() const { return m_soulSoundCount; }

private:
    CityMgr* city() const;
    CStageInfoMgr* stageInfo() const;
    // Shows the soul at its dead actor (the soul protocol's reason code), counts its sound.
    void ShowSoul(VillagerBase* soul, VillagerBase* dead, int reason);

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
