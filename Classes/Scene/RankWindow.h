#pragma once
// The lazily built ranking list of the result screen and the ranking panels: rows cloned from a
// template, a window of about ten ranks at a time, more when the list is scrolled to an edge or
// the slider is dragged past the ranks made. Rows are placed top-down inside the list's inner
// container; the made window only grows until the list is cleared.
//
// The owner fills each row (names, scores, marks) through its row function. Moves of the list
// that the window makes itself (loads and jumps) never reach the scroll handling: only the
// player's scrolling does.
//
// Main thread only.
#include <functional>
#include <string>
#include <vector>

#include "engine/Types.h"

namespace engine::ui {
class ScrollView;
class Slider;
class Widget;
}  // namespace engine::ui

struct RankWindowStyle {
    float rowHeight = 72.f;
    float padding = 0.f;  // free height below the last row; the inner height is rows x height + padding
    float rowX = 50.f;
    float fullHeight = 7200.f;  // the height of all 100 rows
    // Panels: every load sets the skip mark, the first window always jumps (to the top when no
    // percent), and the position is the whole part of 100 - the scrolled fraction. The result
    // screen: only a jump after a load sets the mark, the first window jumps from 1 percent on,
    // and the position is 100 - the whole part of the scrolled fraction.
    bool panel = false;
};

class RankWindow {
public:
    static constexpr int kRanks = 100;
    using FillRow = std::function<void(engine::ui::Widget* row, int rank)>;

    explicit RankWindow(const RankWindowStyle& style) : m_style(style), m_skip(!style.panel) {}

    // The list, its slider and the row template; keeps the inner container's width. The row
    // function fills a new row of a rank (1 to 100).
    void attach(engine::ui::ScrollView* list, engine::ui::Slider* slider, engine::ui::Widget* rowTemplate,
                FillRow fill);
    // Removes every row; own rank, first and last -1, position 0, inner height 0.
    void clear();

    // Builds the first window around the own rank (-1 .. any): ranks 1-10 when it is outside 1-100,
    // r to r + 9 below 92, else 91-100 with a jump. Returns the slider value it stands for (1, or
    // the own rank) and sets the slider to it.
    int openFirstWindow(int ownRank);
    // Makes ranks from..to above (append false) or below (append true) the rows there; nothing
    // when the bound on that side already is the record's. Ranks outside 1-100 make no row.
    void setRankScroll(int from, int to, bool append);
    // The list's listener: only the scrolling event (4) counts.
    void scrollEvent(int type);
    // The slider's listener: only the percent-changed event (0) counts.
    void sliderCallback(int type);
    // The refill at the current edge with explicit bounds; negative bounds mean the next ten.
    void checkRankListRefresh(int from, int to);

    int firstRank() const { return m_first; }
    int lastRank() const { return m_last; }
    int ownRank() const { return m_own; }
    int position() const { return m_percent; }
    float innerHeight() const { return m_inner; }
    bool skipNext() const { return m_skip; }
    void setSkipNext(bool on) { m_skip = on; }
    void setPosition(int percent) { m_percent = percent; }
    const std::vector<engine::ui::Widget*>& rows() const { return m_rows; }
    engine::ui::ScrollView* list() const { return m_list; }

private:
    // A move of the list made here; its scroll events are not the player's.
    void jumpTo(float percent);
    void jumpToEdge(bool bottom);
    void placeRows();

    RankWindowStyle m_style;
    engine::ui::ScrollView* m_list = nullptr;
    engine::ui::Slider* m_slider = nullptr;
    engine::ui::Widget* m_template = nullptr;
    FillRow m_fill;
    std::vector<engine::ui::Widget*> m_rows;  // top-down
    float m_innerWidth = 0.f;
    float m_inner = 0.f;
    int m_first = -1;
    int m_last = -1;
    int m_own = -1;
    int m_percent = 0;
    bool m_skip;
    bool m_busy = false;
};

namespace engine {
class Armature;
class Node;
}  // namespace engine

namespace rank_rows {
// Fills a made row: "img_bg" at opacity 255 for odd ranks and 127 for even ones, "lb_rank",
// "lb_name" and "lb_score" in the custom font, and, on the own rank, "img_flag" swinging 10 to the
// left and back for ever with "img_red" shown (both hidden on other rows). kills: "lb_kills" too.
void Fill(engine::ui::Widget* row, int rank, int ownRank, const std::string& name, long long score,
          const long long* kills = nullptr);
// The name of a table row: at most the field's 24 bytes, without its terminator.
std::string NameOf(const char (&field)[25]);
// One frame of the upload indicator while its screen is shown: while it is shown it is tested
// once a second and stopped and hidden when no score waits; while hidden it is shown and loops
// "ui_upload#0#1" as soon as scores wait.
void StepUpload(engine::Armature* indicator, float& timer, float dt, bool scoresWait);
// Makes the upload indicator of "ui_ranking_upload_01" under parent at position, hidden; null
// (with a log line) when its armature cannot be made.
engine::Armature* MakeUpload(engine::Node* parent, const engine::Vec2& position);
}  // namespace rank_rows
