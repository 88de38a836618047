/*
 * Builds the result screen from the stage counters and keeps it live while it is shown. init()
 * loads the layout, wires the ranking list and makes the portraits, in that order because the
 * later steps use the layout and stage pointer that initUI() stores. showScoreScene() then has the
 * score lines computed into m_lines, from which the line setters write their labels, reports the
 * end of the play, and fills the own ranking row and the list. Clicks come in through
 * onClickUiW(), which opens a ranking panel or sets the return state, and then go on to the play
 * scene's callback. Missing widgets, record or stage are tolerated by skipping the step that needs
 * them.
 */
#include "Scene/GameScore.h"

#include <algorithm>

#include "Common/UtilUI.h"
#include "Record/GameRecord.h"
#include "Scene/GameGallery.h"
#include "Scene/GameMenu.h"
#include "Scene/GameRankingList.h"
#include "Scene/GameSetup.h"
#include "Scene/GameShare.h"
#include "Scene/SceneUtil.h"
#include "Sound/SoundEnvelope.h"
#include "Stage/CStageInfoMgr.h"
#include "Stage/CityMgr.h"
#include "Stage/ScenePlayStage.h"
#include "engine/Actions.h"
#include "engine/Armature.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Ref.h"
#include "engine/ui/Helper.h"
#include "engine/ui/LayoutReader.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Widget.h"
#include "engine/ui/Widgets.h"

using engine::ui::Helper;
using engine::ui::ImageView;
using engine::ui::Widget;

namespace {
// The words of the screen's buttons.
constexpr int kWordRanking = 74, kWordShare = 53, kWordMenu = 79, kWordReplay = 78, kWordNext = 54;

// The full height 7200 is 100 rows of 72 with a margin of 0, just as the ranking panels use 100 *
// 75 + 15 = 7515. Change the row height and the full height together.
constexpr RankWindowStyle kScoreList{72.f, 0.f, 50.f, 7200.f, false};

// Accepts a null root, so callers can pass on a failed panel lookup without testing it first.
engine::ui::Text* textOf(Widget* root, const char* name) {
    return root ? Helper::seekByName<engine::ui::Text>(root, name) : nullptr;
}

void setText(Widget* root, const char* name, const std::string& text) {
    if (auto* t = textOf(root, name)) t->setString(text);
}

// Takes a long long so that callers can widen their counters before multiplying and the product
// does not overflow an int.
std::string plus(long long v) { return "+" + std::to_string(v); }

}  // namespace

// A pure function of its input: it touches no widget and no singleton, so the scoring rules can be
// checked on their own. Stage 11 is the office, which replaces the kill and multi-kill lines with
// wrong kills and a time bonus; stage 9 has no wanted line.
ScoreLines GameScore::ComputeLines(const ScoreLineInput& in) {
    ScoreLines out;
    const bool office = in.stageId == 11;
    // Late kills and late wanted targets are taken off before scoring, yet the kill count shown
    // below still includes them. With 20 kills of which 2 were late, the text says 20 but only 18
    // are paid.
    const long long scored = (long long)(in.kills) - in.lateKills;
    const long long n = (long long)(in.wantedKilled) - in.lateWanted;
    // The office shows wrong kills, stage 9 a bare kill count, and the other stages kills against
    // the target, such as "35/50".
    out.killCount = office            ? std::to_string(in.wrongKills)
                    : in.stageId == 9 ? std::to_string(in.kills)
                                      : std::to_string(in.kills) + "/" + std::to_string(in.killTarget);
    // The office line is a penalty of 1000 per wrong kill, written with its own minus sign, so 3
    // wrong kills read "-3000" and none read "-0". Elsewhere a scored kill pays 300.
    out.killScore = office ? "-" + std::to_string((long long)(in.wrongKills) * 1000) : plus(scored * 300);
    out.comboCount = std::to_string(in.bestCombo);
    out.comboScore = plus((long long)(in.bestCombo) * (office ? 1000 : 500));
    long long w = 0;
    // Stage 9 leaves w at 0, so nothing is taken off for wanted targets when the multi-kill amount
    // is worked out below.
    if (in.stageId == 9) {
        out.wantedFilled = false;
    } else {
        // The k-th wanted target is worth k * 1000, which sums to n * (n + 1) * 500: three targets
        // give 1000 + 2000 + 3000 = 6000. In the office the ordinary kill points are added here,
        // because its kill line shows the penalty instead, but only when at least one target
        // counts.
        if (n >= 1) w = n * (n + 1) * 500 + (office ? scored * 300 : 0);
        out.wantedScore = plus(w);
    }
    out.wantedAmount = w;
    if (office) {
        out.aoeCount = std::to_string(in.officeTime) + "s";
        // Each second under 300 earns 50 points: 120 s gives 180 * 50 = 9000, 299 s gives 50, and
        // 300 s or more gives 0.
        out.multiAmount = in.officeTime <= 299 ? (300LL - in.officeTime) * 50 : 0;
    } else {
        // Multi-kill points have no counter of their own; they are what remains of the running
        // total after kills and wanted targets. A total of 10000 with 18 scored kills (5400) and
        // two targets (3000) leaves 1600, shown as 1600 / 400 = 4. A new source of points in the
        // total would therefore turn up in this line unless it is subtracted here.
        out.multiAmount = (long long)(in.total) - scored * 300 - w;
        out.aoeCount = std::to_string(out.multiAmount / 400);
    }
    out.aoeScore = plus(out.multiAmount);
    // A negative heart count is treated as 0, so the line never shows a negative bonus.
    out.heartScore = plus((long long)(std::max(in.hearts, 0)) * (office ? 1600 : 800));
    return out;
}

