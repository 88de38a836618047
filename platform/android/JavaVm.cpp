/*
 * Emulates the JNI side of a Java virtual machine inside the process, so native code can find
 * classes, call static methods and handle strings, byte arrays and short arrays without a real
 * Java runtime. Native calls go through a function table whose entries first check the calling
 * thread's environment, any pending exception and every reference they get, and abort on misuse.
 * Classes and methods are registered through Vm as C++ callbacks; a lookup yields a method id, and
 * the CallStatic functions unpack the arguments and run the callback. References, attached
 * threads, handed-out buffers and call counts sit in one Vm::Impl behind a recursive mutex. A
 * thread must attach before it has an environment, and should detach before it ends.
 */
#include "android/JavaVm.h"

#include <pthread.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace android {

namespace {

// Prints the message and aborts. The format attribute lets the compiler check the arguments
// against the format string, and noreturn lets callers go on without handling a failed check.
[[noreturn]] void fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
void fatal(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::fprintf(stderr, "java vm stand-in: ");
    std::vfprintf(stderr, format, ap);
    std::fprintf(stderr, "\n");
    va_end(ap);
    std::abort();
}

enum class Kind { Class, String, Bytes, Shorts, Throwable };

// One Java object, shared by all references to it through shared_ptr, so it lives until the last
// reference or pending exception drops it. The kind decides which members mean anything: text for
// classes, strings and throwables, bytes or shorts for the two array kinds.
struct Object {
    Kind kind;
    std::string text;  // class path, string bytes (modified UTF-8) or exception class
    std::vector<int8_t> bytes;
    std::vector<int16_t> shorts;
};

struct EnvImpl;

constexpr uint32_t kRefMagic = 0x4a524546;  // "JREF"

// What a jobject really points to. Each JNI reference is its own Ref, so deleting one leaves other
// references to the same Object usable. The owner is null for global references.
struct Ref {
    uint32_t magic = kRefMagic;
    bool global = false;
    EnvImpl* owner = nullptr;  // the environment of a local reference
    std::shared_ptr<Object> obj;
};

struct MethodEntry {
    std::string cls, name, sig;
    std::vector<char> args;  // one type letter per parameter ('L' for objects and arrays)
    char ret = 'V';
    StaticMethod fn;
};

// The JNIEnv_ must stay the first member: native code holds a pointer to it, and envOf casts that
// pointer back to the box to reach impl.
struct EnvBox {
    JNIEnv_ env;
    EnvImpl* impl;
};

// State of one attached thread, created by AttachCurrentThread and freed by releaseEnv. The
// pending exception lives here, so an exception on one thread does not affect another.
struct EnvImpl {
    EnvBox box;
    pthread_t thread;
    std::shared_ptr<Object> pending;  // pending exception
    int localRefs = 0;
};

struct VmBox {
    JavaVM_ vm;
    Vm::Impl* impl;
};

// Methods keyed by name and signature, so overloads with different signatures stand side by side.
// The entries are owned by Impl::allMethods, not by this map.
struct ClassDef {
    std::map<std::pair<std::string, std::string>, MethodEntry*> methods;
};

// The calling thread's environment, or null while it is not attached. It is the reference point
// for envOf's thread check.
thread_local EnvImpl* tCurrent = nullptr;

}  // namespace

struct Vm::Impl {
    // Recursive because functions that hold it call others that lock it again: FindClass, for
    // example, calls newRef under the lock.
    mutable std::recursive_mutex mutex;
    VmBox vmBox;
    JNINativeInterface_ table;
    JNIInvokeInterface_ invoke;
    pthread_t mainThread;
    std::map<std::string, ClassDef> classes;
    // Owns every method entry ever defined. Removing a class or method drops only the lookup
    // entry, so an id fetched earlier still reaches its callback.
    std::deque<std::unique_ptr<MethodEntry>> allMethods;  // ids stay valid for the whole run
    // Lets methodOf test an id by its address before reading through it.
    std::unordered_set<const MethodEntry*> methodIds;
    // Each Ref that is neither deleted nor released with its thread. The set is searched by
    // address, so a stale pointer is detected without being dereferenced.
    std::unordered_set<Ref*> liveRefs;
    std::unordered_set<EnvImpl*> envs;
    std::unordered_set<const void*> pinned;  // chars and elements handed out and not released
    std::map<std::pair<std::string, std::string>, uint64_t> calls;
    int globalRefs = 0;
    uint64_t attaches = 0, detaches = 0, exitedAttached = 0;

    // Makes a reference to obj and records it as live. A global one gets no owner, which is why it
    // survives the end of the thread that made it; a local one counts towards its environment.
    Ref* newRef(EnvImpl* env, std::shared_ptr<Object> obj, bool global) {
        auto* r = new Ref;
        r->global = global;
        r->owner = global ? nullptr : env;
        r->obj = std::move(obj);
        std::lock_guard<std::recursive_mutex> lock(mutex);
        liveRefs.insert(r);
        if (global) globalRefs++;
        else if (env) env->localRefs++;
        return r;
    }
    // Returns the Ref behind a handle, null for a null handle, and aborts for a handle that is not
    // in liveRefs. Callers decide whether null is acceptable: objOf and arrayOf refuse it,
    // NewGlobalRef passes it on.
    Ref* check(jobject o, const char* what) {
        if (!o) return nullptr;
        auto* r = reinterpret_cast<Ref*>(o);
        std::lock_guard<std::recursive_mutex> lock(mutex);
        if (!liveRefs.count(r)) fatal("%s: reference %p is not live (deleted or never made)", what, (void*)o);
        return r;
    }
    // Null is ignored. The kind must match, so a global reference given to DeleteLocalRef aborts,
    // and so does the reverse. The Object itself goes only when no other Ref or pending exception
    // shares it.
    void deleteRef(jobject o, bool global, const char* what) {
        if (!o) return;
        Ref* r = check(o, what);
        if (r->global != global) fatal("%s: %p is a %s reference", what, (void*)o, r->global ? "global" : "local");
        std::lock_guard<std::recursive_mutex> lock(mutex);
        liveRefs.erase(r);
        if (global) globalRefs--;
        else if (r->owner) r->owner->localRefs--;
        delete r;
    }
};

