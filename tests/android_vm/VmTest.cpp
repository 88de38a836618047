/*
 * Tests the in-process VM that the bridge tests rely on: class and method lookup, static calls,
 * reference counts, the Java file reader, thread attachment and the aborts on misuse. Calls go
 * through the normal JNIEnv functions, and the VM's counters then show what was left behind. Every
 * local reference a test receives must be deleted before it checks for zero live ones.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "android/JavaSide.h"
#include "android/JavaVm.h"
#include "android/JniUtil.h"

using android::JavaSide;
using android::JavaState;
using android::Vm;

namespace {

// Attaches the calling thread and does not detach it; the thread test uses this to produce a
// thread that ends while still attached.
JNIEnv* attach() {
    JNIEnv* env = nullptr;
    EXPECT_EQ(Vm::get().javaVm()->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr), JNI_OK);
    return env;
}

class VmTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before the folders are set below, because the reset would clear them.
        JavaSide::get().reset();
        Vm::get().resetCounters();
        env = attach();
        dir = std::filesystem::temp_directory_path() / ("vmtest_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "pkg/sub");
        std::filesystem::create_directories(dir / "obb/plix");
        std::ofstream(dir / "pkg/sub/a.txt") << "0123456789";
        std::ofstream(dir / "obb/plix/x.bin") << "abcdef";
        // Lies beside the package folder, not in it, as the target for names that try to climb
        // out.
        std::ofstream(dir / "secret.txt") << "top";
        JavaSide::get().with([&](JavaState& s) {
            s.packageDir = (dir / "pkg").string();
            s.obbDir = (dir / "obb").string();
        });
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Calls a static Java method by name and gives the caller a local reference to delete. The
    // arguments pass through a C variadic list, so a long must be cast to jlong at the call: a
    // plain int would be read with the wrong width.
    jobject callObject(const char* cls, const char* name, const char* sig, ...) {
        jclass c = env->FindClass(cls);
        EXPECT_NE(c, nullptr);
        jmethodID m = env->GetStaticMethodID(c, name, sig);
        EXPECT_NE(m, nullptr);
        va_list ap;
        va_start(ap, sig);
        jobject r = env->CallStaticObjectMethodV(c, m, ap);
        va_end(ap);
        env->DeleteLocalRef(c);
        return r;
    }
    // Takes over the reference and deletes it. A null array becomes "<null>", so a failed read
    // stays distinct from an empty one.
    std::string bytes(jobject arr) {
        if (!arr) return "<null>";
        auto b = Vm::bytesOf(env, arr);
        env->DeleteLocalRef(arr);
        return std::string(b.begin(), b.end());
    }

    JNIEnv* env = nullptr;
    std::filesystem::path dir;
};

}  // namespace

TEST_F(VmTest, MissingClassAndMethodLeaveAnExceptionPending) {
    EXPECT_EQ(env->FindClass("no/such/Class"), nullptr);
    EXPECT_TRUE(env->ExceptionCheck());
    // Needed after each failed lookup, since this VM aborts on a JNI call such as NewStringUTF
    // while an exception is pending.
    env->ExceptionClear();
    jclass c = env->FindClass(android::kAndroidUtilClass);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(env->GetStaticMethodID(c, "getUUID", "()I"), nullptr);  // wrong signature
    EXPECT_TRUE(env->ExceptionCheck());
    env->ExceptionClear();
    Vm::get().removeMethod(android::kAndroidUtilClass, "getUUID", "()Ljava/lang/String;");
    EXPECT_EQ(env->GetStaticMethodID(c, "getUUID", "()Ljava/lang/String;"), nullptr);
    env->ExceptionClear();
    env->DeleteLocalRef(c);
    EXPECT_EQ(Vm::get().liveLocalRefs(env), 0);
}

TEST_F(VmTest, StaticCallsAndReferenceCounts) {
    jstring s = static_cast<jstring>(callObject(android::kAndroidUtilClass, "getUUID", "()Ljava/lang/String;"));
    EXPECT_EQ(Vm::stringOf(env, s), "6f1c2a90-3b7d-4e58-9a21-c4d3e5f60718");
    const char* chars = env->GetStringUTFChars(s, nullptr);
    EXPECT_STREQ(chars, "6f1c2a90-3b7d-4e58-9a21-c4d3e5f60718");
    // The characters belong to the string, so they are released before its reference is deleted.
    env->ReleaseStringUTFChars(s, chars);
    env->DeleteLocalRef(s);

    JavaSide::get().with([](JavaState& st) {
        st.platformReply = [](int id, const std::string& d) { return std::to_string(id) + ":" + d; };
    });
    jstring arg = env->NewStringUTF("");
    jstring reply = static_cast<jstring>(
        callObject(android::kPlatformMsgClass, "sendPlatformMsg", "(ILjava/lang/String;)Ljava/lang/String;", 7, arg));
    // The id and the colon with nothing after them show that the empty argument arrived as empty
    // text.
    EXPECT_EQ(Vm::stringOf(env, reply), "7:");
    env->DeleteLocalRef(reply);
    env->DeleteLocalRef(arg);
    EXPECT_EQ(Vm::get().liveLocalRefs(env), 0);
    EXPECT_EQ(Vm::get().callCount(android::kPlatformMsgClass, "sendPlatformMsg"), 1u);

    jclass c = env->FindClass(android::kAndroidUtilClass);
    jobject g = env->NewGlobalRef(c);
    // The global reference keeps the class by itself, so the local one can go first.
    env->DeleteLocalRef(c);
    EXPECT_EQ(Vm::get().liveGlobalRefs(), 1);
    env->DeleteGlobalRef(g);
    EXPECT_EQ(Vm::get().liveGlobalRefs(), 0);
}

TEST_F(VmTest, FileReaderOverThePackageFolder) {
    jstring p = env->NewStringUTF("sub/a.txt");
    EXPECT_EQ(
        bytes(callObject(android::kFileReaderClass, "JReadFile", "(Ljava/lang/String;JJ)[B", p, (jlong)4, (jlong)100)),
        "456789");
    // Offset 10 is the exact end of the file: this gives an empty array, not null.
    EXPECT_EQ(
        bytes(callObject(android::kFileReaderClass, "JReadFile", "(Ljava/lang/String;JJ)[B", p, (jlong)10, (jlong)5)),
        "");
    env->DeleteLocalRef(p);
    // Two names that climb out of the package folder, an empty name and a missing file all give
    // null. The first two point at secret.txt, which does exist.
    for (const char* bad : {"../secret.txt", "sub/../../secret.txt", "", "missing.txt"}) {
        jstring b = env->NewStringUTF(bad);
        EXPECT_EQ(bytes(callObject(android::kFileReaderClass, "JReadFile", "(Ljava/lang/String;JJ)[B", b, (jlong)0,
                                   (jlong)10)),
                  "<null>")
            << bad;
        env->DeleteLocalRef(b);
    }
    // An absolute name is opened as it stands, so the same file can be read this way.
    std::string abs = (dir / "secret.txt").string();
    jstring a = env->NewStringUTF(abs.c_str());
    EXPECT_EQ(
        bytes(callObject(android::kFileReaderClass, "JReadFile", "(Ljava/lang/String;JJ)[B", a, (jlong)0, (jlong)10)),
        "top");
    env->DeleteLocalRef(a);

    jstring obbPath = static_cast<jstring>(
        callObject(android::kFileReaderClass, "JGetObbPath", "()Ljava/lang/String;"));
    EXPECT_EQ(Vm::stringOf(env, obbPath), (dir / "obb").string() + "/");
    env->DeleteLocalRef(obbPath);
    jstring e = env->NewStringUTF("plix/x.bin");
    // Offset 2 and length 3 of "abcdef" give "cde".
    EXPECT_EQ(bytes(callObject(android::kFileReaderClass, "JReadObbFileContent", "(Ljava/lang/String;JJ)[B", e,
                               (jlong)2, (jlong)3)),
              "cde");
    env->DeleteLocalRef(e);
    EXPECT_EQ(Vm::get().liveLocalRefs(env), 0);
}

TEST_F(VmTest, ThreadsAttachAndDetach) {
    int before = Vm::get().attachedThreads();
    std::thread t([] {
        JNIEnv* e1 = android::JniUtil::getEnv();
        // Runs before setJavaVM, so the utility has no VM to attach to and gives null both times.
        JNIEnv* e2 = android::JniUtil::getEnv();
        EXPECT_EQ(e1, nullptr);  // no VM handed to the utility yet
        EXPECT_EQ(e2, nullptr);
    });
    t.join();
    android::JniUtil::setJavaVM(Vm::get().javaVm());
    std::thread u([&] {
        JNIEnv* e1 = android::JniUtil::getEnv();
        JNIEnv* e2 = android::JniUtil::getEnv();
        EXPECT_NE(e1, nullptr);
        EXPECT_EQ(e1, e2);
        // Two getEnv calls on one thread attach it once, so the count rises by one.
        EXPECT_EQ(Vm::get().attachedThreads(), before + 1);
    });
    // The utility detaches the thread as it ends, so the counts are read after the join.
    u.join();
    EXPECT_EQ(Vm::get().attachedThreads(), before);
    EXPECT_EQ(Vm::get().exitedAttachedCount(), 0u);
    // A thread that forgets to detach is counted.
    std::thread w([] { attach(); });
    w.join();
    EXPECT_EQ(Vm::get().exitedAttachedCount(), 1u);
    // Clears the process-wide VM pointer, so the check without a VM holds again if the test is
    // repeated.
    android::JniUtil::setJavaVM(nullptr);
}

using VmDeathTest = VmTest;

TEST_F(VmDeathTest, UnusedSlotsAndMisuseAbortLoudly) {
    // This style runs the test again in a new process for each death check instead of continuing
    // from a fork, which matters because other tests have started threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(env->GetObjectClass(nullptr), "slot [0-9]+ is not provided");
    EXPECT_DEATH(
        {
            env->FindClass("no/such/Class");
            env->NewStringUTF("x");
        },
        "exception pending");
    // The second delete hits a reference that is already gone; it must abort instead of upsetting
    // the live count.
    EXPECT_DEATH(
        {
            jstring s = env->NewStringUTF("x");
            env->DeleteLocalRef(s);
            env->DeleteLocalRef(s);
        },
        "not live");
    // The method returns an object, so calling it through the int variant must abort and name the
    // actual return type.
    EXPECT_DEATH(
        {
            jclass c = env->FindClass(android::kAndroidUtilClass);
            jmethodID m = env->GetStaticMethodID(c, "getUUID", "()Ljava/lang/String;");
            env->CallStaticIntMethod(c, m);
        },
        "returns 'L'");
}
