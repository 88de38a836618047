// The secrets panel over the sample stage's object list and lists of our own.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Scene/FinalChoice.h"
#include "Scene/GameGallery.h"
#include "Scene/GameGalleryTip.h"
#include "Scene/GameShare.h"
#include "Scene/SceneUtil.h"
#include "engine/FileUtils.h"
#include "engine/Image.h"
#include "engine/ui/LayoutReader.h"
#include "engine/ui/ScrollView.h"
#include "tests/scene_gallery/GalleryFixture.h"

using engine::ui::Helper;
using engine::ui::Widget;

namespace gallery_test {
namespace {

// Exercises the GameGallery panel: it loads a stage's list of pictures, marks those whose objects
// were discovered, and reports showing and hiding through a lock callback. SetUp puts the scratch
// folder ahead of the data folder, so writeList can supply lists that the panel then loads like
// real ones. The usual order is writeList if needed, load, discover, and then
// setGalleryVisible(true), which brings the hooks and the count up to date. Lock events are
// collected in one list, where 1 stands for shown and 2 for hidden.
class Panel : public Gallery {
protected:
    void SetUp() override {
        Gallery::SetUp();
        panel = GameGallery::create();
        ASSERT_NE(panel, nullptr);
        scene->addChild(panel, 5);
        // The callback also checks that the panel passes itself as the node.
        panel->setScreenLockCallback_gallery([this](engine::Node* n, int e) {
            EXPECT_EQ(n, panel);
            events.push_back("lock " + std::to_string(e));
        });
        // Lists of our own below the scratch folder, found before the data folder.
        engine::FileUtils::getInstance()->setSearchPaths(
            {scratch.string() + "/", (test_support::sourceDir() / "data").string() + "/"});
    }
    // Loads the stage's list and hides the panel, as the HUD does.
    void load(std::string stageName) {
        panel->loadObjJson(stageName);
        panel->setGalleryVisible(false);
        // Drops whatever loading and hiding reported, so a test sees only the events it causes
        // itself.
        events.clear();
    }
    // A list of our own: pictures (name, with a tip button or not), the list's height.
    void writeList(const std::string& stageName, const std::vector<std::pair<std::string, bool>>& pictures,
                   int height) {
        // The layout is put together as JSON text. Pictures stand 50 apart from x = 80, and a tip
        // button is written as a child of its picture, named after it with "_tip", which is where
        // the panel expects to find it before moving it.
        std::string children;
        int x = 80;
        for (const auto& [name, tip] : pictures) {
            if (!children.empty()) children += ",\n";
            children += R"({ "type": "ImageView", "name": ")" + name + R"(", "x": )" + std::to_string(x) +
                        R"(, "y": 200, "texture": "obj_lantern.png")";
            if (tip)
                children += R"(, "children": [{ "type": "Button", "name": ")" + name +
                            R"(_tip", "x": 70, "y": 20, "normal": "btn_tip.png" }])";
            children += " }";
            x += 50;
        }
        // The folder and the file name repeat the path the panel builds from the stage name; with
        // another name the list would count as missing.
        const auto dir = scratch / "game_field/ui/GameGallery";
        std::filesystem::create_directories(dir);
        // The stream is a temporary, so the file is flushed and closed at the end of the
        // statement, before a test loads it.
        std::ofstream(dir / ("UiObjListPos_" + stageName + ".ExportJson"))
            << R"({ "format": "isogame-layout", "version": 1, "root": { "type": "Panel", "name": "pn_list", "width": 680, "height": )"
            << height << R"(, "children": [)" << children << "] } }";
    }
    std::string countText() {
        auto* t = Helper::seekByPath<engine::ui::TextBMFont>(panel->getLayout(), "img_bottom/txt_count");
        return t ? t->getString() : "<none>";
    }
    // Serves for pictures and tip buttons alike, since after loading both hang on the list. The
    // result is null if the name is not there.
    Widget* listChild(const std::string& name) {
        return dynamic_cast<Widget*>(Helper::childByName(panel->getObjList(), name));
    }
    // False means a hidden hook, but also a missing picture or a missing hook. The spelling
    // "img_hock" is the name the panel gives the node and has to match it.
    bool hooked(const std::string& picture) {
        Widget* p = listChild(picture);
        engine::Node* hook = p ? p->getChildByName("img_hock") : nullptr;
        return hook && hook->isVisible();
    }
    Widget* shelter() { return Helper::seekWidgetByName(panel->getLayout(), "pn_shelter"); }
    using E = std::vector<std::string>;

    GameGallery* panel = nullptr;
    std::vector<std::string> events;
};

