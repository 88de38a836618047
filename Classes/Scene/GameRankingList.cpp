/*
 * Shows ranking tables from CGameRecord in two panels: one with a tab and list per table, one with
 * a single list that is pointed at a bonus stage. The shared base loads the layout, ties the one
 * slider to whichever window is current, and handles the player's own row, opening and closing.
 * Each list is driven by a RankWindow, which calls back a filler set up in init whenever a row
 * needs its rank, name and score. Tables are locked as they are read and released together, on
 * closing for caller 50 or at the latest in the destructor.
 */
#include "Scene/GameRankingList.h"

#include <algorithm>
#include <cmath>

#include "Common/UtilUI.h"
#include "Record/GameRecord.h"
#include "Scene/SceneUtil.h"
#include "engine/Actions.h"
#include "engine/Armature.h"
#include "engine/Log.h"
#include "engine/ui/Helper.h"
#include "engine/ui/LayoutReader.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Widgets.h"

using engine::ui::Helper;
using engine::ui::Widget;

namespace {

engine::ui::Text* textOf(Widget* root, const char* name) {
    // A null root or an absent label gives null, which lets setText skip parts that a layout does
    // not have.
    return root ? Helper::seekByName<engine::ui::Text>(root, name) : nullptr;
}

void setText(Widget* root, const char* name, const std::string& text) {
    if (auto* t = textOf(root, name)) t->setString(text);
}

// The table a window shows, or null.
const _SAVE_INFO::_SAVE_EVALUTION* tableOf(CGameRecord* record, int table) {
    // Every call goes through LockEvalution with no matching unlock here; UnlockAllEvalution in
    // close() or the destructor releases the tables in one go.
    return record ? record->LockEvalution(table) : nullptr;
}

}  // namespace

// ---- the shared part -------------------------------------------------------------------------

RankingPanelBase::~RankingPanelBase() {
    // close() unlocks only for caller 50, so tables read for other callers are still locked when
    // the panel dies.
    if (m_pRecord) m_pRecord->UnlockAllEvalution();
}

// Returns false only when the layout cannot be read. m_pRecord is set before that point, so the
// destructor can unlock either way.
bool RankingPanelBase::initPanel(const char* layout, int closeTag, std::initializer_list<const char*> ownLabels) {
    m_pRecord = CGameRecord::m_sSingleton;
    scene_util::SetLangTrans(true);
    m_pLayout = engine::ui::GUIReader::getInstance()->widgetFromJsonFile(layout);
    scene_util::SetLangTrans(false);
    if (!m_pLayout) return false;
    UtilUI::setIsEnableAntiAlias_exportjson(layout, false);
    setContentSize(m_pLayout->getContentSize());
    addChild(m_pLayout);
    if (Widget* x = Helper::seekWidgetByName(m_pLayout, "btn_X")) {
        x->setTag(closeTag);
        x->setTouchEnabled(true);
    }
    m_pSlider = Helper::seekByName<engine::ui::Slider>(m_pLayout, "slider");
    if (m_pSlider) {
        m_pSlider->addEventListener([this](engine::Ref*, engine::ui::Slider::EventType e) {
            // The window is looked up at each event, not captured, so the one slider follows the
            // tab on show. With no current window the event is dropped.
            if (RankWindow* w = currentWindow()) w->sliderCallback(int(e));
        });
        m_pSlider->setPercent(0);
    }
    Widget* mine = Helper::seekWidgetByName(m_pLayout, "pn_mine");
    Widget* row = Helper::seekWidgetByName(m_pLayout, "pn_rank");
    for (const char* name : ownLabels) {
        if (auto* t = textOf(mine, name)) {
            // Only the labels of the player's own row get the custom font here; those of the row
            // template get just the offset.
            UtilUI::setCustomFont(t);
            UtilUI::setTextPositionOffset(t);
        }
        if (auto* t = textOf(row, name)) UtilUI::setTextPositionOffset(t);
    }
    // pn_rank is the template handed to each window's attach(), not a row to be seen itself.
    if (row) row->setVisible(false);
    m_pUpload = rank_rows::MakeUpload(m_pLayout, engine::Vec2(1014.f, 110.f));
    return true;
}

