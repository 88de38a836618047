#pragma once
// The native half of the bridge to the app's Java side: the library's load and unload hooks, the
// Java VM and the threads' environments, the global references to the game's Java classes, and
// the C functions that call the Java side's static methods.
//
// Threads: GetEnv attaches the calling thread when it is not attached yet; such a thread is
// detached again when it ends (a thread must not end attached). Within its life it stays
// attached: FreeEnv does nothing.
#include <jni.h>

#include <string>

extern "C" {
jint JNI_OnLoad(JavaVM* vm, void* reserved);
void JNI_OnUnload(JavaVM* vm, void* reserved);
}

// The VM stored by the load hook (null before it and after the unload hook).
JavaVM* GetJavaVM();

JNIEnv* GetEnv();
void FreeEnv(JNIEnv* env);

void InitClasses(JNIEnv* env);
jclass InitGlobalClass(JNIEnv* env, const char* path);
void DeleteClasses(JNIEnv* env);

jclass GetJcFileReader();
jclass GetJcTolvAudioTrack();
jclass GetJcTolvAudioRecord();  // always null
jclass GetJcPlatformSignInHelper();

// Class paths of the game's Java classes and of the engine's Java utility class.
inline constexpr const char* kJavaFileReader = "com/brambleworks/quillwake/util/FileReader";
inline constexpr const char* kJavaAudioTrack = "com/brambleworks/quillwake/util/TolvAudioTrack";
inline constexpr const char* kJavaSignInHelper = "com/brambleworks/quillwake/auth/PlatformSignInHelper";
inline constexpr const char* kJavaAndroidUtil = "com/brambleworks/quillwake/util/AndroidUtilJni";
inline constexpr const char* kJavaPlatformMsg = "com/brambleworks/quillwake/util/PlatformMsgJni";
inline constexpr const char* kJavaEngineHelper = "engine/android/EngineHelper";

// Wrappers of static Java methods; each returns its default when the method is missing.
void openUrlByDefaultJNI(const char* url);
void openUrlByChooseJNI(const char* url);
std::string getOSInfoJNI();                                              // "" when missing
int getAvailableMemory_C2J();                                            // -1 when missing
int getTotalMemory_C2J();                                                // -1 when missing
bool checkNetIsReachableAsyncJni(const std::string& address, int port);  // false when missing
std::string getDeviceInfoStringJni();                                    // "" when missing
std::string getUUIDJni();                                                // "" when missing
void setScreenLockEnabledJni(bool enabled);
std::string sendPlatformMsgJni(int id, const std::string& data);  // "" when missing
// The application's files directory as the engine's Java side reports it ("" when none).
std::string getFilesDirectoryJNI();