// Two-step construction: a failed init() deletes the object and returns null. Otherwise the node
// is autoreleased, so the caller must add it to a parent or retain it to keep it.
GameScore* GameScore::create() {
    auto* g = new GameScore();
    if (!g->init()) {
        delete g;
        return nullptr;
    }
    g->autorelease();
    return g;
}

GameScore::GameScore() : m_window(kScoreList) {}

GameScore::~GameScore() {
    // Releases the ranking tables that fillOwnRow() and the list's row filler obtained through
    // LockEvalution(); neither of them unlocks anything itself.
    if (m_pRecord) m_pRecord->UnlockAllEvalution();
}

bool GameScore::init() {
    if (!engine::Node::init()) return false;
    m_pRecord = CGameRecord::m_sSingleton;
    initUI();
    initRankList();
    initStars_and_Targets();
    // A missing layout does not make init() fail. The screen then exists without widgets, which is
    // why the methods below keep testing m_pLayout.
    return true;
}

void GameScore::initUI() {
    m_pStage = CStageInfoMgr::m_sSingleton;
    // Language translation is switched on just for this load and must be switched off before the
    // early return below, or it would stay on for layouts loaded later.
    scene_util::SetLangTrans(true);
    m_pLayout = engine::ui::GUIReader::getInstance()->widgetFromJsonFile(kLayout);
    scene_util::SetLangTrans(false);
    if (!m_pLayout) return;
    UtilUI::setIsEnableAntiAlias_exportjson(kLayout, false);
    addChild(m_pLayout, 1);
    // The node takes the layout's size, which gives the ranking panels added as its children an
    // area to be centred in.
    setContentSize(m_pLayout->getContentSize());
    // The tags set here are what onClickUiW() switches on, so a button missing from this table
    // gets neither a tag nor a listener.
    const std::pair<const char*, int> buttons[] = {{"btn_rankList", kTagRankList},
                                                   {"btn_mainmenu", kTagMainMenu},
                                                   {"btn_replay", kTagReplay},
                                                   {"btn_next", kTagNext}};
    for (const auto& [name, tag] : buttons) {
        if (Widget* b = Helper::seekWidgetByName(m_pLayout, name)) {
            b->setTag(tag);
            b->setTouchEnabled(true);
            b->addTouchEventListener([this](engine::Ref* s, TouchType t) { onClickUiW(s, t); });
        }
    }
    scene_util::SetWords(m_pLayout, {{"btn_rankList", kWordRanking},
                                     {"btn_share", kWordShare},
                                     {"btn_mainmenu", kWordMenu},
                                     {"btn_replay", kWordReplay},
                                     {"btn_next", kWordNext}});
    if (Widget* share = Helper::seekWidgetByName(m_pLayout, "btn_share")) share->setVisible(false);
    if (Widget* black = Helper::seekWidgetByName(m_pLayout, "img_black")) black->setTouchEnabled(true);
    const std::pair<const char*, std::vector<const char*>> texts[] = {{"pn_kill", {"lb_killCount", "lb_killScore"}},
                                                                      {"pn_combo", {"lb_comboCount", "lb_comboScore"}},
                                                                      {"pn_wanted", {"lb_wantedScore"}},
                                                                      {"pn_aoe", {"lb_aoeCount", "lb_aoeScore"}},
                                                                      {"pn_hearts", {"lb_heartScore"}},
                                                                      {"pn_mine", {"lb_name", "lb_rank", "lb_score"}}};
    // Labels are looked up inside their own panel, not across the whole layout, so a name needs to
    // be unique only within its panel.
    for (const auto& [panel, names] : texts) {
        Widget* p = Helper::seekWidgetByName(m_pLayout, panel);
        for (const char* name : names) {
            if (auto* t = textOf(p, name)) {
                UtilUI::setCustomFont(t);
                UtilUI::setTextPositionOffset(t);
            }
        }
    }
    m_pUpload = rank_rows::MakeUpload(m_pLayout, engine::Vec2(987.f, 575.f));
    const int stage = m_pStage ? m_pStage->m_iStageId : -1;
    Widget* wanted = Helper::seekWidgetByName(m_pLayout, "pn_wanted");
    // Without the wanted panel four lines remain, and they are spread evenly 82 units apart from
    // 427 down to 181, with the multi-kill line moved up to second place.
    if (stage == 9 || stage == 10) {
        if (wanted) wanted->setVisible(false);
        const std::pair<const char*, float> ys[] = {
            {"pn_kill", 427.f}, {"pn_aoe", 345.f}, {"pn_combo", 263.f}, {"pn_hearts", 181.f}};
        for (const auto& [name, y] : ys)
            if (Widget* w = Helper::seekWidgetByName(m_pLayout, name)) w->setPositionY(y);
    } else if (stage == 11) {
        // The office reuses the kill and multi-kill panels for wrong kills and time, so their
        // icons are swapped here to match the texts ComputeLines() makes.
        if (auto* icon = Helper::seekByPath<ImageView>(m_pLayout, "pn_kill/Image_65")) {
            icon->loadTexture("ui_ingame_score_cry.png", engine::ui::TextureResType::PLIST);
            const float w = icon->getContentSize().width;
            // Only the width is limited, to 150: a picture 200 wide is scaled to 0.75 horizontally
            // and keeps its height.
            icon->setScale(w > 150.f ? 150.f / w : 1.f, 1.f);
        }
        if (auto* icon = Helper::seekByPath<ImageView>(m_pLayout, "pn_aoe/Image_66")) {
            icon->loadTexture("ui_image_ui_score_clock.png", engine::ui::TextureResType::PLIST);
            icon->setScale(1.f, 1.f);
        }
        if (Widget* count = Helper::seekWidgetByPath(m_pLayout, "pn_aoe/lb_aoeCount")) count->setPositionX(180.f);
    } else if (wanted) {
        wanted->setVisible(true);
    }
}