TEST_F(Gallery, EachLayoutHoldsEveryWidgetItsPanelNames) {
    // Each layout path with the widget names looked up in it. The test runs on the plain fixture,
    // without a panel, so a failure points at the layout file itself.
    const struct {
        const char* path;
        std::vector<const char*> widgets;
    } layouts[] = {
        {GameGallery::kLayout,
         {"img_bg", "img_blood", "img_title", "btn_X", "scrollview", "slider", "pn_shelter", "img_bottom",
          "txt_count"}},
        {"game_field/ui/GameGallery/UiObjListPos_meadow.ExportJson",
         {"img_hid_lantern", "img_hid_lantern_tip", "img_hid_scarecrow", "img_hid_scarecrow_tip"}},
        {GameGalleryTip::kLayout, {"img_BG", "img_exclamation", "lb_find", "lb_name"}},
        {GameShare::kLayout,
         {"btn_X", "pn_btns", "btn_chirr", "btn_wendle", "btn_wb", "btn_facebook", "pn_share", "img_share", "lb_share",
          "lb_kill", "lb_soul", "pn_black"}},
        {FinalChoice::kLayout, {"img_bg", "btn_save", "btn_not", "btn_x", "btn_share", "img_text"}},
    };
    for (const auto& l : layouts) {
        Widget* root = engine::ui::GUIReader::getInstance()->widgetFromJsonFile(l.path);
        ASSERT_NE(root, nullptr) << l.path;
        for (const char* n : l.widgets) EXPECT_NE(Helper::seekWidgetByName(root, n), nullptr) << l.path << " " << n;
    }
    // The paths the panels take.
    Widget* gallery = engine::ui::GUIReader::getInstance()->widgetFromJsonFile(GameGallery::kLayout);
    // The search by path also proves the nesting, which the search by name above does not.
    EXPECT_NE(Helper::seekWidgetByPath(gallery, "img_bg/img_blood/img_title"), nullptr);
    EXPECT_NE(Helper::seekWidgetByPath(gallery, "img_bottom/txt_count"), nullptr);
    // The pictures the panels load by name.
    for (const char* file : {GameGallery::kTitlePicture, GameGallery::kHookPicture})
        EXPECT_TRUE(engine::FileUtils::getInstance()->isFileExist(file)) << file;
}

TEST_F(Panel, TheMeadowListGetsHooksAndTipButtonsOnTheList) {
    load("meadow");
    // Two pictures; their tip buttons are not counted.
    EXPECT_EQ(panel->getMaxCount(), 2);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(panel->getObjList()->getParent(), panel->getScrollView()->getInnerContainer());
    EXPECT_EQ(panel->getObjList()->getLocalZOrder(), 8);
    EXPECT_EQ(panel->getScrollView()->getInnerContainerSize(), engine::Size(680, 420));
    for (const char* name : {"img_hid_lantern", "img_hid_scarecrow"}) {
        Widget* picture = listChild(name);
        ASSERT_NE(picture, nullptr) << name;
        engine::Node* hook = picture->getChildByName("img_hock");
        ASSERT_NE(hook, nullptr) << name;
        EXPECT_FALSE(hook->isVisible());
        EXPECT_EQ(hook->getLocalZOrder(), 1);
        EXPECT_FLOAT_EQ(hook->getPositionX(), 0.5f * picture->getContentSize().width);
        EXPECT_FLOAT_EQ(hook->getPositionY(), 0.8f * picture->getContentSize().height);
        // The tip button left the picture for the list, at the same place.
        EXPECT_EQ(picture->getChildByName(std::string(name) + "_tip"), nullptr);
        // The button's position is converted on the move: the offset inside the picture becomes a
        // place on the list, level with the picture's x and 50 below its y.
        Widget* tip = listChild(std::string(name) + "_tip");
        ASSERT_NE(tip, nullptr) << name;
        EXPECT_EQ(tip->getTag(), GameGallery::kTagTip);
        EXPECT_FLOAT_EQ(tip->getPositionX(), picture->getPositionX());
        EXPECT_FLOAT_EQ(tip->getPositionY(), picture->getPositionY() - 50.f);
    }
    // Nothing found yet.
    panel->setGalleryVisible(true);
    EXPECT_EQ(countText(), "0/2");
    EXPECT_EQ(events, (E{"lock 1"}));
    EXPECT_TRUE(listChild("img_hid_lantern_tip")->isVisible());
}

