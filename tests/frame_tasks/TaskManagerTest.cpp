// The task manager: the queue, the fade gate, instances by key, removal cascades, kept-alive
// tasks, the texture purge and the idle counter.
#include <cstring>
#include <string>

#include "FrameFixture.h"
#include "Platform/Android/JniBridge.h"
#include "android/JavaSide.h"
#include "android/JavaVm.h"
#include "engine/Texture2D.h"

using namespace frame_test;

namespace {

// Checks the task manager from outside: commands go in, frames run, and the result is read from
// the manager's lookups and the probes' event list. Adds and removals wait in a queue that update
// drains, unless the fade state holds it back. In states 0 and 1 the queue runs freely, in 2 to 4
// and in 6 it is held, and at 5, with the screen covered, it runs. Further tests follow tasks
// through lookup by key, removal with children, pausing instead of destroying, and the counter
// that lets the screen lock.
class TaskManagerTest : public FrameTest {};

enum class Cmd { Add, AddToParent, Remove, Launch, Finish, Update };

// One row forces a state, gives one command, then runs one update. Row {2, Finish, 3, 4, false}
// reads: while darkening, finishing moves the state to 3, the update moves it to 4, and the queue
// stays held.
struct GateCase {
    int state;
    Cmd cmd;
    int afterCommand;
    int afterUpdate;
    bool drained;  // a probe add queued before the command was carried out in that update
};

const char* CmdName(Cmd c) {
    switch (c) {
        case Cmd::Add: return "Add";
        case Cmd::AddToParent: return "AddToParent";
        case Cmd::Remove: return "Remove";
        case Cmd::Launch: return "LaunchFadeAnim";
        case Cmd::Finish: return "FinishFadeAnim";
        case Cmd::Update: return "update";
    }
    // Reached only by a value outside the enum; it keeps the function returning text in that case
    // too.
    return "?";
}

TEST_F(TaskManagerTest, FadeGateTable) {
    const GateCase cases[] = {
        {0, Cmd::Add, 1, 0, true},     {0, Cmd::AddToParent, 0, 0, true},  {0, Cmd::Remove, 1, 0, true},
        {0, Cmd::Launch, 2, 2, false}, {0, Cmd::Finish, 0, 0, true},       {0, Cmd::Update, 0, 0, true},
        {1, Cmd::Add, 1, 0, true},     {1, Cmd::AddToParent, 1, 0, true},  {1, Cmd::Remove, 1, 0, true},
        {1, Cmd::Launch, 2, 2, false}, {1, Cmd::Finish, 1, 0, true},       {1, Cmd::Update, 1, 0, true},
        {2, Cmd::Add, 2, 2, false},    {2, Cmd::AddToParent, 2, 2, false}, {2, Cmd::Remove, 2, 2, false},
        {2, Cmd::Launch, 2, 2, false}, {2, Cmd::Finish, 3, 4, false},      {2, Cmd::Update, 2, 2, false},
        {3, Cmd::Add, 3, 4, false},    {3, Cmd::Launch, 3, 4, false},      {3, Cmd::Finish, 3, 4, false},
        {3, Cmd::Update, 3, 4, false}, {4, Cmd::Remove, 4, 5, false},      {4, Cmd::Update, 4, 5, false},
        {5, Cmd::Add, 5, 6, true},     {5, Cmd::Remove, 5, 6, true},       {5, Cmd::Launch, 5, 6, true},
        {5, Cmd::Finish, 5, 6, true},  {5, Cmd::Update, 5, 6, true},       {6, Cmd::Add, 6, 6, false},
        {6, Cmd::Launch, 6, 6, false}, {6, Cmd::Finish, 0, 0, true},       {6, Cmd::Update, 6, 6, false},
    };
    // With a cover in place a launch stops at state 2. Without one it would jump straight to 3 and
    // the Launch rows would not hold.
    CommonFadeScene* cover = WithCover();
    ASSERT_NE(cover, nullptr);
    for (const GateCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + " x " + CmdName(c.cmd));
        manager->ForceFadeState(static_cast<uint8_t>(c.state));
        // The marker goes in with AddToParent because that leaves state 0 as it is, while Add
        // would raise it to 1 before the command under test.
        manager->AddToParent(manager, "Probe", "gate");
        switch (c.cmd) {
            case Cmd::Add: manager->Add("Probe", "other"); break;
            case Cmd::AddToParent: manager->AddToParent(manager, "Probe", "other"); break;
            case Cmd::Remove: manager->Remove("Probe", "other"); break;
            // A launch is accepted in states 0 and 1 only; from 2 on it returns 0 and leaves the
            // running fade alone.
            case Cmd::Launch: EXPECT_EQ(manager->LaunchFadeAnim(nullptr, 0.2f), c.state <= 1 ? 1 : 0); break;
            case Cmd::Finish: manager->FinishFadeAnim(); break;
            case Cmd::Update: break;
        }
        EXPECT_EQ(manager->GetFadeState(), c.afterCommand);
        // Calls the manager's update directly instead of running a frame. The cover's actions do
        // not advance, so state 2 cannot finish by itself in the middle of a row.
        manager->update(1.f / 60.f);
        EXPECT_EQ(manager->GetFadeState(), c.afterUpdate);
        EXPECT_EQ(manager->GetUniqueTaskByName("Probe", "gate") != nullptr, c.drained);
        EXPECT_EQ(manager->HasPendingCommands(), !c.drained);
        // Back to a clean gate: stop the cover, drain what waits, drop the probes.
        cover->CoverLayer()->stopAllActions();
        cover->TouchGuard()->setVisible(false);
        manager->ForceFadeState(0);
        // State 0 opens the gate, so this update attaches the probes still waiting. Only then can
        // the removals below find them, and a second update carries those out.
        manager->update(0.f);
        manager->Remove("Probe", "gate");
        manager->Remove("Probe", "other");
        manager->update(0.f);
        EXPECT_EQ(manager->KeyCount(), 1u);  // the cover
    }
}

