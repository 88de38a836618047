/*
 * Drives the clock labels, bars and weather icons on a panel handed in from outside, choosing the
 * display by the stage id. updateClockTime turns frame time into game minutes, while resetCurHour
 * takes the hour or the countdown from CStageInfoMgr; setCurTime then writes the result to the
 * labels and moves the bars and per-stage timers on. showChapterChange swaps the weather pictures
 * and sets the span the bars are measured against. Some stages also exchange numbers with the
 * menu-control object through its fields, which are reset to mark a number as taken. Until the
 * first resetCurHour the hour is -1 and no time is counted.
 */
#include "Scene/GameClock.h"

#include <algorithm>
#include <climits>
#include <string>

#include "Common/UtilUI.h"
#include "GameLogic/VillagerBase.h"
#include "GameRender/Map/MapObjArmature.h"
#include "Protocol/SaveRecords.h"
#include "Scene/GameGallery.h"
#include "Scene/GameMenu.h"
#include "Scene/GameSetup.h"
#include "Scene/GameShare.h"
#include "Sound/SoundEnvelope.h"
#include "Stage/CStageInfoMgr.h"
#include "Stage/CityMgr.h"
#include "Stage/ScenePlayStage.h"
#include "engine/Actions.h"
#include "engine/Device.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/ParticleSystem.h"
#include "engine/Ref.h"
#include "engine/ui/Helper.h"
#include "engine/ui/Label.h"
#include "engine/ui/Widget.h"
#include "engine/ui/Widgets.h"

using engine::ui::Helper;
using engine::ui::ImageView;
using engine::ui::TextureResType;
using engine::ui::Widget;

namespace {

const engine::Color3B kClockColour(255, 217, 0);
// Indices into the menu-control object's m_linkSkillVar: the length of the snow countdown in game
// minutes, then the two numbers of the gift text "left/all".
constexpr int kLinkSnow = 8;
constexpr int kLinkGiftLeft = 4;
constexpr int kLinkGiftAll = 5;

// At least two digits: "0" in front of 0 to 9.
std::string twoDigits(int v) { return (v >= 0 && v <= 9 ? "0" : "") + std::to_string(v); }

void show(engine::Node* n, bool on) {
    if (n) n->setVisible(on);
}

void picture(Widget* panel, const char* name, const char* frame) {
    if (auto* img = Helper::seekByPath<ImageView>(panel, name)) img->loadTexture(frame, TextureResType::PLIST);
}

void playSound(const char* name, unsigned flags) {
    if (SoundEnvelope* s = SoundEnvelope::m_sSingleton) s->PlayEnve(name, 10, flags);
}

// Negation of a restore mark that always fits its field.
int16_t negated16(int16_t v) { return int16_t(-std::max<int>(v, -INT16_MAX)); }
// INT32_MIN has no positive counterpart, so it is raised to -INT32_MAX first and comes out as
// INT32_MAX; negating it directly would overflow.
int32_t negated32(int32_t v) { return -std::max(v, -INT32_MAX); }

// A label that already shows the text is left alone (no new layout each game minute).
void setText(engine::ui::TextBMFont* label, const std::string& text) {
    if (label && label->getString() != text) label->setString(text);
}

}  // namespace

GameClock* GameClock::create() {
    auto* p = new GameClock();
    if (!p->init()) {
        delete p;
        return nullptr;
    }
    // The caller has to add the clock to a parent or retain it, otherwise the autorelease pool
    // frees it.
    p->autorelease();
    return p;
}

bool GameClock::init() {
    if (!engine::Node::init()) return false;
    m_pStage = CStageInfoMgr::m_sSingleton;
    // updateClockTime adds up dt * 60, so this is the length of a game minute in sixtieths of a
    // second: 3600 hour ticks give 60, one second a minute. Without a stage it is 0, but then
    // resetCurHour returns early and the hour stays -1, which keeps the counting off.
    m_fMinuteSteps = m_pStage ? float(m_pStage->m_nHourTicks) / 60.f : 0.f;
    return true;
}

// -1 matches none of the kStage constants, so without a stage the switches over the id take their
// default branch.
int GameClock::stageId() const { return m_pStage ? m_pStage->m_iStageId : -1; }

VillagerBase* GameClock::menuControlObject() const {
    CityMgr* city = CityMgr::m_sSingleton;
    return city && m_pStage ? city->findItemByID(m_pStage->m_iMenuControlObj) : nullptr;
}