TEST_F(Panel, FoundObjectsShowTheirHookAndLoseTheirTip) {
    load("meadow");
    // The discovery comes after loading, so the hooks and the count have to be worked out when the
    // panel is shown, not when the list is read.
    ASSERT_TRUE(discover(1));  // the lantern
    ASSERT_TRUE(discover(3));  // the well: not in the list, not counted
    panel->setGalleryVisible(true);
    // Two discoveries but one match: the count follows the pictures in the list, not the number of
    // objects found.
    EXPECT_EQ(countText(), "1/2");
    EXPECT_TRUE(hooked("img_hid_lantern"));
    EXPECT_FALSE(listChild("img_hid_lantern_tip")->isVisible());
    EXPECT_FALSE(hooked("img_hid_scarecrow"));
    EXPECT_TRUE(listChild("img_hid_scarecrow_tip")->isVisible());
    // The marks only grow: the next show keeps them and adds the new one.
    panel->setGalleryVisible(false);
    ASSERT_TRUE(discover(2));
    panel->setGalleryVisible(true);
    EXPECT_EQ(countText(), "2/2");
    EXPECT_TRUE(hooked("img_hid_lantern"));
    EXPECT_TRUE(hooked("img_hid_scarecrow"));
    // Show, hide, show: each change is reported once and in order.
    EXPECT_EQ(events, (E{"lock 1", "lock 2", "lock 1"}));
}

TEST_F(Panel, ThreeOfTwelve) {
    // A picture belongs to an object when its name is "img_" plus the armaName in the fixture's
    // type table, so these three match objects 1 to 3. The nine extras match none and only raise
    // the total to 12.
    std::vector<std::pair<std::string, bool>> pictures = {
        {"img_hid_lantern", true}, {"img_hid_scarecrow", true}, {"img_hid_well", false}};
    for (int i = 1; i <= 9; ++i) pictures.push_back({"img_extra_" + std::to_string(i), i % 2 == 0});
    writeList("twelve", pictures, 300);
    load("twelve");
    for (int id : {1, 2, 3}) ASSERT_TRUE(discover(id));
    panel->setGalleryVisible(true);
    EXPECT_EQ(countText(), "3/12");
    EXPECT_TRUE(hooked("img_hid_well"));  // a found picture without a tip button
    EXPECT_FALSE(hooked("img_extra_1"));
}

TEST_F(Panel, TheGuideForcesTheCountAndCoversTheListThenGivesTheRealCountBack) {
    // Eight of the twelve pictures have tip buttons, which join the list's children.
    std::vector<std::pair<std::string, bool>> pictures;
    // Twelve pictures and eight tip buttons make 20 children of the list, so a total taken from
    // the children would be wrong here.
    for (int i = 1; i <= 12; ++i) pictures.push_back({"img_extra_" + std::to_string(i), i <= 8});
    writeList("twelve", pictures, 300);
    load("twelve");
    EXPECT_FALSE(shelter()->isVisible());
    EXPECT_EQ(shelter()->getLocalZOrder(), 10);
    // The forced 2 replaces the total, and the second argument shows the cover.
    panel->forceSetUI(2, true);
    EXPECT_EQ(panel->getMaxCount(), 2);
    EXPECT_TRUE(shelter()->isVisible());
    panel->setGalleryVisible(true);
    EXPECT_EQ(countText(), "0/2");
    // A value of -1 stands for "no forced count" and brings the real total back; 0 below does the
    // same and does not make the total 0.
    panel->forceSetUI(-1, false);
    EXPECT_EQ(panel->getMaxCount(), 12);  // the pictures, not the pictures and the tip buttons
    EXPECT_FALSE(shelter()->isVisible());
    panel->forceSetUI(0, false);
    EXPECT_EQ(panel->getMaxCount(), 12);
}

TEST_F(Panel, StagesWithoutAListOpenEmpty) {
    // Something has been found already, so "0/0" shows that a discovery without a picture is not
    // counted.
    ASSERT_TRUE(discover(1));
    for (const char* name : {"demo1", "tutorial", "test1", "test2"}) {
        // A new panel for each name, so no list or count is left from the one before.
        GameGallery* p = GameGallery::create();
        scene->addChild(p);
        std::string stageName = name;
        p->loadObjJson(stageName);
        EXPECT_EQ(p->getObjList(), nullptr) << name;
        EXPECT_EQ(p->getMaxCount(), 0) << name;
        // Showing must work although the object list is null.
        p->setGalleryVisible(true);
        auto* t = Helper::seekByPath<engine::ui::TextBMFont>(p->getLayout(), "img_bottom/txt_count");
        EXPECT_EQ(t->getString(), "0/0") << name;
        p->removeFromParent();
    }
    // A stage whose list file is missing is empty too, with a log line.
    std::string missing = "nowhere";
    panel->loadObjJson(missing);
    EXPECT_EQ(panel->getMaxCount(), 0);
    EXPECT_GE(Count("object list \"game_field/ui/GameGallery/UiObjListPos_nowhere.ExportJson\" not read"), 1);
}