TEST_F(TaskManagerTest, FadeWithoutCoverGoesStraightToCovered) {
    EXPECT_EQ(manager->LaunchFadeAnim("town", 0.7f), 1);
    EXPECT_EQ(manager->GetFadeState(), 3);
    manager->Add("Probe", "next");
    Frames(2);  // 3 -> 4 -> 5, the queue held
    EXPECT_EQ(manager->GetUniqueTaskByName("Probe", "next"), nullptr);
    Frames();  // 5: nothing to uncover, the queue drains
    // With no cover there is nothing to lighten, so the state goes from 5 to 0 and skips 6.
    EXPECT_EQ(manager->GetFadeState(), 0);
    EXPECT_NE(manager->GetUniqueTaskByName("Probe", "next"), nullptr);
}

TEST_F(TaskManagerTest, AddHeldDuringFadeRunsWhenCoverIsComplete) {
    ASSERT_NE(WithCover(), nullptr);
    ASSERT_EQ(manager->LaunchFadeAnim(nullptr, 0.2f), 1);
    manager->Add("Probe", "next");
    int frames = 0;
    // The limit of 100 frames ends the loop if the fade gets stuck; the check after it then fails
    // instead of the test hanging.
    while (manager->GetFadeState() != 6 && frames < 100) {
        EXPECT_EQ(manager->GetUniqueTaskByName("Probe", "next"), nullptr);
        Frames();
        ++frames;
    }
    ASSERT_EQ(manager->GetFadeState(), 6);
    EXPECT_NE(manager->GetUniqueTaskByName("Probe", "next"), nullptr);  // drained in the 5 -> 6 frame
}

TEST_F(TaskManagerTest, TwoInstancesUnderOneKey) {
    manager->Add("Probe", "x");
    manager->Add("Probe", "x");
    Frames();
    auto* list = manager->GetTaskByName("Probe", "x");
    ASSERT_NE(list, nullptr);
    // A fatal check, because the lines below read both entries.
    ASSERT_EQ(list->size(), 2u);
    EXPECT_NE(list->at(0), list->at(1));
    // When several tasks share a key, the lookup for one task gives the first that was added.
    EXPECT_EQ(manager->GetUniqueTaskByName("Probe", "x"), list->at(0));
    EXPECT_EQ(list->at(0)->getParent(), manager);
    manager->Remove("Probe", "x");
    Frames();
    // Removing by key takes both instances, and the lookup then gives null, not an empty list.
    EXPECT_EQ(manager->GetTaskByName("Probe", "x"), nullptr);
    EXPECT_EQ(Count("Release:Probe"), 2);
    EXPECT_EQ(Count("Destroyed:Probe"), 2);
}

