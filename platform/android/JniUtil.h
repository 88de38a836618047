#pragma once
// The engine's JNI utility: the Java VM the library was loaded with, the calling thread's
// environment, and the static-method lookup the native wrappers use on every call.
#include <jni.h>

namespace android {

struct JniMethodInfo {
    JNIEnv* env = nullptr;
    jclass classID = nullptr;  // a local reference: the caller deletes it
    jmethodID methodID = nullptr;
};

class JniUtil {
public:
    static void setJavaVM(JavaVM* vm);
    static JavaVM* getJavaVM();
    // The calling thread's environment, attaching it when needed; a thread attached here is
    // detached again when it ends. Null without a VM.
    static JNIEnv* getEnv();
    // Finds the class and the static method. On failure clears the pending exception, deletes
    // what it made and returns false.
    static bool getStaticMethodInfo(JniMethodInfo& info, const char* classPath, const char* name, const char* sig);
};

}  // namespace android