// The listener keeps a reference to the window, so the window must stay at one address for as long
// as the list can send events. Lists start hidden and are revealed when their tab or stage is
// shown.
void RankingPanelBase::wireList(engine::ui::ScrollView* list, RankWindow& window) {
    if (!list) return;
    list->setVisible(false);
    list->setScrollBarEnabled(false);
    list->addEventListener(
        [&window](engine::Ref*, engine::ui::ScrollView::EventType e) { window.scrollEvent(int(e)); });
}

void RankingPanelBase::showOwnRow(int ownRank, long long score, const long long* kills, int table) {
    Widget* mine = m_pLayout ? Helper::seekWidgetByName(m_pLayout, "pn_mine") : nullptr;
    if (!mine) return;
    // A player ranked from 1 to kRanks already appears in the list, so the separate row is needed
    // only outside that range. A rank below 1 has no number to print and shows word 18 instead.
    if (ownRank >= 1 && ownRank <= RankWindow::kRanks) {
        mine->setVisible(false);
        return;
    }
    mine->setVisible(true);
    setText(mine, "lb_name", m_pRecord ? rank_rows::NameOf(m_pRecord->getSysSave()->playerName) : std::string());
    setText(mine, "lb_score", std::to_string(score));
    // Null kills means that the table has no kills column, and the label is left as it was.
    if (kills) {
        if (auto* t = textOf(mine, "lb_kills")) {
            UtilUI::setCustomFont(t);
            t->setString(std::to_string(*kills));
        }
    }
    setText(mine, "lb_rank", ownRank < 1 ? scene_util::Word(18) : std::to_string(ownRank));
    if (Widget* up = Helper::seekWidgetByName(mine, "img_up")) {
        // reportPending holds one bit per table: table 9 tests bit 9, mask 512. The range test
        // comes first, since a negative or too large shift count would be undefined.
        const bool pending = m_pRecord && table >= 0 && table < 16 &&
                             ((m_pRecord->getSysSave()->reportPending >> table) & 1u);
        // showOwnRow runs on every tab change, so the old bobbing must stop first or endless moves
        // would pile up on the same mark. One full cycle takes 0.6 seconds.
        up->stopAllActions();
        up->setVisible(pending);
        if (pending)
            up->runAction(engine::RepeatForever::create(
                engine::Sequence::create(engine::MoveTo::create(0.3f, engine::Vec2(168.f, 25.f)),
                                         engine::MoveTo::create(0.3f, engine::Vec2(168.f, 30.f)))));
    }
}

// Works only once the panel has a parent. An outer width of 1000 and an own width of 600 give x =
// 200, leaving equal margins.
void RankingPanelBase::centreInParent() {
    if (const engine::Node* parent = getParent()) {
        const engine::Size outer = parent->getContentSize(), own = getContentSize();
        setPosition(engine::Vec2((outer.width - own.width) * 0.5f, (outer.height - own.height) * 0.5f));
    }
}

void RankingPanelBase::show(int caller) {
    if (m_pLayout) m_pLayout->setVisible(true);
    // The timer restarts and updates are scheduled on each opening; close() unschedules them, so a
    // hidden panel costs no frame time.
    m_fUploadTimer = 0.f;
    m_nCaller = caller;
    scheduleUpdate();
}

void RankingPanelBase::close() {
    if (m_pLayout) m_pLayout->setVisible(false);
    unscheduleUpdate();
    // Has to come before m_nCaller is reset, as the caller decides whether the tables are
    // unlocked.
    if (m_nCaller == 50 && m_pRecord) m_pRecord->UnlockAllEvalution();
    m_nCaller = -1;
    // Called last, when the panel is hidden and its caller forgotten, so a callback that opens the
    // panel again does not have its new state overwritten.
    if (m_onClose) m_onClose();
}

bool RankingPanelBase::tryClose() {
    // False tells the caller that nothing was open here to close.
    if (!m_pLayout || !m_pLayout->isVisible()) return false;
    playClose();
    close();
    return true;
}

void RankingPanelBase::playClose() { scene_util::PlayClick("nom_button_click_2"); }

void RankingPanelBase::update(float dt) {
    // scoreDue is read afresh each frame, so a change while the panel is open takes effect without
    // reopening it.
    rank_rows::StepUpload(m_pUpload, m_fUploadTimer, dt, m_pRecord && m_pRecord->scoreDue);
}

// ---- the stage panel -------------------------------------------------------------------------

