// The developer command console: the command table, the tips list on a small widget set, opening
// and closing, and the "gms.txt" batch.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "Common/NewFileReadSLK.h"
#include "Editor/GMCommand.h"
#include "UI/UIDebugText.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/FileUtils.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Widgets.h"
#include "tests/common_table/SylkText.h"
#include "tests/editor_view/ScratchFiles.h"
#include "tests/support/ScratchFolder.h"

namespace editor_test {
namespace {

namespace fs = std::filesystem;
using Posted = std::vector<std::pair<int32_t, int32_t>>;
using TouchType = engine::ui::Widget::TouchEventType;

// The console's widgets as a small layout: a panel, the text field, the mode label and the tips
// panel with its scroll view and template button (two labels).
void buildWidgets(GMCommand& console) {
    GMCommand::Widgets w;
    w.panel = engine::ui::Layout::create();
    w.textField = engine::ui::TextField::create();
    w.typeText = engine::ui::Text::create();
    w.extraNode = engine::Node::create();
    w.tipsPanel = engine::ui::Layout::create();
    auto* model = engine::ui::Button::create();
    // The template and the scroll view are not entries of Widgets. They sit under the tips panel
    // and carry names by which they can be found.
    model->setName("Button_Tips");
    for (const char* name : {"Label_Tips", "Label_Tips_Desc"}) {
        auto* label = engine::ui::Text::create();
        label->setName(name);
        model->addChild(label);
    }
    w.tipsPanel->addChild(model);
    auto* scroll = engine::ui::ScrollView::create();
    scroll->setName("ScrollView_Tips");
    w.tipsPanel->addChild(scroll);
    // The order of these children matters, because the tests reach them by index: text field 0,
    // mode label 1, tips panel 2. In the console itself the panel is child 0 and the extra node
    // child 1.
    w.panel->addChild(w.textField);
    w.panel->addChild(w.typeText);
    w.panel->addChild(w.tipsPanel);
    console.addChild(w.panel);
    console.addChild(w.extraNode);
    console.setWidgets(w);
}

// Records what the console sends out. Command events go into posted and input events into inputs,
// so a test can compare whole sequences instead of single calls.
class Console : public ScratchFiles {
protected:
    Console() : ScratchFiles("editor_console") {}
    void SetUp() override {
        ScratchFiles::SetUp();
        engine::EventDispatcher* d = engine::Director::getInstance()->getEventDispatcher();
        listeners.push_back(d->addCustomEventListener(GMCommand::kEventCommand, [this](engine::EventCustom* e) {
            // The event data is two numbers, the command's index and its argument. They are copied
            // while the event is being handled, so nothing points into the sender's data later.
            const auto* r = static_cast<const int32_t*>(e->getUserData());
            posted.emplace_back(r[0], r[1]);
        }));
        for (const char* name : {GMCommand::kEventInputStart, GMCommand::kEventInputEnd})
            listeners.push_back(d->addCustomEventListener(name, [this, name](engine::EventCustom* e) {
                // The suffix makes a comparison with the bare event name also prove that no data
                // was sent.
                inputs.push_back(std::string(name) + (e->getUserData() ? " with data" : ""));
            }));
    }
    // The dispatcher is shared and the listeners capture this fixture, so they must be removed
    // before it dies. The builder is static as well and is reset, or the next test's console would
    // get widgets it did not ask for.
    void TearDown() override {
        engine::EventDispatcher* d = engine::Director::getInstance()->getEventDispatcher();
        for (engine::EventListener* l : listeners) d->removeEventListener(l);
        if (console) console->release();
        GMCommand::setUiBuilder(nullptr);
        engine::AutoreleasePool::getInstance()->clear();
        ScratchFiles::TearDown();
    }
    // The builder must be set before the console is created. Without it the console comes up with
    // no children. The extra reference lasts until TearDown.
    GMCommand* make(bool widgets) {
        if (widgets) GMCommand::setUiBuilder(buildWidgets);
        console = static_cast<GMCommand*>(GMCommand::createForCover());
        console->retain();
        return console;
    }
    void tips(const std::vector<std::vector<std::string>>& rows) {
        // Row one names the columns and row two is a lead row that does not become a tip, so the
        // given rows start at the third.
        std::vector<std::vector<std::string>> grid{{"str", "words", "GmType"}, {"lead row"}};
        grid.insert(grid.end(), rows.begin(), rows.end());
        test_support::putFile(root / "pkg", GMCommand::kTipsTable, "UTF8" + sylk_text::fromGrid(grid));
    }
    // The console keeps indices into its full tips list rather than copies, so the texts are
    // looked up here.
    std::vector<std::string> shownTips() {
        std::vector<std::string> out;
        for (int32_t j : console->getTipIndices()) out.push_back(console->getTips()[size_t(j)].str);
        return out;
    }
    std::vector<float> buttonYs() {
        std::vector<float> out;
        for (engine::ui::Widget* b : console->getTipButtons()) out.push_back(b->getPosition().y);
        return out;
    }