TEST_F(Panel, TheSliderShowsOnlyForAListTallerThan420) {
    // 420 and 421 sit on either side of the limit: at 420 the slider is still hidden.
    writeList("h420", {{"img_a", false}}, 420);
    writeList("h421", {{"img_a", false}}, 421);
    load("h420");
    EXPECT_FALSE(panel->getSlider()->isVisible());
    // A second panel keeps the first list's container size and slider state out of the check.
    GameGallery* tall = GameGallery::create();
    scene->addChild(tall);
    std::string name = "h421";
    tall->loadObjJson(name);
    EXPECT_TRUE(tall->getSlider()->isVisible());
    EXPECT_EQ(tall->getScrollView()->getInnerContainerSize().height, 421.f);
}

TEST_F(Panel, TheFirstScrollAfterLoadingLeavesTheSliderAtTheTop) {
    writeList("tall", {{"img_a", false}, {"img_b", false}}, 1420);
    int scrolls = 0;
    engine::ui::ScrollView* view = panel->getScrollView();
    // Loading sizes the container, which moves it: that first scrolling event is skipped.
    view->addEventListener([&](engine::Ref* s, engine::ui::ScrollView::EventType e) {
        scrolls += e == engine::ui::ScrollView::EventType::SCROLLING;
        panel->scrollEvent(s, int(e));
    });
    // 37 is only a recognisable value: if the first event were handled, the slider would move away
    // from it.
    panel->getSlider()->setPercent(37);
    load("tall");
    // Without at least one event during loading, the unchanged slider would prove nothing.
    EXPECT_GE(scrolls, 1);
    EXPECT_EQ(panel->getSlider()->getPercent(), 37);
    panel->getSlider()->setPercent(0);
    // From the second event on the slider follows the list, so half way down gives 50.
    view->jumpToPercentVertical(50.f);
    EXPECT_EQ(panel->getSlider()->getPercent(), 50);
    view->jumpToBottom();
    EXPECT_EQ(panel->getSlider()->getPercent(), 100);
    // The slider moves the list.
    panel->getSlider()->setPercent(0);
    // The list stands at the bottom at this point, so reaching 0 shows that the callback moved it.
    panel->sliderCallback(panel->getSlider(), int(engine::ui::Slider::EventType::ON_PERCENTAGE_CHANGED));
    EXPECT_FLOAT_EQ(view->getScrolledPercentVertical(), 0.f);
    // Other events of the slider move nothing.
    panel->getSlider()->setPercent(100);
    // The slider says 100, but letting go of the ball is not a change of percentage, so the list
    // stays at 0.
    panel->sliderCallback(panel->getSlider(), int(engine::ui::Slider::EventType::ON_SLIDEBALL_UP));
    EXPECT_FLOAT_EQ(view->getScrolledPercentVertical(), 0.f);
}

TEST_F(Panel, CloseButtonAndTipButton) {
    load("meadow");
    panel->setGalleryVisible(true);
    // Removes the event from showing, so the last line sees only the one from closing.
    events.clear();
    Widget* tip = listChild("img_hid_scarecrow_tip");
    tap(tip, [this](engine::Ref* s, Touch t) { panel->onClickUiW(s, t); });
    ASSERT_TRUE(box()->IsShown());
    // The tag marks the shared message box as the gallery's own while the tip is up.
    EXPECT_EQ(box()->getTag(), GameGallery::kMsgBoxTag);
    EXPECT_EQ(box()->GetStyle(), 17u);
    EXPECT_EQ(box()->GetCaptionText(), "");
    EXPECT_EQ(box()->GetMessageText(), scene_util::Word(15));
    EXPECT_FALSE(scene_util::Word(15).empty());
    box()->Close(UIMsgBox::CODE_OK);
    // Closing gives the tag up again, so a later user of the box is not taken for the gallery.
    EXPECT_EQ(box()->getTag(), -1);

    tap(Helper::seekWidgetByName(panel->getLayout(), "btn_X"),
        [this](engine::Ref* s, Touch t) { panel->onClickUiW(s, t); });
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(played(), "nom_button_click_2");
    EXPECT_EQ(events, (E{"lock 2"}));
}

