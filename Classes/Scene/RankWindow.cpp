/*
 * Keeps a run of ranking rows, the list's scroll position and the slider in step. Scrolling and
 * dragging enter through scrollEvent and sliderCallback, which turn a position into a range of
 * ranks; setRankScroll alone clones, fills and places rows, then jumps to about where old and new
 * rows meet. m_busy mutes scroll events raised during such a change, and m_skip drops the first
 * one after it. Call attach first, then openFirstWindow, with clear before each reopening.
 */
#include "Scene/RankWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/UtilUI.h"
#include "engine/Actions.h"
#include "engine/Armature.h"
#include "engine/ArmatureAnimation.h"
#include "engine/ArmatureDataManager.h"
#include "engine/Log.h"
#include "engine/ui/Helper.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Widgets.h"

using engine::ui::ScrollView;
using engine::ui::Widget;

void RankWindow::attach(ScrollView* list, engine::ui::Slider* slider, Widget* rowTemplate, FillRow fill) {
    m_list = list;
    m_slider = slider;
    m_template = rowTemplate;
    m_fill = std::move(fill);
    if (m_list) m_innerWidth = m_list->getInnerContainerSize().width;
}

void RankWindow::clear() {
    m_busy = true;
    if (m_list)
        for (Widget* row : m_rows) m_list->removeChild(row);
    m_rows.clear();
    m_busy = false;
    // The first rank must go back to -1: setRankScroll ignores a request for the first rank it
    // already has, so reopening at 1 would otherwise make no rows.
    m_own = m_first = m_last = -1;
    m_percent = 0;
    m_inner = 0.f;
}

void RankWindow::jumpTo(float percent) {
    if (!m_list) return;
    // The old mark is put back, not cleared, because setRankScroll calls this while its own mark
    // is still set.
    const bool was = m_busy;
    m_busy = true;
    m_list->jumpToPercentVertical(percent);
    m_busy = was;
}

void RankWindow::jumpToEdge(bool bottom) {
    if (!m_list) return;
    const bool was = m_busy;
    m_busy = true;
    if (bottom) m_list->jumpToBottom();
    else m_list->jumpToTop();
    m_busy = was;
}

// Rank 95 opens 91 to 100, since a window from 95 would run past the table, and jumps to (95 - 91)
// / 10, so 40 percent; rank 50 opens 50 to 59 without a percentage.
int RankWindow::openFirstWindow(int ownRank) {
    m_own = ownRank;
    int from = 1, jump = -1, slider = 1;
    if (ownRank >= 1 && ownRank <= kRanks) {
        slider = ownRank;
        if (ownRank < 92) {
            from = ownRank;
        } else {
            from = 91;
            jump = int(float(ownRank - 91) / 10.f * 100.f);
        }
    }
    setRankScroll(from, from + 9, false);
    m_first = from;
    m_last = from + 9;
    if (m_style.panel) {
        if (jump < 0) jumpToEdge(false);
        else jumpTo(float(jump));
        m_skip = true;
        m_percent = std::max(jump, 0);
    } else if (jump >= 1) {
        jumpTo(float(jump));
        m_skip = true;
        m_percent = jump;
    }
    if (m_slider) m_slider->setPercent(slider);
    return slider;
}

// Ten rows of 72 without padding give an inner height of 720, the first row at y 648 and the tenth
// at 0. Old rows are placed again too, because the inner height has grown.
void RankWindow::placeRows() {
    for (size_t j = 0; j < m_rows.size(); ++j)
        m_rows[j]->setPosition(
            engine::Vec2(m_style.rowX, m_inner - m_style.padding - m_style.rowHeight * float(j + 1)));
}

void RankWindow::setRankScroll(int from, int to, bool append) {
    if (append) {
        if (to == m_last) return;
        m_last = to;
    } else {
        if (from == m_first) return;
        m_first = from;
    }
    if (m_style.panel) m_skip = true;
    // Only ranks of the table make rows.
    from = std::max(from, 1);
    to = std::min(to, kRanks);
    const int n = to - from + 1;
    if (n <= 0 || !m_list || !m_template) return;
    m_busy = true;
    const int old = int(m_rows.size());
    m_inner = float(n + old) * m_style.rowHeight + m_style.padding;
    m_list->setInnerContainerSize(engine::Size(m_innerWidth, m_inner));
    std::vector<Widget*> made;
    made.reserve(size_t(n));
    for (int r = from; r <= to; ++r) {
        Widget* row = m_template->clone();
        m_list->addChild(row);
        row->setVisible(true);
        if (m_fill) m_fill(row, r);
        made.push_back(row);
    }
    m_rows.insert(append ? m_rows.end() : m_rows.begin(), made.begin(), made.end());
    placeRows();
    if (old > 0) {
        // The percentage is the share of rows above the seam: ten rows added below ten, or above
        // ten, give 50; ten added above twenty give 33.
        const int jump = int(float(append ? old : n) / float(n + old) * 100.f);
        jumpTo(float(jump));
        m_skip = true;
        m_percent = jump;
    }
    m_busy = false;
}

