/*
 * Carries a sign-in request to the Java helper class and its later result back to one stored
 * callback. SignIn stores the callback and then calls Java; the JNI entry at the end copies the id
 * and passes it to executeSignInCallback, which empties the slot and runs what it held. The slot
 * is the state shared between threads, so it is read and written only under m_lock.
 */
#include "Net/PlatformSignInMgrAndroid.h"

#include <utility>

#include "Platform/Android/JniBridge.h"
#include "engine/Log.h"

PlatformSignInMgrAndroid* PlatformSignInMgrAndroid::m_sSingleton = nullptr;

PlatformSignInMgrAndroid* PlatformSignInMgrAndroid::getInstance() {
    // Made once and kept for the run (the Java side may report on any thread).
    static PlatformSignInMgrAndroid* instance = new PlatformSignInMgrAndroid();
    return instance;
}

PlatformSignInMgrAndroid::PlatformSignInMgrAndroid() { m_sSingleton = this; }

PlatformSignInMgrAndroid::~PlatformSignInMgrAndroid() {
    if (m_sSingleton == this) m_sSingleton = nullptr;
}

// True means only that the Java method was found and called: an exception it throws is cleared and
// still counts as reached.
bool PlatformSignInMgrAndroid::callStatic(const char* method) {
    jclass cls = GetJcPlatformSignInHelper();
    JNIEnv* env = GetEnv();
    if (!cls || !env) {
        engine::log("sign-in bridge: no Java class for \"%s\"", method);
        return false;
    }
    jmethodID id = env->GetStaticMethodID(cls, method, "()V");
    if (!id) {
        // A failed lookup leaves a Java exception pending, and it must be cleared before further
        // JNI calls.
        env->ExceptionClear();
        engine::log("sign-in bridge: no method \"%s\"", method);
        FreeEnv(env);
        return false;
    }
    env->CallStaticVoidMethod(cls, id);
    if (env->ExceptionCheck()) env->ExceptionClear();
    FreeEnv(env);
    return true;
}

void PlatformSignInMgrAndroid::SignIn(Callback callback) {
    Callback replaced;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Stored before Java is called, so even an immediate result finds its callback.
        replaced = std::exchange(m_callback, std::move(callback));
    }
    replaced = nullptr;  // the replaced callback is destroyed outside the lock
    engine::log("sign-in bridge: sign-in started");
    callStatic("S_SignIn");
}

void PlatformSignInMgrAndroid::stopApplication() {
    engine::log("sign-in bridge: application stop requested");
    callStatic("stopApplication");
}

bool PlatformSignInMgrAndroid::executeSignInCallback(int code, const std::string& id) {
    Callback waiting;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Emptying the slot in the same step makes a second result find nothing. The callback runs
        // after the lock is released, so it may call SignIn again without deadlocking on the
        // non-recursive mutex.
        waiting = std::exchange(m_callback, nullptr);
    }
    if (!waiting) return false;
    waiting(code, id);
    return true;
}

bool PlatformSignInMgrAndroid::IsSignInWaiting() {
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<bool>(m_callback);
}

extern "C" JNIEXPORT void JNICALL Java_com_brambleworks_quillwake_auth_PlatformSignInHelper_nativeExecuteSignInCallback(
    JNIEnv* env, jclass, jint code, jstring id) {
    PlatformSignInMgrAndroid* mgr = PlatformSignInMgrAndroid::getInstance();
    std::string text;
    // A null id arrives as an empty string, and the result code is still delivered.
    if (env && id) {
        const char* chars = env->GetStringUTFChars(id, nullptr);
        if (chars) {
            text = chars;
            env->ReleaseStringUTFChars(id, chars);
        }
    }
    const bool ran = mgr->executeSignInCallback(int(code), text);
    // The id is a login token: only its presence is logged.
    engine::log("sign-in bridge: result %d (%s id) %s", int(code), text.empty() ? "no" : "an",
                ran ? "handed to the waiting callback" : "dropped, no sign-in waits");
}

void* LinkSignInEntry() {
    return reinterpret_cast<void*>(
        &Java_com_brambleworks_quillwake_auth_PlatformSignInHelper_nativeExecuteSignInCallback);
}