TEST_F(TaskManagerTest, NameAndIdentityKeysCollide) {
    manager->SetTaskNameCreator("AB", Create<Probe>);
    manager->SetTaskNameCreator("A", Create<Probe>);
    // The key is name and identity joined without a separator, so AB with C and A with BC both
    // become ABC.
    manager->Add("AB", "C");
    manager->Add("A", "BC");
    Frames();
    auto* list = manager->GetTaskByName("A", "BC");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 2u);
    // Both spellings find the same list, whose first entry is the task added as AB.
    EXPECT_STREQ(manager->GetUniqueTaskByName("A", "BC")->GetTaskName(), "AB");
    EXPECT_STREQ(manager->GetUniqueTaskByName("AB", "C")->GetTaskName(), "AB");
    // A removal under either spelling therefore takes both tasks, though they were added under
    // different names.
    manager->Remove("A", "BC");
    Frames();
    EXPECT_EQ(manager->GetTaskByName("AB", "C"), nullptr);
    EXPECT_EQ(Count("Release:AB") + Count("Release:A"), 2);
}

TEST_F(TaskManagerTest, LongNamesAreCut) {
    const std::string longName(40, 'n');
    const std::string longIdentity(45, 'i');
    manager->SetTaskNameCreator(longName.c_str(), Create<Probe>);
    manager->Add(longName.c_str(), longIdentity.c_str());
    Frames();
    // The lookup cuts its arguments the same way as the add, so the full long names still find the
    // task. Names that agree in their first 31 characters would share a key.
    CCZanTask* t = manager->GetUniqueTaskByName(longName.c_str(), longIdentity.c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::string(t->GetTaskName()), longName.substr(0, 31));
    EXPECT_EQ(std::string(t->GetTaskIdentity()), longIdentity.substr(0, 31));
    char key[CCZanTaskManager::kKeySize];
    CCZanTaskManager::MakeTaskNameKey(key, longName.c_str(), longIdentity.c_str());
    // Both parts are cut before they are joined: 31 + 31 = 62.
    EXPECT_EQ(std::strlen(key), 62u);
    CCZanTaskManager::MakeTaskNameKey(key, "Name", nullptr);
    EXPECT_STREQ(key, "Name");
}

TEST_F(TaskManagerTest, ParentRemovalCascadesToChildrenAfterIt) {
    manager->SetTaskNameCreator("Parent", Create<Probe>);
    manager->SetTaskNameCreator("Child", Create<Probe>);
    manager->Add("Parent");
    Frames();
    CCZanTask* parent = manager->GetUniqueTaskByName("Parent");
    ASSERT_NE(parent, nullptr);
    parent->Add("Child", "1");
    parent->Add("Child", "2");
    Frames();
    CCZanTask* child = manager->GetUniqueTaskByName("Child", "1");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->getParent(), parent);
    EXPECT_EQ(Count("Attached:Parent<-Child1"), 1);

    // Drops the notes from the set-up, so the counts and positions below belong to the removal
    // alone.
    Events().clear();
    manager->Remove("Parent");
    // One frame is enough for parent and children: removals queued during the drain are still
    // carried out in the same drain.
    Frames();
    EXPECT_EQ(manager->GetTaskByName("Parent"), nullptr);
    EXPECT_EQ(manager->GetTaskByName("Child", "1"), nullptr);
    EXPECT_EQ(manager->GetTaskByName("Child", "2"), nullptr);
    EXPECT_EQ(Count("Release:Child"), 2);
    // The parent leaves first; its children's removals were queued by it and run after it.
    EXPECT_LT(IndexOf("Release:Parent"), IndexOf("Release:Child"));
    EXPECT_EQ(Count("Destroyed:Parent"), 1);
    EXPECT_EQ(Count("Destroyed:Child"), 2);
}