// The index is not checked and must be 0 to 6. The result is null before initClockUI has run or
// when the panel has no such child.
Widget* GameClock::type(int index) const { return m_pTypes[index]; }

// Takes the panel rather than returning one. init has to come first, because the stage id decides
// which part of the panel is shown and wired.
void GameClock::getWeatherLayout(Widget* panel) {
    m_pWeather = panel;
    initClockUI();
}

void GameClock::initClockUI() {
    if (!m_pWeather) return;
    auto child = [this](const char* path) { return Helper::seekWidgetByPath(m_pWeather, path); };
    Widget* point = child("img_point");
    if (point) point->runAction(engine::RepeatForever::create(engine::Blink::create(1.f, 1)));
    for (int i : {0, 2, 3, 4, 5, 6}) {
        m_pTypes[i] = child(("pn_type" + std::to_string(i)).c_str());
        // All the sub-panels start hidden, so the switch below only has to reveal the one its
        // stage uses.
        show(m_pTypes[i], false);
    }
    m_pHour = dynamic_cast<engine::ui::TextBMFont*>(child("txt_hour"));
    m_pMin = dynamic_cast<engine::ui::TextBMFont*>(child("txt_min"));
    m_pBonusBar = Helper::seekByPath<ImageView>(type(4), "img_BG/img_bar");
    m_pBonusTime = Helper::seekByPath<engine::ui::TextBMFont>(type(4), "img_BG/txt_time");

    auto hideForBonus = [&] {
        show(child("img_weatherBG"), false);
        show(child("Image_29"), false);
        show(m_pHour, false);
        show(m_pMin, false);
        if (point) {
            // The endless blink toggles visibility by itself and would bring the point back after
            // setVisible(false), so it is stopped first.
            point->stopAllActions();
            point->setVisible(false);
        }
    };
    switch (stageId()) {
        case kStageSnow:
            show(type(2), true);
            // The snow forecast has two rows; setSnowWeatherArma fills those four icons, and the
            // third row's pair would otherwise show whatever the layout contains.
            show(Helper::seekWidgetByPath(type(2), "img_next1_0"), false);
            show(Helper::seekWidgetByPath(type(2), "img_next1_1"), false);
            break;
        case kStageDock:
            show(type(2), true);
            initDockWeatherIcon();
            break;
        case kStageRun:
            show(type(3), true);
            initRunWeatherIcon();
            break;
        case kStageBonus1:
            show(type(4), true);
            hideForBonus();
            initBonusTimer();
            break;
        case kStageBonus2:
            show(type(5), true);
            hideForBonus();
            initBonus2();
            break;
        case kStageOffice:
            show(type(6), true);
            if (Widget* rest = Helper::seekWidgetByPath(type(6), "btn_rest")) {
                // onClickUiW tells widgets apart by tag and ignores those without one. The
                // listener captures this, so the button must not receive touches once the clock is
                // gone.
                rest->setTag(kTagRest);
                rest->setTouchEnabled(true);
                rest->addTouchEventListener([this](engine::Ref* s, TouchType t) { onClickUiW(s, t); });
            }
            m_pOfficeBar = Helper::seekByPath<ImageView>(type(6), "img_bar");
            setText(m_pHour, "00");
            setText(m_pMin, "00");
            // This also runs setWeatherSpan, so a negative restored span that is already set when
            // the panel arrives is made positive here and no longer counts as restored at the next
            // chapter change.
            setOfficeWeather(0);
            break;
        default: break;
    }
    if (m_pHour) m_pHour->setColor(kClockColour);
    if (m_pMin) m_pMin->setColor(kClockColour);
}

// The dock's first row has a single icon; setDockWeatherArma writes one picture for it and two for
// each of the other rows.
void GameClock::initDockWeatherIcon() { show(Helper::seekWidgetByPath(type(2), "img_now1"), false); }

void GameClock::initRunWeatherIcon() {
    m_pRunBar = Helper::seekByPath<ImageView>(type(3), "img_bg/img_bar");
    if (m_pRunBar) m_pRunBar->setScaleX(1.f);
}

