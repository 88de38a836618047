/*
 * Ties the native code to the Java VM and wraps static Java methods as plain functions. The load
 * hook stores the VM, turns three game classes into global references and installs the engine's
 * device bridge; the unload hook takes away the bridge, the references and the VM in that order.
 * The wrappers don't use those references: each builds a StaticCall, which looks the class and
 * method up again, and clears a Java exception after the call. GetEnv gives other native code an
 * environment on the thread it runs on.
 */
#include "Platform/Android/JniBridge.h"

#include <atomic>

#include "android/JniUtil.h"
#include "android/Log.h"
#include "engine/Device.h"

namespace {

std::atomic<JavaVM*> theJVM{nullptr};
jclass jcFileReader = nullptr;
jclass jcTolvAudioTrack = nullptr;
jclass jcPlatformSignInHelper = nullptr;
jclass jcTolvAudioRecord = nullptr;  // no class fills it

constexpr const char* kTag = "main";

// Detaches a thread that GetEnv attached when the thread ends.
struct DetachWhenThreadEnds {
    // Stays null on a thread that was attached already, such as one Java started, because that one
    // must not be detached from here.
    JavaVM* vm = nullptr;
    ~DetachWhenThreadEnds() {
        if (vm) vm->DetachCurrentThread();
    }
};
thread_local DetachWhenThreadEnds tDetach;

JNIEnv* envOf(JavaVM* vm) {
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4) == JNI_OK && env) return env;
    if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) return nullptr;
    tDetach.vm = vm;
    return env;
}

jclass makeGlobal(JNIEnv* env, const char* path) {
    // FindClass on a native thread that attached itself sees the system class loader, which
    // doesn't know the game's classes; called from the load hook it finds them. That is why they
    // are kept as global references, which are valid on other threads too.
    jclass local = env->FindClass(path);
    if (!local) {
        env->ExceptionClear();
        return nullptr;
    }
    auto global = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    return global;
}

void deleteGlobals(JNIEnv* env) {
    for (jclass* c : {&jcFileReader, &jcTolvAudioTrack, &jcPlatformSignInHelper}) {
        // Setting null makes a second pass harmless, as when DeleteClasses is followed by the
        // unload hook.
        if (*c) env->DeleteGlobalRef(*c);
        *c = nullptr;
    }
}

// One static-method call: look-up on each call, string arguments as Java strings, local
// references deleted. Returns false when the method is missing.
struct StaticCall {
    android::JniMethodInfo info;
    // Has to be checked before info is used: without a method there is no environment or class to
    // rely on.
    bool ok;
    StaticCall(const char* cls, const char* name, const char* sig)
        : ok(android::JniUtil::getStaticMethodInfo(info, cls, name, sig)) {}
    ~StaticCall() {
        if (ok) info.env->DeleteLocalRef(info.classID);
    }
    jstring str(const std::string& s) { return info.env->NewStringUTF(s.c_str()); }
    // Takes over the reference o and releases it. The exception is cleared first, because reading
    // the characters is not allowed while one is pending.
    std::string take(jobject o) {
        std::string out;
        if (info.env->ExceptionCheck()) info.env->ExceptionClear();
        if (!o) return out;
        auto s = static_cast<jstring>(o);
        const char* chars = info.env->GetStringUTFChars(s, nullptr);
        if (chars) {
            out = chars;
            info.env->ReleaseStringUTFChars(s, chars);
        }
        info.env->DeleteLocalRef(s);
        return out;
    }
    void settle() {
        if (info.env->ExceptionCheck()) info.env->ExceptionClear();
    }
};

void callVoidWithString(const char* cls, const char* name, const char* text) {
    StaticCall c(cls, name, "(Ljava/lang/String;)V");
    if (!c.ok) return;
    // str takes a std::string, which can't be built from a null pointer, so null is sent as an
    // empty text.
    jstring s = c.str(text ? text : "");
    c.info.env->CallStaticVoidMethod(c.info.classID, c.info.methodID, s);
    c.settle();
    c.info.env->DeleteLocalRef(s);
}

std::string callString(const char* cls, const char* name) {
    StaticCall c(cls, name, "()Ljava/lang/String;");
    if (!c.ok) return {};
    return c.take(c.info.env->CallStaticObjectMethod(c.info.classID, c.info.methodID));
}

int callInt(const char* cls, const char* name) {
    StaticCall c(cls, name, "()I");
    if (!c.ok) return -1;
    jint v = c.info.env->CallStaticIntMethod(c.info.classID, c.info.methodID);
    c.settle();
    return v;
}

// The engine's device functions reach the Java side through the wrappers, one to one.
const engine::DeviceBridge kDeviceBridge{
    [] { return getUUIDJni(); },
    [](bool keepOn) { setScreenLockEnabledJni(keepOn); },
    [](const std::string& address, int port) { return checkNetIsReachableAsyncJni(address, port); },
    [] { return getOSInfoJNI(); },
    [] { return long(getTotalMemory_C2J()); },
    [] { return long(getAvailableMemory_C2J()); },
    [](const std::string& url) { openUrlByDefaultJNI(url.c_str()); },
};
}  // namespace

