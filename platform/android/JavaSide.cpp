/*
 * Answers the app's static Java calls natively, by registering a function for each method with the
 * VM. File, device and engine queries are served from the JavaState that the host fills in, while
 * requests such as opening a URL or signing in are only recorded there. Audio calls go to the
 * AudioTracks member, which does its own locking. In the other direction, deliverSignInResult
 * calls the registered native entry as Java would. A reset clears state and classes and registers
 * the methods afresh, so the host sets its folders after it.
 */
#include "android/JavaSide.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "android/JavaVm.h"

namespace android {

namespace {

constexpr int64_t kMaxRead = 256LL << 20;  // a bigger Java array would not be allocated

// A relative path inside base, or an absolute path; "" when refused.
std::string resolve(const std::string& base, const std::string& path) {
    if (path.empty()) return {};
    // An absolute path is passed through as it is, without regard to base; callers that must not
    // allow this check for it first.
    if (path[0] == '/') return path;
    if (base.empty()) return {};
    size_t start = 0;
    // Looks at one component at a time, so only a whole ".." is refused: "a/../b" gives "", while
    // "a..b/c" is accepted.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return {};
        start = end + 1;
    }
    // Joins with exactly one added slash at most: "/x/pkg" and "/x/pkg/" both turn "a.txt" into
    // "/x/pkg/a.txt".
    return base.back() == '/' ? base + path : base + "/" + path;
}

// Gives 0 for a missing file, a folder or a refused path, so a caller cannot tell these from an
// empty file.
int64_t fileLength(const std::string& full) {
    struct stat st;
    if (full.empty() || ::stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return (int64_t)st.st_size;
}

// Returns null for a refused path, a negative argument or a file that does not open, but an empty
// array when the offset is at or past the end.
jobject readBytes(JNIEnv* env, const std::string& full, int64_t offset, int64_t count) {
    if (full.empty() || offset < 0 || count < 0) return nullptr;
    int64_t len = fileLength(full);
    std::FILE* f = std::fopen(full.c_str(), "rb");
    if (!f) return nullptr;
    // Limiting the count to what is left keeps a huge request from sizing the buffer: at offset 90
    // of 100 bytes, a count of 50 gives 10.
    int64_t n = offset >= len ? 0 : std::min(count, len - offset);
    n = std::min(n, kMaxRead);
    std::vector<char> buf((size_t)n);
    size_t got = 0;
    if (n > 0 && fseeko(f, (off_t)offset, SEEK_SET) == 0) got = std::fread(buf.data(), 1, (size_t)n, f);
    std::fclose(f);
    // The array has the length actually read, which is shorter than n after a short read and 0
    // when the seek fails.
    return Vm::newByteArray(env, buf.data(), got);
}

// Clears the whole union, so the bytes outside the member a helper sets afterwards are zero. Void
// methods return it as it is.
jvalue none() {
    jvalue v;
    std::memset(&v, 0, sizeof v);
    return v;
}
jvalue obj(jobject o) {
    jvalue v = none();
    v.l = o;
    return v;
}
jvalue i32(jint i) {
    jvalue v = none();
    v.i = i;
    return v;
}
jvalue i64(jlong j) {
    jvalue v = none();
    v.j = j;
    return v;
}
jvalue flag(bool b) {
    jvalue v = none();
    v.z = b ? JNI_TRUE : JNI_FALSE;
    return v;
}

}  // namespace

// The registered functions keep pointers to this object and its audio_ member, so it has to
// outlive any call made through the VM.
JavaSide& JavaSide::get() {
    static JavaSide* side = new JavaSide;  // never destroyed, like the VM
    return *side;
}

JavaSide::JavaSide() { registerAll(); }

// Audio goes first: its reset joins the driver thread and closes the sink. The methods must be
// registered again after clearClasses, which is why registerAll is not left to the constructor
// alone.
void JavaSide::reset() {
    audio_.reset();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        state_ = JavaState{};
        signInEntry_ = nullptr;
    }
    Vm::get().clearClasses();
    registerAll();
}

