/*
 * Shows the achievement list and keeps its scroll view and slider in step. Each opening throws the
 * old rows away and builds new ones by cloning a hidden template row from the achievement
 * manager's items, so the list reflects the progress at that moment. Secret achievements not yet
 * completed are not listed singly but counted into one closing row. Dragging the slider moves the
 * list and scrolling the list moves the slider, with m_nPercent holding the last position of
 * either. Without a layout the panel does nothing.
 */
#include "Scene/GameAchievement.h"

#include <vector>

#include "Common/UtilUI.h"
#include "Record/AchieveMgr.h"
#include "Scene/SceneUtil.h"
#include "engine/ui/Helper.h"
#include "engine/ui/LayoutReader.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Widgets.h"

using engine::ui::Helper;
using engine::ui::Widget;

namespace {

using scene_util::Word;

// A null root or a label that is not found is passed over, so callers need not check either. The
// custom font is set before the string.
void setText(Widget* root, const char* name, const std::string& text, bool customFont) {
    auto* t = root ? Helper::seekByName<engine::ui::Text>(root, name) : nullptr;
    if (!t) return;
    if (customFont) UtilUI::setCustomFont(t);
    t->setString(text);
}

// Separate from setText because txt_number is a bitmap font label, a different widget type.
void setNumber(Widget* root, const std::string& text) {
    if (auto* t = root ? Helper::seekByName<engine::ui::TextBMFont>(root, "txt_number") : nullptr) t->setString(text);
}

void show(Widget* root, const char* name, bool on) {
    if (Widget* w = root ? Helper::seekWidgetByName(root, name) : nullptr) w->setVisible(on);
}

void playClose() { scene_util::PlayClick("nom_button_click_2"); }

}  // namespace

// Replaces the first "%d" by hand instead of using the text as a format string, so a translation
// without the placeholder comes back unchanged. "%d more" with 3 gives "3 more".
std::string GameAchievement::SecretText(const std::string& word5, int count) {
    std::string s = word5;
    const size_t at = s.find("%d");
    if (at != std::string::npos) s.replace(at, 2, std::to_string(count));
    return s;
}

// The horizontal scale of a bar: 3 of 4 gives 0.75. A goal of zero or less gives an empty bar
// instead of a division by zero, which also covers a header with no items. Progress beyond the
// goal is not cut to 1.
float GameAchievement::BarScale(int progress, int goal) {
    if (goal <= 0) return 0.f;
    return float(progress) / float(goal);
}

GameAchievement* GameAchievement::create() {
    auto* g = new GameAchievement();
    if (!g->init()) {
        delete g;
        return nullptr;
    }
    g->autorelease();
    return g;
}

GameAchievement::GameAchievement() = default;

bool GameAchievement::init() {
    if (!engine::Node::init()) return false;
    initUI();
    return true;
}

// Loads the layout and wires the close button, slider and scroll view. Each widget is optional:
// one that is missing is skipped, and the handlers test the pointers again.
void GameAchievement::initUI() {
    m_pRoot = engine::ui::GUIReader::getInstance()->widgetFromJsonFile(kLayout);
    if (!m_pRoot) return;
    UtilUI::setIsEnableAntiAlias_exportjson(kLayout, false);
    setContentSize(m_pRoot->getContentSize());
    addChild(m_pRoot);
    // The redirection covers only the title picture and must be off again before anything else is
    // loaded.
    scene_util::SetLangTrans(true);
    if (auto* title = Helper::seekByPath<engine::ui::ImageView>(m_pRoot, "img_bg/img_tBG/img_title")) {
        title->loadTexture(kTitlePicture);
        UtilUI::setIsEnableAntiAlias_image(kTitlePicture, false);
    }
    scene_util::SetLangTrans(false);
    scene_util::SetWords(m_pRoot, {{"img_bg/img_tBG/img_title/lb_title", kTitleWord}});
    if (Widget* x = Helper::seekWidgetByName(m_pRoot, "btn_X")) {
        x->setTag(kCloseTag);
        x->setTouchEnabled(true);
        x->addClickEventListener([this](engine::Ref* s) { onClickUiW(s); });
    }
    m_nPercent = 0;
    m_pSlider = Helper::seekByName<engine::ui::Slider>(m_pRoot, "slider");
    if (m_pSlider) {
        m_pSlider->addEventListener(
            [this](engine::Ref* s, engine::ui::Slider::EventType e) { sliderCallback(s, int(e)); });
        m_pSlider->setPercent(0);
    }
    m_pScroll = Helper::seekByName<engine::ui::ScrollView>(m_pRoot, "scrollview");
    if (m_pScroll) {
        m_pScroll->setScrollBarEnabled(false);
        m_pScroll->addEventListener(
            [this](engine::Ref* s, engine::ui::ScrollView::EventType e) { scrollEvent(s, int(e)); });
    }
    // Adjusted once on the template that all rows are cloned from, not again for each row.
    if (Widget* tmpl = Helper::seekWidgetByName(m_pRoot, "pn_chieve")) {
        for (const char* name : {"lb_name", "lb_date", "lb_ing", "lb_complete"})
            if (Widget* t = Helper::seekWidgetByName(tmpl, name)) UtilUI::setTextPositionOffset(t);
    }
}