GameRankingList* GameRankingList::create() {
    auto* g = new GameRankingList();
    if (!g->init()) {
        delete g;
        return nullptr;
    }
    g->autorelease();
    return g;
}

bool GameRankingList::init() {
    if (!engine::Node::init()) return false;
    // With no layout the node is still returned, but m_lists stays empty and showRankList_byID
    // finds nothing to show.
    if (!initPanel(kLayout, kCloseTag, {"lb_name", "lb_rank", "lb_score"})) return true;
    if (Widget* x = Helper::seekWidgetByName(m_pLayout, "btn_X"))
        x->addTouchEventListener([this](engine::Ref* s, TouchType t) { onClickUiW(s, t); });
    initActBtnsState();
    return true;
}

Widget* GameRankingList::tabButton(int tab) const {
    if (!m_pLayout) return nullptr;
    // Tab 3 is "btn_act3"; the total tab has a name of its own, "btn_all".
    return Helper::seekWidgetByName(m_pLayout,
                                    tab == kTotalTab ? std::string("btn_all") : "btn_act" + std::to_string(tab));
}

void GameRankingList::initActBtnsState() {
    const int progress = m_pRecord ? m_pRecord->getSysSave()->chapterProgress : 1;
    auto* first = Helper::seekByName<engine::ui::ScrollView>(m_pLayout, "scrollview");
    Widget* rowTemplate = Helper::seekWidgetByName(m_pLayout, "pn_rank");
    for (int t = 1; t <= kTotalTab; ++t) {
        Widget* b = tabButton(t);
        // A chapter's tab opens once progress has passed it: chapterProgress 4 opens tabs 1 to 3.
        // The total tab is open from the start, and is the only one when there is no record.
        const bool usable = t < progress || t == kTotalTab;
        if (b) {
            b->setTag(t);
            b->addTouchEventListener([this](engine::Ref* s, TouchType e) { onClickUiW(s, e); });
            b->setTouchEnabled(usable);
            b->setBright(usable);
        }
        // A locked tab gets no entry in m_lists, and dataOf() returning null is how the other
        // methods recognise it.
        if (!usable || !first) continue;
        engine::ui::ScrollView* list = first;
        // Tab 1 takes the scroll view that came with the layout; the other usable tabs each get a
        // clone, added to the same parent.
        if (t != 1) {
            list = static_cast<engine::ui::ScrollView*>(first->clone());
            m_pLayout->addChild(list);
        }
        // Held on the heap because the lambdas below keep the window's address, which must not
        // change when ownership moves into m_lists.
        auto data = std::make_unique<rankData>(TableOfTab(t));
        const int table = data->tableIndex;
        RankWindow* window = &data->window;
        wireList(list, *window);
        window->attach(list, m_pSlider, rowTemplate, [this, table, window](Widget* row, int r) {
            // The table is fetched again for each row instead of being captured, so no pointer is
            // kept past an unlock. Ranks count from 1 and the arrays from 0: rank 1 reads index 0.
            const auto* tab = tableOf(m_pRecord, table);
            if (tab)
                rank_rows::Fill(row, r, window->ownRank(), rank_rows::NameOf(tab->rankNames[r - 1]),
                                tab->rankScores[r - 1]);
        });
        m_lists[t] = std::move(data);
    }
}

rankData* GameRankingList::dataOf(int tab) {
    auto it = m_lists.find(tab);
    return it == m_lists.end() ? nullptr : it->second.get();
}

RankWindow* GameRankingList::currentWindow() {
    rankData* d = dataOf(m_nCurTab);
    return d ? &d->window : nullptr;
}

void GameRankingList::setButtonImg(int tab, bool highlighted) {
    if (Widget* b = tabButton(tab)) b->setHighlighted(highlighted);
}