extern "C" jint JNI_OnLoad(JavaVM* vm, void*) {
    theJVM.store(vm);
    JNIEnv* env = nullptr;
    if (vm) env = envOf(vm);
    else android::logPrint(android::LOG_DEBUG, kTag, "theJVM is NULL");
    // Does nothing with a null env, and a class that isn't found leaves its slot null without
    // failing the load.
    InitClasses(env);
    android::JniUtil::setJavaVM(vm);
    // Comes after JniUtil has the VM, since the bridge's functions find their Java methods through
    // it.
    engine::Device::setBridge(vm ? &kDeviceBridge : nullptr);
    return JNI_VERSION_1_4;
}

extern "C" void JNI_OnUnload(JavaVM*, void*) {
    // The engine loses the bridge first, so it no longer holds these callbacks when the references
    // and the VM go away.
    engine::Device::setBridge(nullptr);
    JavaVM* vm = theJVM.load();
    if (!vm) {
        android::logPrint(android::LOG_DEBUG, kTag, "theJVM is NULL");
        theJVM.store(nullptr);
        return;
    }
    JNIEnv* env = envOf(vm);
    if (env) {
        deleteGlobals(env);
        android::logPrint(android::LOG_INFO, kTag, "Delete  class ref \n");
    }
    theJVM.store(nullptr);
}

JavaVM* GetJavaVM() { return theJVM.load(); }

JNIEnv* GetEnv() {
    JavaVM* vm = theJVM.load();
    if (!vm) {
        android::logPrint(android::LOG_DEBUG, kTag, "theJVM is NULL");
        return nullptr;
    }
    return envOf(vm);
}

// Can't tell whether GetEnv attached the thread or found it attached, so the detaching is left to
// tDetach.
void FreeEnv(JNIEnv*) {}

void InitClasses(JNIEnv* env) {
    if (!env) return;
    jcFileReader = makeGlobal(env, kJavaFileReader);
    jcTolvAudioTrack = makeGlobal(env, kJavaAudioTrack);
    jcPlatformSignInHelper = makeGlobal(env, kJavaSignInHelper);
    android::logPrint(android::LOG_INFO, kTag, "Init  class ref \n");
}

jclass InitGlobalClass(JNIEnv* env, const char* path) {
    if (!env || !path) return nullptr;
    return makeGlobal(env, path);
}

void DeleteClasses(JNIEnv* env) {
    if (!env) return;
    deleteGlobals(env);
    android::logPrint(android::LOG_INFO, kTag, "Delete  class ref \n");
}

jclass GetJcFileReader() { return jcFileReader; }
jclass GetJcTolvAudioTrack() { return jcTolvAudioTrack; }
jclass GetJcTolvAudioRecord() { return jcTolvAudioRecord; }
jclass GetJcPlatformSignInHelper() { return jcPlatformSignInHelper; }

void openUrlByDefaultJNI(const char* url) { callVoidWithString(kJavaEngineHelper, "openUrlByDefault", url); }
void openUrlByChooseJNI(const char* url) { callVoidWithString(kJavaEngineHelper, "openUrlByChoose", url); }
std::string getOSInfoJNI() { return callString(kJavaEngineHelper, "getOSInfo"); }
int getAvailableMemory_C2J() { return callInt(kJavaEngineHelper, "getAvailableMemory_C2J"); }
int getTotalMemory_C2J() { return callInt(kJavaEngineHelper, "getTotalMemory_C2J"); }
std::string getFilesDirectoryJNI() { return callString(kJavaEngineHelper, "getFilesDirectory"); }

bool checkNetIsReachableAsyncJni(const std::string& address, int port) {
    StaticCall c(kJavaAndroidUtil, "checkNetIsReachableAsync", "(Ljava/lang/String;I)Z");
    if (!c.ok) return false;
    jstring s = c.str(address);
    // The arguments pass unchecked as varargs and must match the signature: a text and an int,
    // with a boolean back.
    jboolean r = c.info.env->CallStaticBooleanMethod(c.info.classID, c.info.methodID, s, (jint)port);
    c.settle();
    c.info.env->DeleteLocalRef(s);
    return r != JNI_FALSE;
}

std::string getDeviceInfoStringJni() { return callString(kJavaAndroidUtil, "getDeviceInfoString"); }
std::string getUUIDJni() { return callString(kJavaAndroidUtil, "getUUID"); }

void setScreenLockEnabledJni(bool enabled) {
    StaticCall c(kJavaAndroidUtil, "setScreenLockEnabled", "(Z)Z");
    if (!c.ok) return;
    // The Java method returns a boolean (the last Z), so the boolean call form is required
    // although the result is dropped.
    c.info.env->CallStaticBooleanMethod(c.info.classID, c.info.methodID, (jboolean)(enabled ? JNI_TRUE : JNI_FALSE));
    c.settle();
}

std::string sendPlatformMsgJni(int id, const std::string& data) {
    StaticCall c(kJavaPlatformMsg, "sendPlatformMsg", "(ILjava/lang/String;)Ljava/lang/String;");
    if (!c.ok) return {};
    jstring s = c.str(data);
    jobject r = c.info.env->CallStaticObjectMethod(c.info.classID, c.info.methodID, (jint)id, s);
    // Deleting a reference is permitted with an exception pending; take clears it before reading
    // the answer.
    c.info.env->DeleteLocalRef(s);
    return c.take(r);
}
