// Declining the agreement in a host run: the Java side is asked to stop and the host ends.
#include <gtest/gtest.h>

#include "BootFixture.h"
#include "Frame/AppDelegate.h"
#include "Net/PlatformSignInMgrAndroid.h"
#include "Scene/GameService.h"
#include "Task/CCZanTaskManager.h"
#include "android/JavaSide.h"
#include "engine/ui/Helper.h"

using boot_test::CountLines;
using boot_test::HostRun;

namespace {

// Shows the agreement on its second frame and declines it on its fourth.
class DeclineProbe : public CCZanTask {
public:
    // Frames are counted from this task's own first call. Frame 3 passes with the dialog in place
    // before it is declined.
    void FrameProcess(float) override {
        ++m_frames;
        if (m_frames == 2) {
            m_dialog = GameService::create();
            addChild(m_dialog);
            m_dialog->showService(true, 10);
            engine::log("probe: agreement shown (document %d)", m_dialog->GetDocument());
        }
        if (m_frames == 4 && m_dialog) {
            engine::log("probe: declined");
            // Calls the dialog's handler directly with the button found by name and a finished
            // touch, so the input script needs no touch.
            m_dialog->onClickUiW(engine::ui::Helper::seekWidgetByName(m_dialog->getLayout(), "btn_disagree"),
                                 engine::ui::Widget::TouchEventType::ENDED);
        }
    }

private:
    int m_frames = 0;
    GameService* m_dialog = nullptr;
};

}  // namespace

ZAN_TASK_REGISTER(DeclineProbe, "DeclineProbe");

namespace {

class DeclineApp : public AppDelegate {
public:
    bool applicationDidFinishLaunching() override {
        // The game's own launch comes first and its result is passed on unchanged, so a failed
        // launch is still reported.
        bool ok = AppDelegate::applicationDidFinishLaunching();
        CCZanTaskManager* m = CCZanTaskManager::getInstance();
        // The name gets its creator before Add asks for a task by that name.
        m->SetTaskNameCreator("DeclineProbe", create_DeclineProbe);
        m->Add("DeclineProbe", nullptr, 100);
        return ok;
    }
};

TEST(AgreementRun, DecliningEndsTheHostRun) {
    // The whole run happens in the constructor, so the trace is complete here. The script allows
    // 600 frames; a last line below frame 20 shows that the decline ended the run early.
    HostRun run("frames 600\n", [] { return new DeclineApp(); });
    EXPECT_EQ(run.rc, 0);
    EXPECT_EQ(CountLines(run.trace(), "probe: agreement shown (document 10)"), 1);
    // A new player's settings word: levels 8, no mute, 3D sound on.
    EXPECT_EQ(CountLines(run.trace(), "boot: volumes applied (music 96, sound effects 96, 3D sound on)"), 1);
    EXPECT_EQ(CountLines(run.trace(), "the Java side was asked to stop the application"), 1);
    long declined = boot_test::FindLine(run.trace(), "probe: declined");
    ASSERT_GE(declined, 0);
    EXPECT_LT(HostRun::FrameOf(run.trace().back()), 20) << run.trace().back();
}

TEST(AgreementRun, TheHostFindsTheSignInEntryByItsName) {
    HostRun run("frames 2\n", [] { return new AppDelegate(); });
    EXPECT_EQ(run.rc, 0);
    int got = -1;
    // The callback stores into a local by reference, so the result must be delivered before the
    // test returns. Starting from -1, got becomes 7 only if the code travels from the Java side to
    // this callback.
    PlatformSignInMgrAndroid::getInstance()->SignIn([&](int code, const std::string&) { got = code; });
    EXPECT_TRUE(android::JavaSide::get().deliverSignInResult(7, "id"));
    EXPECT_EQ(got, 7);
}

}  // namespace