// Switches tabs by hiding the old list and showing the new one. Each tab has its own window, so
// returning to a tab finds its scroll place kept.
void GameRankingList::showRankList_byID(int tab) {
    rankData* next = dataOf(tab);
    if (!next) return;  // a tab of an unopened chapter has no list
    if (rankData* cur = dataOf(m_nCurTab)) {
        setButtonImg(m_nCurTab, false);
        if (cur->window.list()) cur->window.list()->setVisible(false);
    }
    m_nCurTab = tab;
    setButtonImg(tab, true);
    RankWindow& w = next->window;
    if (w.list()) w.list()->setVisible(true);
    // Restores the shared slider to this tab's place. Each rank before the window counts as one
    // percent, plus the share scrolled within it, rounded up: first rank 21 at position 0 gives
    // 20.
    if (m_pSlider)
        m_pSlider->setPercent(
            int(std::ceil(w.innerHeight() * float(w.position()) / kFullHeight + float(w.firstRank() - 1))));
    const auto* table = tableOf(m_pRecord, next->tableIndex);
    if (!table) return;
    // A negative rank marks a window that has not been opened yet. Only then is it opened from the
    // player's rank, as doing so on each visit would lose the scroll place.
    if (w.firstRank() < 0 || w.lastRank() < 0) w.openFirstWindow(table->playerRank);
    showOwnRow(w.ownRank(), table->bestScore, nullptr, next->tableIndex);
}

void GameRankingList::showListScene(bool show_, int caller) {
    if (show_) show(caller);
    else close();
}

void GameRankingList::clearScrollData() {
    // Only the windows are cleared. The entries and their scroll views stay, since the list
    // listeners still refer to them.
    for (auto& [tab, data] : m_lists) data->window.clear();
}

void GameRankingList::checkRankListRefresh(int tab, int from, int to) {
    if (rankData* d = dataOf(tab)) d->window.checkRankListRefresh(from, to);
}

void GameRankingList::onClickUiW(engine::Ref* sender, TouchType type) {
    if (type != TouchType::ENDED) return;
    auto* w = dynamic_cast<Widget*>(sender);
    // A sender that is not a widget yields tag 0, which the range check below turns away.
    const int tag = w ? w->getTag() : 0;
    if (tag == kCloseTag) {
        playClose();
        close();
        return;
    }
    if (tag < 1 || tag > kTotalTab) return;
    scene_util::PlayClick("nom_button_click");
    // Tapping the current tab only sets its highlight again and leaves the list where it was
    // scrolled.
    if (tag == m_nCurTab) setButtonImg(tag, true);
    else showRankList_byID(tag);
}

// ---- the bonus panel -------------------------------------------------------------------------

GameRankingBonus* GameRankingBonus::create() {
    auto* g = new GameRankingBonus();
    if (!g->init()) {
        delete g;
        return nullptr;
    }
    g->autorelease();
    return g;
}

bool GameRankingBonus::init() {
    if (!engine::Node::init()) return false;
    if (!initPanel(kLayout, kCloseTag, {"lb_name", "lb_rank", "lb_score", "lb_kills"})) return true;
    scene_util::SetWords(m_pLayout, {{"pn_title/img_name/lb_word", kWordName},
                                     {"pn_title/img_score/lb_word", kWordScore},
                                     {"pn_title/img_kills/lb_word", kWordKills}});
    // btn_act1 serves as a heading here, not a tab. It shares the handler, which acts on the close
    // tag and answers other taps with just a click sound.
    for (Widget* b : {Helper::seekWidgetByName(m_pLayout, "btn_X"), Helper::seekWidgetByName(m_pLayout, "btn_act1")})
        if (b) b->addTouchEventListener([this](engine::Ref* s, TouchType t) { onClickUiW(s, t); });
    // initBonusState: the one list.
    auto* list = Helper::seekByName<engine::ui::ScrollView>(m_pLayout, "scrollview");
    wireList(list, m_list.window);
    m_list.window.attach(list, m_pSlider, Helper::seekWidgetByName(m_pLayout, "pn_rank"), [this](Widget* row, int r) {
        // Stage and kills mode are read from the members at fill time, so this one filler serves
        // whichever stage was chosen last.
        const auto* tab = tableOf(m_pRecord, m_nStage);
        if (!tab) return;
        const long long s = tab->rankScores[r - 1];
        // With kills on, the last two digits of a score are the kill count: 12345 shows as 45
        // kills and a score of 12300. With kills off the number is shown whole.
        const long long kills = s % 100;
        rank_rows::Fill(row, r, m_list.window.ownRank(), rank_rows::NameOf(tab->rankNames[r - 1]),
                        m_bKills ? s / 100 * 100 : s, m_bKills ? &kills : nullptr);
    });
    return true;
}

