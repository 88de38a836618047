#pragma once
// The ranking panels: the player record's local copies of the online ranking tables (100 rows
// each) in a lazily built list with a slider, the player's own row marked in the list or shown
// apart below it, and an upload animation while best scores wait to be sent.
//
// GameRankingList: one tab per opened main-line chapter (tabs 1-6 read tables 2-7) and the total
// tab 7 (table 8); layout "game_field/ui/GameRankingList/GameRanking.ExportJson".
// GameRankingBonus: the one table of a bonus or office stage (9, 10, 11), stage 10 with a kills
// column; layout "game_field/ui/GameRanking_bonus/GameRanking_bonus.ExportJson".
//
// Caller codes: 50 the front end (the table copies are dropped at the close), 51 the result screen
// (it drops them itself); -1 closed.
//
// Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Scene/RankWindow.h"
#include "engine/Node.h"
#include "engine/ui/Widget.h"

class CGameRecord;
namespace engine {
class Armature;
}
namespace engine::ui {
class ScrollView;
class Slider;
}  // namespace engine::ui

// What the two panels share: the layout, the slider, the own row, the upload animation, the show
// and the close.
class RankingPanelBase : public engine::Node {
public:
    using TouchType = engine::ui::Widget::TouchEventType;
    static constexpr float kFullHeight = 7515.f;
    static constexpr RankWindowStyle kStyle{75.f, 15.f, 18.f, kFullHeight, true};

    ~RankingPanelBase() override;
    void update(float dt) override;
    void closeSceneCallback(std::function<void()> f) { m_onClose = std::move(f); }
    int caller() const { return m_nCaller; }
    engine::ui::Widget* getLayout() const { return m_pLayout; }
    engine::Armature* getUploadIndicator() const { return m_pUpload; }
    engine::ui::Slider* getSlider() const { return m_pSlider; }
    // Places the panel in the middle of its parent (a full-screen screen or panel).
    void centreInParent();

protected:
    // Reads the layout, tags the close button, wires the slider, sets the fonts of the own row
    // (with extra labels) and makes the upload animation. False without a layout.
    bool initPanel(const char* layout, int closeTag, std::initializer_list<const char*> ownLabels);
    void show(int caller);
    void close();
    bool tryClose();
    // A list of the layout wired to its window: hidden, no scroll bar, its scroll events to it.
    void wireList(engine::ui::ScrollView* list, RankWindow& window);
    // The own row for a table: hidden when the own rank is 1-100, else filled; its arrow bounces
    // while bit `table` of the report-pending mask is set.
    void showOwnRow(int ownRank, long long score, const long long* kills, int table);
    // The current list's window (null when none).
    virtual RankWindow* currentWindow() = 0;
    void playClose();

    engine::ui::Widget* m_pLayout = nullptr;
    engine::ui::Slider* m_pSlider = nullptr;
    CGameRecord* m_pRecord = nullptr;
    std::function<void()> m_onClose;
    float m_fUploadTimer = 0.f;
    engine::Armature* m_pUpload = nullptr;
    int m_nCaller = -1;
};

// One list of a panel.
struct rankData {
    explicit rankData(int table) : tableIndex(table), window(RankingPanelBase::kStyle) {}
    int tableIndex;
    RankWindow window;
};

class GameRankingList : public RankingPanelBase {
public:
    static constexpr const char* kLayout = "game_field/ui/GameRankingList/GameRanking.ExportJson";
    static constexpr int kCloseTag = 20694;
    static constexpr int kTotalTab = 7;

    static GameRankingList* create();
    bool init() override;

    void showFirstRankingList() { showRankList_byID(kTotalTab); }
    void showRankList_byID(int tab);
    void showListScene(bool show, int caller);
    void clearScrollData();
    bool TryToCloseRankList() { return tryClose(); }
    void setButtonImg(int tab, bool highlighted);
    void checkRankListRefresh(int tab, int from, int to);
    void onClickUiW(engine::Ref* sender, TouchType type);

    int currentTab() const { return m_nCurTab; }
    rankData* dataOf(int tab);
    static int TableOfTab(int tab) { return tab == kTotalTab ? 8 : std::min(tab + 1, 7); }

private:
    void initActBtnsState();
    engine::ui::Widget* tabButton(int tab) const;
    RankWindow* currentWindow() override;

    std::map<int, std::unique_ptr<rankData>> m_lists;
    int m_nCurTab = -1;
};

class GameRankingBonus : public RankingPanelBase {
public:
    static constexpr const char* kLayout = "game_field/ui/GameRanking_bonus/GameRanking_bonus.ExportJson";
    static constexpr int kCloseTag = 20695;
    // The words of the column headings and of the stage's heading button.
    static constexpr int kWordName = 55, kWordScore = 56, kWordKills = 57, kWordBonus1 = 58, kWordBonus2 = 59,
                         kWordOffice = 60;

    static GameRankingBonus* create();
    bool init() override;

    void ShowFirstBonusRank(int stage, bool kills);
    void showBonusScene(bool show, int caller);
    void cleanScrollData();
    bool TryToCloseBonusRank() { return tryClose(); }
    void checkRankListRefresh(int from, int to) { m_list.window.checkRankListRefresh(from, to); }
    void onClickUiW(engine::Ref* sender, TouchType type);

    int stageId() const { return m_nStage; }
    bool killsMode() const { return m_bKills; }
    rankData& data() { return m_list; }

private:
    void setUIList(bool kills);
    void showBonusRankList(int key);
    RankWindow* currentWindow() override { return m_nCurKey == 1 ? &m_list.window : nullptr; }

    int m_nStage = -1;
    bool m_bKills = false;
    rankData m_list{-1};
    int m_nCurKey = -1;
};
