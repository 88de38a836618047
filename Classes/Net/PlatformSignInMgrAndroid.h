#pragma once
// The bridge to the platform sign-in of the app's Java side, and the application stop.
//
// SignIn stores the callback that waits for the result (replacing, and so dropping, a waiting
// one) and calls the Java bridge class's static "S_SignIn" ()V; the result comes later through
// the JNI entry below, which the Java side calls on its own thread. The entry (and
// executeSignInCallback) takes the waiting callback out under a lock and runs it once, on the
// caller's thread, with (code, id); a result with no callback waiting is dropped. Code 0 with a
// non-empty id is a successful sign-in, and the id is the login token: it is handed on, never
// logged. The callback therefore must only store and flag (the login manager acts on it on the
// main thread).
//
// stopApplication calls the bridge class's static "stopApplication" ()V; the Java side closes the
// application.
//
// A process-wide singleton, made on first use and kept for the whole run.
#include <jni.h>

#include <functional>
#include <mutex>
#include <string>

class PlatformSignInMgrAndroid {
public:
    using Callback = std::function<void(int code, const std::string& id)>;

    static PlatformSignInMgrAndroid* getInstance();
    static PlatformSignInMgrAndroid* m_sSingleton;

    void SignIn(Callback callback);
    void stopApplication();
    // Runs the waiting callback once with (code, id); nothing when none waits. True when one ran.
    bool executeSignInCallback(int code, const std::string& id);
    bool IsSignInWaiting();

private:
    PlatformSignInMgrAndroid();
    ~PlatformSignInMgrAndroid();
    // Calls a static ()V method of the bridge class; false when it cannot be reached.
    static bool callStatic(const char* method);

    std::mutex m_lock;
    Callback m_callback;
};

// The link list of this area's JNI entries: a VM finds them by name in the whole library, but a
// static library only contributes what something refers to, so the start-up calls this.
void* LinkSignInEntry();

extern "C" JNIEXPORT void JNICALL Java_com_brambleworks_quillwake_auth_PlatformSignInHelper_nativeExecuteSignInCallback(
    JNIEnv* env, jclass cls, jint code, jstring id);
