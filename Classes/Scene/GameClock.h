#pragma once
// The stage clock of the in-stage HUD: the stage's game time as hours and minutes, or the time
// left while the stage model runs a countdown, and each stage's own time display on the weather
// panel the HUD hands over (snow and dock forecast, the run stage's weather bar, the bonus
// stages' timers, the office stage's rest button, the snow stage's minute countdown over the
// stage's menu-control object). It draws nothing of its own: it works on the panel's children.
//
// The hour only changes when the stage model says so (resetCurHour on the clock-moved refresh);
// the clock itself counts game minutes from the frame time (hourTicks / 60 seconds a minute).
// Its state goes into the stage snapshot as pelmobile::GameClock_Infos; three values are stored
// negated as restore marks, which the next refresh and chapter change take back.
//
// Weather panel children: "img_point", "txt_hour", "txt_min", "img_weatherBG", "Image_29" and the
// panels "pn_type0", "pn_type2" .. "pn_type6" with the pictures and bars the stages use.
//
// Main thread only.
#include <cstdint>
#include <functional>

#include "engine/Node.h"
#include "engine/ui/Widget.h"

namespace engine {
class Label;
class ParticleSystem;
namespace ui {
class ImageView;
class Text;
class TextBMFont;
}  // namespace ui
}  // namespace engine
namespace pelmobile {
struct GameClock_Infos;
}
class CStageInfoMgr;
class VillagerBase;

class GameClock : public engine::Node {
public:
    using TouchType = engine::ui::Widget::TouchEventType;

    static constexpr int kStageSnow = 5;
    static constexpr int kStageDock = 6;
    static constexpr int kStageRun = 7;
    static constexpr int kStageBonus1 = 9;
    static constexpr int kStageBonus2 = 10;
    static constexpr int kStageOffice = 11;
    static constexpr int kTagRest = 20024;
    static constexpr const char* kSparkFile = "game_field/par/eff_schedule_01.plist";
    static constexpr const char* kSnowFont = "game_field/ui/GameMenu/fnt_clock3.fnt";
    static constexpr const char* kObjectFont = "game_field/ui/GameMenu/fnt_kills1.fnt";

    static GameClock* create();
    bool init() override;

    void getWeatherLayout(engine::ui::Widget* panel);
    void getOtherLayouts(engine::ui::Widget* panel) { m_pOther = panel; }
    void setMainCallback(std::function<void()> callback) { m_mainCallback = std::move(callback); }
    void updateClockTime(float dt);
    void resetCurHour();
    void showChapterChange(int chapter);
    void onClickUiW(engine::Ref* sender, TouchType type);
    void Serialization(pelmobile::GameClock_Infos* record) const;
    void Deserialization(const pelmobile::GameClock_Infos* record);

    // ---- state, for the HUD and tests ----
    int16_t hour() const { return m_nCurHour; }
    int16_t minute() const { return m_nCurMin; }
    bool countdownMode() const { return m_bCountdown; }
    int32_t snowElapsed() const { return m_iTrainTime; }
    int32_t snowLength() const { return m_iObjVar8; }
    int32_t weatherSpan() const { return m_iTimeCountAll; }
    bool weatherBarActive() const { return m_bBarActive; }
    int32_t objectCountdown() const { return m_iObjCountdown; }
    int32_t objectBase() const { return m_iObjBase; }
    int32_t bonusTotal() const { return m_iBonusTotal; }
    engine::Label* snowLabel() const { return m_pSnowLabel; }
    engine::Label* objectLabel() const { return m_pObjLabel; }
    engine::ParticleSystem* barSpark() const { return m_pSpark; }
    const std::function<void()>& mainCallback() const { return m_mainCallback; }

private:
    void initClockUI();
    void setCurTime();
    void initDockWeatherIcon();
    void initRunWeatherIcon();
    void initBonusTimer();
    void initBonus2();
    void setSnowWeatherArma(int chapter);
    void setDockWeatherArma(int chapter);
    void setRunWeatherArma(int chapter);
    void setOfficeWeather(int chapter);
    void setBlueImgMove(int marker);
    void setBonusBar(int shownHour);
    void setWeatherSpan();
    void setBarShare(engine::ui::ImageView* bar, int shownHour, int shownMinute) const;
    int stageId() const;
    VillagerBase* menuControlObject() const;
    engine::ui::Widget* type(int index) const;

    CStageInfoMgr* m_pStage = nullptr;
    float m_fMinuteSteps = 0.f;
    int16_t m_nCurHour = -1;
    int16_t m_nCurMin = 0;
    float m_fStepSum = 0.f;
    bool m_bCountdown = false;
    engine::ui::Widget* m_pWeather = nullptr;
    engine::ui::Widget* m_pOther = nullptr;
    engine::ui::Widget* m_pTypes[7] = {};  // by the panel's number; 1 is not used
    engine::ui::TextBMFont* m_pHour = nullptr;
    engine::ui::TextBMFont* m_pMin = nullptr;
    engine::ui::ImageView* m_pBonusBar = nullptr;
    engine::ui::TextBMFont* m_pBonusTime = nullptr;
    int32_t m_iTrainTime = 0;
    int32_t m_iObjVar8 = -1;
    int32_t m_iStartMin = -1;
    VillagerBase* m_pSnowObj = nullptr;
    engine::Label* m_pSnowLabel = nullptr;
    int32_t m_iTimeCountAll = 0;
    bool m_bBarActive = false;
    engine::ui::ImageView* m_pRunBar = nullptr;
    int32_t m_iObjCountdown = -1;
    int32_t m_iObjBase = 0;
    int32_t m_iBonusMin = 0;
    int32_t m_iBonusTotal = 1;
    VillagerBase* m_pBonusObj = nullptr;
    engine::Label* m_pObjLabel = nullptr;
    engine::ui::Text* m_pCounter = nullptr;
    engine::ParticleSystem* m_pSpark = nullptr;
    engine::ui::Text* m_pGift = nullptr;
    VillagerBase* m_pGiftObj = nullptr;
    engine::ui::ImageView* m_pOfficeBar = nullptr;
    std::function<void()> m_mainCallback;
};