TEST_F(TaskManagerTest, RemoveSubTasksTerminatesChildrenOnly) {
    manager->Add("Probe", "P");
    Frames();
    CCZanTask* parent = manager->GetUniqueTaskByName("Probe", "P");
    parent->Add("Probe", "C");
    Frames();
    // The arguments name the parent, not the child to be removed: the child with identity C goes
    // and P itself stays.
    parent->RemoveSubTasks("Probe", "P");
    EXPECT_TRUE(manager->HasPendingCommands());
    Frames();
    EXPECT_NE(manager->GetUniqueTaskByName("Probe", "P"), nullptr);
    EXPECT_EQ(manager->GetUniqueTaskByName("Probe", "C"), nullptr);
}

TEST_F(TaskManagerTest, KeptAliveTaskIsPausedAndResumedByTheNextAdd) {
    manager->Add("Kept");
    Frames();
    CCZanTask* kept = manager->GetUniqueTaskByName("Kept");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->getParent(), manager);
    manager->Remove("Kept");
    Frames();
    // A kept-alive task stays listed under its key after removal but has no parent. Being found by
    // name therefore does not mean that it is attached.
    EXPECT_EQ(manager->GetUniqueTaskByName("Kept"), kept);
    EXPECT_EQ(kept->getParent(), nullptr);
    EXPECT_EQ(Count("Pause:Kept"), 1);
    EXPECT_EQ(Count("Release:Kept"), 0);
    EXPECT_EQ(manager->GetRunningScene(), nullptr);

    // The last argument is the z-order. The add reuses the paused object instead of creating one,
    // yet must still apply the new order.
    manager->Add("Kept", nullptr, 0, nullptr, 2);
    Frames();
    EXPECT_EQ(manager->GetUniqueTaskByName("Kept"), kept);
    EXPECT_EQ(manager->GetTaskByName("Kept")->size(), 1u);
    EXPECT_EQ(kept->getParent(), manager);
    EXPECT_EQ(kept->getLocalZOrder(), 2);
    EXPECT_EQ(Count("Create:Kept"), 1);
    EXPECT_EQ(Count("Resume:Kept"), 2);  // every attach of a kept-alive task resumes it
    EXPECT_EQ(Count("Begin:Kept"), 2);
}

TEST_F(TaskManagerTest, SceneAddedToAParentGoesToTheManager) {
    manager->Add("Probe", "P");
    Frames();
    CCZanTask* parent = manager->GetUniqueTaskByName("Probe", "P");
    parent->Add("Scene", nullptr, 0, nullptr, 0);
    Frames();
    CCZanTask* scene = manager->GetUniqueTaskByName("Scene");
    ASSERT_NE(scene, nullptr);
    // A scene is always hung under the manager, even when another task adds it, and that task gets
    // no attach notice.
    EXPECT_EQ(scene->getParent(), manager);
    EXPECT_EQ(Count("Attached:Probe<-Scene"), 0);
    EXPECT_EQ(manager->GetRunningScene(), scene);
}

TEST_F(TaskManagerTest, ScenesLeavingInOneFramePurgeOnce) {
    manager->Add("Scene", "1");
    manager->Add("Scene", "2");
    manager->Add("Probe");
    Frames();
    // A texture only the cache holds: the purge frees it.
    auto* cache = engine::Director::getInstance()->getTextureCache();
    ASSERT_NE(cache->addImage("common/ui/msgBox/bg_black.png"), nullptr);
    // A plain task leaving must not purge, so the cached texture is still there after this frame.
    manager->Remove("Probe");
    Frames();
    EXPECT_EQ(manager->GetPurgeCount(), 0);
    EXPECT_EQ(cache->size(), 1u);
    manager->Remove("Scene", "1");
    manager->Remove("Scene", "2");
    Frames();
    // Two scenes leaving in the same drain share one purge, and the reader helper's version goes
    // up once with it.
    EXPECT_EQ(manager->GetPurgeCount(), 1);
    EXPECT_EQ(engine::DataReaderHelper::getGlobalIncrementVersion(), 1);
    EXPECT_EQ(cache->size(), 0u);
}

