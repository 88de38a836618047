/*
 * Loads the sample panel from its layout file and checks the widget tree that comes out, both by
 * reading its properties and by tapping it through an InputDriver. The lookups go through Helper,
 * by name, tag or path. The other half feeds the reader damaged, foreign and invalid layouts: each
 * must give null, with one error message box. Those tests count message boxes, so they clear them
 * wherever a count has to belong to a single load.
 */
#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/InputDriver.h"
#include "engine/ui/Helper.h"
#include "engine/ui/LayoutReader.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Widgets.h"

using namespace engine;
using namespace engine::ui;

namespace {
const char* kSample = "game_field/ui/sample/SamplePanel.ExportJson";

class LayoutReaderTest : public UiTest {
protected:
    // Gives null when the file can't be loaded; the reason is then in the reader's getLastError.
    Widget* load(const std::string& path = kSample) { return GUIReader::getInstance()->widgetFromJsonFile(path); }
};
}  // namespace

TEST_F(LayoutReaderTest, APanelLoadsAndItsWidgetsAreFoundByPath) {
    Widget* root = load();
    ASSERT_NE(root, nullptr) << GUIReader::getInstance()->getLastError();
    EXPECT_EQ(errorBoxes(), 0u);
    EXPECT_EQ(GUIReader::getInstance()->getFileDesignSize(), Size(1280, 720));
    EXPECT_EQ(root->getName(), "pn_root");
    EXPECT_EQ(root->getContentSize(), Size(1280, 720));

    // The name "btn_ok" is used twice: by name the first in depth-first order, by path either.
    auto* ok = Helper::seekByName<Button>(root, "btn_ok");
    ASSERT_NE(ok, nullptr);
    // The two buttons share a name, so their tags tell which one a lookup returned.
    EXPECT_EQ(ok->getTag(), 20003);
    // A path starts below the root, whose own name is not part of it, and has to name every level
    // on the way.
    auto* nameOk = Helper::seekByPath<Button>(root, "pn_name/btn_ok");
    ASSERT_NE(nameOk, nullptr);
    EXPECT_EQ(nameOk->getTag(), 20658);
    EXPECT_EQ(Helper::seekWidgetByTag(root, 20658), nameOk);

    auto* bar = Helper::seekByPath<ImageView>(root, "pn_task/img_BG/img_bar");
    ASSERT_NE(bar, nullptr);
    // This picture is a frame of a sprite sheet rather than a file of its own.
    EXPECT_EQ(bar->getTexture().type, TextureResType::PLIST);
    EXPECT_EQ(bar->getContentSize(), Size(64, 16)) << "the frame's size";
    EXPECT_EQ(bar->getAnchorPoint(), Vec2(0, 0.5f));
    auto* bg = Helper::seekByPath<ImageView>(root, "pn_task/img_BG");
    ASSERT_NE(bg, nullptr);
    EXPECT_TRUE(bg->isScale9Enabled());
    EXPECT_EQ(bg->getContentSize(), Size(380, 100));
    EXPECT_EQ(bg->getTextureFile(), "game_field/ui/sample/bg_panel.png");

    // Misses are null, never a crash.
    for (const char* path : {"pn_task/img_bar", "pn_task//img_BG", "", "/pn_task", "pn_task/img_BG/img_bar/x", "nope"})
        EXPECT_EQ(Helper::seekWidgetByPath(root, path), nullptr) << path;
    // The paths above miss because they skip img_BG, hold an empty step, start with a slash, go on
    // below the last widget or use an unknown name. A name search misses in the same way, and it
    // also accepts a null root.
    EXPECT_EQ(Helper::seekWidgetByName(root, "nope"), nullptr);
    EXPECT_EQ(Helper::seekWidgetByName(nullptr, "btn_ok"), nullptr);

    // Pictures, texts and their sizes.
    EXPECT_EQ(ok->getContentSize(), Size(120, 48));
    EXPECT_EQ(ok->getTitleText(), "OK");
    EXPECT_EQ(ok->getTitleFontName(), "fonts/SourceHanSans-Normal.otf");
    EXPECT_EQ(ok->getPressedTexture().file, "game_field/ui/sample/btn_pressed.png");
    auto* title = Helper::seekByName<Text>(root, "lb_title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->getContentSize(), Size(W(title->getString(), 20), LH(20)));
    EXPECT_EQ(title->getTextColor(), Color4B(255, 230, 120, 255));
    EXPECT_EQ(title->getLabelRenderer()->getOutlineSize(), 2);
    auto* replay = Helper::seekByPath<Button>(root, "pn_task/btn_replay");
    ASSERT_NE(replay, nullptr);
    // Hidden widgets are still found by the lookups.
    EXPECT_FALSE(replay->isVisible());
    auto* time = Helper::seekByPath<TextBMFont>(root, "pn_task/img_BG/txt_time");
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->getContentSize(), Size(W(time->getString(), 24), LH(24)));
    auto* field = Helper::seekByPath<TextField>(root, "pn_name/txt_name");
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isMaxLengthEnabled());
    EXPECT_EQ(field->getMaxLength(), 12);
    EXPECT_EQ(field->getContentSize(), Size(300, 40));
    EXPECT_TRUE(Helper::seekByPath<CheckBox>(root, "pn_name/cb_sound")->isSelected());
    EXPECT_TRUE(Helper::seekByName<Layout>(root, "pn_name")->isClippingEnabled());
    auto* task = Helper::seekByName<Layout>(root, "pn_task");
    EXPECT_EQ(task->getBackGroundColorType(), Layout::BackGroundColorType::SOLID);
    EXPECT_EQ(task->getBackGroundColorOpacity(), 128);

    // Through the scroll view's container.
    auto* sv = Helper::seekByPath<ScrollView>(root, "pn_rank/scrollview");
    ASSERT_NE(sv, nullptr);
    EXPECT_FALSE(sv->isScrollBarEnabled());
    EXPECT_EQ(sv->getInnerContainerSize(), Size(380, 720));
    // The path goes straight from the scroll view to pn_player: the inner container between them
    // is not a step of its own.
    auto* name = Helper::seekByPath<Text>(root, "pn_rank/scrollview/pn_player/lb_name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->getString(), "Player");
    EXPECT_EQ(Helper::seekByPath<Slider>(root, "pn_rank/slider")->getRotation(), 90);
}

