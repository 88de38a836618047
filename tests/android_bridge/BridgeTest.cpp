/*
 * Runs the native bridge against an in-process Java VM whose classes and methods the tests can
 * remove and whose answers they set through JavaState. A call goes from a native wrapper or an
 * engine::Device function, through the environment of the current thread, to the Java side, which
 * records the arguments that the tests read back. The VM, the Java side, the log and the engine's
 * device state are shared by the whole process, so tests compare counts before and after and load
 * the library before expecting a Java answer.
 */
#include <thread>

#include "Fixture.h"
#include "Platform/Android/PlatformMsg.h"
#include "engine/Device.h"

using android::JavaSide;
using android::JavaState;
using android::Vm;

TEST_F(BridgeTest, LoadMakesGlobalClassReferencesAndUnloadDeletesThem) {
    Vm::get().removeClass(kJavaAudioTrack);  // a class the app does not have
    // Taken before the load, so the later checks measure the difference and do not depend on
    // references that already exist.
    int before = Vm::get().liveGlobalRefs();
    load();
    EXPECT_NE(GetJcFileReader(), nullptr);
    EXPECT_EQ(GetJcTolvAudioTrack(), nullptr);
    EXPECT_NE(GetJcPlatformSignInHelper(), nullptr);
    EXPECT_EQ(GetJcTolvAudioRecord(), nullptr);
    // Two of the four class getters above return a reference and two return null, so the load may
    // add exactly two global references.
    EXPECT_EQ(Vm::get().liveGlobalRefs(), before + 2);
    EXPECT_EQ(Vm::get().liveLocalRefs(GetEnv()), 0);
    EXPECT_TRUE(logged("Init  class ref"));
    // Unloading here leaves GetJavaVM() null, which makes TearDown skip its own unload.
    JNI_OnUnload(GetJavaVM(), nullptr);
    EXPECT_EQ(Vm::get().liveGlobalRefs(), before);
    EXPECT_EQ(GetJcFileReader(), nullptr);
    EXPECT_EQ(GetJavaVM(), nullptr);
    EXPECT_TRUE(logged("Delete  class ref"));
    EXPECT_EQ(GetEnv(), nullptr);
    EXPECT_TRUE(logged("theJVM is NULL"));
}

TEST_F(BridgeTest, TheEngineDeviceFunctionsReachTheJavaSideWhileTheLibraryIsLoaded) {
    // The engine's device state outlives a test, so it is cleared before the checks that nothing
    // was recorded there.
    engine::Device::reset();
    // The figures differ from the Java side's defaults (3072 against 4096, 700 against 1024), so a
    // match proves that the answer came from this state.
    JavaSide::get().with([](JavaState& s) {
        s.uuid = "01234567-89ab-4cde-8f01-23456789abcd";
        s.osInfo = "phone os 12";
        s.totalMemory = 3072;
        s.availableMemory = 700;
        s.netReachable = false;
    });
    load();
    EXPECT_EQ(engine::Device::getDeviceUUID(), "01234567-89ab-4cde-8f01-23456789abcd");
    EXPECT_EQ(engine::Device::getOSInfo(), "phone os 12");
    EXPECT_EQ(engine::Device::getTotalMemory(), 3072);
    EXPECT_EQ(engine::Device::getAvailableMemory(), 700);
    EXPECT_FALSE(engine::Device::checkNetReachable("10.0.0.1", 20011));
    engine::Device::setLockScreen(true);
    engine::Device::setLockScreen(false);
    EXPECT_TRUE(engine::Device::openURL("https://example.invalid/page"));
    JavaSide::get().with([](JavaState& s) {
        EXPECT_EQ(s.screenLockCalls, (std::vector<bool>{true, false}));
        EXPECT_EQ(s.urlsDefault, std::vector<std::string>{"https://example.invalid/page"});
        // A failed ASSERT leaves just this lambda, which is enough to keep the next line from
        // indexing an empty list.
        ASSERT_EQ(s.reachChecks.size(), 1u);
        EXPECT_EQ(s.reachChecks[0], std::make_pair(std::string("10.0.0.1"), 20011));
    });
    // Nothing stayed with the engine's own stand-in.
    EXPECT_TRUE(engine::Device::state().screenLockCalls.empty());
    EXPECT_TRUE(engine::Device::state().openedUrls.empty());
    // Unloaded, the engine answers for itself again.
    JNI_OnUnload(GetJavaVM(), nullptr);
    // A default-constructed DeviceState supplies the expected value, so the check follows the
    // engine's default if that changes.
    EXPECT_EQ(engine::Device::getDeviceUUID(), engine::DeviceState().uuid);
    engine::Device::setLockScreen(true);
    EXPECT_EQ(engine::Device::state().screenLockCalls, std::vector<bool>{true});
    engine::Device::reset();
}