// Runs once from init(), but fills no rows itself; the list is opened by fillOwnRow() when the
// screen is shown.
void GameScore::initRankList() {
    Widget* rank = m_pLayout ? Helper::seekWidgetByName(m_pLayout, "pn_rank") : nullptr;
    auto* list = rank ? Helper::seekByName<engine::ui::ScrollView>(rank, "scrollview") : nullptr;
    auto* slider = rank ? Helper::seekByName<engine::ui::Slider>(rank, "slider") : nullptr;
    Widget* tmpl = rank ? Helper::seekWidgetByName(rank, "pn_player") : nullptr;
    // The template row is hidden and handed to the window as the pattern for the list's rows.
    if (tmpl) tmpl->setVisible(false);
    if (list) {
        list->setScrollBarEnabled(false);
        list->addEventListener([this](engine::Ref* s, engine::ui::ScrollView::EventType e) { scrollEvent(s, int(e)); });
    }
    if (slider) {
        slider->addEventListener(
            [this](engine::Ref* s, engine::ui::Slider::EventType e) { sliderCallback(s, int(e)); });
        slider->setPercent(0);
    }
    // The window calls this for a row it needs filled. Ranks start at 1 and the table arrays at 0,
    // hence r - 1. The table is asked for again on each call instead of keeping a pointer, and a
    // row is left untouched when there is none.
    m_window.attach(list, slider, tmpl, [this](Widget* row, int r) {
        const _SAVE_INFO::_SAVE_EVALUTION* table = m_pRecord && m_pStage
                                                       ? m_pRecord->LockEvalution(m_pStage->m_iStageId)
                                                       : nullptr;
        if (!table) return;
        setRankingData(row, r, rank_rows::NameOf(table->rankNames[r - 1]), table->rankScores[r - 1]);
    });
}

