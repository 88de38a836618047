/*
 * Drives the shared message box from style and text to the code its callback receives, and checks
 * what may keep it from opening. The fixture starts a new director, has the task manager create
 * the box's task by name and runs one frame before it fetches the box. A test sets up the box,
 * shows it, then hands a button to the click handler or forces a close, and compares the collected
 * codes. Boxes and the loading panel block one another through shared state, so a test has to
 * close what it opened before the next box can show.
 */
#include <string>
#include <vector>

#include "Task/CCZanTaskManager.h"
#include "UI/UIMsgBox.h"
#include "UI/UiCommonMsgBox.h"
#include "UI/UiTasks.h"
#include "UiFixture.h"
#include "engine/MessageBox.h"
#include "engine/ui/Helper.h"
#include "engine/ui/Widgets.h"

namespace {

class MsgBoxTest : public ui_test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        engine::Director::destroyInstance();
        // Cleared so that no test here goes on using a scene of the director just destroyed; nodes
        // are added to the manager instead.
        scene = nullptr;
        engine::Director* d = engine::Director::getInstance();
        d->setOpenGLView(engine::GLView::createWithRect("test", engine::Rect(0, 0, 1280, 720)));
        manager = CCZanTaskManager::getInstance();
        // The manager is itself the running scene, so the task and the boxes added to it are
        // updated by Frames().
        d->runWithScene(manager);
        // Add() knows the task only by its name, so the creator has to be registered first.
        manager->SetTaskNameCreator("UiCommonMsgBox", create_UiCommonMsgBox);
        manager->Add("UiCommonMsgBox", nullptr, 0, nullptr, 3);
        Frames(1);
        box = UiCommonMsgBox::get();
    }
    // What a click on the button does.
    void Click(const char* name) {
        auto* b = engine::ui::Helper::seekByName<engine::ui::Button>(box->getLayout(), name);
        // A failed ASSERT leaves only this helper, not the test that called it, so the checks
        // after a Click still run.
        ASSERT_NE(b, nullptr) << name;
        ASSERT_TRUE(b->isVisible()) << name;
        // The handler is called directly, without a touch or a frame, so the callback has already
        // run when Click returns.
        box->onClickUiW(b);
    }
    CCZanTaskManager* manager = nullptr;
    UIMsgBox* box = nullptr;
    // Codes in order of arrival. Some callbacks add 100, so that the list also shows which
    // callback took a code.
    std::vector<int> codes;
};

TEST_F(MsgBoxTest, TheTaskHoldsTheBoxAndItsCodes) {
    EXPECT_EQ(LinkUiTasks(), 1u);
    ASSERT_NE(box, nullptr);
    EXPECT_NE(UiCommonMsgBox::getLoading(), nullptr);
    ASSERT_NE(box->getLayout(), nullptr) << "the message box layout did not load";
    EXPECT_TRUE(engine::messageBoxes().empty());

    // The rows read the style as bits: 1 shows btn_ok, 2 shows btn_cancel and 16 shows img_dark.
    // So 18 = 16 + 2 has the cancel button and the dark image, while 0x03 has both buttons and no
    // dark image.
    struct Case {
        unsigned style;
        const char* button;  // null: a forced close
        int code;
        bool ok, cancel, dark;
    };
    const Case cases[] = {
        {17, "btn_ok", 1, true, false, true}, {18, "btn_cancel", 2, false, true, true},
        {19, "btn_ok", 1, true, true, true},  {19, "btn_cancel", 2, true, true, true},
        {19, nullptr, 4, true, true, true},   {0x03, "btn_ok", 1, true, true, false},
    };
    for (const Case& c : cases) {
        codes.clear();
        box->SetStyle(c.style);
        box->InitTexts(nullptr, "Really start over?");
        box->SetCallback([this](unsigned short code) {
            codes.push_back(code);
            EXPECT_FALSE(box->IsShown());  // runs after the close
        });
        // The tag belongs to one showing: it must survive Show() and fall back to -1 with the
        // close.
        box->setTag(15);
        ASSERT_TRUE(box->Show());
        EXPECT_TRUE(box->isVisible());
        using engine::ui::Helper;
        EXPECT_EQ(Helper::seekWidgetByName(box->getLayout(), "btn_ok")->isVisible(), c.ok);
        EXPECT_EQ(Helper::seekWidgetByName(box->getLayout(), "btn_cancel")->isVisible(), c.cancel);
        EXPECT_EQ(Helper::seekWidgetByName(box->getLayout(), "img_dark")->isVisible(), c.dark);
        EXPECT_EQ(box->GetMessageText(), "Really start over?");
        EXPECT_EQ(box->getTag(), 15);
        if (c.button) Click(c.button);
        else box->CloseMandatory();
        EXPECT_EQ(codes, std::vector<int>{c.code}) << c.style;
        EXPECT_FALSE(box->isVisible());
        EXPECT_EQ(box->getTag(), -1);
        // Closed: nothing more happens.
        box->CloseMandatory();
        // A close of a hidden box answers nobody, so no 4 is added behind the first code.
        EXPECT_EQ(codes.size(), 1u);
    }
}

