#pragma once
// C++ stand-ins of the app's Java classes, registered in the VM stand-in (JavaVm.h) under their
// class paths with the static methods the native side calls:
//
//   com/brambleworks/quillwake/util/FileReader       the file reader over a package folder and an
//       expansion-file folder: "JReadFile" (Ljava/lang/String;JJ)[B, "JCheckFileLength"
//       (Ljava/lang/String;)J, "JGetObbPath" ()Ljava/lang/String;, "JReadObbFileContent"
//       (Ljava/lang/String;JJ)[B, "JGetMaxMemorySize" ()J, "JGetSourceApkPathSelf"
//       ()Ljava/lang/String;, "JGetExternalPath" ()Ljava/lang/String;
//   com/brambleworks/quillwake/util/TolvAudioTrack   the audio tracks (AudioTrack.h)
//   com/brambleworks/quillwake/util/AndroidUtilJni   "getUUID", "getDeviceInfoString",
//       "checkNetIsReachableAsync" (Ljava/lang/String;I)Z, "setScreenLockEnabled" (Z)Z
//   com/brambleworks/quillwake/util/PlatformMsgJni   "sendPlatformMsg" (ILjava/lang/String;)Ljava/lang/String;
//   com/brambleworks/quillwake/auth/PlatformSignInHelper  "S_SignIn" ()V, "stopApplication" ()V
//   engine/android/EngineHelper (the engine's Java utility class) "openUrlByDefault",
//       "openUrlByChoose" (Ljava/lang/String;)V, "getOSInfo" ()Ljava/lang/String;,
//       "getAvailableMemory_C2J" ()I, "getTotalMemory_C2J" ()I, "getFilesDirectory"
//       ()Ljava/lang/String; (the application's files directory, no trailing '/')
//
// The file reader resolves a relative path inside the package folder and an absolute path on the
// file system; a relative path with a ".." component, or an empty one, is not found. Expansion-file
// entries are files below the expansion folder, by the same rule. A missing file gives a null
// array and length 0.
//
// A test or the host sets the values the Java side reports, reads what it was asked, and can
// remove a class or a method (Vm::removeClass / removeMethod) to see the native defaults.
#include <jni.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "android/AudioTrack.h"

namespace android {

inline constexpr const char* kFileReaderClass = "com/brambleworks/quillwake/util/FileReader";
inline constexpr const char* kAudioTrackClass = "com/brambleworks/quillwake/util/TolvAudioTrack";
inline constexpr const char* kAndroidUtilClass = "com/brambleworks/quillwake/util/AndroidUtilJni";
inline constexpr const char* kPlatformMsgClass = "com/brambleworks/quillwake/util/PlatformMsgJni";
inline constexpr const char* kSignInClass = "com/brambleworks/quillwake/auth/PlatformSignInHelper";
inline constexpr const char* kEngineHelperClass = "engine/android/EngineHelper";

// The values and records of the stand-ins. Every member is read and written under the mutex
// (use JavaSide::with); the stand-in methods run on whatever thread calls them.
struct JavaState {
    // File reader.
    std::string packageDir;  // folder of the packaged files ("" = none)
    std::string obbDir;      // expansion-file folder, reported with a trailing '/' ("" = none)
    std::string apkPath;
    std::string externalPath;
    int64_t maxMemory = 512LL << 20;

    // Device utility.
    std::string uuid = "6f1c2a90-3b7d-4e58-9a21-c4d3e5f60718";
    std::string deviceInfo = "host;headless";
    bool netReachable = true;
    std::vector<std::pair<std::string, int>> reachChecks;
    std::vector<bool> screenLockCalls;

    // Platform messages: the reply to (id, data); the default replies with an empty text.
    std::function<std::string(int, const std::string&)> platformReply;
    std::vector<std::pair<int, std::string>> platformMessages;

    // Sign-in and stop.
    int signInCalls = 0;
    int stopCalls = 0;

    // Engine utility.
    std::string osInfo = "headless-linux";
    int availableMemory = 1024;  // MiB
    int totalMemory = 4096;      // MiB
    std::string filesDir;        // the application's files directory ("" = none)
    std::vector<std::string> urlsDefault, urlsChoose;
};

class JavaSide {
public:
    static JavaSide& get();

    // Fresh values, every class and method registered again, audio tracks dropped.
    void reset();

    template <typename F>
    auto with(F&& f) {
        std::lock_guard<std::mutex> lock(mutex_);
        return f(state_);
    }

    AudioTracks& audio() { return audio_; }

    // The native result entry of the sign-in class, as the Java side would call it
    // (nativeExecuteSignInCallback(int code, String id)): set by the host, called by
    // deliverSignInResult on the calling thread with a fresh Java string.
    using SignInEntry = void (*)(JNIEnv*, jclass, jint, jstring);
    void setSignInEntry(SignInEntry entry);
    // Attaches the calling thread if needed. False when no entry is set.
    bool deliverSignInResult(int code, const std::string& id);

private:
    JavaSide();
    void registerAll();

    std::mutex mutex_;
    JavaState state_;
    AudioTracks audio_;
    SignInEntry signInEntry_ = nullptr;
};

}  // namespace android