namespace {

// The table functions receive only a JNIEnv, so they reach the shared state through this pointer.
// The Vm constructor sets it before it fills the table.
Vm::Impl* gImpl = nullptr;

// Maps a JNIEnv to its thread state and aborts unless it is the calling thread's own. JNI
// environments are bound to one thread, so passing one to another thread has to go through the
// JavaVM instead.
EnvImpl* envOf(JNIEnv* env) {
    if (!env) fatal("null JNIEnv");
    EnvImpl* e = reinterpret_cast<EnvBox*>(env)->impl;
    if (e != tCurrent) fatal("a JNIEnv used on a thread it does not belong to");
    return e;
}

// Guards the functions that JNI does not allow while an exception is pending. After a failed
// FindClass, for instance, GetStaticMethodID aborts here until ExceptionClear has run. The
// exception, delete and release functions skip this guard so that cleanup stays possible.
void noPending(EnvImpl* e, const char* fn) {
    if (e->pending)
        fatal("%s called with an exception pending (%s): check and clear it first", fn, e->pending->text.c_str());
}

// Sets the thread's pending exception, replacing an earlier one. The text joins class and message:
// a failed lookup of a/B gives "java/lang/NoClassDefFoundError: a/B".
void throwNew(EnvImpl* e, const std::string& cls, const std::string& msg) {
    auto o = std::make_shared<Object>();
    o->kind = Kind::Throwable;
    o->text = cls + ": " + msg;
    e->pending = o;
}

// Resolves a handle that must be non-null and of the given kind. The raw pointer stays valid only
// while some reference keeps the Object alive, so don't hold it past the handle's deletion.
Object* objOf(jobject o, const char* what, Kind kind) {
    Ref* r = gImpl->check(o, what);
    if (!r) fatal("%s: null reference", what);
    if (r->obj->kind != kind) fatal("%s: reference of the wrong kind", what);
    return r->obj.get();
}

// Splits a JNI signature into one letter per parameter plus the return letter, with objects and
// arrays both reduced to 'L'. "(Ljava/lang/String;JJ)[B" gives args L, J, J and ret L. Parameters
// are appended, so args must come in empty. False means malformed, and args may then be partly
// filled.
bool parseSig(const std::string& sig, std::vector<char>& args, char& ret) {
    size_t i = 0;
    if (sig.empty() || sig[i++] != '(') return false;
    // Consumes one type at position i and reports its letter; i ends just past the type, which is
    // what lets the loop and the return type share it.
    auto one = [&](char& t) -> bool {
        if (i >= sig.size()) return false;
        char c = sig[i];
        // Any number of '[' counts as one array type. The element type still has to be skipped, up
        // to its ';' for a class or by one letter for a primitive.
        if (c == '[') {
            while (i < sig.size() && sig[i] == '[') i++;
            if (i >= sig.size()) return false;
            if (sig[i] == 'L') {
                size_t semi = sig.find(';', i);
                if (semi == std::string::npos) return false;
                i = semi + 1;
            } else {
                i++;
            }
            t = 'L';
            return true;
        }
        if (c == 'L') {
            size_t semi = sig.find(';', i);
            if (semi == std::string::npos) return false;
            i = semi + 1;
            t = 'L';
            return true;
        }
        if (std::strchr("ZBCSIJFDV", c) == nullptr) return false;
        i++;
        t = c;
        return true;
    };
    while (i < sig.size() && sig[i] != ')') {
        char t;
        // V is valid only as a return type, so it is refused among the parameters.
        if (!one(t) || t == 'V') return false;
        args.push_back(t);
    }
    if (i >= sig.size()) return false;
    i++;
    if (!one(ret)) return false;
    // Text left over after the return type makes the signature invalid: "()VV" stops at i = 3 with
    // size 4 and fails.
    return i == sig.size();
}

// ---- the table's functions ----

jint JNICALL GetVersion(JNIEnv*) { return JNI_VERSION_1_6; }

// Looks the path up exactly as registered, with slashes. An unknown or null name returns null and
// leaves NoClassDefFoundError pending, which the caller must clear before most other calls.
jclass JNICALL FindClass(JNIEnv* env, const char* name) {
    EnvImpl* e = envOf(env);
    noPending(e, "FindClass");
    std::string path = name ? name : "";
    {
        std::lock_guard<std::recursive_mutex> lock(gImpl->mutex);
        if (gImpl->classes.count(path)) {
            // Each lookup makes a new Object for the class, so object identity says nothing about
            // classes; IsSameObject and methodOf compare the path text instead.
            auto o = std::make_shared<Object>();
            o->kind = Kind::Class;
            o->text = path;
            return reinterpret_cast<jclass>(gImpl->newRef(e, o, false));
        }
    }
    throwNew(e, "java/lang/NoClassDefFoundError", path);
    return nullptr;
}

// Hands out a new local reference but does not clear the exception. The reference shares the
// throwable, so it stays usable after ExceptionClear.
jthrowable JNICALL ExceptionOccurred(JNIEnv* env) {
    EnvImpl* e = envOf(env);
    if (!e->pending) return nullptr;
    return reinterpret_cast<jthrowable>(gImpl->newRef(e, e->pending, false));
}
// Clears the exception after printing it, as the JNI function does, so a later ExceptionCheck
// reports false.
void JNICALL ExceptionDescribe(JNIEnv* env) {
    EnvImpl* e = envOf(env);
    if (e->pending) std::fprintf(stderr, "java exception: %s\n", e->pending->text.c_str());
    e->pending.reset();
}
void JNICALL ExceptionClear(JNIEnv* env) { envOf(env)->pending.reset(); }
jboolean JNICALL ExceptionCheck(JNIEnv* env) { return envOf(env)->pending ? JNI_TRUE : JNI_FALSE; }

// The new Ref shares the Object, so the global reference stays good after the local one is deleted
// or its thread detaches. It has to be released with DeleteGlobalRef.
jobject JNICALL NewGlobalRef(JNIEnv* env, jobject o) {
    EnvImpl* e = envOf(env);
    noPending(e, "NewGlobalRef");
    Ref* r = gImpl->check(o, "NewGlobalRef");
    if (!r) return nullptr;
    return reinterpret_cast<jobject>(gImpl->newRef(e, r->obj, true));
}
jobject JNICALL NewLocalRef(JNIEnv* env, jobject o) {
    EnvImpl* e = envOf(env);
    noPending(e, "NewLocalRef");
    Ref* r = gImpl->check(o, "NewLocalRef");
    if (!r) return nullptr;
    return reinterpret_cast<jobject>(gImpl->newRef(e, r->obj, false));
}
void JNICALL DeleteGlobalRef(JNIEnv* env, jobject o) {
    envOf(env);
    gImpl->deleteRef(o, true, "DeleteGlobalRef");
}
void JNICALL DeleteLocalRef(JNIEnv* env, jobject o) {
    EnvImpl* e = envOf(env);
    if (o) {
        Ref* r = gImpl->check(o, "DeleteLocalRef");
        // Local references belong to the thread that received them. A global reference passes this
        // test and is then refused by deleteRef for its kind.
        if (!r->global && r->owner != e) fatal("DeleteLocalRef: a local reference of another thread");
    }
    gImpl->deleteRef(o, false, "DeleteLocalRef");
}
jboolean JNICALL IsSameObject(JNIEnv* env, jobject a, jobject b) {
    envOf(env);
    Ref* ra = gImpl->check(a, "IsSameObject");
    Ref* rb = gImpl->check(b, "IsSameObject");
    // Null equals only null, so two null handles compare as the same object and one null handle
    // does not.
    if (!ra || !rb) return (ra == rb) ? JNI_TRUE : JNI_FALSE;
    if (ra->obj == rb->obj) return JNI_TRUE;
    // Two references to one class are the same object.
    return (ra->obj->kind == Kind::Class && rb->obj->kind == Kind::Class && ra->obj->text == rb->obj->text) ? JNI_TRUE
                                                                                                            : JNI_FALSE;
}
// Local references are not limited here, so any capacity is granted.
jint JNICALL EnsureLocalCapacity(JNIEnv* env, jint) {
    noPending(envOf(env), "EnsureLocalCapacity");
    return JNI_OK;
}

// Needs an exact match of name and signature, with no search of a superclass. The returned id is
// the address of the MethodEntry. A miss returns null with NoSuchMethodError pending, also when
// the class was removed after FindClass.
jmethodID JNICALL GetStaticMethodID(JNIEnv* env, jclass cls, const char* name, const char* sig) {
    EnvImpl* e = envOf(env);
    noPending(e, "GetStaticMethodID");
    Object* c = objOf(cls, "GetStaticMethodID", Kind::Class);
    std::lock_guard<std::recursive_mutex> lock(gImpl->mutex);
    auto it = gImpl->classes.find(c->text);
    if (it != gImpl->classes.end()) {
        auto m = it->second.methods.find({name ? name : "", sig ? sig : ""});
        if (m != it->second.methods.end()) return reinterpret_cast<jmethodID>(m->second);
    }
    throwNew(e, "java/lang/NoSuchMethodError", std::string(name ? name : "") + (sig ? sig : ""));
    return nullptr;
}

// Validates the class and id of a CallStatic call. The id has to be in methodIds before its fields
// are read, and the method must have been defined on exactly this class. It does not consult the
// class table, so a removed method still runs through an id obtained earlier.
MethodEntry* methodOf(jclass cls, jmethodID id, const char* fn) {
    if (!id) fatal("%s: null method id", fn);
    Object* c = objOf(cls, fn, Kind::Class);
    auto* m = reinterpret_cast<MethodEntry*>(id);
    {
        std::lock_guard<std::recursive_mutex> lock(gImpl->mutex);
        if (!gImpl->methodIds.count(m)) fatal("%s: unknown method id", fn);
    }
    if (m->cls != c->text)
        fatal("%s: method %s of %s called on class %s", fn, m->name.c_str(), m->cls.c_str(), c->text.c_str());
    return m;
}

// Common end of all the CallStatic functions. The kind is the letter of the function used and must
// equal the method's return letter, so CallStaticIntMethod on a method returning Z aborts.
jvalue invoke(JNIEnv* env, MethodEntry* m, const jvalue* args, char kind, const char* fn) {
    EnvImpl* e = envOf(env);
    noPending(e, fn);
    char ret = m->ret;
    bool objectRet = ret == 'L';
    bool ok = (kind == 'L') ? objectRet : (kind == ret);
    if (!ok) fatal("%s on %s.%s%s: the method returns '%c'", fn, m->cls.c_str(), m->name.c_str(), m->sig.c_str(), ret);
    // Object arguments must be live references or null, and are checked before the callback can
    // touch them.
    for (size_t i = 0; i < m->args.size(); i++)
        if (m->args[i] == 'L') gImpl->check(args[i].l, fn);
    {
        // The call is counted before the callback runs, and the lock is dropped first, so a slow
        // callback does not block other threads' JNI calls.
        std::lock_guard<std::recursive_mutex> lock(gImpl->mutex);
        gImpl->calls[{m->cls, m->name}]++;
    }
    jvalue r;
    // A method defined without a callback returns this zeroed value: 0, false or a null reference.
    std::memset(&r, 0, sizeof r);
    if (m->fn) r = m->fn(env, args);
    return r;
}

// Reads the variable arguments into jvalues by the method's parameter letters. C promotes bool,
// byte, char and short to int, and float to double, so those must be fetched in the wider type and
// narrowed. The extra element keeps data() non-null for a method without parameters.
std::vector<jvalue> fromVa(MethodEntry* m, va_list ap) {
    std::vector<jvalue> v(m->args.size() + 1);
    for (size_t i = 0; i < m->args.size(); i++) {
        switch (m->args[i]) {
            case 'Z': v[i].z = (jboolean)va_arg(ap, int); break;
            case 'B': v[i].b = (jbyte)va_arg(ap, int); break;
            case 'C': v[i].c = (jchar)va_arg(ap, int); break;
            case 'S': v[i].s = (jshort)va_arg(ap, int); break;
            case 'I': v[i].i = va_arg(ap, jint); break;
            case 'J': v[i].j = va_arg(ap, jlong); break;
            case 'F': v[i].f = (jfloat)va_arg(ap, double); break;
            case 'D': v[i].d = va_arg(ap, double); break;
            default: v[i].l = va_arg(ap, jobject); break;
        }
    }
    return v;
}

// Generates three functions per return type. The variadic form forwards to V, V unpacks the
// arguments with fromVa, and A uses the caller's jvalue array directly. Kind is the return letter
// checked by invoke and Field the jvalue member to return: Boolean uses 'Z' and z. V reads a copy
// of the list, leaving the caller's own va_list where it was.
#define STATIC_CALLS(Name, Type, Kind, Field)                                                        \
    Type JNICALL CallStatic##Name##MethodV(JNIEnv* env, jclass cls, jmethodID id, va_list ap) {      \
        MethodEntry* m = methodOf(cls, id, "CallStatic" #Name "Method");                             \
        va_list cp;                                                                                  \
        va_copy(cp, ap);                                                                             \
        auto v = fromVa(m, cp);                                                                      \
        va_end(cp);                                                                                  \
        return (Type)invoke(env, m, v.data(), Kind, "CallStatic" #Name "Method").Field;              \
    }                                                                                                \
    Type JNICALL CallStatic##Name##MethodA(JNIEnv* env, jclass cls, jmethodID id, const jvalue* a) { \
        MethodEntry* m = methodOf(cls, id, "CallStatic" #Name "MethodA");                            \
        return (Type)invoke(env, m, a, Kind, "CallStatic" #Name "MethodA").Field;                    \
    }                                                                                                \
    Type JNICALL CallStatic##Name##Method(JNIEnv* env, jclass cls, jmethodID id, ...) {              \
        va_list ap;                                                                                  \
        va_start(ap, id);                                                                            \
        Type r = CallStatic##Name##MethodV(env, cls, id, ap);                                        \
        va_end(ap);                                                                                  \
        return r;                                                                                    \
    }

STATIC_CALLS(Object, jobject, 'L', l)
STATIC_CALLS(Boolean, jboolean, 'Z', z)
STATIC_CALLS(Byte, jbyte, 'B', b)
STATIC_CALLS(Short, jshort, 'S', s)
STATIC_CALLS(Int, jint, 'I', i)
STATIC_CALLS(Long, jlong, 'J', j)
STATIC_CALLS(Float, jfloat, 'F', f)
STATIC_CALLS(Double, jdouble, 'D', d)
#undef STATIC_CALLS

void JNICALL CallStaticVoidMethodV(JNIEnv* env, jclass cls, jmethodID id, va_list ap) {
    // Written out by hand because a void call has no jvalue field to return, which the macro
    // requires.
    MethodEntry* m = methodOf(cls, id, "CallStaticVoidMethod");
    va_list cp;
    va_copy(cp, ap);
    auto v = fromVa(m, cp);
    va_end(cp);
    invoke(env, m, v.data(), 'V', "CallStaticVoidMethod");
}
void JNICALL CallStaticVoidMethodA(JNIEnv* env, jclass cls, jmethodID id, const jvalue* a) {
    invoke(env, methodOf(cls, id, "CallStaticVoidMethodA"), a, 'V', "CallStaticVoidMethodA");
}
void JNICALL CallStaticVoidMethod(JNIEnv* env, jclass cls, jmethodID id, ...) {
    va_list ap;
    va_start(ap, id);
    CallStaticVoidMethodV(env, cls, id, ap);
    va_end(ap);
}

// Null input gives a null reference without an exception. The text is copied up to its first zero
// byte.
jstring JNICALL NewStringUTF(JNIEnv* env, const char* utf) {
    EnvImpl* e = envOf(env);
    noPending(e, "NewStringUTF");
    if (!utf) return nullptr;
    auto o = std::make_shared<Object>();
    o->kind = Kind::String;
    o->text = utf;
    return reinterpret_cast<jstring>(gImpl->newRef(e, o, false));
}
jsize JNICALL GetStringUTFLength(JNIEnv* env, jstring s) {
    noPending(envOf(env), "GetStringUTFLength");
    return (jsize)objOf(s, "GetStringUTFLength", Kind::String)->text.size();
}
// Counts UTF-16 units by skipping continuation bytes (10xxxxxx). The bytes C3 A9 count as one.
// Modified UTF-8 writes a supplementary character as two three-byte surrogates, which count as
// two, as in Java.
jsize JNICALL GetStringLength(JNIEnv* env, jstring s) {
    noPending(envOf(env), "GetStringLength");
    const std::string& t = objOf(s, "GetStringLength", Kind::String)->text;
    jsize n = 0;
    for (unsigned char c : t)
        if ((c & 0xC0) != 0x80) n++;
    return n;
}
const char* JNICALL GetStringUTFChars(JNIEnv* env, jstring s, jboolean* isCopy) {
    noPending(envOf(env), "GetStringUTFChars");
    const std::string& t = objOf(s, "GetStringUTFChars", Kind::String)->text;
    // Hands out a separate heap copy with its terminator, so it does not depend on the Object
    // staying alive. It is recorded in pinned and must go back through ReleaseStringUTFChars.
    char* p = static_cast<char*>(std::malloc(t.size() + 1));
    std::memcpy(p, t.c_str(), t.size() + 1);
    if (isCopy) *isCopy = JNI_TRUE;
    std::lock_guard<std::recursive_mutex> lock(gImpl->mutex);
    gImpl->pinned.insert(p);
    return p;
}
void JNICALL ReleaseStringUTFChars(JNIEnv* env, jstring s, const char* chars) {
    envOf(env);
    objOf(s, "ReleaseStringUTFChars", Kind::String);
    std::lock_guard<std::recursive_mutex> lock(gImpl->mutex);
    // The pointer leaves the set before it is freed, so releasing it a second time aborts instead
    // of freeing it twice.
    if (!gImpl->pinned.erase(chars)) fatal("ReleaseStringUTFChars: characters that were not handed out");
    std::free(const_cast<char*>(chars));
}

Object* arrayOf(jobject a, const char* fn) {
    Ref* r = gImpl->check(a, fn);
    if (!r) fatal("%s: null array", fn);
    if (r->obj->kind != Kind::Bytes && r->obj->kind != Kind::Shorts) fatal("%s: not an array", fn);
    return r->obj.get();
}
size_t lengthOf(Object* o) { return o->kind == Kind::Bytes ? o->bytes.size() : o->shorts.size(); }

jsize JNICALL GetArrayLength(JNIEnv* env, jarray a) {
    noPending(envOf(env), "GetArrayLength");
    return (jsize)lengthOf(arrayOf(a, "GetArrayLength"));
}

// Picks the vector that matches the element type and aborts on the other array kind, so a byte
// function cannot read a short array.
template <typename T>
std::vector<T>& elems(Object* o);
template <>
std::vector<int8_t>& elems<int8_t>(Object* o) {
    if (o->kind != Kind::Bytes) fatal("byte array function on another array");
    return o->bytes;
}
template <>
std::vector<int16_t>& elems<int16_t>(Object* o) {
    if (o->kind != Kind::Shorts) fatal("short array function on another array");
    return o->shorts;
}

// New arrays are zero-filled, as in Java. Size 0 is valid; a negative size aborts rather than
// throwing.
template <typename T, Kind K>
jobject newArray(JNIEnv* env, jsize n, const char* fn) {
    EnvImpl* e = envOf(env);
    noPending(e, fn);
    if (n < 0) fatal("%s: negative size", fn);
    auto o = std::make_shared<Object>();
    o->kind = K;
    elems<T>(o.get()).assign((size_t)n, 0);
    return reinterpret_cast<jobject>(gImpl->newRef(e, o, false));
}
// Copies between the array and buf, out of the array when get is true and into it otherwise.
template <typename T>
void region(JNIEnv* env, jobject a, jsize start, jsize len, T* buf, bool get, const char* fn) {
    EnvImpl* e = envOf(env);
    noPending(e, fn);
    auto& v = elems<T>(arrayOf(a, fn));
    // The sum is taken in size_t so that large jsize values cannot overflow. With 4 elements,
    // start 2 and len 2 pass, while start 2 and len 3 give 5 and raise the exception with nothing
    // copied.
    if (start < 0 || len < 0 || (size_t)start + (size_t)len > v.size()) {
        throwNew(e, "java/lang/ArrayIndexOutOfBoundsException", fn);
        return;
    }
    // An empty range returns before memcpy, so buf may be null then.
    if (len == 0) return;
    if (get) std::memcpy(buf, v.data() + start, (size_t)len * sizeof(T));
    else std::memcpy(v.data() + start, buf, (size_t)len * sizeof(T));
}
template <typename T>
T* pin(JNIEnv* env, jobject a, jboolean* isCopy, const char* fn) {
    noPending(envOf(env), fn);
    auto& v = elems<T>(arrayOf(a, fn));
    // The added byte keeps the request above zero, so an empty array also gets a real pointer that
    // can be recorded and released.
    T* p = static_cast<T*>(std::malloc(v.size() * sizeof(T) + 1));
    if (!v.empty()) std::memcpy(p, v.data(), v.size() * sizeof(T));
    if (isCopy) *isCopy = JNI_TRUE;
    std::lock_guard<std::recursive_mutex> lock(gImpl->mutex);
    gImpl->pinned.insert(p);
    return p;
}
// Mode 0 copies the elements back and frees the buffer, JNI_COMMIT copies back and keeps it handed
// out, and JNI_ABORT frees it without copying. Until a copy back, changes made through the pointer
// are not visible in the array.
template <typename T>
void unpin(JNIEnv* env, jobject a, T* p, jint mode, const char* fn) {
    envOf(env);
    auto& v = elems<T>(arrayOf(a, fn));
    std::lock_guard<std::recursive_mutex> lock(gImpl->mutex);
    if (!gImpl->pinned.count(p)) fatal("%s: elements that were not handed out", fn);
    if (mode != JNI_ABORT && !v.empty()) std::memcpy(v.data(), p, v.size() * sizeof(T));
    if (mode != JNI_COMMIT) {
        gImpl->pinned.erase(p);
        std::free(p);
    }
}

jbyteArray JNICALL NewByteArray(JNIEnv* env, jsize n) {
    return reinterpret_cast<jbyteArray>(newArray<int8_t, Kind::Bytes>(env, n, "NewByteArray"));
}
jshortArray JNICALL NewShortArray(JNIEnv* env, jsize n) {
    return reinterpret_cast<jshortArray>(newArray<int16_t, Kind::Shorts>(env, n, "NewShortArray"));
}
void JNICALL GetByteArrayRegion(JNIEnv* env, jbyteArray a, jsize s, jsize n, jbyte* b) {
    region<int8_t>(env, a, s, n, b, true, "GetByteArrayRegion");
}
void JNICALL SetByteArrayRegion(JNIEnv* env, jbyteArray a, jsize s, jsize n, const jbyte* b) {
    region<int8_t>(env, a, s, n, const_cast<jbyte*>(b), false, "SetByteArrayRegion");
}
void JNICALL GetShortArrayRegion(JNIEnv* env, jshortArray a, jsize s, jsize n, jshort* b) {
    region<int16_t>(env, a, s, n, b, true, "GetShortArrayRegion");
}
void JNICALL SetShortArrayRegion(JNIEnv* env, jshortArray a, jsize s, jsize n, const jshort* b) {
    region<int16_t>(env, a, s, n, const_cast<jshort*>(b), false, "SetShortArrayRegion");
}
jbyte* JNICALL GetByteArrayElements(JNIEnv* env, jbyteArray a, jboolean* c) {
    return pin<int8_t>(env, a, c, "GetByteArrayElements");
}
void JNICALL ReleaseByteArrayElements(JNIEnv* env, jbyteArray a, jbyte* p, jint mode) {
    unpin<int8_t>(env, a, p, mode, "ReleaseByteArrayElements");
}
jshort* JNICALL GetShortArrayElements(JNIEnv* env, jshortArray a, jboolean* c) {
    return pin<int16_t>(env, a, c, "GetShortArrayElements");
}
void JNICALL ReleaseShortArrayElements(JNIEnv* env, jshortArray a, jshort* p, jint mode) {
    unpin<int16_t>(env, a, p, mode, "ReleaseShortArrayElements");
}
// A jarray does not tell its element type, so the Object's kind picks the instantiation. The
// result is a copy like any other pinned buffer, and pin makes the pending-exception check.
void* JNICALL GetPrimitiveArrayCritical(JNIEnv* env, jarray a, jboolean* c) {
    Object* o = arrayOf(a, "GetPrimitiveArrayCritical");
    if (o->kind == Kind::Bytes) return pin<int8_t>(env, a, c, "GetPrimitiveArrayCritical");
    return pin<int16_t>(env, a, c, "GetPrimitiveArrayCritical");
}
void JNICALL ReleasePrimitiveArrayCritical(JNIEnv* env, jarray a, void* p, jint mode) {
    Object* o = arrayOf(a, "ReleasePrimitiveArrayCritical");
    if (o->kind == Kind::Bytes) unpin<int8_t>(env, a, static_cast<int8_t*>(p), mode, "ReleasePrimitiveArrayCritical");
    else unpin<int16_t>(env, a, static_cast<int16_t*>(p), mode, "ReleasePrimitiveArrayCritical");
}

// ---- slots nobody provides ----

constexpr size_t kSlots = sizeof(JNINativeInterface_) / sizeof(void*);

// One instantiation per slot index, because a plain function pointer could not otherwise tell
// which slot was called. The index in the message is the position in JNINativeInterface_.
template <size_t N>
void JNICALL unusedSlot() {
    fatal("JNI function table slot %zu is not provided: the native side called a function nobody expected", N);
}

// Treats the function table as an array of pointers and writes every slot, the reserved ones
// included.
template <size_t... I>
void fillUnused(void** slots, std::index_sequence<I...>) {
    ((slots[I] = reinterpret_cast<void*>(&unusedSlot<I>)), ...);
}

// ---- the invoke interface ----

void releaseEnv(EnvImpl* e) {
    // Frees the environment and every local reference it still owns. Handles and the JNIEnv
    // pointer held by that thread are dead afterwards; callers must also reset tCurrent.
    std::lock_guard<std::recursive_mutex> lock(gImpl->mutex);
    // Local references die with the thread's frame, as in Java.
    for (auto it = gImpl->liveRefs.begin(); it != gImpl->liveRefs.end();) {
        if (!(*it)->global && (*it)->owner == e) {
            delete *it;
            it = gImpl->liveRefs.erase(it);
        } else {
            ++it;
        }
    }
    gImpl->envs.erase(e);
    delete e;
}

// Runs when an attached thread ends.
struct ThreadSentinel {
    // Does nothing when the thread has already detached, since tCurrent is null then. Otherwise it
    // reports and counts the thread, except for the main thread, which may end attached, and then
    // releases the environment.
    ~ThreadSentinel() {
        if (!tCurrent || !gImpl) return;
        if (!pthread_equal(tCurrent->thread, gImpl->mainThread)) {
            std::fprintf(stderr, "java vm stand-in: a thread ended while attached to the VM\n");
            std::lock_guard<std::recursive_mutex> lock(gImpl->mutex);
            gImpl->exitedAttached++;
        }
        releaseEnv(tCurrent);
        tCurrent = nullptr;
    }
};
thread_local ThreadSentinel tSentinel;

// Attaching twice is harmless: the second call returns the same environment and is not counted.
// Attaches don't nest, so one DetachCurrentThread ends the attachment however often this was
// called.
jint JNICALL AttachCurrentThread(JavaVM*, void** penv, void*) {
    if (!penv) return JNI_ERR;
    if (!tCurrent) {
        (void)&tSentinel;  // constructed before any caller's own thread-exit guard
        auto* e = new EnvImpl;
        e->box.env.functions = &gImpl->table;
        e->box.impl = e;
        e->thread = pthread_self();
        std::lock_guard<std::recursive_mutex> lock(gImpl->mutex);
        gImpl->envs.insert(e);
        gImpl->attaches++;
        tCurrent = e;
    }
    *penv = &tCurrent->box.env;
    return JNI_OK;
}
// Invalidates the thread's JNIEnv and all its local references. A thread that is not attached gets
// JNI_EDETACHED and is not counted. A later attach makes a new environment.
jint JNICALL DetachCurrentThread(JavaVM*) {
    if (!tCurrent) return JNI_EDETACHED;
    {
        std::lock_guard<std::recursive_mutex> lock(gImpl->mutex);
        gImpl->detaches++;
    }
    releaseEnv(tCurrent);
    tCurrent = nullptr;
    return JNI_OK;
}
// Only reports the current state and never attaches. Callers use JNI_EDETACHED to tell that they
// must attach, and detach again, themselves. The requested version is not examined.
jint JNICALL GetEnvFn(JavaVM*, void** penv, jint) {
    if (!penv) return JNI_ERR;
    if (!tCurrent) {
        *penv = nullptr;
        return JNI_EDETACHED;
    }
    *penv = &tCurrent->box.env;
    return JNI_OK;
}
jint JNICALL DestroyJavaVM(JavaVM*) { fatal("DestroyJavaVM: the app's VM is never destroyed"); }

}  // namespace

Vm::Vm() : impl_(new Impl) {
    gImpl = impl_;
    // The thread that constructs the Vm, through the first Vm::get call, is taken as the main
    // thread, which ThreadSentinel lets end while attached.
    impl_->mainThread = pthread_self();
    // Has to come before the assignments below, because it overwrites the whole table. Slots not
    // assigned afterwards abort with their index when called.
    fillUnused(reinterpret_cast<void**>(&impl_->table), std::make_index_sequence<kSlots>{});
    JNINativeInterface_& t = impl_->table;
    t.reserved0 = t.reserved1 = t.reserved2 = t.reserved3 = nullptr;
    t.GetVersion = &GetVersion;
    t.FindClass = &FindClass;
    t.ExceptionOccurred = &ExceptionOccurred;
    t.ExceptionDescribe = &ExceptionDescribe;
    t.ExceptionClear = &ExceptionClear;
    t.ExceptionCheck = &ExceptionCheck;
    t.NewGlobalRef = &NewGlobalRef;
    t.DeleteGlobalRef = &DeleteGlobalRef;
    t.DeleteLocalRef = &DeleteLocalRef;
    t.NewLocalRef = &NewLocalRef;
    t.IsSameObject = &IsSameObject;
    t.EnsureLocalCapacity = &EnsureLocalCapacity;
    t.GetStaticMethodID = &GetStaticMethodID;
#define SET_CALLS(Name)                                       \
    t.CallStatic##Name##Method = &CallStatic##Name##Method;   \
    t.CallStatic##Name##MethodV = &CallStatic##Name##MethodV; \
    t.CallStatic##Name##MethodA = &CallStatic##Name##MethodA;
    SET_CALLS(Object)
    SET_CALLS(Boolean)
    SET_CALLS(Byte)
    SET_CALLS(Short)
    SET_CALLS(Int)
    SET_CALLS(Long)
    SET_CALLS(Float)
    SET_CALLS(Double)
    SET_CALLS(Void)
#undef SET_CALLS
    t.NewStringUTF = &NewStringUTF;
    t.GetStringUTFLength = &GetStringUTFLength;
    t.GetStringLength = &GetStringLength;
    t.GetStringUTFChars = &GetStringUTFChars;
    t.ReleaseStringUTFChars = &ReleaseStringUTFChars;
    t.GetArrayLength = &GetArrayLength;
    t.NewByteArray = &NewByteArray;
    t.NewShortArray = &NewShortArray;
    t.GetByteArrayRegion = &GetByteArrayRegion;
    t.SetByteArrayRegion = &SetByteArrayRegion;
    t.GetShortArrayRegion = &GetShortArrayRegion;
    t.SetShortArrayRegion = &SetShortArrayRegion;
    t.GetByteArrayElements = &GetByteArrayElements;
    t.ReleaseByteArrayElements = &ReleaseByteArrayElements;
    t.GetShortArrayElements = &GetShortArrayElements;
    t.ReleaseShortArrayElements = &ReleaseShortArrayElements;
    t.GetPrimitiveArrayCritical = &GetPrimitiveArrayCritical;
    t.ReleasePrimitiveArrayCritical = &ReleasePrimitiveArrayCritical;

    impl_->invoke.reserved0 = impl_->invoke.reserved1 = impl_->invoke.reserved2 = nullptr;
    impl_->invoke.DestroyJavaVM = &DestroyJavaVM;
    impl_->invoke.AttachCurrentThread = &AttachCurrentThread;
    // Daemon attachment shares the ordinary function, since there is no VM shutdown here that
    // would wait for threads.
    impl_->invoke.AttachCurrentThreadAsDaemon = &AttachCurrentThread;
    impl_->invoke.DetachCurrentThread = &DetachCurrentThread;
    impl_->invoke.GetEnv = &GetEnvFn;
    impl_->vmBox.vm.functions = &impl_->invoke;
    impl_->vmBox.impl = impl_;
}

Vm& Vm::get() {
    static Vm* vm = new Vm;  // never destroyed: threads may still detach at exit
    return *vm;
}

JavaVM* Vm::javaVm() { return &impl_->vmBox.vm; }

// Creates an empty class, or leaves an existing one with its methods as they are.
void Vm::defineClass(const std::string& path) {
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    impl_->classes[path];
}

// Also creates the class if needed. Defining the same name and signature again makes a new entry
// for later lookups, while ids fetched before keep calling the old callback. A malformed signature
// aborts.
void Vm::defineStaticMethod(const std::string& path, const std::string& name, const std::string& sig, StaticMethod fn) {
    auto m = std::make_unique<MethodEntry>();
    m->cls = path;
    m->name = name;
    m->sig = sig;
    if (!parseSig(sig, m->args, m->ret)) fatal("defineStaticMethod: bad signature %s", sig.c_str());
    m->fn = std::move(fn);
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    // The raw pointers are stored before the unique_ptr moves into allMethods; the move does not
    // change the entry's address, which is the method id.
    impl_->classes[path].methods[{name, sig}] = m.get();
    impl_->methodIds.insert(m.get());
    impl_->allMethods.push_back(std::move(m));
}

// Later FindClass calls fail, but class references and method ids already held keep working.
void Vm::removeClass(const std::string& path) {
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    impl_->classes.erase(path);
}

void Vm::removeMethod(const std::string& path, const std::string& name, const std::string& sig) {
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    auto it = impl_->classes.find(path);
    if (it != impl_->classes.end()) it->second.methods.erase({name, sig});
}

void Vm::clearClasses() {
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    impl_->classes.clear();
}

// Reads a string argument inside a callback. Null gives an empty string, so the two cannot be told
// apart here, and a pending exception is tolerated.
std::string Vm::stringOf(JNIEnv* env, jobject str) {
    envOf(env);
    if (!str) return {};
    return objOf(str, "string argument", Kind::String)->text;
}

// Passes through a C string, so text after an embedded zero byte is not kept. Like NewStringUTF,
// it aborts while an exception is pending.
jstring Vm::newString(JNIEnv* env, const std::string& text) { return NewStringUTF(env, text.c_str()); }

jbyteArray Vm::newByteArray(JNIEnv* env, const void* data, size_t size) {
    jbyteArray a = NewByteArray(env, (jsize)size);
    // Writes straight into the new Object. With size 0 the data pointer is not touched and may be
    // null.
    if (size) std::memcpy(objOf(a, "newByteArray", Kind::Bytes)->bytes.data(), data, size);
    return a;
}

std::vector<int8_t> Vm::bytesOf(JNIEnv* env, jobject array) {
    envOf(env);
    if (!array) return {};
    return objOf(array, "byte array argument", Kind::Bytes)->bytes;
}

// Copies at most count elements from offset and clamps at the end: 10 elements with offset 8 and
// count 5 give 2.
std::vector<int16_t> Vm::shortsOf(JNIEnv* env, jobject array, size_t offset, size_t count) {
    envOf(env);
    if (!array) return {};
    auto& v = objOf(array, "short array argument", Kind::Shorts)->shorts;
    // Has to come before the subtraction, which would wrap around in size_t for an offset past the
    // end.
    if (offset > v.size()) return {};
    count = std::min(count, v.size() - offset);
    return {v.begin() + (long)offset, v.begin() + (long)(offset + count)};
}

size_t Vm::arrayLength(JNIEnv* env, jobject array) {
    envOf(env);
    if (!array) return 0;
    return lengthOf(arrayOf(array, "array argument"));
}

int Vm::attachedThreads() const {
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    return (int)impl_->envs.size();
}
uint64_t Vm::attachCount() const {
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    return impl_->attaches;
}
uint64_t Vm::detachCount() const {
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    return impl_->detaches;
}
uint64_t Vm::exitedAttachedCount() const {
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    return impl_->exitedAttached;
}
int Vm::liveGlobalRefs() const {
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    return impl_->globalRefs;
}
// Takes any attached thread's environment, without envOf's thread check. The environment must
// still be attached, since its state is read directly.
int Vm::liveLocalRefs(JNIEnv* env) const {
    if (!env) return 0;
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    return reinterpret_cast<EnvBox*>(env)->impl->localRefs;
}
// Calls are counted by class and name without the signature, so overloads share one total. A
// method that was not called gives 0.
uint64_t Vm::callCount(const std::string& path, const std::string& name) const {
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    auto it = impl_->calls.find({path, name});
    return it == impl_->calls.end() ? 0 : it->second;
}
// Clears only the running totals. Attached threads and global and local reference counts describe
// live state and stay, or later detaches and deletes would drive them wrong.
void Vm::resetCounters() {
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    impl_->attaches = impl_->detaches = impl_->exitedAttached = 0;
    impl_->calls.clear();
}
// Null when the calling thread is not attached; it does not attach it.
JNIEnv* Vm::currentEnv() const { return tCurrent ? &tCurrent->box.env : nullptr; }

}  // namespace android
