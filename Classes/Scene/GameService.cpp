/*
 * Runs a two-step consent dialog built from a layout file and reused for both documents. initUI
 * finds the widgets once; showService then picks a document, whose words flow through
 * SetServiceText into resetServiceText, where the scroll content is thrown away and rebuilt.
 * Touches from buttons, link line and link areas meet in onClickUiW and branch on the widget's
 * tag. The number of the document on show decides both which address opens and what agreeing does
 * next. Scroll view and slider each move the other through their event handlers.
 */
#include "Scene/GameService.h"

#include "Common/UtilUI.h"
#include "Net/PlatformSignInMgrAndroid.h"
#include "Record/GameRecord.h"
#include "Scene/SceneUtil.h"
#include "UI/UiCrossWebview.h"
#include "engine/Device.h"
#include "engine/Log.h"
#include "engine/ui/Helper.h"
#include "engine/ui/LayoutReader.h"
#include "engine/ui/RichText.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Widgets.h"

using engine::ui::Helper;
using engine::ui::Widget;

const engine::Color3B GameService::kLinkColor(16, 16, 255);

namespace {

constexpr float kTextWidth = 485.f;
// Text starts at x 5 and is 485 wide, so it ends at 490; a touch strip running to the line's end
// reaches 10 past that.
constexpr float kAreaRight = 500.f;
constexpr float kFontSize = 20.f;

using scene_util::Word;

// Keeps empty pieces, so "a\n\nb" gives "a", "", "b" and a blank line survives as its own
// paragraph. The result has at least one piece, even for an empty string. The separator must not
// be empty, or the search would never advance.
std::vector<std::string> split(const std::string& s, const std::string& sep) {
    std::vector<std::string> out;
    size_t from = 0;
    for (;;) {
        size_t at = s.find(sep, from);
        out.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + sep.size();
    }
    return out;
}

// Shrinks a text's font so that it is at most `limit` wide at size 25.
void fitWidth(engine::ui::Text* text, float limit) {
    if (!text) return;
    const float w = text->getContentSize().width;
    // The size is cut to a whole number, so rounding can't push the text over the limit: 300 wide
    // with limit 250 gives 20.8, used as 20. The formula holds only if the width was measured at
    // size 25.
    if (w > limit) text->setFontSize(float(int(limit / w * 25.f)));
}

}  // namespace

// "Read (txt_link)terms(txt_nor) now" is cut into "Read ", "link)terms" and "nor) now", which
// become plain "Read ", link "terms" and plain " now". An empty paragraph still gives one empty
// plain segment.
std::vector<GameService::Segment> GameService::SplitParagraph(const std::string& paragraph) {
    std::vector<Segment> out;
    for (const std::string& seg : split(paragraph, "(txt_")) {
        const size_t close = seg.find(')');
        if (close == std::string::npos || close == 0) {
            out.push_back({seg, KIND_TEXT});
            continue;
        }
        const std::string style = seg.substr(0, close);
        if (style == "nor") out.push_back({seg.substr(close + 1), KIND_TEXT});
        else if (style == "link") out.push_back({seg.substr(close + 1), KIND_LINK});
        else out.push_back({seg, KIND_TEXT});
    }
    return out;
}

GameService* GameService::create() {
    auto* g = new GameService();
    if (!g->init()) {
        delete g;
        return nullptr;
    }
    g->autorelease();
    return g;
}

GameService::~GameService() {
    if (m_pNetTemplate) m_pNetTemplate->release();
}

// A layout that can't be loaded does not count as failure: the node exists but stays hidden, and
// resetServiceText returns early on the null layout.
bool GameService::init() {
    if (!engine::Node::init()) return false;
    initUI();
    return true;
}

