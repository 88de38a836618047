// The sign-in bridge over the Java stand-in: the Java side delivers results through the native
// entry, as the VM would, on whatever thread it calls from.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Net/PlatformSignInMgrAndroid.h"
#include "Platform/Android/JniBridge.h"
#include "android/JavaSide.h"
#include "android/JavaVm.h"
#include "engine/Log.h"

namespace {

class SignInTest : public ::testing::Test {
protected:
    void SetUp() override {
        oldSink = engine::setLogSink([this](const std::string& l) { log.push_back(l); });
        android::JavaSide::get().reset();
        JNI_OnLoad(android::Vm::get().javaVm(), nullptr);
        android::JavaSide::get().setSignInEntry(
            &Java_com_brambleworks_quillwake_auth_PlatformSignInHelper_nativeExecuteSignInCallback);
        mgr = PlatformSignInMgrAndroid::getInstance();
        mgr->executeSignInCallback(-1, "");  // nothing left waiting from another test
    }
    void TearDown() override {
        JNI_OnUnload(GetJavaVM(), nullptr);
        // The sink's lambda holds this fixture's pointer, so the old sink has to be back before
        // the fixture is destroyed.
        engine::setLogSink(oldSink);
    }
    int javaCalls(bool stop) {
        return android::JavaSide::get().with([&](android::JavaState& s) { return stop ? s.stopCalls : s.signInCalls; });
    }
    PlatformSignInMgrAndroid* mgr = nullptr;
    std::vector<std::string> log;
    engine::LogSink oldSink;
};

TEST_F(SignInTest, OnlyTheLastOfTwoSignInsGetsTheOneResult) {
    std::vector<std::string> got;
    mgr->SignIn([&](int code, const std::string& id) { got.push_back("first " + std::to_string(code) + id); });
    // The second call replaces the waiting callback but still reaches Java, hence two Java calls
    // and only one callback to run.
    mgr->SignIn([&](int code, const std::string& id) { got.push_back("second " + std::to_string(code) + id); });
    EXPECT_EQ(javaCalls(false), 2);
    ASSERT_TRUE(android::JavaSide::get().deliverSignInResult(0, "tok-123"));
    // Delivery returns true here too, so that value doesn't tell whether a callback ran; the
    // single entry in got does.
    ASSERT_TRUE(android::JavaSide::get().deliverSignInResult(0, "tok-456"));  // none waits any more
    EXPECT_EQ(got, std::vector<std::string>{"second 0tok-123"});
    EXPECT_FALSE(mgr->IsSignInWaiting());
    for (const auto& l : log) EXPECT_EQ(l.find("tok-"), std::string::npos) << "the token was logged: " << l;
}

TEST_F(SignInTest, ResultWithNoneWaitingIsDroppedAndStopWorksEitherWay) {
    ASSERT_TRUE(android::JavaSide::get().deliverSignInResult(3, ""));
    EXPECT_FALSE(mgr->IsSignInWaiting());
    mgr->stopApplication();
    int calls = 0;
    mgr->SignIn([&](int, const std::string&) { ++calls; });
    // Stopping while a sign-in waits neither runs its callback nor drops it.
    mgr->stopApplication();
    EXPECT_EQ(javaCalls(true), 2);
    EXPECT_TRUE(mgr->IsSignInWaiting());
    EXPECT_EQ(calls, 0);
}

TEST_F(SignInTest, ResultFromAnotherThreadRunsTheCallbackThereOnce) {
    std::atomic<int> runs{0};
    std::atomic<bool> ok{false};
    std::thread::id callbackThread;
    mgr->SignIn([&](int code, const std::string& id) {
        callbackThread = std::this_thread::get_id();
        ok = code == 0 && id == "abc";
        ++runs;
    });
    std::thread::id javaThread;
    std::thread java([&] {
        javaThread = std::this_thread::get_id();
        android::JavaSide::get().deliverSignInResult(0, "abc");
    });
    // Meanwhile the main thread starts a new sign-in: exactly one of the two callbacks may run.
    mgr->SignIn([&](int, const std::string&) { ++runs; });
    // The join makes the plain thread ids readable here; before it the Java thread may still be
    // writing them.
    java.join();
    EXPECT_EQ(runs.load(), 1);
    // ok is set only if the first callback won. If the second SignIn replaced it in time,
    // callbackThread was never written and there is nothing to compare.
    if (ok) {
        EXPECT_EQ(callbackThread, javaThread);
    }
    // When the first callback won, the second still waits with references to these locals, so it
    // is used up before they go, and after runs was checked.
    mgr->executeSignInCallback(-1, "");
}

}  // namespace