// Loading with a null VM still reports the JNI version, 0x10004 (1.4), but makes no class
// references, and GetEnv then gives null.
TEST_F(BridgeTest, LoadWithoutVm) {
    EXPECT_EQ(JNI_OnLoad(nullptr, nullptr), 0x10004);
    EXPECT_TRUE(logged("theJVM is NULL"));
    EXPECT_EQ(GetJcFileReader(), nullptr);
    EXPECT_EQ(GetEnv(), nullptr);
}

TEST_F(BridgeTest, ThreadsKeepTheirEnvironmentAndDetachWhenTheyEnd) {
    load();
    // Counted after the load on the main thread, so any difference at the end comes from the
    // thread below.
    int attached = Vm::get().attachedThreads();
    std::thread t([] {
        JNIEnv* a = GetEnv();
        FreeEnv(a);
        JNIEnv* b = GetEnv();
        EXPECT_NE(a, nullptr);
        EXPECT_EQ(a, b);
        EXPECT_EQ(Vm::get().currentEnv(), a);  // still attached after FreeEnv
        EXPECT_FALSE(getUUIDJni().empty());    // a Java call on this thread
    });
    // The detach happens as the thread ends, so the counts are meaningful only after the join.
    t.join();
    EXPECT_EQ(Vm::get().attachedThreads(), attached);
    EXPECT_EQ(Vm::get().exitedAttachedCount(), 0u);
}

namespace {

// One bridge function and the Java method behind it. The call turns its result into text, so that
// int, bool, string and void wrappers can share one comparison.
struct WrapperCase {
    // Class, name and signature together select the method to remove, so they must match the Java
    // declaration exactly.
    const char* cls;
    const char* method;
    const char* sig;
    std::function<std::string()> call;
    std::string present;  // what the stand-in's default values give
    std::string missing;  // the bridge's default
};

}  // namespace