void GameService::initUI() {
    m_pLayout = engine::ui::GUIReader::getInstance()->widgetFromJsonFile(kLayout);
    if (!m_pLayout) {
        setVisible(false);
        return;
    }
    UtilUI::setIsEnableAntiAlias_exportjson(kLayout, false);
    setContentSize(m_pLayout->getContentSize());
    addChild(m_pLayout);
    // Accepts null, so a widget absent from the layout is skipped. The tag is what onClickUiW
    // later uses to tell the senders apart.
    auto listen = [this](Widget* w, int tag) {
        if (!w) return;
        w->setTag(tag);
        w->setTouchEnabled(true);
        w->addTouchEventListener([this](engine::Ref* s, TouchType t) { onClickUiW(s, t); });
    };
    if (auto* title = Helper::seekByName<engine::ui::Text>(m_pLayout, "lb_title")) {
        UtilUI::setCustomFont(title);
        UtilUI::setTextPositionOffset(title);
    }
    if (auto* link = Helper::seekByName<engine::ui::Text>(m_pLayout, "lb_link")) {
        UtilUI::setCustomFont(link);
        UtilUI::setTextPositionOffset(link);
        listen(link, TAG_LINK_LINE);
    }
    const struct {
        const char* name;
        int tag;
        int wordId;
    } buttons[] = {{"btn_agree", TAG_AGREE, 61}, {"btn_disagree", TAG_DISAGREE, 62}};
    for (const auto& b : buttons) {
        Widget* btn = Helper::seekWidgetByName(m_pLayout, b.name);
        listen(btn, b.tag);
        if (auto* text = btn ? Helper::seekByName<engine::ui::Text>(btn, "lb_btn") : nullptr) {
            UtilUI::setCustomFont(text);
            UtilUI::setTextPositionOffset(text);
            text->setString(Word(b.wordId));
            if (text->getContentSize().width > 250.f) fitWidth(text, 250.f);
        }
    }
    m_pScroll = Helper::seekByName<engine::ui::ScrollView>(m_pLayout, "scroll");
    if (m_pScroll) {
        m_pScroll->setScrollBarEnabled(false);
        m_pScroll->addEventListener(
            [this](engine::Ref* s, engine::ui::ScrollView::EventType e) { scrollviewEvent(s, int(e)); });
        m_scrollPos = m_pScroll->getPosition();
        // The viewport height kept here is what resetServiceText and scrollviewEvent measure the
        // content against.
        m_scrollSize = m_pScroll->getContentSize();
    }
    m_pSlider = Helper::seekByName<engine::ui::Slider>(m_pLayout, "slider");
    if (m_pSlider) {
        m_pSlider->addEventListener(
            [this](engine::Ref* s, engine::ui::Slider::EventType e) { sliderCallback(s, int(e)); });
        m_pSlider->setPercent(0);
    }
    m_pNetTemplate = Helper::seekWidgetByName(m_pLayout, "btn_net");
    if (m_pNetTemplate) m_pNetTemplate->retain();  // survives the scroll view's clean-up
    setVisible(false);
}

void GameService::showService(bool show, int document) {
    setVisible(show);
    if (show) SetServiceText(document);
}

void GameService::SetServiceText(int document) {
    m_nDocument = document;
    if (document == 10) resetServiceText(Word(64), Word(65), "[" + Word(43) + "]");
    else if (document == 11) resetServiceText(Word(66), Word(67), "[" + Word(42) + "]");
    else resetServiceText(" ", " ", " ");
}