void GameClock::initBonusTimer() {
    // setBonusBar divides by this total, so a time limit of 0 or a missing stage becomes 1.
    m_iBonusTotal = std::max<int>(m_pStage ? m_pStage->m_nTimeLimit : 0, 1);
    const float half = engine::Director::getInstance()->getVisibleSize().width * 0.5f;
    Widget* panel = type(4);
    // The panel moves right by half the visible width, and the heart and the counter below move
    // left by the same half inside it. The two cancel out, so both keep a fixed distance from the
    // left whatever the screen width.
    if (panel) panel->setPositionX(half + 160.f);
    if (!m_pBonusBar) return;
    m_pBonusBar->setScaleX(1.f);
    // The x of the bar's right tip at full scale; the time label and the spark start here and
    // later travel with the tip.
    const float end = m_pBonusBar->getPositionX() + m_pBonusBar->getContentSize().width;
    if (m_pBonusTime) {
        m_pBonusTime->setString("");
        m_pBonusTime->setPositionX(end);
        // Keeps the number above the spark, which is added to the same background with order 1.
        m_pBonusTime->setLocalZOrder(2);
    }
    if (Widget* heart = Helper::seekWidgetByPath(panel, "img_heart")) heart->setPositionX(50.f - half);
    m_pCounter = Helper::seekByPath<engine::ui::Text>(panel, "lb_HP");
    if (m_pCounter) {
        UtilUI::setCustomFont(m_pCounter);
        UtilUI::setTextPositionOffset(m_pCounter);
        m_pCounter->setPositionX(90.f - half);
    }
    m_pSpark = engine::ParticleSystemQuad::create(kSparkFile);
    Widget* bg = Helper::seekWidgetByPath(panel, "img_BG");
    if (m_pSpark && bg) {
        m_pSpark->setPositionType(engine::ParticleSystem::PositionType::RELATIVE);
        bg->addChild(m_pSpark, 1);
        m_pSpark->setBlendAdditive(true);
        m_pSpark->setPosition(engine::Vec2(end, m_pBonusBar->getPositionY()));
    } else {
        // Without the background the spark gets no parent and the autorelease pool frees it, so
        // the pointer is dropped before it can dangle.
        m_pSpark = nullptr;
    }
}

void GameClock::initBonus2() {
    m_pGift = Helper::seekByPath<engine::ui::Text>(type(5), "lb_count");
    if (m_pGift) {
        UtilUI::setCustomFont(m_pGift);
        UtilUI::setTextPositionOffset(m_pGift);
    }
}

void GameClock::updateClockTime(float dt) {
    if (m_nCurHour < 0) return;
    m_fStepSum += dt * 60.f;
    if (m_fStepSum >= m_fMinuteSteps) {
        // The remainder is dropped, not carried over, so one call counts at most one minute
        // however long the frame was.
        m_fStepSum = 0.f;
        // Stops at the largest value instead of wrapping round: a negative minute would be taken
        // by resetCurHour for a restore mark.
        m_nCurMin = int16_t(std::min<int>(m_nCurMin + 1, INT16_MAX));
        switch (stageId()) {
            case kStageBonus1:
                // A value of 0 or more is a new count to display, and -1 marks it as shown so the
                // label is only written on a change. The return skips setCurTime because this
                // stage's bar runs on actions that resetCurHour starts.
                if (m_pBonusObj && m_pBonusObj->m_iCarryItem >= 0) {
                    if (m_pCounter) m_pCounter->setString("x " + std::to_string(m_pBonusObj->m_iCarryItem));
                    m_pBonusObj->m_iCarryItem = -1;
                }
                return;
            case kStageBonus2:
                // The same handshake as for the carried items: the count is shown once with its
                // sound, then set to -1 until a new one is written.
                if (m_pGiftObj && m_pGiftObj->m_linkSkillVar[kLinkGiftLeft] >= 0) {
                    playSound("bonus2_gift_lost", 1024);
                    if (m_pGift)
                        m_pGift->setString(std::to_string(m_pGiftObj->m_linkSkillVar[kLinkGiftLeft]) + "/" +
                                           std::to_string(m_pGiftObj->m_linkSkillVar[kLinkGiftAll]));
                    m_pGiftObj->m_linkSkillVar[kLinkGiftLeft] = -1;
                }
                return;
            default: setCurTime(); break;
        }
    }
    // Checked on each frame, not just on a new minute. A new length is taken only while none is
    // running (m_iObjVar8 below 0), and the current minute is kept because resetCurHour computes
    // the elapsed time from it.
    if (m_pSnowLabel && m_pSnowObj && m_iObjVar8 < 0 && m_pSnowObj->m_linkSkillVar[kLinkSnow] >= 1) {
        m_iObjVar8 = m_pSnowObj->m_linkSkillVar[kLinkSnow];
        m_iTrainTime = 0;
        m_iStartMin = m_nCurMin;
    }
}