// Calls each wrapper twice, first with its Java method present and then with it removed. Rows with
// two empty results still check that the call leaves no local reference and no exception behind.
TEST_F(BridgeTest, WrappersAndTheirDefaultsWhenAMethodIsMissing) {
    const std::vector<WrapperCase> cases = {
        {kJavaEngineHelper, "getTotalMemory_C2J", "()I", [] { return std::to_string(getTotalMemory_C2J()); }, "4096",
         "-1"},
        {kJavaEngineHelper, "getAvailableMemory_C2J", "()I", [] { return std::to_string(getAvailableMemory_C2J()); },
         "1024", "-1"},
        {kJavaEngineHelper, "getOSInfo", "()Ljava/lang/String;", [] { return getOSInfoJNI(); }, "headless-linux", ""},
        {kJavaAndroidUtil, "getUUID", "()Ljava/lang/String;", [] { return getUUIDJni(); },
         "6f1c2a90-3b7d-4e58-9a21-c4d3e5f60718", ""},
        {kJavaAndroidUtil, "getDeviceInfoString", "()Ljava/lang/String;", [] { return getDeviceInfoStringJni(); },
         "host;headless", ""},
        {kJavaAndroidUtil, "checkNetIsReachableAsync", "(Ljava/lang/String;I)Z",
         [] { return std::string(checkNetIsReachableAsyncJni("127.0.0.1", 8080) ? "true" : "false"); }, "true",
         "false"},
        {kJavaPlatformMsg, "sendPlatformMsg", "(ILjava/lang/String;)Ljava/lang/String;",
         [] { return sendPlatformMsgJni(3, "hi"); }, "", ""},
        {kJavaEngineHelper, "getFilesDirectory", "()Ljava/lang/String;", [] { return getFilesDirectoryJNI(); }, "", ""},
        {kJavaEngineHelper, "openUrlByDefault", "(Ljava/lang/String;)V",
         [] {
             // A void wrapper has no result to compare; its effect is checked after the loop
             // through the recorded URL count.
             openUrlByDefaultJNI("http://a/");
             return std::string();
         },
         "", ""},
        {kJavaAndroidUtil, "setScreenLockEnabled", "(Z)Z",
         [] {
             setScreenLockEnabledJni(true);
             return std::string();
         },
         "", ""},
    };
    load();
    JNIEnv* env = GetEnv();
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(), c.present) << c.method;
        // Checked after each call, so a leaked reference is reported under the method that caused
        // it.
        EXPECT_EQ(Vm::get().liveLocalRefs(env), 0) << c.method;
    }
    // Each wrapper has run once by now, so one record per call is expected, with the port 8080
    // passed through unchanged.
    EXPECT_EQ(JavaSide::get().with([](JavaState& s) { return s.reachChecks.size(); }), 1u);
    EXPECT_EQ(JavaSide::get().with([](JavaState& s) { return s.reachChecks[0].second; }), 8080);
    EXPECT_EQ(JavaSide::get().with([](JavaState& s) { return s.urlsDefault.size(); }), 1u);
    EXPECT_EQ(JavaSide::get().with([](JavaState& s) { return s.screenLockCalls.size(); }), 1u);
    for (const auto& c : cases) Vm::get().removeMethod(c.cls, c.method, c.sig);
    Vm::get().resetCounters();
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(), c.missing) << c.method;
        EXPECT_EQ(Vm::get().liveLocalRefs(env), 0) << c.method;
        // A failed method lookup leaves an exception pending, and this VM aborts on a later JNI
        // call such as NewStringUTF in that state, so the wrapper has to clear it before returning
        // its default.
        EXPECT_FALSE(env->ExceptionCheck()) << c.method;
    }
    // A whole class missing gives the same defaults.
    Vm::get().removeClass(kJavaEngineHelper);
    // Cast to unsigned, -1 becomes 4294967295, which is why the comparison with 2048 below holds.
    EXPECT_EQ(getTotalMemory_C2J(), -1);
    // The launch compares the figure as unsigned: -1 never passes as "little memory".
    EXPECT_GT((unsigned)getTotalMemory_C2J(), 2048u);
}

TEST_F(BridgeTest, PlatformMessagesPassEmptyTextAndLogOnlyTheLength) {
    load();
    // The brackets make an empty message visible: "[]" shows that the call reached Java with empty
    // text and was not skipped.
    JavaSide::get().with(
        [](JavaState& s) { s.platformReply = [](int, const std::string& d) { return "[" + d + "]"; }; });
    PlatformMsgBase* base = PlatformMsgBase::CreateInstance();
    EXPECT_EQ(base->sendPlatformMsg(5, ""), "[]");
    EXPECT_EQ(base->sendPlatformMsg(6, "secret-token"), "[secret-token]");
    // The lambda returns a copy, so the messages can be examined after the access to the shared
    // state has ended.
    auto got = JavaSide::get().with([](JavaState& s) { return s.platformMessages; });
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], std::make_pair(5, std::string()));
    // "secret-token" has 12 characters; the log may hold that length but not the text itself.
    EXPECT_TRUE(logged("platMsgId = 6, data length = 12"));
    EXPECT_FALSE(logged("secret-token"));
    PlatformMsgBase::DeleteInstance(base);
    PlatformMsgBase::DeleteInstance(nullptr);
    // The base class used directly does not reach Java and answers with empty text, unlike the
    // object from CreateInstance.
    PlatformMsgBase plain;
    EXPECT_EQ(plain.sendPlatformMsg(1, "x"), "");
}