// Works in passes: build the rich texts, stack them from 0 downwards to learn the total height,
// shift them into the container's upward y axis, then lay touch strips over the links.
void GameService::resetServiceText(const std::string& title, const std::string& body, const std::string& link) {
    if (!m_pLayout) return;
    if (m_pNetTemplate) m_pNetTemplate->setVisible(false);
    if (auto* lb = Helper::seekByName<engine::ui::Text>(m_pLayout, "lb_link")) lb->setString(link);
    if (auto* lb = Helper::seekByName<engine::ui::Text>(m_pLayout, "lb_title")) {
        lb->setString(title);
        // A previous title may have been shrunk, so the size goes back to 25 before measuring. A
        // title 700 wide then gets 560 / 700 * 25 = 20.
        lb->setFontSize(25.f);
        if (lb->getContentSize().width > 560.f) fitWidth(lb, 560.f);
    }
    // These entries point at rich texts held by the scroll view, so they are dropped before its
    // children are removed.
    m_paragraphs.clear();
    if (!m_pScroll) return;
    m_pScroll->removeAllChildren();
    const std::string font = UtilUI::getCurrentFontTTF();

    if (!body.empty()) {
        for (const std::string& para : split(body, "\n")) {
            auto* rich = engine::ui::RichText::create();
            rich->ignoreContentAdaptWithSize(false);
            rich->setContentSize(engine::Size(kTextWidth, 0.f));
            // Anchored at the top left, so a paragraph's y is its upper edge and heights can
            // simply be added up.
            rich->setAnchorPoint(engine::Vec2(0.f, 1.f));
            m_pScroll->addChild(rich);
            ServiceData data;
            data.text = rich;
            for (const Segment& seg : SplitParagraph(para)) {
                const engine::Color3B colour = seg.kind == KIND_LINK ? kLinkColor : engine::Color3B(0, 0, 0);
                rich->pushBackElement(engine::ui::RichElementText::create(0, colour, 255, seg.text, font, kFontSize));
                // kinds stays parallel to the rich text's elements; the link pass below pairs them
                // by index.
                data.kinds.push_back(seg.kind);
            }
            m_paragraphs.push_back(data);
        }
    }

    const float visibleH = m_scrollSize.height, visibleW = m_scrollSize.width;
    float d = 0.f;
    for (ServiceData& p : m_paragraphs) {
        p.text->formatText();
        // Provisional position: the final y needs the total height, known only after this loop.
        // Heights 40 and 60 give tops 0 and -40, and d = 100.
        p.text->setPosition(engine::Vec2(0.f, -d));
        p.top = -d;
        d += p.text->getContentSize().height;
    }
    d += 30.f;
    if (d > visibleH) {
        if (m_pSlider) m_pSlider->setVisible(true);
    } else {
        if (m_pSlider) m_pSlider->setVisible(false);
        // Short content is stretched to the viewport height, so that it sits at the top instead of
        // the bottom.
        d = visibleH;
    }
    m_pScroll->setInnerContainerSize(engine::Size(visibleW, d));
    // With tops 0 and -40 and d = 130 the paragraphs land at y 120 and 80. The 30 of padding thus
    // splits into 10 above and 20 below.
    for (ServiceData& p : m_paragraphs) p.text->setPosition(engine::Vec2(5.f, p.top + d - 10.f));

    float h = 0.f;
    if (!m_paragraphs.empty()) {
        const auto& first = m_paragraphs.front();
        const auto& ends = first.text->getElementEnds();
        const int lines = ends.empty() ? 0 : ends.back().line;
        h = lines > 0 ? first.text->getContentSize().height / float(lines) : 0.f;
    }
    if (h > 0.f && m_pNetTemplate) {
        for (const ServiceData& p : m_paragraphs) {
            engine::Vec2 prev(0.f, 0.f);
            const auto& ends = p.text->getElementEnds();
            for (size_t i = 0; i < ends.size() && i < p.kinds.size(); ++i) {
                const engine::Vec2 end(ends[i].x + 5.f, d - 10.f - h * (float(ends[i].line) - 0.5f) + p.top);
                if (p.kinds[i] == KIND_LINK) {
                    // y grows upwards, so a lower end means a later line. A link from (205, 110)
                    // to (65, 90) gets strips 205 to 500 at y 110 and 0 to 65 at y 90.
                    if (prev.y > end.y) {
                        // The link wrapped: the rest of the previous line, then this line up to its end.
                        addLinkArea(prev.x, kAreaRight, prev.y, h);
                        addLinkArea(0.f, end.x, end.y, h);
                    } else {
                        addLinkArea(prev.x, end.x, end.y, h);
                    }
                }
                // Updated after plain segments too, because a link starts where the element before
                // it ended.
                prev = end;
            }
        }
    }
    if (m_pSlider) m_pSlider->setPercent(0);
    m_pScroll->jumpToTop();
}