// Holds one entry at a time; while it is null, deliverSignInResult returns false.
void JavaSide::setSignInEntry(SignInEntry entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    signInEntry_ = entry;
}

// Returns whether an entry was there to call, not what it made of the result.
bool JavaSide::deliverSignInResult(int code, const std::string& id) {
    SignInEntry entry;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The entry is copied so that it runs with mutex_ released; it could otherwise not call
        // back into setSignInEntry without deadlocking.
        entry = signInEntry_;
    }
    if (!entry) return false;
    JavaVM* vm = Vm::get().javaVm();
    JNIEnv* env = nullptr;
    bool attached = false;
    // A thread unknown to the VM is attached for this call only. A thread that was already
    // attached must stay so, since its callers still use their env, hence the flag.
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4) != JNI_OK) {
        vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr);
        attached = true;
    }
    jclass cls = env->FindClass(kSignInClass);
    // A failed lookup leaves an exception pending, and most JNI functions may not be called in
    // that state. The entry then gets a null class.
    if (!cls) env->ExceptionClear();
    jstring s = env->NewStringUTF(id.c_str());
    entry(env, cls, code, s);
    // Local references on an attached native thread are not freed by returning from this function,
    // so they are dropped by hand.
    env->DeleteLocalRef(s);
    if (cls) env->DeleteLocalRef(cls);
    if (attached) vm->DetachCurrentThread();
    return true;
}