TEST_F(MsgBoxTest, ShowIsRefusedWhileABoxOrTheLoadingPanelIsUp) {
    box->SetStyle(17);
    box->InitTexts(nullptr, "first");
    box->SetCallback([this](unsigned short code) { codes.push_back(code); });
    ASSERT_TRUE(box->Show());
    EXPECT_FALSE(box->Show());  // already up

    // A second box outside the task: its refusal has to come from state that the boxes share, as
    // it is not shown itself.
    UIMsgBox* other = UIMsgBox::create();
    manager->addChild(other);
    other->SetStyle(17);
    EXPECT_FALSE(other->Show());  // the shared box is up
    EXPECT_FALSE(other->isVisible());
    // A refused Show() must not be counted, or the count would not return to zero when the one
    // visible box closes.
    EXPECT_EQ(UIMsgBox::ShownCount(), 1);

    box->CloseMandatory();
    EXPECT_EQ(codes, std::vector<int>{4});
    UILoadingPanel* loading = UiCommonMsgBox::getLoading();
    loading->Show();
    EXPECT_FALSE(box->Show());
    loading->Hide();
    EXPECT_TRUE(other->Show());
    EXPECT_FALSE(box->Show());  // the other box is up now
    // This box has no callback, so the close also has to work when there is nobody to tell.
    other->Close(UIMsgBox::CODE_OK);
    EXPECT_TRUE(box->Show());

    // A callback may open the box again, with its own callback.
    codes.clear();
    // The callback replaces itself while it runs, and its Show() succeeds only if the close has
    // released the box before calling out. The forced close sends 4 to this callback; btn_ok then
    // sends 1 to the inner one, which stores 100 + 1 = 101.
    box->SetCallback([this](unsigned short code) {
        codes.push_back(code);
        box->InitTexts(nullptr, "second");
        box->SetCallback([this](unsigned short c2) { codes.push_back(100 + c2); });
        EXPECT_TRUE(box->Show());
    });
    box->CloseMandatory();
    EXPECT_TRUE(box->IsShown());
    EXPECT_EQ(box->GetMessageText(), "second");
    Click("btn_ok");
    EXPECT_EQ(codes, (std::vector<int>{4, 101}));
}

// Open touches nothing while the box cannot show; Disown closes only its owner's box, unanswered.
TEST_F(MsgBoxTest, OpenGivesUpWithoutTouchingTheBoxAndDisownClosesOnlyTheOwnersBox) {
    UIMsgBox* other = UIMsgBox::create();
    manager->addChild(other);
    UILoadingPanel* loading = UiCommonMsgBox::getLoading();
    // Both hold 0, so a comparison by value would mix them up: an owner is known by its address
    // alone.
    const int owner = 0, stranger = 0;
    for (const char* blocker : {"this box", "another box", "the loading panel"}) {
        SCOPED_TRACE(blocker);
        codes.clear();
        const std::string b = blocker;
        if (b == "this box") {
            ASSERT_TRUE(box->Open(
                17, nullptr, "up", [this](unsigned short c) { codes.push_back(c); }, 15));
        } else if (b == "another box") {
            ASSERT_TRUE(other->Show());
        } else {
            loading->Show();
        }
        // Gives the box known contents in the rounds where something else blocks it, so that the
        // checks below can tell whether Open() wrote to it.
        box->SetStyle(17);
        box->InitTexts(nullptr, "up");
        box->setTag(15);
        EXPECT_FALSE(box->CanShow());
        // Each argument that is checked later differs from the present state, so a partial write
        // would show. A replaced callback, for example, would turn the 4 of the forced close into
        // 104.
        EXPECT_FALSE(box->Open(
            19, nullptr, "late", [this](unsigned short c) { codes.push_back(100 + c); }, 16, &owner));
        EXPECT_EQ(box->GetStyle(), 17u);
        EXPECT_EQ(box->GetMessageText(), "up");
        EXPECT_EQ(box->getTag(), 15);
        EXPECT_FALSE(box->IsOwnedBy(&owner));
        // Closes whatever this round put up; the calls on hidden boxes do nothing, and the next
        // round starts unblocked.
        box->CloseMandatory();
        other->CloseMandatory();
        loading->Hide();
        EXPECT_EQ(codes, b == "this box" ? std::vector<int>{4} : std::vector<int>{}) << "the first callback stays";
    }

    codes.clear();
    ASSERT_TRUE(box->Open(
        19, nullptr, "mine", [this](unsigned short c) { codes.push_back(c); }, 16, &owner));
    EXPECT_TRUE(box->IsOwnedBy(&owner));
    // Neither a foreign address nor null may close a box that has an owner.
    box->Disown(&stranger);
    box->Disown(nullptr);
    EXPECT_TRUE(box->IsShown());
    box->Disown(&owner);
    EXPECT_FALSE(box->IsShown());
    EXPECT_EQ(box->getTag(), -1);
    EXPECT_TRUE(codes.empty());
    // Opened without an owner. If the old one were kept, its next Disown() would close a box it
    // did not open.
    EXPECT_TRUE(box->Open(17, nullptr, "next", nullptr, 15));
    EXPECT_FALSE(box->IsOwnedBy(&owner)) << "a close ends the ownership";
    box->CloseMandatory();
}

TEST_F(MsgBoxTest, GameEndPanel) {
    UiCommonMsgBox::showGameEndImg();
    UiCommonMsgBox* task = UiCommonMsgBox::getTask();
    ASSERT_NE(task, nullptr);
    ASSERT_NE(task->GetGameEndPanel(), nullptr);
    EXPECT_TRUE(task->GetGameEndPanel()->isVisible());
    // The panel is as wide as the view made in SetUp, so the two numbers have to change together.
    EXPECT_EQ(task->GetGameEndPanel()->getContentSize().width, 1280.f);
}

}  // namespace