// Opening rebuilds the list from scratch. The old rows go first, or they would pile up with each
// opening, and the jump to the top comes after initScrollview because that sets the inner height.
void GameAchievement::showAchievement(bool show) {
    if (!m_pRoot) return;
    m_pRoot->setVisible(show);
    if (!show) return;
    if (m_pScroll) m_pScroll->removeAllChildren();
    initScrollview();
    m_nPercent = 0;
    if (m_pSlider) m_pSlider->setPercent(0);
    if (m_pScroll) m_pScroll->jumpToTop();
}

void GameAchievement::initScrollview() {
    // Makes scrollEvent drop one SCROLLING event, so that the first one after a rebuild does not
    // move the slider from 0.
    m_bIgnoreNextScroll = true;
    Widget* tmpl = Helper::seekWidgetByName(m_pRoot, "pn_chieve");
    if (tmpl) tmpl->setVisible(false);
    if (!tmpl || !m_pScroll) return;
    std::vector<Widget*> rows;
    int completed = 0, secret = 0, total = 0;
    if (AchieveMgr* mgr = AchieveMgr::m_sSingleton) {
        total = int(mgr->items().size());
        for (const auto& [id, item] : mgr->items()) {
            // A secret item gets its own row only once completed; until then it adds to the secret
            // count but still belongs to the total. With 10 items, 4 completed and 3 still secret,
            // there are 7 item rows and one summary row, and the header reads 4/10 with its bar at
            // 0.4.
            if (!item->secret || item->completed) {
                Widget* row = tmpl->clone();
                row->setVisible(true);
                m_pScroll->addChild(row);
                setAchieveData(row, item.get(), -1);
                completed += item->completed ? 1 : 0;
                rows.push_back(row);
            } else {
                ++secret;
            }
        }
    }
    // Added after the loop, so the summary is the last row whatever the order of the items.
    if (secret > 0) {
        Widget* row = tmpl->clone();
        row->setVisible(true);
        m_pScroll->addChild(row);
        setAchieveData(row, nullptr, secret);
        rows.push_back(row);
    }
    if (Widget* header = Helper::seekWidgetByName(m_pRoot, "pn_allCount")) {
        if (Widget* bar = Helper::seekWidgetByName(header, "img_percent")) bar->setScaleX(BarScale(completed, total));
        setNumber(header, std::to_string(completed) + "/" + std::to_string(total));
    }
    // Positions count up from the bottom, so rows are placed downwards from the inner height. With
    // three rows of height H the inner height is 3H + 40, the first row is at 2H + 40 and the last
    // at 40, which leaves the extra 40 under the list.
    const float inner = float(rows.size()) * kRowHeight + 40.f;
    m_pScroll->setInnerContainerSize(engine::Size(m_pScroll->getContentSize().width, inner));
    for (size_t j = 0; j < rows.size(); ++j) {
        rows[j]->setPosition(engine::Vec2(7.f, inner - float(j + 1) * kRowHeight));
        // Alternates the background for readability: full opacity for the first, third and so on,
        // about half for the others.
        if (Widget* bg = Helper::seekWidgetByName(rows[j], "img_bg")) bg->setOpacity(j % 2 == 0 ? 255 : 127);
    }
}