// Makes one portrait per wanted target in the order of m_vKillWanted. setTargetScore() relies on
// both vectors sharing that index, and the stage's list must already be filled when the screen is
// created.
void GameScore::initStars_and_Targets() {
    Widget* wanted = m_pLayout ? Helper::seekWidgetByName(m_pLayout, "pn_wanted") : nullptr;
    auto* tmpl = wanted ? Helper::seekByName<ImageView>(wanted, "img_bg") : nullptr;
    if (!tmpl || !m_pStage) return;
    tmpl->setVisible(false);
    const int stage = m_pStage->m_iStageId;
    const float x0 = tmpl->getPositionX();
    for (size_t i = 0; i < m_pStage->m_vKillWanted.size(); ++i) {
        // The template itself serves as the first portrait and clones as the others. Clones are
        // taken after the template has been changed for target 0, so visibility, position, kill
        // mark and picture are set again for every portrait. With no targets the template stays
        // hidden.
        ImageView* p = i == 0 ? tmpl : static_cast<ImageView*>(tmpl->clone());
        if (i > 0) wanted->addChild(p);
        p->setVisible(true);
        p->setPositionX(x0 + float(i) * (stage == 11 ? 27.f : 80.f));
        m_vPortraits.push_back(p);
        // The kill mark starts hidden, and the picture is the "_nor" one: stage 3's first target
        // loads "ui_target_s3_01_nor.png". setTargetScore() later swaps it for "_dead".
        if (Widget* kill = Helper::seekWidgetByName(p, "img_bg_kill")) kill->setVisible(false);
        if (auto* pic = Helper::seekByName<ImageView>(p, "img_tar0"))
            pic->loadTexture(kTargetFolder + std::to_string(stage) + "_0" + std::to_string(i + 1) + "_nor.png");
    }
}

// Takes a snapshot of the stage model. Without a stage the defaults come back, that is stage 0
// with zero counters.
ScoreLineInput GameScore::counters() const {
    ScoreLineInput in;
    if (!m_pStage) return in;
    const CStageInfoMgr& s = *m_pStage;
    in.stageId = s.m_iStageId;
    in.kills = s.m_nCompleteKill;
    in.lateKills = s.m_nUnsoulKill;
    in.bestCombo = s.m_nMaxCombo;
    in.total = s.m_iCompleteScore;
    in.wantedKilled = int(s.m_setCompleteWanted.size());
    in.lateWanted = s.m_nUnsoulWanted;
    in.wrongKills = s.m_nMistakeKill;
    in.officeTime = s.m_iDurationPlayed;
    in.hearts = s.m_nLeftHP;
    in.killTarget = s.m_nKillTarget;
    return in;
}

void GameScore::setLine(const char* panel, const char* label, const std::string& text) {
    setText(m_pLayout ? Helper::seekWidgetByName(m_pLayout, panel) : nullptr, label, text);
}

// Must run before setTargetScore(), setMultiScore() and setHeartCount(): this is where m_lines is
// computed, and they only read it.
void GameScore::setKill_Combo_Score() {
    m_lines = ComputeLines(counters());
    setLine("pn_kill", "lb_killCount", m_lines.killCount);
    setLine("pn_kill", "lb_killScore", m_lines.killScore);
    setLine("pn_combo", "lb_comboCount", m_lines.comboCount);
    setLine("pn_combo", "lb_comboScore", m_lines.comboScore);
}

