/*
 * Hands native code the calling thread's JNI environment and looks up static Java methods through
 * it. The VM pointer is shared by all threads, so setJavaVM must run before lookups can succeed.
 */
#include "android/JniUtil.h"

#include <atomic>

namespace android {

namespace {

std::atomic<JavaVM*> gVm{nullptr};

// One per thread; its destructor runs at thread exit and detaches only if getEnv stored a VM here.
struct DetachAtExit {
    JavaVM* vm = nullptr;
    ~DetachAtExit() {
        if (vm) vm->DetachCurrentThread();
    }
};
thread_local DetachAtExit tDetach;

}  // namespace

void JniUtil::setJavaVM(JavaVM* vm) { gVm.store(vm); }
JavaVM* JniUtil::getJavaVM() { return gVm.load(); }

JNIEnv* JniUtil::getEnv() {
    JavaVM* vm = gVm.load();
    if (!vm) return nullptr;
    JNIEnv* env = nullptr;
    // Threads already attached return here without arming tDetach, so whoever attached them keeps
    // the duty to detach.
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4) == JNI_OK) return env;
    if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) return nullptr;
    tDetach.vm = vm;
    return env;
}

bool JniUtil::getStaticMethodInfo(JniMethodInfo& info, const char* classPath, const char* name, const char* sig) {
    info = JniMethodInfo{};
    JNIEnv* env = getEnv();
    if (!env || !classPath || !name || !sig) return false;
    jclass cls = env->FindClass(classPath);
    // A pending exception must be cleared before further JNI calls.
    if (!cls) {
        env->ExceptionClear();
        return false;
    }
    jmethodID id = env->GetStaticMethodID(cls, name, sig);
    if (!id) {
        env->ExceptionClear();
        env->DeleteLocalRef(cls);
        return false;
    }
    info.env = env;
    info.classID = cls;
    info.methodID = id;
    return true;
}

}  // namespace android