// The signature string decides which union member each argument is read from:
// "(Ljava/lang/String;JJ)" means a[0].l, a[1].j and a[2].j. Changing a signature means changing
// these reads and the helper that wraps the result.
void JavaSide::registerAll() {
    Vm& vm = Vm::get();
    auto st = [this](auto&& f) { return with(f); };

    // File reader.
    vm.defineClass(kFileReaderClass);
    vm.defineStaticMethod(
        kFileReaderClass, "JReadFile", "(Ljava/lang/String;JJ)[B", [st](JNIEnv* env, const jvalue* a) {
            // Only the path is worked out inside with(); the file is read after it returns.
            std::string full = st([&](JavaState& s) { return resolve(s.packageDir, Vm::stringOf(env, a[0].l)); });
            return obj(readBytes(env, full, a[1].j, a[2].j));
        });
    vm.defineStaticMethod(
        kFileReaderClass, "JCheckFileLength", "(Ljava/lang/String;)J", [st](JNIEnv* env, const jvalue* a) {
            std::string full = st([&](JavaState& s) { return resolve(s.packageDir, Vm::stringOf(env, a[0].l)); });
            return i64(fileLength(full));
        });
    vm.defineStaticMethod(kFileReaderClass, "JGetObbPath", "()Ljava/lang/String;", [st](JNIEnv* env, const jvalue*) {
        std::string dir = st([](JavaState& s) { return s.obbDir; });
        // Callers get a folder they can append a name to, "/x/obb" becoming "/x/obb/". An empty
        // setting stays empty, as a lone slash would mean the root folder.
        if (!dir.empty() && dir.back() != '/') dir += '/';
        return obj(Vm::newString(env, dir));
    });
    vm.defineStaticMethod(kFileReaderClass, "JReadObbFileContent", "(Ljava/lang/String;JJ)[B",
                          [st](JNIEnv* env, const jvalue* a) {
                              std::string entry = Vm::stringOf(env, a[0].l);
                              std::string full = st([&](JavaState& s) {
                                  // An absolute entry is turned into "" here because resolve would
                                  // let it through; readBytes then answers null.
                                  return (entry.empty() || entry[0] == '/') ? std::string() : resolve(s.obbDir, entry);
                              });
                              return obj(readBytes(env, full, a[1].j, a[2].j));
                          });
    vm.defineStaticMethod(kFileReaderClass, "JGetMaxMemorySize", "()J",
                          [st](JNIEnv*, const jvalue*) { return i64(st([](JavaState& s) { return s.maxMemory; })); });
    // The path is returned as set in the state, without checking that a file is there.
    vm.defineStaticMethod(kFileReaderClass, "JGetSourceApkPathSelf", "()Ljava/lang/String;",
                          [st](JNIEnv* env, const jvalue*) {
                              return obj(Vm::newString(env, st([](JavaState& s) { return s.apkPath; })));
                          });
    vm.defineStaticMethod(kFileReaderClass, "JGetExternalPath", "()Ljava/lang/String;",
                          [st](JNIEnv* env, const jvalue*) {
                              return obj(Vm::newString(env, st([](JavaState& s) { return s.externalPath; })));
                          });

    // Audio tracks.
    AudioTracks* au = &audio_;
    // These functions capture a pointer to the tracks and do not go through with(), so a write
    // that blocks for room does not hold up the state.
    vm.defineClass(kAudioTrackClass);
    vm.defineStaticMethod(kAudioTrackClass, "createTrack", "(III)I",
                          [au](JNIEnv*, const jvalue* a) { return i32(au->createTrack(a[0].i, a[1].i, a[2].i)); });
    vm.defineStaticMethod(kAudioTrackClass, "play", "(I)V", [au](JNIEnv*, const jvalue* a) {
        au->play(a[0].i);
        return none();
    });
    vm.defineStaticMethod(kAudioTrackClass, "pause", "(I)V", [au](JNIEnv*, const jvalue* a) {
        au->pause(a[0].i);
        return none();
    });
    vm.defineStaticMethod(kAudioTrackClass, "stop", "(I)V", [au](JNIEnv*, const jvalue* a) {
        au->stop(a[0].i);
        return none();
    });
    vm.defineStaticMethod(kAudioTrackClass, "flush", "(I)V", [au](JNIEnv*, const jvalue* a) {
        au->flush(a[0].i);
        return none();
    });
    vm.defineStaticMethod(kAudioTrackClass, "release", "(I)V", [au](JNIEnv*, const jvalue* a) {
        au->release(a[0].i);
        return none();
    });
    vm.defineStaticMethod(kAudioTrackClass, "write", "(I[SII)I", [au](JNIEnv* env, const jvalue* a) {
        // Negative values are refused before the casts below, which would turn them into huge
        // sizes.
        if (!a[1].l || a[2].i < 0 || a[3].i < 0) return i32(-2);
        size_t len = Vm::arrayLength(env, a[1].l);
        // Subtracting after the offset check cannot wrap: for length 100, offset 90 and count 20,
        // 20 exceeds 10 and gives -2. An offset equal to the length with count 0 passes.
        if ((size_t)a[2].i > len || (size_t)a[3].i > len - (size_t)a[2].i) return i32(-2);
        // The samples are copied out of the Java array first, and the count given to write is that
        // of the copy.
        std::vector<int16_t> s = Vm::shortsOf(env, a[1].l, (size_t)a[2].i, (size_t)a[3].i);
        return i32(au->write(a[0].i, s.data(), s.size()));
    });
    vm.defineStaticMethod(kAudioTrackClass, "setStereoVolume", "(IFF)I",
                          [au](JNIEnv*, const jvalue* a) { return i32(au->setStereoVolume(a[0].i, a[1].f, a[2].f)); });
    vm.defineStaticMethod(kAudioTrackClass, "getPlaybackHeadPosition", "(I)I",
                          [au](JNIEnv*, const jvalue* a) { return i32(au->playbackHeadPosition(a[0].i)); });

    // Device utility.
    vm.defineClass(kAndroidUtilClass);
    vm.defineStaticMethod(kAndroidUtilClass, "getUUID", "()Ljava/lang/String;", [st](JNIEnv* env, const jvalue*) {
        return obj(Vm::newString(env, st([](JavaState& s) { return s.uuid; })));
    });
    vm.defineStaticMethod(kAndroidUtilClass, "getDeviceInfoString", "()Ljava/lang/String;",
                          [st](JNIEnv* env, const jvalue*) {
                              return obj(Vm::newString(env, st([](JavaState& s) { return s.deviceInfo; })));
                          });
    // Makes no connection: the address and the number are logged, and the answer is the preset
    // netReachable.
    vm.defineStaticMethod(kAndroidUtilClass, "checkNetIsReachableAsync", "(Ljava/lang/String;I)Z",
                          [st](JNIEnv* env, const jvalue* a) {
                              std::string address = Vm::stringOf(env, a[0].l);
                              return flag(st([&](JavaState& s) {
                                  s.reachChecks.emplace_back(address, a[1].i);
                                  return s.netReachable;
                              }));
                          });
    // Reports success each time; the requested values are kept in call order.
    vm.defineStaticMethod(kAndroidUtilClass, "setScreenLockEnabled", "(Z)Z", [st](JNIEnv*, const jvalue* a) {
        st([&](JavaState& s) { s.screenLockCalls.push_back(a[0].z != JNI_FALSE); });
        return flag(true);
    });

    // Platform messages.
    vm.defineClass(kPlatformMsgClass);
    // The message is recorded before the reply is made, so it is logged even when no reply
    // function is set, in which case the answer is an empty string.
    vm.defineStaticMethod(kPlatformMsgClass, "sendPlatformMsg", "(ILjava/lang/String;)Ljava/lang/String;",
                          [st](JNIEnv* env, const jvalue* a) {
                              std::string data = Vm::stringOf(env, a[1].l);
                              auto reply = st([&](JavaState& s) {
                                  s.platformMessages.emplace_back(a[0].i, data);
                                  return s.platformReply;
                              });
                              // The reply function runs after with() has returned, on the copy
                              // taken from the state.
                              return obj(Vm::newString(env, reply ? reply(a[0].i, data) : std::string()));
                          });

    // Sign-in and stop.
    vm.defineClass(kSignInClass);
    // Only counts the request. The outcome reaches the app when the host calls
    // deliverSignInResult.
    vm.defineStaticMethod(kSignInClass, "S_SignIn", "()V", [st](JNIEnv*, const jvalue*) {
        st([](JavaState& s) { s.signInCalls++; });
        return none();
    });
    // Counts the request and returns; the process keeps running.
    vm.defineStaticMethod(kSignInClass, "stopApplication", "()V", [st](JNIEnv*, const jvalue*) {
        st([](JavaState& s) { s.stopCalls++; });
        return none();
    });

    // The engine's Java utility class.
    vm.defineClass(kEngineHelperClass);
    // The address is recorded and nothing is opened. The two ways of opening keep separate lists,
    // so the host can tell which one was asked for.
    vm.defineStaticMethod(kEngineHelperClass, "openUrlByDefault", "(Ljava/lang/String;)V",
                          [st](JNIEnv* env, const jvalue* a) {
                              std::string url = Vm::stringOf(env, a[0].l);
                              st([&](JavaState& s) { s.urlsDefault.push_back(url); });
                              return none();
                          });
    vm.defineStaticMethod(kEngineHelperClass, "openUrlByChoose", "(Ljava/lang/String;)V",
                          [st](JNIEnv* env, const jvalue* a) {
                              std::string url = Vm::stringOf(env, a[0].l);
                              st([&](JavaState& s) { s.urlsChoose.push_back(url); });
                              return none();
                          });
    vm.defineStaticMethod(kEngineHelperClass, "getOSInfo", "()Ljava/lang/String;", [st](JNIEnv* env, const jvalue*) {
        return obj(Vm::newString(env, st([](JavaState& s) { return s.osInfo; })));
    });
    vm.defineStaticMethod(kEngineHelperClass, "getAvailableMemory_C2J", "()I", [st](JNIEnv*, const jvalue*) {
        return i32(st([](JavaState& s) { return s.availableMemory; }));
    });
    vm.defineStaticMethod(kEngineHelperClass, "getTotalMemory_C2J", "()I",
                          [st](JNIEnv*, const jvalue*) { return i32(st([](JavaState& s) { return s.totalMemory; })); });
    // Returned exactly as set: unlike JGetObbPath, no trailing slash is added.
    vm.defineStaticMethod(kEngineHelperClass, "getFilesDirectory", "()Ljava/lang/String;",
                          [st](JNIEnv* env, const jvalue*) {
                              return obj(Vm::newString(env, st([](JavaState& s) { return s.filesDir; })));
                          });
}

}  // namespace android