void GameClock::resetCurHour() {
    if (!m_pStage) return;
    const int16_t left = m_pStage->m_nClockCountdown;
    // A negative minute is a restore mark: a saved 25 was loaded as -25 and becomes 25 again here.
    // Otherwise a new hour begins at minute 0.
    const int16_t minute = m_nCurMin < 0 ? negated16(m_nCurMin) : int16_t(0);
    if (left < 0) {
        m_bCountdown = false;
        m_nCurHour = m_pStage->m_nClockDisc;
    } else {
        // The countdown has been extended. The object's base moves by the same amount so that its
        // own remaining time does not change: with 10 hours from base 30 at hour 25, 5 remain;
        // after a jump to 35 the base is 40 and 10 + 35 - 40 is still 5. This must run before
        // m_nCurHour and m_nCurMin are overwritten, and it keeps the minutes already run for
        // setBonusBar.
        if (stageId() == kStageBonus1 && left > m_nCurHour) {
            m_iObjBase += left - m_nCurHour;
            m_iBonusMin = m_nCurMin;
        }
        m_bCountdown = true;
        m_nCurHour = left;
    }
    m_nCurMin = minute;
    m_fStepSum = 0.f;

    switch (stageId()) {
        case kStageSnow:
            // setCurTime adds 1 at the end of this refresh, so both branches aim one below the
            // wanted value. A countdown started at minute 20 gets 39 and then 40, the minutes up
            // to the full hour. A restored 40 was loaded as -40, and ~(-40) is 39, again 40 after
            // the step.
            m_iTrainTime = m_iTrainTime < 0 ? ~m_iTrainTime : 59 - m_iStartMin;
            if (!m_pSnowLabel) {
                // The object or its armature may not exist yet, in which case the label is tried
                // again on the next refresh.
                if (VillagerBase* obj = menuControlObject(); obj && obj->getArma()) {
                    m_pSnowObj = obj;
                    m_pSnowLabel = engine::Label::createWithBMFont(kSnowFont, "00:00");
                    if (m_pSnowLabel) {
                        obj->getArma()->addChild(m_pSnowLabel, 1);
                        m_pSnowLabel->setPosition(engine::Vec2(-3.f, -3.f));
                        m_pSnowLabel->setSkewX(-25.f);
                        m_pSnowLabel->setScale(0.65f);
                        m_pSnowLabel->setColor(kClockColour);
                    }
                }
            }
            break;
        case kStageBonus1:
            if (m_pObjLabel) {
                // A positive value on the object starts a countdown of that many hours from the
                // current one; it is zeroed so that the next refresh does not start it again.
                if (m_pBonusObj && m_pBonusObj->m_iStrategicChoice >= 1) {
                    m_iObjCountdown = m_pBonusObj->m_iStrategicChoice;
                    m_iObjBase = m_nCurHour;
                    m_pBonusObj->m_iStrategicChoice = 0;
                } else if (m_iObjCountdown < 1) {
                    break;
                }
                // The hour falls while the stage counts down, so a countdown of 3 taken at hour 20
                // shows 03, then 02 at hour 19 and 01 at hour 18, and ends at hour 17.
                const int remaining = m_iObjCountdown + m_nCurHour - m_iObjBase;
                if (remaining > 0) {
                    m_pObjLabel->setString(twoDigits(remaining));
                } else {
                    // A value below 1 makes later refreshes leave early, so the trigger fires once
                    // per countdown.
                    m_iObjCountdown = -1;
                    m_pObjLabel->setString("");
                    if (m_pBonusObj) m_pBonusObj->TriggerOccur(18, 1, 1, nullptr, 0);
                }
            } else if (VillagerBase* obj = menuControlObject(); obj && obj->getArma()) {
                // The first refresh that finds the object only creates the label; its countdown
                // value is read from the following refresh on.
                m_pBonusObj = obj;
                m_pObjLabel = engine::Label::createWithBMFont(kObjectFont, "");
                if (m_pObjLabel) {
                    obj->getArma()->addChild(m_pObjLabel, 1);
                    m_pObjLabel->setPosition(engine::Vec2(18.f, 0.f));
                }
            }
            break;
        case kStageBonus2:
            if (!m_pGiftObj) m_pGiftObj = menuControlObject();
            break;
        default: break;
    }
    setCurTime();
}