void RankWindow::scrollEvent(int type) {
    if (type != int(ScrollView::EventType::SCROLLING) || m_busy || !m_list) return;
    // Tested after m_busy, so events raised during a load do not use up the mark.
    if (m_skip) {
        m_skip = false;
        return;
    }
    // Negative while the inner container is taller than the view: with a view of 500, inner height
    // 720 and y -55, d is -220, scrolled 25 and the position 75.
    const float d = m_list->getContentSize().height - m_list->getInnerContainerSize().height;
    const float y = m_list->getInnerContainerPosition().y;
    const float scrolled = d == 0.f ? 0.f : y / d * 100.f;
    int percent;
    // The rounding differs at the edges: at scrolled 0.5 a panel gets 99 and the result screen
    // 100; at 99.5 a panel gets 0 and the result screen 1.
    if (d == 0.f) percent = 100;
    else if (m_style.panel) percent = int(100.f - scrolled);
    else percent = 100 - int(scrolled);
    // With first rank 1, inner height 720, full height 7200 and scrolled 25 this gives 7.5, so the
    // slider is set to 7.
    if (m_slider) m_slider->setPercent(int(float(m_first - 1) + m_inner * (100.f - scrolled) / m_style.fullHeight));
    m_percent = percent;
    // The clamps turn a finished end into a no-op: last rank 95 asks for 96 to 100, while 100 asks
    // for 100 again, which setRankScroll ignores.
    if (percent == 100) setRankScroll(std::min(m_last, 99) + 1, std::min(m_last, 90) + 10, true);
    else if (percent == 0) setRankScroll(std::max(m_first, 11) - 10, std::max(m_first, 2) - 1, false);
}

void RankWindow::sliderCallback(int type) {
    if (type != int(engine::ui::Slider::EventType::ON_PERCENTAGE_CHANGED) || !m_slider) return;
    // Before the first window there is nothing to follow.
    if (m_first < 1 || m_last < m_first) return;
    const int p = m_slider->getPercent();
    if (p > m_last) {
        m_percent = 100;
        jumpToEdge(true);
        setRankScroll(std::min(m_last + 1, kRanks), std::min(p, kRanks), true);
    } else if (p >= m_first) {
        m_percent = int(float(p - m_first + 1) / float(m_last - m_first + 1) * 100.f);
        jumpTo(float(m_percent));
    } else {
        m_percent = 0;
        jumpToEdge(false);
        setRankScroll(std::max(p, 1), std::max(m_first - 1, 1), false);
    }
}

// Acts only at position 0 or 100. With last rank 95 and negative bounds it works out 96 to 105 and
// cuts that to 96 to 100 before the call, because setRankScroll records its bound before it
// clamps.
void RankWindow::checkRankListRefresh(int from, int to) {
    if (m_percent == 100) {
        if (from < 0) from = m_last + 1;
        if (to < 0) to = m_last + 10;
        setRankScroll(std::min(from, kRanks), std::min(to, kRanks), true);
    } else if (m_percent == 0) {
        if (from < 0) from = m_first - 10;
        if (to < 0) to = m_first - 1;
        setRankScroll(std::max(from, 1), std::max(to, 1), false);
    }
}

namespace rank_rows {

void Fill(Widget* row, int rank, int ownRank, const std::string& name, long long score, const long long* kills) {
    if (!row) return;
    if (Widget* bg = engine::ui::Helper::seekWidgetByName(row, "img_bg")) bg->setOpacity(rank % 2 != 0 ? 255 : 127);
    auto set = [row](const char* label, const std::string& text) {
        if (auto* t = engine::ui::Helper::seekByName<engine::ui::Text>(row, label)) {
            UtilUI::setCustomFont(t);
            t->setString(text);
        }
    };
    set("lb_rank", std::to_string(rank));
    set("lb_name", name);
    set("lb_score", std::to_string(score));
    if (kills) set("lb_kills", std::to_string(*kills));
    const bool own = rank == ownRank;
    if (Widget* flag = engine::ui::Helper::seekWidgetByName(row, "img_flag")) {
        flag->stopAllActions();
        flag->setVisible(own);
        if (own)
            flag->runAction(engine::RepeatForever::create(
                engine::Sequence::create(engine::MoveBy::create(0.3f, engine::Vec2(-10.f, 0.f)),
                                         engine::MoveBy::create(0.3f, engine::Vec2(10.f, 0.f)))));
    }
    if (Widget* red = engine::ui::Helper::seekWidgetByName(row, "img_red")) red->setVisible(own);
}

// strnlen stops at a zero byte or after 24, so a field with no terminator is still read within its
// bounds.
std::string NameOf(const char (&field)[25]) { return std::string(field, strnlen(field, 24)); }

// The one-second test also sets a minimum showing time: if the last score goes out after 0.3 s,
// the indicator stays until the timer reaches 1. Hiding follows the zeroing of the timer, so the
// next showing counts afresh.
void StepUpload(engine::Armature* indicator, float& timer, float dt, bool scoresWait) {
    if (!indicator) return;
    if (indicator->isVisible()) {
        timer += dt;
        if (timer < 1.f) return;
        timer = 0.f;
        if (!scoresWait) {
            indicator->getAnimation()->stop();
            indicator->setVisible(false);
        }
    } else if (scoresWait) {
        indicator->setVisible(true);
        indicator->getAnimation()->play("ui_upload#0#1", -1, 1);
    }
}

engine::Armature* MakeUpload(engine::Node* parent, const engine::Vec2& position) {
    static constexpr const char* kFile = "game_field/arma/ui/ui_ranking_upload_01.ExportJson";
    // The armature data has to be registered before create can find its name.
    engine::ArmatureDataManager::getInstance()->addArmatureFileInfo(kFile);
    UtilUI::setIsEnableAntiAlias_exportjson(kFile, false);
    engine::Armature* a = engine::Armature::create("ui_ranking_upload_01");
    if (!a) {
        engine::log("ranking: no armature ui_ranking_upload_01");
        return nullptr;
    }
    if (parent) parent->addChild(a);
    a->setVisible(false);
    a->setPosition(position);
    return a;
}

}  // namespace rank_rows
