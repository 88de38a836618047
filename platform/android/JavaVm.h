#pragma once
// The Java VM as the native side of the app sees it: real JNI types from the JDK's jni.h, with a
// function table of our own. FindClass, the static-method lookups and the static calls dispatch to
// C++ stand-ins of the app's Java classes, registered here by class path, method name and
// signature (see JavaSide.h for the app's classes).
//
// What it checks, as a checking VM would:
// - every reference handed in must be live (a deleted or made-up reference aborts);
// - a failed FindClass or GetStaticMethodID leaves an exception pending (as in Java); any further
//   call other than the exception, delete and release functions aborts until it is cleared;
// - a call whose kind does not match the method's return type aborts;
// - every slot of the table that nothing here provides aborts with its slot number.
// Local references are counted per thread, global ones for the whole VM, so tests can see that
// the bridge deletes what it makes. A thread that ends while still attached is counted and
// reported on stderr (the thread that created the VM stands for the app's main thread and is
// exempt).
#include <jni.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace android {

// A stand-in static method. args holds one jvalue per parameter of the signature, objects as the
// references the caller passed. The result is read by the signature's return type; an object
// result must be a new local reference (or null).
using StaticMethod = std::function<jvalue(JNIEnv* env, const jvalue* args)>;

class Vm {
public:
    // The one VM of the process (created on first use).
    static Vm& get();
    JavaVM* javaVm();

    // The Java side. Classes and methods can be added and removed at any time, so a test can
    // simulate a missing class or method.
    void defineClass(const std::string& path);
    void defineStaticMethod(const std::string& path, const std::string& name, const std::string& sig, StaticMethod fn);
    void removeClass(const std::string& path);
    void removeMethod(const std::string& path, const std::string& name, const std::string& sig);
    // Drops every class (methods looked up earlier keep working as ids, but cannot be found again).
    void clearClasses();

    // Helpers for the stand-ins' bodies (and for tests playing the Java side).
    static std::string stringOf(JNIEnv* env, jobject str);  // "" for null
    static jstring newString(JNIEnv* env, const std::string& text);
    static jbyteArray newByteArray(JNIEnv* env, const void* data, size_t size);
    static std::vector<int8_t> bytesOf(JNIEnv* env, jobject array);
    static std::vector<int16_t> shortsOf(JNIEnv* env, jobject array, size_t offset, size_t count);
    static size_t arrayLength(JNIEnv* env, jobject array);

    // Counters.
    int attachedThreads() const;   // threads attached now
    uint64_t attachCount() const;  // attaches since the last resetCounters
    uint64_t detachCount() const;
    uint64_t exitedAttachedCount() const;  // threads that ended attached (main thread exempt)
    int liveGlobalRefs() const;
    int liveLocalRefs(JNIEnv* env) const;  // of this thread's environment
    uint64_t callCount(const std::string& path, const std::string& name) const;
    void resetCounters();

    // This thread's environment when attached, else null (does not attach).
    JNIEnv* currentEnv() const;

    struct Impl;

private:
    Vm();
    Impl* impl_;
};

}  // namespace android