void GameClock::setCurTime() {
    int shownHour = m_nCurHour, shownMin = m_nCurMin;
    // In a countdown the minutes run backwards from the full hour: 5 hours left with 20 minutes
    // counted reads 04:40, and with none counted 05:00.
    if (m_bCountdown && m_nCurMin > 0) {
        shownHour = m_nCurHour - 1;
        shownMin = 60 - m_nCurMin;
    }
    // A countdown of 0 hours gives -1 as soon as a minute is counted; the counter is held at 0 so
    // the display stays at 00:00 until the stage changes the hour.
    if (shownHour < 0) {
        m_nCurMin = 0;
        shownMin = 0;
    }
    if (stageId() == kStageBonus1) {
        setBonusBar(shownHour);
    } else {
        setText(m_pHour, shownHour < 0 ? "00" : twoDigits(shownHour));
        // Only the stage model advances the hour, so the minute counter can run past 59 while
        // waiting for it; the label then holds at 59, or at 00 in a countdown.
        setText(m_pMin, shownMin < 0 ? "00" : shownMin > 59 ? "59" : twoDigits(shownMin));
    }
    switch (stageId()) {
        case kStageSnow:
            if (!m_pSnowLabel) break;
            m_iTrainTime = m_iTrainTime == INT32_MAX ? INT32_MAX : m_iTrainTime + 1;
            if (m_iObjVar8 < 0) {
                // The difference is taken in 64 bits because both values can come from a record
                // and might overflow 32.
                m_pSnowLabel->setString("00:00");
            } else if (const int64_t left = int64_t(m_iObjVar8) - m_iTrainTime; left <= 0) {
                // Both values are reset before the trigger runs, so a length written in the course
                // of it is kept and starts the next countdown.
                m_iObjVar8 = -1;
                if (m_pSnowObj) {
                    m_pSnowObj->m_linkSkillVar[kLinkSnow] = 0;
                    m_pSnowObj->TriggerOccur(18, 1, 1, nullptr, 0);
                }
                m_pSnowLabel->setString("00:00");
            } else {
                m_pSnowLabel->setString("00:" + twoDigits(int(left)));
            }
            break;
        case kStageRun:
            if (m_bBarActive) setBarShare(m_pRunBar, shownHour, shownMin);
            break;
        case kStageOffice:
            if (m_bBarActive) setBarShare(m_pOfficeBar, shownHour, shownMin);
            break;
        default: break;
    }
}

// The share of the weather span that has passed; a span of 0 leaves the bar as it is.
void GameClock::setBarShare(ImageView* bar, int shownHour, int shownMinute) const {
    if (!bar || m_iTimeCountAll == 0) return;
    const double span = m_iTimeCountAll;
    // With a span of 300 minutes and 04:40 shown, 280 are left, so 20 / 300 or about 0.07 of the
    // bar is filled. The clamp covers times longer than the span.
    const double share = (span - (60.0 * shownHour + shownMinute)) / span;
    bar->setScaleX(float(std::clamp(share, 0.0, 1.0)));
}

void GameClock::setBonusBar(int shownHour) {
    const int f = std::max(shownHour, 0);
    const float total = float(m_iBonusTotal);
    // The bar glides from this hour's share to the next one's over one game hour: with a total of
    // 60 and 30 hours left, from 0.5 to about 0.483.
    const float start = float(f) / total;
    const float end = shownHour >= 1 ? float(f - 1) / total : start;
    const float hourSeconds = m_pStage ? float(m_pStage->m_nHourTicks) / 60.f : 0.f;
    // After an extension in mid-hour only the rest of the hour remains for the glide: with 60
    // seconds an hour and 15 minutes gone, 45 seconds. The value is zeroed below so that the next
    // hour takes its full length.
    const float d = std::max(0.f, hourSeconds * float(60 - m_iBonusMin) / 60.f);
    m_iBonusMin = 0;
    if (!m_pBonusBar) return;
    m_pBonusBar->stopAllActions();
    m_pBonusBar->setScaleX(start);
    m_pBonusBar->runAction(engine::ScaleTo::create(d, end, 1.f));
    if (shownHour <= 0) {
        if (m_pBonusTime) m_pBonusTime->setString("");
        return;
    }
    const float x = m_pBonusBar->getPositionX(), y = m_pBonusBar->getPositionY();
    const float w = m_pBonusBar->getContentSize().width;
    const engine::Vec2 to(x + end * w, y);
    // Label and spark make the same linear trip as the bar's tip in the same time, so they stay on
    // it. Old moves are stopped first, since two running at once would pull against each other.
    for (engine::Node* n : {static_cast<engine::Node*>(m_pBonusTime), static_cast<engine::Node*>(m_pSpark)}) {
        if (!n) continue;
        n->stopAllActions();
        n->setPositionX(x + start * w);
        n->runAction(engine::MoveTo::create(d, to));
    }
    if (m_pBonusTime) m_pBonusTime->setString(std::to_string(f));
}