TEST_F(LayoutReaderTest, ThePanelIsTouchedThroughTheInputDriver) {
    Widget* root = load();
    ASSERT_NE(root, nullptr);
    scene->addChild(root);
    std::vector<int> clicked;
    // One listener serves all three buttons and tells them apart by tag. It keeps ENDED only, so a
    // tap adds one entry instead of one for each touch phase.
    auto onClick = [&](Ref* sender, Widget::TouchEventType t) {
        if (t == Widget::TouchEventType::ENDED) clicked.push_back(static_cast<Node*>(sender)->getTag());
    };
    Helper::seekByName<Button>(root, "btn_ok")->addTouchEventListener(onClick);
    Helper::seekByPath<Button>(root, "pn_name/btn_ok")->addTouchEventListener(onClick);
    auto* replay = Helper::seekByPath<Button>(root, "pn_task/btn_replay");
    replay->addTouchEventListener(onClick);

    InputDriver input;
    input.tap({640, 100});             // btn_ok of the root
    // The sums are the panel's position plus the widget's position inside it, so the tap lands at
    // (350, 260).
    input.tap({100 + 250, 200 + 60});  // btn_ok of pn_name
    input.tap({40 + 340, 560 + 60});   // the hidden replay button takes nothing
    // The replay button has the same listener, so a touch that reached it would show up here as a
    // third tag.
    EXPECT_EQ(clicked, (std::vector<int>{20003, 20658}));

    // Typing into the name field.
    input.tap({100 + 250, 200 + 150});
    auto* field = Helper::seekByPath<TextField>(root, "pn_name/txt_name");
    EXPECT_TRUE(field->isAttachedWithIME());
    field->insertText("A very long player name");
    // The layout file limits this field to 12 characters, and the space after "long" is the
    // twelfth.
    EXPECT_EQ(field->getString(), "A very long ");
    // The attached field is static state, so the keyboard is given up before the test ends.
    field->detachWithIME();
}