// Lays out the heading, the row template and the player's row alike, so that their columns line
// up. Without kills the name and score move closer together to fill the gap: the headings go from
// 340 and 783 to 412 and 708.
void GameRankingBonus::setUIList(bool kills) {
    if (!m_pLayout) return;
    struct Column {
        const char* path;
        float withKills, without;
        bool killsOnly;
    };
    static constexpr Column kColumns[] = {
        {"pn_title/img_name", 340, 412, false}, {"pn_title/img_score", 783, 708, false},
        {"pn_title/img_kills", 555, 0, true},   {"pn_rank/lb_name", 280, 350, false},
        {"pn_rank/lb_score", 698, 645, false},  {"pn_rank/lb_kills", 534, 0, true},
        {"pn_mine/lb_name", 270, 339, false},   {"pn_mine/lb_score", 688, 634, false},
        {"pn_mine/lb_kills", 523, 0, true},
    };
    for (const Column& c : kColumns) {
        Widget* w = Helper::seekWidgetByPath(m_pLayout, c.path);
        if (!w) continue;
        // A kills-only column is hidden without kills and keeps its old x, so the 0 in its table
        // entry is never applied.
        if (c.killsOnly) {
            w->setVisible(kills);
            if (kills) w->setPositionX(c.withKills);
        } else {
            w->setPositionX(kills ? c.withKills : c.without);
        }
    }
}

void GameRankingBonus::ShowFirstBonusRank(int stage, bool kills) {
    // The stage and mode must be set before the list is shown, because the table lookup, the row
    // filler and the own row all read them.
    m_nStage = stage;
    m_bKills = kills;
    m_list.tableIndex = stage;
    setUIList(kills);
    showBonusRankList(1);
    Widget* head = m_pLayout ? Helper::seekWidgetByName(m_pLayout, "btn_act1") : nullptr;
    auto* button = dynamic_cast<engine::ui::Button*>(head);
    Widget* image = head ? Helper::seekWidgetByName(head, "Image_31") : nullptr;
    const char* picture = stage == 11   ? "ui_btn_ranking_office_nor.png"
                          : stage == 10 ? "ui_btn_ranking_bouns02_nor.png"
                          : stage == 9  ? "ui_btn_ranking_bouns01_nor.png"
                                        : nullptr;
    // Stages other than 9, 10 and 11 have no picture of their own and keep the heading as it was.
    // Past this point the last choice of word below can only mean stage 9.
    if (!picture) return;
    if (image) image->setVisible(stage != 11);
    if (button) button->loadTextureNormal(picture, engine::ui::TextureResType::PLIST);
    scene_util::SetWord(head, stage == 11 ? kWordOffice : stage == 10 ? kWordBonus2 : kWordBonus1);
}

void GameRankingBonus::showBonusRankList(int key) {
    // The panel has a single list, under key 1; other keys are ignored.
    if (key != 1) return;
    m_nCurKey = key;
    RankWindow& w = m_list.window;
    if (w.list()) w.list()->setVisible(true);
    if (m_pSlider)
        m_pSlider->setPercent(
            int(std::ceil(w.innerHeight() * float(w.position()) / kFullHeight + float(w.firstRank() - 1))));
    const auto* table = tableOf(m_pRecord, m_nStage);
    if (!table) return;
    // As in the stage panel, a window that is already open is not opened again from the player's
    // rank.
    if (w.firstRank() < 0 || w.lastRank() < 0) w.openFirstWindow(table->playerRank);
    const long long best = table->bestScore;
    const long long kills = best % 100;
    // The player's best score is split just as the rows are: 9950 with kills on gives 9900 and 50.
    // Without kills a null pointer leaves the label alone.
    showOwnRow(w.ownRank(), m_bKills ? best / 100 * 100 : best, m_bKills ? &kills : nullptr, m_nStage);
}

void GameRankingBonus::showBonusScene(bool show_, int caller) {
    if (show_) show(caller);
    else close();
}

void GameRankingBonus::cleanScrollData() { m_list.window.clear(); }

void GameRankingBonus::onClickUiW(engine::Ref* sender, TouchType type) {
    if (type != TouchType::ENDED) return;
    auto* w = dynamic_cast<Widget*>(sender);
    if (w && w->getTag() == kCloseTag) {
        playClose();
        close();
        return;
    }
    scene_util::PlayClick("nom_button_click");
}