void GameScore::setTargetScore() {
    // On stage 9 this leaves before m_nWantedAmount is written, so wantedAmount() stays 0 there.
    if (!m_lines.wantedFilled) return;
    setLine("pn_wanted", "lb_wantedScore", m_lines.wantedScore);
    m_nWantedAmount = m_lines.wantedAmount;
    if (!m_pStage) return;
    const int stage = m_pStage->m_iStageId;
    // Bounded by both vectors, since the portraits were made at init and may be fewer, for example
    // none when the layout lacks the template.
    for (size_t i = 0; i < m_vPortraits.size() && i < m_pStage->m_vKillWanted.size(); ++i) {
        if (!m_pStage->m_setCompleteWanted.count(m_pStage->m_vKillWanted[i])) continue;
        if (auto* pic = Helper::seekByName<ImageView>(m_vPortraits[i], "img_tar0"))
            pic->loadTexture(kTargetFolder + std::to_string(stage) + "_0" + std::to_string(i + 1) + "_dead.png");
        if (Widget* kill = Helper::seekWidgetByName(m_vPortraits[i], "img_bg_kill")) kill->setVisible(true);
    }
}

void GameScore::setMultiScore() {
    setLine("pn_aoe", "lb_aoeCount", m_lines.aoeCount);
    setLine("pn_aoe", "lb_aoeScore", m_lines.aoeScore);
}

// The argument only decides which icons are full; the points come from m_lines. The number of
// icons is m_nHeartMax, so setHeartMaxCount() has to be called before the screen opens. A maximum
// of 5 with 3 hearts left shows three full icons and two empty ones.
void GameScore::setHeartCount(int hearts) {
    Widget* panel = m_pLayout ? Helper::seekWidgetByName(m_pLayout, "pn_hearts") : nullptr;
    auto* tmpl = panel ? Helper::seekByName<ImageView>(panel, "img_heart") : nullptr;
    if (tmpl) {
        const float x0 = tmpl->getPositionX();
        for (int i = 0; i < m_nHeartMax; ++i) {
            // Icons are made only when the vector is too short, so opening the screen again reuses
            // them instead of adding a second row of clones.
            if (size_t(i) >= m_vHearts.size()) {
                ImageView* img = i == 0 ? tmpl : static_cast<ImageView*>(tmpl->clone());
                if (i > 0) panel->addChild(img);
                m_vHearts.push_back(img);
            }
            ImageView* img = m_vHearts[size_t(i)];
            img->setPositionX(x0 + float(i) * 60.f);
            img->loadTexture(i < std::max(hearts, 0) ? "ui_life_full.png" : "ui_life_empty.png",
                             engine::ui::TextureResType::PLIST);
        }
    }
    setLine("pn_hearts", "lb_heartScore", m_lines.heartScore);
}

// Hiding only turns the layout off and stops the updates; the lock and life callbacks run on
// showing alone. The order of the steps below matters, because the life report comes between
// computing the lines and reading the total.
void GameScore::showScoreScene(bool show, bool win) {
    if (m_pLayout) m_pLayout->setVisible(show);
    if (!show) {
        unscheduleUpdate();
        return;
    }
    m_fUploadTimer = 0.f;
    scheduleUpdate();
    if (m_onLock) m_onLock(this, 1);
    const int stage = m_pStage ? m_pStage->m_iStageId : -1;
    Widget* next = m_pLayout ? Helper::seekWidgetByName(m_pLayout, "btn_next") : nullptr;
    Widget* replay = m_pLayout ? Helper::seekWidgetByName(m_pLayout, "btn_replay") : nullptr;
    Widget* menu = m_pLayout ? Helper::seekWidgetByName(m_pLayout, "btn_mainmenu") : nullptr;
    if (win) {
        if (replay) replay->setVisible(false);
        // Stage 10 offers no next stage after a win, so the menu button is moved to 830 instead of
        // 699.
        if (next) next->setVisible(stage != 10);
        if (menu) menu->setPositionX(stage == 10 ? 830.f : 699.f);
        scene_util::PlayClick("mission_complete");
    } else {
        if (next) next->setVisible(false);
        if (replay) replay->setVisible(true);
        scene_util::PlayClick("mission_fail");
    }
    // Souls are gathered before the counters are read, so that whatever this changes in them is
    // already in the score lines.
    if (CityMgr* city = CityMgr::m_sSingleton) {
        if (BattleRecord* battle = city->getBattleRecord()) battle->GatherSouls();
        else engine::log("GameScore: no battle record, the souls are not gathered");
    }
    setKill_Combo_Score();
    setTargetScore();
    setMultiScore();
    setHeartCount(m_pStage ? m_pStage->m_nLeftHP : 0);
    // The play ends once: a second opening shows the booked result again.
    if (m_bLifeReported) {
        engine::log("GameScore: stage life already reported for this play");
    } else if (m_onLife) {
        // The flag is set before the call, so a callback that opens the screen again cannot report
        // twice. With no callback set the flag stays false, and a later opening can still report.
        m_bLifeReported = true;
        m_onLife(win ? 4 : 2);
    }
    // The total is read after the life report, so it includes any end bonus booked there, while
    // the lines were computed from the score before that bonus.
    if (auto* total = m_pLayout ? Helper::seekByPath<engine::ui::TextBMFont>(m_pLayout, "pn_score/txt_total") : nullptr)
        total->setString(std::to_string(ShownScore(stage, m_pStage ? m_pStage->m_iCompleteScore : 0)));
    fillOwnRow();
}