// x0 and x1 are the strip's edges and y its vertical centre. The caller has already checked that
// template and scroll view exist. The strip becomes a child of the scroll view, so the next
// rebuild removes it with the text.
void GameService::addLinkArea(float x0, float x1, float y, float h) {
    Widget* area = m_pNetTemplate->clone();
    // The template was hidden by resetServiceText, so the copy is made visible explicitly.
    area->setVisible(true);
    area->ignoreContentAdaptWithSize(false);
    area->setAnchorPoint(engine::Vec2(0.f, 0.5f));
    area->setPosition(engine::Vec2(x0, y));
    area->setContentSize(engine::Size(x1 - x0, h));
    area->setTag(TAG_LINK_AREA);
    area->setTouchEnabled(true);
    area->addTouchEventListener([this](engine::Ref* s, TouchType t) { onClickUiW(s, t); });
    m_pScroll->addChild(area);
}

std::string GameService::documentAddress() const {
    if (m_nDocument == 11) return Word(69);
    if (m_nDocument == 10) return Word(68);
    return "";
}

void GameService::openAddress() {
    const std::string url = documentAddress();
    if (url.empty()) return;
    if (!UiCrossWebview::isWebAddress(url)) {
        engine::log("GameService: document %d's address is not a web address, not opened", m_nDocument);
        return;
    }
    engine::Device::openURL(url);
}

// Agreeing to 10 swaps the text in place and returns before consent is stored, so leaving between
// the two documents records nothing here.
void GameService::CheckNextServiceText() {
    if (m_nDocument == 10) {
        SetServiceText(11);
        return;
    }
    CGameRecord::getInstance()->CheckUserPrivacy(true);
    engine::log("GameService: consent stored");
    setVisible(false);
}

void GameService::onClickUiW(engine::Ref* sender, TouchType type) {
    auto* w = dynamic_cast<Widget*>(sender);
    if (!w) return;
    const int tag = w->getTag();
    if (tag == TAG_LINK_LINE) {
        if (type == TouchType::BEGAN) w->setScale(1.2f);
        if (type == TouchType::CANCELED) w->setScale(1.f);
        if (type == TouchType::ENDED) {
            w->setScale(1.f);
            openAddress();
        }
        return;
    }
    if (tag == TAG_LINK_AREA) {
        if (type == TouchType::ENDED) openAddress();
        return;
    }
    if (tag != TAG_AGREE && tag != TAG_DISAGREE) return;
    Widget* text = Helper::seekWidgetByName(w, "lb_btn");
    if (type == TouchType::BEGAN && text) text->setScale(0.9f);
    if (type == TouchType::CANCELED && text) text->setScale(1.f);
    // From here on only a completed tap counts; pressing and cancelling merely scale the label.
    if (type != TouchType::ENDED) return;
    if (tag == TAG_DISAGREE) {
        engine::log("GameService: declined, the application stops");
        PlatformSignInMgrAndroid::getInstance()->stopApplication();
        return;
    }
    if (text) text->setScale(1.f);
    CheckNextServiceText();
}

void GameService::scrollviewEvent(engine::Ref*, int event) {
    if (event != int(engine::ui::ScrollView::EventType::SCROLLING) || !m_pScroll || !m_pSlider) return;
    const float inner = m_pScroll->getInnerContainerSize().height;
    const float visible = m_scrollSize.height;
    int percent = 100;
    // The container's y runs from visible - inner at the top to 0 at the bottom. With 300 visible
    // of 500, y = -200 gives 0 and y = -50 gives 75. Equal heights would divide by zero, hence the
    // preset 100.
    if (visible != inner) percent = 100 - int(m_pScroll->getInnerContainerPosition().y / (visible - inner) * 100.f);
    m_pSlider->setPercent(percent);
}

// The reverse of scrollviewEvent, on the same scale: 0 is the top of the text, 100 the bottom.
void GameService::sliderCallback(engine::Ref*, int event) {
    if (event != int(engine::ui::Slider::EventType::ON_PERCENTAGE_CHANGED) || !m_pScroll || !m_pSlider) return;
    m_pScroll->jumpToPercentVertical(float(m_pSlider->getPercent()));
}