// Fills a row in one of two forms: an achievement when item is set and secretCount is below 1,
// otherwise the summary of the remaining secrets. Both forms show and hide the shared widgets
// explicitly, as a fresh clone carries the template's state.
void GameAchievement::setAchieveData(Widget* row, const AchieveItem* item, int secretCount) {
    for (const char* name : {"lb_name", "lb_date"})
        if (auto* t = Helper::seekByName<engine::ui::Text>(row, name)) UtilUI::setCustomFont(t);
    if (secretCount < 1 && item) {
        setText(row, "lb_name", item->title, false);
        Widget* ing = Helper::seekWidgetByName(row, "pn_ing");
        if (item->completed) {
            if (ing) ing->setVisible(false);
            show(row, "lb_complete", true);
            setText(row, "lb_complete", item->desc, true);
            show(row, "img_clear", true);
        } else {
            if (ing) ing->setVisible(true);
            show(row, "lb_complete", false);
            show(row, "img_clear", false);
            // Searched under pn_ing rather than the row; setText and setNumber accept null, so a
            // row without pn_ing needs no extra test.
            setText(ing, "lb_ing", item->desc, true);
            setNumber(ing, std::to_string(item->progress) + "/" + std::to_string(item->progressSum));
            if (Widget* bar = ing ? Helper::seekWidgetByName(ing, "img_bar") : nullptr)
                bar->setScaleX(BarScale(item->progress, item->progressSum));
        }
        show(row, "img_icon_hide", false);
        if (auto* icon = Helper::seekByName<engine::ui::ImageView>(row, "img_icon")) {
            icon->setVisible(true);
            icon->loadTexture(std::string(kIconFolder) + item->icon + ".png");
        }
        // Since initScrollview passes secret items only when completed, this mark appears on
        // secrets already uncovered.
        show(row, "img_hidden", item->secret);
        return;
    }
    setText(row, "lb_name", Word(4), false);
    show(row, "lb_complete", true);
    setText(row, "lb_complete", SecretText(Word(5), secretCount), true);
    for (const char* name : {"pn_ing", "img_icon", "img_hidden", "img_clear"}) show(row, name, false);
    show(row, "img_icon_hide", true);
    setText(row, "lb_date", "", false);
    // The count also stands on the placeholder icon: three remaining secrets show "+3".
    if (Widget* hide = Helper::seekWidgetByName(row, "img_icon_hide"))
        setText(hide, "lb_count", "+" + std::to_string(secretCount), true);
}

// Tells the caller whether there was an open panel to close: false, without a sound, when it was
// hidden already or has no layout.
bool GameAchievement::TryToCloseAchv() {
    if (!m_pRoot || !m_pRoot->isVisible()) return false;
    playClose();
    m_pRoot->setVisible(false);
    return true;
}

void GameAchievement::onClickUiW(engine::Ref* sender) {
    auto* w = dynamic_cast<Widget*>(sender);
    if (!w || w->getTag() != kCloseTag || !m_pRoot) return;
    playClose();
    m_pRoot->setVisible(false);
}

// Slider to list: the percentage becomes the vertical scroll position. Other slider events are
// ignored.
void GameAchievement::sliderCallback(engine::Ref*, int event) {
    if (event != int(engine::ui::Slider::EventType::ON_PERCENTAGE_CHANGED) || !m_pSlider) return;
    m_nPercent = m_pSlider->getPercent();
    if (m_pScroll) m_pScroll->jumpToPercentVertical(float(m_nPercent));
}

void GameAchievement::scrollEvent(engine::Ref*, int event) {
    if (event != int(engine::ui::ScrollView::EventType::SCROLLING) || !m_pScroll) return;
    // Tested after the event type, so only a SCROLLING event uses up the flag set by
    // initScrollview.
    if (m_bIgnoreNextScroll) {
        m_bIgnoreNextScroll = false;
        return;
    }
    // List to slider: the slider follows the scrolled percentage, and m_nPercent is kept equal to
    // it.
    const int percent = scene_util::ScrolledPercent(m_pScroll);
    if (m_pSlider) m_pSlider->setPercent(percent);
    m_nPercent = percent;
}