// Shows the player's own row below the list when the rank is outside the listed ones, then opens
// the list. Without a table for this stage it returns early, leaving the row and the list as they
// are.
void GameScore::fillOwnRow() {
    const _SAVE_INFO::_SAVE_EVALUTION* table = m_pRecord && m_pStage ? m_pRecord->LockEvalution(m_pStage->m_iStageId)
                                                                     : nullptr;
    if (!table || !m_pLayout) return;
    const int stage = m_pStage->m_iStageId;
    const int own = table->playerRank;
    Widget* mine = Helper::seekWidgetByPath(m_pLayout, "pn_rank/pn_mine");
    if (mine) mine->setVisible(false);
    // A listed player is already marked in the list, so the separate row stays hidden. Rank 250
    // shows as "250", while 0 or less shows a word in place of a number.
    if ((own < 1 || own > RankWindow::kRanks) && mine) {
        mine->setVisible(true);
        setText(mine, "lb_name", rank_rows::NameOf(m_pRecord->getSysSave()->playerName));
        setText(mine, "lb_score", std::to_string(ShownScore(stage, table->bestScore)));
        setText(mine, "lb_rank", own >= 1 ? std::to_string(own) : scene_util::Word(18));
        auto* rank = textOf(mine, "lb_rank");
        auto* name_ = textOf(mine, "lb_name");
        auto* score = textOf(mine, "lb_score");
        // The texts are set above so that the widths measured here are the new ones. A rank label
        // wider than 120 pushes the name, and the score after it: a label at x 10 and 140 wide
        // puts the name at 10 + 140 + 20 = 170.
        if (rank && rank->getContentSize().width > 120.f) {
            if (name_) name_->setPositionX(rank->getPositionX() + rank->getContentSize().width + 20.f);
            if (name_ && score) score->setPositionX(name_->getPositionX() + name_->getContentSize().width);
        }
        if (Widget* up = Helper::seekWidgetByName(mine, "img_up")) {
            // Bit number `stage` of the mask tells whether this stage's score is still to be
            // reported; stage 9 tests 0x200. The range check keeps the shift from using a negative
            // or too large count, as with the -1 of an unset stage.
            const bool pending = stage >= 0 && stage < 16 && (m_pRecord->getSysSave()->reportPending >> stage) & 1u;
            // The bounce never ends by itself, so it is stopped first; otherwise refilling the row
            // would run a second one on top.
            up->stopAllActions();
            up->setVisible(pending);
            if (pending)
                up->runAction(engine::RepeatForever::create(
                    engine::Sequence::create(engine::MoveBy::create(0.3f, engine::Vec2(0.f, -5.f)),
                                             engine::MoveBy::create(0.3f, engine::Vec2(0.f, 5.f)))));
        }
    }
    // Comes last and runs whether or not the own row is shown, since the list needs the own rank
    // to mark the player's line.
    m_window.openFirstWindow(own);
}