TEST_F(LayoutReaderTest, ForeignMissingAndTruncatedFilesGiveNullAndAContentError) {
    // A file of another format: the sprite sheet beside the layout is good JSON without our tag.
    EXPECT_EQ(load("game_field/ui/sample/SamplePanel0.json"), nullptr);
    EXPECT_EQ(errorBoxes(), 1u);
    // The message names the format the reader expected.
    EXPECT_NE(engine::messageBoxes().back().message.find("isogame-layout"), std::string::npos);

    EXPECT_EQ(load("game_field/ui/sample/None.ExportJson"), nullptr);
    // The boxes were not cleared in between, so the count is one for each failed load.
    EXPECT_EQ(errorBoxes(), 2u);

    std::string good = FileUtils::getInstance()->getStringFromFile(kSample);
    ASSERT_FALSE(good.empty());
    // The cuts run from an empty text to one that lacks just its last two characters. Two are
    // dropped so that the closing brace goes even when a newline follows it.
    for (size_t cut : {size_t(0), size_t(1), good.size() / 3, good.size() / 2, good.size() - 2}) {
        // Without this the boxes of earlier cuts would add up and the count of 1 would hold for
        // the first cut alone.
        clearMessageBoxes();
        EXPECT_EQ(GUIReader::getInstance()->widgetFromJsonString(good.substr(0, cut), kSample), nullptr) << cut;
        EXPECT_EQ(errorBoxes(), 1u) << cut;
    }
}

TEST_F(LayoutReaderTest, BrokenWidgetsRefuseTheWholeFile) {
    // Wraps a root widget in a valid header, so that a case fails because of the widget and
    // nothing else.
    auto doc = [](const std::string& root) {
        return std::string("{\"format\": \"isogame-layout\", \"version\": 1, \"root\": ") + root + "}";
    };
    std::string deep = "{\"type\": \"Panel\"}";
    // 70 wraps around the innermost panel make 71 levels, past the limit of 64.
    for (int i = 0; i < 70; ++i) deep = "{\"type\": \"Panel\", \"children\": [" + deep + "]}";
    // Each case pairs a layout with a piece of the error it must cause; the rest of the message is
    // free to change. The first three cases skip doc() because the header or the outermost value
    // is what they break.
    struct Case {
        std::string text, error;
    } cases[] = {
        {"{\"format\": \"isogame-layout\", \"version\": 2, \"root\": {\"type\": \"Panel\"}}", "unknown version"},
        {"{\"format\": \"isogame-layout\", \"version\": 1}", "no \"root\""},
        {"[1, 2]", "not a JSON object"},
        {doc("{\"type\": \"Spinner\"}"), "unknown widget type"},
        {doc("{\"type\": \"Panel\", \"width\": \"wide\"}"), "\"width\" must be a number"},
        {doc("{\"type\": \"Panel\", \"width\": -5}"), "must not be negative"},
        {doc("{\"type\": \"Panel\", \"opacity\": 300}"), "\"opacity\" is out of range"},
        {doc("{\"type\": \"Panel\", \"color\": [255, 0]}"), "\"color\" must be"},
        {doc("{\"type\": \"Panel\", \"children\": [{\"type\": \"Button\", \"name\": \"b\", \"tag\": 1.5}]}"),
         "root/b: \"tag\" must be an integer"},
        {doc("{\"type\": \"Panel\", \"children\": {}}"), "\"children\" must be an array"},
        {doc("{\"type\": \"ImageView\", \"texture\": {\"file\": \"a.png\", \"frame\": \"b\"}}"), "\"texture\" must be"},
        {doc("{\"type\": \"Panel\", \"x\": 1e300}"), "\"x\" is out of range"},
        {doc(deep), "nested deeper than 64 levels"},
    };
    for (const Case& c : cases) {
        clearMessageBoxes();
        EXPECT_EQ(GUIReader::getInstance()->widgetFromJsonString(c.text, "game_field/ui/t.ExportJson"), nullptr)
            << c.error;
        // The error of a nested widget carries its path: the bad tag of button "b" is reported
        // under "root/b", although the root has no name in that layout.
        EXPECT_NE(GUIReader::getInstance()->getLastError().find(c.error), std::string::npos)
            << GUIReader::getInstance()->getLastError();
        // An ASSERT, because the next line reads the first box and must not run on an empty list.
        ASSERT_EQ(engine::messageBoxes().size(), 1u);
        EXPECT_EQ(engine::messageBoxes()[0].title, "error");
    }
    // Unknown members are ignored.
    EXPECT_NE(GUIReader::getInstance()->widgetFromJsonString(doc("{\"type\": \"Panel\", \"future\": [1]}"), "t"),
              nullptr);
}
