#pragma once
// The agreement dialog: the player accepts the game's two documents, 10 and then 11, before
// playing. Accepting 10 shows 11; accepting 11 stores the consent in the player record and hides
// the dialog; declining either stops the application through the sign-in bridge.
//
// A document's body (language word 65 or 67) is split at "\n" into paragraphs, each laid out as
// one rich text of width 485 in the scroll view. Inside a paragraph "(txt_" starts a segment whose
// style runs to the first ")": "nor" is black text, "link" is text in (16, 16, 255) that also gets
// touch areas opening the document's address; a segment without a ")" (or with it first), or of
// another style, is black text as it stands. The address (word 68 or 69) opens in the system
// browser only when it is an http or https address.
//
// Layout "game_field/ui/GameService_new/GameService_new.ExportJson": "lb_title", "lb_link",
// "btn_agree" and "btn_disagree" (each with "lb_btn"), "scroll", "slider" and the hidden link-area
// template "btn_net".
//
// Main thread only.
#include <string>
#include <vector>

#include "engine/Node.h"
#include "engine/Types.h"
#include "engine/ui/Widget.h"

namespace engine::ui {
class RichText;
class ScrollView;
class Slider;
}  // namespace engine::ui

class GameService : public engine::Node {
public:
    using TouchType = engine::ui::Widget::TouchEventType;
    static constexpr const char* kLayout = "game_field/ui/GameService_new/GameService_new.ExportJson";
    enum eTag { TAG_AGREE = 20009, TAG_DISAGREE = 20010, TAG_LINK_AREA = 20011, TAG_LINK_LINE = 20012 };
    enum eKind { KIND_TEXT = 0, KIND_LINK = 1 };
    static const engine::Color3B kLinkColor;  // (16, 16, 255)

    struct Segment {
        std::string text;
        int kind = KIND_TEXT;
    };
    // The segments of one paragraph, in order.
    static std::vector<Segment> SplitParagraph(const std::string& paragraph);

    struct ServiceData {
        engine::ui::RichText* text = nullptr;
        float top = 0.f;
        std::vector<int> kinds;
    };

    static GameService* create();
    ~GameService() override;
    bool init() override;

    void showService(bool show, int document);
    void SetServiceText(int document);
    bool CheckVisible() const { return isVisible(); }
    void CheckNextServiceText();
    // Lays out a title, a body and a link line (what SetServiceText does with a document's words).
    void resetServiceText(const std::string& title, const std::string& body, const std::string& link);
    int GetDocument() const { return m_nDocument; }

    void onClickUiW(engine::Ref* sender, TouchType type);
    void scrollviewEvent(engine::Ref* sender, int event);
    void sliderCallback(engine::Ref* sender, int event);

    engine::ui::Widget* getLayout() const { return m_pLayout; }
    engine::ui::ScrollView* getScroll() const { return m_pScroll; }
    const std::vector<ServiceData>& getParagraphs() const { return m_paragraphs; }
    // The address of the document shown ("" for none).
    std::string documentAddress() const;

private:
    void initUI();
    void openAddress();
    void addLinkArea(float x0, float x1, float y, float h);

    int m_nDocument = -1;
    engine::ui::Widget* m_pLayout = nullptr;
    engine::ui::ScrollView* m_pScroll = nullptr;
    engine::Vec2 m_scrollPos;
    engine::Size m_scrollSize;
    engine::ui::Slider* m_pSlider = nullptr;
    engine::ui::Widget* m_pNetTemplate = nullptr;
    std::vector<ServiceData> m_paragraphs;
};