void GameScore::setRankingData(Widget* row, int rank, const std::string& name, int score) {
    engine::log("result: ranking row %d \"%s\"", rank, name.c_str());
    // Scores in the list go through the same rounding as the own row and the total: on stage 10 a
    // 12345 is shown as 12300, so equal results look equal.
    rank_rows::Fill(row, rank, m_window.ownRank(), name, ShownScore(m_pStage ? m_pStage->m_iStageId : -1, score));
}

// Called only between showing and hiding, because showScoreScene() schedules and unschedules it.
// The timer restarts from 0 at each opening.
void GameScore::update(float dt) {
    rank_rows::StepUpload(m_pUpload, m_fUploadTimer, dt, m_pRecord && m_pRecord->scoreDue);
}

// Hands the next button to the play scene as if it had been clicked, but bypasses onClickUiW(), so
// there is no click sound and stageViewReturn is left alone. The sender is null when the layout
// has no such button.
void GameScore::jumpToNextStage() {
    Widget* next = m_pLayout ? Helper::seekWidgetByName(m_pLayout, "btn_next") : nullptr;
    if (!m_onClick) {
        engine::log("GameScore: no click forward set, the next-stage step is skipped");
        return;
    }
    m_onClick(next, TouchType::ENDED);
}

// Both panels are asked to close if they have been made. The return value is the bonus panel's
// answer as 0 or 1, and 0 while that panel does not exist.
int GameScore::TryToCloseAllList() {
    if (m_pRankList) m_pRankList->TryToCloseRankList();
    return m_pRankBonus ? int(m_pRankBonus->TryToCloseBonusRank()) : 0;
}

// Only a finished touch counts. The switch does this screen's own work first, and the click is
// forwarded last because the receiver may change the scene.
void GameScore::onClickUiW(engine::Ref* sender, TouchType type) {
    if (type != TouchType::ENDED) return;
    scene_util::PlayClick("nom_button_click");
    auto* w = dynamic_cast<Widget*>(sender);
    const int stage = m_pStage ? m_pStage->m_iStageId : -1;
    switch (w ? w->getTag() : 0) {
        case kTagRankList:
            if (stage == 9 || stage == 10 || stage == 11) {
                // The panel is made at the first click and kept as a child for later ones, at
                // order 3 above the layout's 1. If creation fails the pointer stays null and the
                // next click tries again.
                if (!m_pRankBonus) {
                    m_pRankBonus = GameRankingBonus::create();
                    if (m_pRankBonus) {
                        m_pRankBonus->closeSceneCallback([this] { rankListCallback(); });
                        addChild(m_pRankBonus, 3);
                        m_pRankBonus->centreInParent();
                    }
                }
                if (m_pRankBonus) {
                    // The table is chosen before the panel is shown; the kills column is asked for
                    // on stage 10 alone.
                    m_pRankBonus->ShowFirstBonusRank(stage, stage == 10);
                    m_pRankBonus->showBonusScene(true, 51);
                }
            } else {
                if (!m_pRankList) {
                    m_pRankList = GameRankingList::create();
                    if (m_pRankList) {
                        m_pRankList->closeSceneCallback([this] { rankListCallback(); });
                        addChild(m_pRankList, 3);
                        m_pRankList->centreInParent();
                    }
                }
                if (m_pRankList) {
                    m_pRankList->showFirstRankingList();
                    m_pRankList->showListScene(true, 51);
                }
            }
            break;
        case kTagMainMenu:
        case kTagNext:
            if (stage == 11)
                if (SoundEnvelope* s = SoundEnvelope::m_sSingleton) s->StopSd(1);
            if (m_pRecord) m_pRecord->stageViewReturn = false;
            break;
        case kTagReplay:
            // Replay and leaving set opposite values of stageViewReturn, before the forwarded
            // click so that the play scene finds the right one. The 11 passed below is a stage
            // state, not the office's stage id.
            if (m_pRecord) m_pRecord->stageViewReturn = true;
            if (m_pStage) m_pStage->moveStageState(11);
            break;
        default: break;
    }
    // Reached for the ranking button and unknown tags too, so the receiver has to tell the buttons
    // apart by the sender.
    if (m_onClick) m_onClick(sender, TouchType::ENDED);
}