TEST_F(Panel, TheBackKeyInEachState) {
    load("meadow");
    // Sends the end of the touch directly. The ASSERT leaves only the lambda, not the test that
    // calls it.
    auto openTip = [&]() {
        panel->onClickUiW(listChild("img_hid_lantern_tip"), Touch::ENDED);
        ASSERT_TRUE(box()->IsShown());
    };
    // Hidden, nothing open: nothing happens.
    EXPECT_FALSE(panel->TryToCloseGallery());
    EXPECT_TRUE(events.empty());
    // Open: the panel closes.
    panel->setGalleryVisible(true);
    EXPECT_TRUE(panel->TryToCloseGallery());
    EXPECT_FALSE(panel->isVisible());
    // Open with its tip box: both close.
    panel->setGalleryVisible(true);
    openTip();
    EXPECT_TRUE(panel->TryToCloseGallery());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(box()->IsShown());
    // Hidden with its tip box still up: the box closes.
    panel->setGalleryVisible(true);
    openTip();
    // Hiding the panel does not take its tip box along, which creates the state with only the box
    // left.
    panel->setGalleryVisible(false);
    events.clear();
    EXPECT_TRUE(panel->TryToCloseGallery());
    EXPECT_FALSE(box()->IsShown());
    // Only the box was closed, so no second hide is reported.
    EXPECT_TRUE(events.empty());
    // Another screen's box stays.
    box()->SetStyle(17);
    box()->InitTexts(nullptr, "other");
    ASSERT_TRUE(box()->Show());
    // With a tag that is not the gallery's, the box counts as someone else's: the key returns
    // false and leaves it up.
    box()->setTag(13);
    EXPECT_FALSE(panel->TryToCloseGallery());
    EXPECT_TRUE(box()->IsShown());
    box()->CloseMandatory();
}

// The rendered panel with the lantern found: its hook over the lantern, none over the scarecrow,
// and the count "1/2". GAME_PICTURE_OUT names a file to keep the frame in.
TEST_F(Panel, PictureOfThePanelWithOneObjectFound) {
    engine::Renderer::getInstance()->attach(engine::Director::getInstance());
    load("meadow");
    ASSERT_TRUE(discover(1));
    panel->setGalleryVisible(true);
    // One frame passes between showing the panel and drawing it.
    Frames(1);
    engine::Image* img = engine::Renderer::getInstance()->renderFrame();
    ASSERT_NE(img, nullptr);
    if (const char* out = std::getenv("GAME_PICTURE_OUT")) img->saveToFile(out);
    // World y grows upwards while image rows run from the top, so the row is height - 1 - y; in an
    // image 720 high, y = 0 is row 719. Each pixel takes 4 bytes.
    auto at = [img](int x, int y) {
        return &img->data()[size_t((img->getHeight() - 1 - y) * img->getWidth() + x) * 4];
    };
    // Green hook pixels inside each picture's hook square (list at (300, 140), pictures 140 wide).
    auto green = [&](Widget* picture) {
        // The hook's centre inside a picture 140 wide and high: 0.5 * 140 = 70 and 0.8 * 140 =
        // 112. The loops cover 24 pixels on each side of it.
        const engine::Vec2 c = picture->convertToWorldSpace(engine::Vec2(70.f, 112.f));
        int n = 0;
        for (int y = int(c.y) - 24; y < int(c.y) + 24; ++y)
            for (int x = int(c.x) - 24; x < int(c.x) + 24; ++x) {
                const uint8_t* p = at(x, y);
                // A pixel counts as green when its second channel is strong and the first and
                // third are weak, which leaves out white and grey.
                n += p[1] > 200 && p[0] < 80 && p[2] < 100;
            }
        return n;
    };
    // The found picture needs only clearly more than a few pixels, so small drawing differences do
    // not matter; the other must have none.
    EXPECT_GT(green(listChild("img_hid_lantern")), 50);
    EXPECT_EQ(green(listChild("img_hid_scarecrow")), 0);
    EXPECT_EQ(countText(), "1/2");
    // The count's glyphs: lit pixels in the bottom bar around the label.
    auto* label = Helper::seekByPath<engine::ui::TextBMFont>(panel->getLayout(), "img_bottom/txt_count");
    // The middle of the label's lower edge in world coordinates; from there the loops scan 40
    // pixels to each side and the label's full height.
    const engine::Vec2 c = label->convertToWorldSpace(engine::Vec2(label->getContentSize().width / 2, 0));
    int lit = 0;
    for (int y = int(c.y); y < int(c.y + label->getContentSize().height); ++y)
        for (int x = int(c.x) - 40; x < int(c.x) + 40; ++x) lit += at(x, y)[0] > 200 && at(x, y)[1] > 200;
    EXPECT_GT(lit, 10);
}

}  // namespace
}  // namespace gallery_test