void GameClock::showChapterChange(int chapter) {
    // The chapter indexes the picture tables further down, so a negative one must not get through.
    if (chapter < 0) return;
    switch (stageId()) {
        case kStageSnow: setSnowWeatherArma(chapter); break;
        case kStageDock: setDockWeatherArma(chapter); break;
        case kStageRun: setRunWeatherArma(chapter); break;
        case kStageOffice: setOfficeWeather(chapter); break;
        default: break;
    }
}

void GameClock::setSnowWeatherArma(int chapter) {
    static const char* const kRows[2][4] = {
        {"ui_ingame_current_sun.png", "ui_ingame_current_high.png", "ui_ingame_next_snow.png",
         "ui_ingame_next_low.png"},
        {"ui_ingame_next_sun.png", "ui_ingame_next_high.png", "ui_ingame_current_snow.png",
         "ui_ingame_current_low.png"},
    };
    static const char* const kNames[4] = {"img_now0", "img_now1", "img_next0_0", "img_next0_1"};
    if (chapter > 1) return;
    for (int i = 0; i < 4; ++i) picture(type(2), kNames[i], kRows[chapter][i]);
    setBlueImgMove(chapter);
}

void GameClock::setDockWeatherArma(int chapter) {
    struct Row {
        int chapter;
        const char* frames[5];
        int marker;
    };
    // Columns follow kNames: the single icon of the first row, then the pairs of the second and
    // third. A chapter without a row, such as 1, leaves the pictures and the marker as they are.
    static const Row kRows[] = {
        {0,
         {"ui_ingame_current_sun.png", "ui_ingame_next_sun.png", "ui_ingame_next_wind.png", "ui_ingame_next_rain.png",
          "ui_ingame_next_wind.png"},
         0},
        {2,
         {"ui_ingame_next_sun.png", "ui_ingame_current_sun.png", "ui_ingame_current_wind.png",
          "ui_ingame_next_rain.png", "ui_ingame_next_wind.png"},
         1},
        {3,
         {"ui_ingame_next_sun.png", "ui_ingame_next_sun.png", "ui_ingame_next_wind.png", "ui_ingame_current_rain.png",
          "ui_ingame_current_wind.png"},
         2},
    };
    static const char* const kNames[5] = {"img_now0", "img_next0_0", "img_next0_1", "img_next1_0", "img_next1_1"};
    for (const Row& row : kRows) {
        if (row.chapter != chapter) continue;
        for (int i = 0; i < 5; ++i) picture(type(2), kNames[i], row.frames[i]);
        setBlueImgMove(row.marker);
    }
}

// The marker is the forecast row, 0 to 2 from the top, and indexes kY unchecked.
void GameClock::setBlueImgMove(int marker) {
    Widget* blue = Helper::seekWidgetByPath(type(2), "img_blue");
    if (!blue) return;
    blue->stopAllActions();
    static const float kY[3] = {72.f, 37.f, 1.f};
    // The first row's marker drops in from above instead of sliding up from the row it was on.
    if (marker == 0) blue->setPosition(engine::Vec2(52.f, 100.f));
    blue->runAction(engine::MoveTo::create(0.2f, engine::Vec2(52.f, kY[marker])));
}