TEST_F(TaskManagerTest, FailedInitializeAndUnknownNamesAttachNothing) {
    // Taken before the adds, so the last check shows that the failed task left no object behind.
    long before = engine::Ref::liveObjects();
    manager->Add("Failing");
    manager->Add("NoSuchTask");
    Frames();
    EXPECT_EQ(Count("Initialize:Failing"), 1);
    // A task whose Initialize fails is still released and destroyed, but never begins and never
    // gets a key.
    EXPECT_EQ(Count("Release:Failing"), 1);
    EXPECT_EQ(Count("Begin:Failing"), 0);
    EXPECT_EQ(Count("Destroyed:Failing"), 1);
    EXPECT_EQ(manager->GetTaskByName("Failing"), nullptr);
    EXPECT_EQ(manager->GetTaskByName("NoSuchTask"), nullptr);
    EXPECT_EQ(manager->KeyCount(), 0u);
    EXPECT_EQ(manager->getChildrenCount(), 0u);
    EXPECT_EQ(engine::Ref::liveObjects(), before);
}

TEST_F(TaskManagerTest, UserObjectIsSetBeforeInitialize) {
    class Seen : public CCZanTask {
    public:
        // Initialize fails when the object is missing, and a failed task is not attached. Finding
        // the task later proves that the object was set in time.
        bool Initialize() override { return getUserObject() != nullptr; }
    };
    manager->SetTaskNameCreator("Seen", Create<Seen>);
    engine::Node* object = engine::Node::create();
    manager->Add("Seen", nullptr, 0, object);
    Frames();
    ASSERT_NE(manager->GetUniqueTaskByName("Seen"), nullptr);
    EXPECT_EQ(manager->GetUniqueTaskByName("Seen")->getUserObject(), object);
}

TEST_F(TaskManagerTest, WithTheLibraryLoadedTheIdleCounterSwitchesTheJavaSidesScreenLock) {
    android::JavaSide::get().reset();
    // 0x10004 is the value of JNI_VERSION_1_4, which the library returns from loading.
    ASSERT_EQ(JNI_OnLoad(android::Vm::get().javaVm(), nullptr), 0x10004);
    Frames();
    Frames(CCZanTaskManager::kIdleLimit);
    std::vector<bool> calls;
    android::JavaSide::get().with([&](android::JavaState& s) { calls = s.screenLockCalls; });
    // The first frame keeps the screen on, and a full idle limit without activity lets it lock.
    // With the library loaded both calls go to the Java side and none to the engine's device.
    EXPECT_EQ(calls, (std::vector<bool>{true, false}));
    EXPECT_TRUE(engine::Device::state().screenLockCalls.empty());
    // Unloading puts the process back, so later tests see the lock calls at the engine's device
    // again.
    JNI_OnUnload(GetJavaVM(), nullptr);
}

TEST_F(TaskManagerTest, IdleCounterSwitchesTheScreenLock) {
    // A reference, so the list shows new calls as frames run.
    auto& calls = engine::Device::state().screenLockCalls;
    Frames();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0]);
    Frames(10);
    manager->SetUserOperationLock();  // activity while counting: no new call
    EXPECT_EQ(manager->GetIdleCount(), 1);
    // Activity has set the count to 1. This many frames bring it to one below the limit, and the
    // next frame reaches it and makes the call.
    Frames(CCZanTaskManager::kIdleLimit - 2);
    EXPECT_EQ(calls.size(), 1u);
    Frames();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_FALSE(calls[1]);
    Frames(5);
    // The count stops at the limit, so the lock is not requested again frame after frame.
    EXPECT_EQ(manager->GetIdleCount(), CCZanTaskManager::kIdleLimit);
    // An add counts as activity too, and because the screen was allowed to lock, it brings a new
    // call to keep it on.
    manager->Add("Probe");  // activity after the pause
    Frames();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_TRUE(calls[2]);
}

TEST_F(TaskManagerTest, NoIdleCountingWhileTheQueueIsHeld) {
    Frames();
    uint16_t idle = manager->GetIdleCount();
    // State 2 holds the queue, so a long fade does not bring the screen lock nearer.
    manager->ForceFadeState(2);
    Frames(3);
    EXPECT_EQ(manager->GetIdleCount(), idle);
}

}  // namespace