    GMCommand* console = nullptr;
    // Kept so that TearDown can remove exactly the listeners added in SetUp.
    std::vector<engine::EventListener*> listeners;
    Posted posted;
    std::vector<std::string> inputs;
};

TEST_F(Console, CommandTable) {
    make(false);
    // A command is found anywhere in the text, but "please jump stage 5" posts 0: the number is
    // read when the command comes first. The shaderstep values are sent in thousandths, so 0.25
    // becomes 250 and -1.5 becomes -1500. Numbers beyond 32 bits stop at the limit, nan becomes 0,
    // and reading ends at the first character that does not fit, so "-7x" gives -7. An unknown
    // text posts nothing.
    const struct {
        const char* text;
        Posted expected;
    } cases[] = {
        {"jump stage 12", {{1, 12}}},
        {"set stage speed 3", {{5, 3}}},
        {"shaderstep sat 0.25", {{3, 250}}},
        {"shaderstep lig -1.5", {{4, -1500}}},
        {"please jump stage 5", {{1, 0}}},
        {"lua logs", {{13, 0}}},
        {"lua log then lua repeat", {{12, 0}}},
        {"saturation preset 2", {{2, 2}}},
        {"instant state  -7x", {{11, -7}}},
        {"net print 9", {{14, 9}}},
        {"clean record", {{0, 0}}},
        {"touch log", {{17, 0}}},
        {"jump stage abc", {{1, 0}}},
        {"jump stage 99999999999", {{1, std::numeric_limits<int32_t>::max()}}},
        {"jump stage -99999999999", {{1, std::numeric_limits<int32_t>::min()}}},
        {"shaderstep sat 1e30", {{3, std::numeric_limits<int32_t>::max()}}},
        {"shaderstep sat nan", {{3, 0}}},
        {"shaderstep lig -inf", {{4, std::numeric_limits<int32_t>::min()}}},
        {"jump", {}},
        {"", {}},
        {"no such command", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        posted.clear();
        console->send_gm_to_client(c.text);
        EXPECT_EQ(posted, c.expected);
    }
    EXPECT_EQ(GMCommand::find_local_gm_index("xx erase achieve"), 7);
    EXPECT_EQ(GMCommand::find_local_gm_index("nothing"), -1);
    for (const std::string& entry : GMCommand::localCommands()) EXPECT_LE(entry.size(), 25u);
}

TEST_F(Console, CommandWritesItsDebugLine) {
    // The console is not handed this object, so it has to exist before the command is sent.
    UIDebugText* text = UIDebugText::create();
    ASSERT_NE(text, nullptr);
    text->retain();
    make(false);
    console->send_gm_to_client("set stage speed 4");
    console->send_gm_to_client("unknown");
    ASSERT_FALSE(text->lines().empty());
    // The line shows the table's entry and not the typed text, so the 4 is missing. It is still
    // the last line because the unknown command writes none.
    EXPECT_EQ(text->lines().back(), "GM LOCAL: set stage speed ");
    text->release();
}

TEST_F(Console, BatchRunsInFileOrderThenPosts) {
    make(false);
    // The first line ends in a carriage return and line feed, which must not spoil the number 3.
    // The comment, the empty line and the unknown command post nothing.
    test_support::putFile(root / "pkg", GMCommand::kBatchFile,
                          "jump stage 3\r\n# a comment\n\nnot a command\nset stage speed 2\nload cmds from file\n"
                          "touch log\n");
    console->send_gm_to_client("load cmds from file");
    EXPECT_EQ(posted, (Posted{{1, 3}, {5, 2}, {15, 0}, {17, 0}, {15, 0}}))
        << "the nested line is posted without running the batch again; the command posts last";
    posted.clear();
    fs::remove(root / "pkg" / GMCommand::kBatchFile);
    console->send_gm_to_client("load cmds from file");
    EXPECT_EQ(posted, (Posted{{15, 0}})) << "no file: only the command itself";
}

TEST_F(Console, ShippedConsoleHasNoWidgetAndIgnoresItsHandlers) {
    // A tip is on disk, so the empty button list below comes from the missing widgets and not from
    // an empty table.
    tips({{"jump stage ", "go", "=0"}});
    make(false);
    EXPECT_EQ(console->getChildrenCount(), 0u);
    console->LoadGmLocalCommand();
    console->UpdateGmCommandTips();
    console->changeCmdType(nullptr, TouchType::ENDED);
    // The open state is kept even though there is no panel to show.
    console->changeState(true, 1.f);
    EXPECT_TRUE(console->isOpen());
    EXPECT_TRUE(console->getTipButtons().empty());
    EXPECT_EQ(console->getChildrenCount(), 0u);
}

TEST_F(Console, TipsLayoutAndLists) {
    // The third column sorts the tips: "=0" is a local command, "=1" a net command. Four of these
    // six are local.
    tips({{"jump stage (id)", "go to a stage", "=0"},
          {"jump back", "", "=0"},
          {"set stage speed ", "speed", "=0"},
          {"jumbo", "big", "=0"},
          {"net reset", "server", "=1"},
          {"net print ", "print", "=1"}});
    make(true);
    console->LoadGmLocalCommand();
    ASSERT_EQ(console->getTips().size(), 6u);
    EXPECT_TRUE(console->getTips()[4].GmType);
    auto* field = dynamic_cast<engine::ui::TextField*>(console->getChildren().front()->getChildren().front());
    ASSERT_NE(field, nullptr);

    field->setString("jum");
    console->UpdateGmCommandTips();
    EXPECT_EQ(shownTips(), (std::vector<std::string>{"jump stage (id)", "jump back", "jumbo"}));
    // Buttons are 82 high and placed by their centres from the top down: 580 - 41 = 539, then 82
    // less each time.
    EXPECT_EQ(buttonYs(), (std::vector<float>{539.f, 457.f, 375.f}));
    engine::ui::Widget* first = console->getTipButtons()[0];
    auto* scroll = dynamic_cast<engine::ui::ScrollView*>(first->getParent()->getParent());
    ASSERT_NE(scroll, nullptr) << "tips go into the scroll view's inner container";
    // Three buttons need 246, less than the panel, so the inner height stays at its least value of
    // 580.
    EXPECT_EQ(scroll->getInnerContainerSize().height, 580.f);
    EXPECT_EQ(scroll->getInnerContainerSize().width, 430.f);
    // The tag is 8000 plus the place in the shown list; SelectEvent uses it to tell which tip was
    // touched.
    EXPECT_EQ(first->getTag(), 8000);
    EXPECT_EQ(console->getTipButtons()[2]->getTag(), 8002);
    auto label = [](engine::ui::Widget* b, const char* name) {
        return dynamic_cast<engine::ui::Text*>(b->getChildByName(name))->getString();
    };
    EXPECT_EQ(label(first, "Label_Tips"), "jump stage (id)");
    EXPECT_EQ(label(first, "Label_Tips_Desc"), "go to a stage");

    // Ten matches: the list grows past the panel.
    std::vector<std::vector<std::string>> ten;
    for (int i = 0; i < 10; ++i) ten.push_back({"ten " + std::to_string(i), "", "=0"});
    tips(ten);
    // A table once read is kept in memory, so it is released here; otherwise the load would not
    // see the new file.
    NewFileReadSLK::OptimizeReleaseAll();
    console->LoadGmLocalCommand();
    field->setString("ten");
    console->UpdateGmCommandTips();
    ASSERT_EQ(console->getTipButtons().size(), 10u);
    // Ten buttons need 10 * 82 = 820, which is more than 580. The first centre is then 820 - 41 =
    // 779 and the last one 41.
    EXPECT_EQ(scroll->getInnerContainerSize().height, 820.f);
    EXPECT_EQ(console->getTipButtons()[0]->getPosition().y, 779.f);
    EXPECT_EQ(console->getTipButtons()[9]->getPosition().y, 41.f);

    // An empty text offers the whole local list; fewer matches drop the spare buttons.
    field->setString("");
    console->UpdateGmCommandTips();
    // Loading appends to the tips already there: the four local ones of the first table plus these
    // ten make 14. The two net commands are left out.
    EXPECT_EQ(shownTips().size(), 14u);
    field->setString("set");
    console->UpdateGmCommandTips();
    EXPECT_EQ(shownTips(), (std::vector<std::string>{"set stage speed "}));
    EXPECT_EQ(console->getTipButtons().size(), 1u);
    EXPECT_EQ(scroll->getInnerContainerSize().height, 580.f);

    // The net list.
    auto* mode = dynamic_cast<engine::ui::Text*>(console->getChildren().front()->getChildren()[1]);
    ASSERT_NE(mode, nullptr);
    field->setString("");
    console->changeCmdType(nullptr, TouchType::BEGAN);
    EXPECT_FALSE(console->getCmdType()) << "only the touch end switches";
    console->changeCmdType(nullptr, TouchType::ENDED);
    EXPECT_TRUE(console->getCmdType());
    EXPECT_EQ(mode->getString(), "NetCmd");
    // Switching refreshes the list by itself, with no call to UpdateGmCommandTips.
    EXPECT_EQ(shownTips(), (std::vector<std::string>{"net reset", "net print "}));
    console->changeCmdType(nullptr, TouchType::ENDED);
    EXPECT_EQ(mode->getString(), "LocalCmd");

    // No match hides the panel.
    field->setString("zzz");
    console->UpdateGmCommandTips();
    EXPECT_TRUE(console->getTipButtons().empty());
    // Child 2 of the panel is the tips panel, which is hidden while the rest of the console stays.
    engine::Node* panel = console->getChildren().front()->getChildren()[2];
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(Console, ChoosingATip) {
    tips({{"jump stage (id)", "", "=0"}, {"jump back", "", "=0"}, {"erase achieve", "", "=0"}});
    make(true);
    console->LoadGmLocalCommand();
    auto* field = dynamic_cast<engine::ui::TextField*>(console->getChildren().front()->getChildren().front());
    ASSERT_NE(field, nullptr);
    field->setString("jump");
    console->UpdateGmCommandTips();
    ASSERT_EQ(console->getTipButtons().size(), 2u);
    engine::ui::Widget* second = console->getTipButtons()[1];
    console->SelectEvent(second, TouchType::BEGAN);
    // The start of a touch leaves the text alone, since it may still turn into a scroll.
    EXPECT_EQ(field->getString(), "jump");
    console->SelectEvent(second, TouchType::ENDED);
    EXPECT_EQ(field->getString(), "jump back");
    EXPECT_EQ(engine::ui::TextField::getAttachedField(), field) << "the keyboard opens";
    // Choosing a tip filters the list again by the new text, and "jump back" matches just itself.
    EXPECT_EQ(console->getTipButtons().size(), 1u);

    field->setString("jump");
    console->UpdateGmCommandTips();
    console->SelectEvent(console->getTipButtons()[0], TouchType::ENDED);
    // The blank before the bracket stays, so the number can be typed straight after it.
    EXPECT_EQ(field->getString(), "jump stage ") << "cut before the first '('";

    // Tags that name no shown tip.
    field->setString("jump");
    console->UpdateGmCommandTips();
    // Two tips are shown, so the valid tags are 8000 and 8001. 7999 and 8002 are the nearest ones
    // outside, and none of these may change the text or read past the list.
    for (int tag : {7999, 8002, 8499, 8500, 0}) {
        SCOPED_TRACE(tag);
        auto* other = engine::ui::Button::create();
        other->setTag(tag);
        console->SelectEvent(other, TouchType::ENDED);
        EXPECT_EQ(field->getString(), "jump");
    }
    console->SelectEvent(nullptr, TouchType::ENDED);
    EXPECT_EQ(field->getString(), "jump");
}

TEST_F(Console, OpeningAndClosing) {
    tips({{"touch log", "", "=0"}});
    make(true);
    console->LoadGmLocalCommand();
    engine::Node* panel = console->getChildren().front();
    auto* field = dynamic_cast<engine::ui::TextField*>(panel->getChildren().front());
    engine::Node* extra = console->getChildren()[1];
    // The second argument is the panel's scale, set as it opens.
    console->changeState(true, 0.75f);
    EXPECT_TRUE(console->isOpen());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FLOAT_EQ(panel->getScale(), 0.75f);
    EXPECT_TRUE(field->isVisible());
    EXPECT_TRUE(field->isTouchEnabled());
    EXPECT_TRUE(extra->isVisible());
    EXPECT_EQ(console->getTipButtons().size(), 1u) << "opening offers the tips";
    console->changeState(false, 1.f);
    EXPECT_FALSE(console->isOpen());
    EXPECT_FALSE(panel->isVisible());
    // The field must stop taking touches as well as being hidden with its panel.
    EXPECT_FALSE(field->isTouchEnabled());
    EXPECT_FALSE(extra->isVisible());
    // One start on opening and one end on closing, both without data, in that order.
    EXPECT_EQ(inputs, (std::vector<std::string>{GMCommand::kEventInputStart, GMCommand::kEventInputEnd}));
}

TEST_F(Console, MissingOrEmptyTipsTableAppendsNothing) {
    make(false);
    console->LoadGmLocalCommand();
    EXPECT_TRUE(console->getTips().empty());
    // The table now exists but holds just the column names and the lead row, so there is still no
    // tip to add.
    tips({});
    console->LoadGmLocalCommand();
    EXPECT_TRUE(console->getTips().empty());
}

}  // namespace
}  // namespace editor_test