// A negative span is a restored one. Without a countdown the span is 0 (an inactive bar) rather
// than a negative value that the next chapter would take for a restored span.
void GameClock::setWeatherSpan() {
    // A restored span is kept as it was because the countdown has moved on since the chapter
    // began: with 300 saved and 2 hours left the bar shows 0.6, while measuring anew would give
    // 120 and an empty bar.
    if (m_iTimeCountAll < 0) {
        m_iTimeCountAll = negated32(m_iTimeCountAll);
        return;
    }
    const int left = m_pStage ? m_pStage->m_nClockCountdown : -1;
    m_iTimeCountAll = left < 0 ? 0 : left * 60;
}

void GameClock::setRunWeatherArma(int chapter) {
    m_bBarActive = true;
    setWeatherSpan();
    auto* weather = Helper::seekByPath<ImageView>(type(3), "img_weather");
    static const char* const kFrames[4] = {"ui_ingame_current_sun.png", "ui_ingame_current_rain.png",
                                           "ui_ingame_current_wind_ur.png", "ui_ingame_current_ele.png"};
    if (chapter <= 3 && weather) weather->loadTexture(kFrames[chapter], TextureResType::PLIST);
    // Chapter 0 has no progress to show: the bar stays full and setCurTime leaves it alone. The
    // other chapters start empty and are filled from the next refresh or minute.
    if (chapter == 0) m_bBarActive = false;
    if (m_pRunBar) m_pRunBar->setScaleX(chapter == 0 ? 1.f : 0.f);
}

void GameClock::setOfficeWeather(int chapter) {
    // The bar is emptied for each chapter, and only chapter 2 switches on its filling by
    // setCurTime.
    if (m_pOfficeBar) m_pOfficeBar->setScaleX(0.f);
    setWeatherSpan();
    auto* rest = Helper::seekByPath<engine::ui::Button>(type(6), "btn_rest");
    switch (chapter) {
        case 0:
            if (rest) {
                rest->loadTextureNormal("ui_ingame_bouns_btn_work_nor.png", TextureResType::PLIST);
                rest->setTouchEnabled(true);
            }
            m_bBarActive = false;
            break;
        case 1:
            m_bBarActive = false;
            // Hides the panel's parent, so whatever else hangs below it disappears too.
            if (m_pWeather && m_pWeather->getParent()) m_pWeather->getParent()->setVisible(false);
            show(m_pOther, false);
            break;
        case 2:
            if (rest) {
                rest->loadTextureNormal("ui_ingame_bouns_btn_work_down.png", TextureResType::PLIST);
                rest->setTouchEnabled(false);
            }
            m_bBarActive = true;
            break;
        case 3:
            m_iTimeCountAll = 0;
            m_bBarActive = false;
            break;
        default: break;
    }
}

void GameClock::onClickUiW(engine::Ref* sender, TouchType type) {
    // Reacts once per tap, on release inside the widget; the other touch phases are ignored.
    if (type != TouchType::ENDED) return;
    auto* w = dynamic_cast<Widget*>(sender);
    if (!w || w->getTag() == engine::Node::INVALID_TAG) return;
    playSound("starman_lock", 5120);
    if (w->getTag() == kTagRest) {
        if (m_pStage) m_pStage->gsChapterChange(3, false);
        // Cleared after the chapter change, so a span set in the course of it does not remain; a
        // span of 0 makes setBarShare leave the bar alone.
        m_iTimeCountAll = 0;
    }
}

// Values are written with the sign they have; the restore marks are put on by Deserialization. The
// hour is not stored because resetCurHour takes it from the stage.
void GameClock::Serialization(pelmobile::GameClock_Infos* record) const {
    if (!record) return;
    record->nM_curMin = m_nCurMin;
    record->iTrainTime = m_iTrainTime;
    record->iObjVar8 = m_iObjVar8;
    record->iStartMin = m_iStartMin;
    record->iM_timeCountAll = m_iTimeCountAll;
}

// Negates the three values that a refresh or a chapter change would otherwise compute afresh:
// resetCurHour takes back the minute and the elapsed time, setWeatherSpan the span. The other two
// are not recomputed there and keep their sign.
void GameClock::Deserialization(const pelmobile::GameClock_Infos* record) {
    if (!record) return;
    m_nCurMin = negated16(record->nM_curMin);
    m_iTrainTime = negated32(record->iTrainTime);
    m_iObjVar8 = record->iObjVar8;
    m_iStartMin = record->iStartMin;
    m_iTimeCountAll = negated32(record->iM_timeCountAll);
}
