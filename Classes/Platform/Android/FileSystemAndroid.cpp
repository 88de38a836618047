/*
 * Carries file reads, lengths and directory look-ups from native code to static Java methods, and
 * copies expansion-file entries to disk. Calls to the Java file reader build a ReaderCall, which
 * finds the method, and pass the result through text, bytes or settle so that no Java exception
 * stays pending. CheckNeedUnzipPlix drives the longest path: it compares file lists, then
 * SaveObbFileContent pulls each entry in chunks through ReadObbFileContent and writes it with C
 * library calls. Until the load hook has set up the class references, the reads come back empty.
 */
#include "Platform/Android/FileSystemAndroid.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Platform/Android/JniBridge.h"
#include "android/Log.h"

BaseFileSystem* BaseFileSystem::CreateInstance() { return new FileSystemAndroid; }

void BaseFileSystem::DeleteInstance(BaseFileSystem* fs) { delete fs; }

namespace {

void putDir(char* out, const std::string& dir) {
    // The count includes the closing zero: a directory of 511 characters fits exactly, one of 512
    // becomes the empty text rather than a cut path.
    if (dir.size() + 1 > BaseFileSystem::kDirectorySize) {
        out[0] = 0;
        return;
    }
    std::memcpy(out, dir.c_str(), dir.size() + 1);
}

// One static method of the file reader class for the duration of a call.
struct ReaderCall {
    JNIEnv* env = nullptr;
    jclass cls = nullptr;
    jmethodID id = nullptr;
    ReaderCall(const char* name, const char* sig) {
        env = GetEnv();
        cls = GetJcFileReader();
        if (!env || !cls) return;
        id = env->GetStaticMethodID(cls, name, sig);
        if (!id) {
            // A failed look-up leaves a Java exception pending, and most JNI calls are not allowed
            // until it is cleared.
            env->ExceptionClear();
            android::logPrint(android::LOG_DEBUG, "ravel", "Failed to find method id ");
        }
    }
    ~ReaderCall() { FreeEnv(env); }
    bool ok() const { return id != nullptr; }
    void settle() {
        if (env->ExceptionCheck()) env->ExceptionClear();
    }
    // Takes over the local reference o and releases it, since a native thread that stays attached
    // would otherwise collect such references until it ends. A Java exception or a null result
    // gives an empty text.
    std::string text(jobject o) {
        settle();
        std::string out;
        if (!o) return out;
        auto s = static_cast<jstring>(o);
        if (const char* c = env->GetStringUTFChars(s, nullptr)) {
            out = c;
            env->ReleaseStringUTFChars(s, c);
        }
        env->DeleteLocalRef(s);
        return out;
    }
    // Copies at most size bytes of a byte array into buffer.
    long bytes(jobject o, unsigned long size, char* buffer) {
        settle();
        if (!o) return 0;
        auto a = static_cast<jbyteArray>(o);
        jsize n = env->GetArrayLength(a);
        unsigned long k = n < 0 ? 0 : (unsigned long)n;
        // An array of 300 bytes with size 256 copies 256, so a longer answer from Java can't run
        // past the buffer.
        if (k > size) k = size;
        if (k > 0 && buffer) env->GetByteArrayRegion(a, 0, (jsize)k, reinterpret_cast<jbyte*>(buffer));
        settle();
        env->DeleteLocalRef(a);
        return buffer ? (long)k : 0;
    }
};

long readVia(const char* method, const char* path, unsigned long offset, unsigned long size, char* buffer) {
    if (!path || !buffer) return 0;
    ReaderCall c(method, "(Ljava/lang/String;JJ)[B");
    if (!c.ok()) return 0;
    jstring p = c.env->NewStringUTF(path);
    jobject arr = c.env->CallStaticObjectMethod(c.cls, c.id, p, (jlong)offset, (jlong)size);
    c.env->DeleteLocalRef(p);
    return c.bytes(arr, size, buffer);
}

// Reads at most cap bytes through the C library, not through Java. An empty file gives true; one
// that can't be opened gives false and leaves out unchanged.
bool readWholeSmall(const std::string& path, std::string& out, size_t cap) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out.assign(cap, '\0');
    size_t n = std::fread(&out[0], 1, cap, f);
    out.resize(n);
    std::fclose(f);
    return true;
}

}  // namespace

bool FileSystemAndroid::CreateDirectoryInPath(const char* path) {
    if (!path || path[0] != '/') return true;
    if (::mkdir(path, 0755) == 0) return true;
    // EEXIST also covers a plain file of that name, so stat has to confirm a directory. mkdir
    // makes just the last part of the path; a missing parent ends here as false.
    if (errno != EEXIST) return false;
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

void FileSystemAndroid::GetLocalAbsoluteDirectory(char* out) { out[0] = 0; }

void FileSystemAndroid::GetUpdateAbsoluteDirectory(char* out) { putDir(out, getWritablePath()); }

void FileSystemAndroid::GetSkeinInstalledPackagePath(char* out) { putDir(out, GetObbPath()); }

void FileSystemAndroid::GetSkeinDownloadPackagePath(char* out) { GetUpdateAbsoluteDirectory(out); }

std::string FileSystemAndroid::getWritablePath() {
    std::string dir = getFilesDirectoryJNI();
    // Adding the slash to an empty text would name the root directory.
    if (dir.empty()) return dir;
    return dir + "/";
}

long FileSystemAndroid::CheckFileLength(const char* path) {
    if (!path) return 0;
    ReaderCall c("JCheckFileLength", "(Ljava/lang/String;)J");
    if (!c.ok()) return 0;
    jstring p = c.env->NewStringUTF(path);
    jlong n = c.env->CallStaticLongMethod(c.cls, c.id, p);
    c.settle();
    c.env->DeleteLocalRef(p);
    return n < 0 ? 0 : (long)n;
}

long FileSystemAndroid::ReadFile(const char* path, unsigned long offset, unsigned long size, char* buffer) {
    return readVia("JReadFile", path, offset, size, buffer);
}

std::string FileSystemAndroid::GetObbPath() {
    ReaderCall c("JGetObbPath", "()Ljava/lang/String;");
    if (!c.ok()) return {};
    return c.text(c.env->CallStaticObjectMethod(c.cls, c.id));
}

long FileSystemAndroid::ReadObbFileContent(const char* entry, unsigned long offset, unsigned long size, char* buffer) {
    return readVia("JReadObbFileContent", entry, offset, size, buffer);
}

unsigned long FileSystemAndroid::GetMaxmemSize() {
    ReaderCall c("JGetMaxMemorySize", "()J");
    if (!c.ok()) return 0;
    jlong n = c.env->CallStaticLongMethod(c.cls, c.id);
    c.settle();
    return n < 0 ? 0 : (unsigned long)n;
}

std::string FileSystemAndroid::GetSourceApkPathSelf() {
    ReaderCall c("JGetSourceApkPathSelf", "()Ljava/lang/String;");
    if (!c.ok()) return {};
    return c.text(c.env->CallStaticObjectMethod(c.cls, c.id));
}

std::string FileSystemAndroid::GetExternalPath() {
    ReaderCall c("JGetExternalPath", "()Ljava/lang/String;");
    if (!c.ok()) return {};
    return c.text(c.env->CallStaticObjectMethod(c.cls, c.id));
}

bool FileSystemAndroid::SaveObbFileContent(const char* entry, const char* directory) {
    if (!entry || !directory || !entry[0]) return false;
    unsigned long maxMem = GetMaxmemSize();
    // Half of the reported limit, at most 20971520 bytes: 33554432 gives chunks of 16777216,
    // 41943040 and more give 20971520. A limit of 0, which GetMaxmemSize also returns when its
    // method is missing, gives 0 and stops the copy.
    unsigned long chunk = maxMem < 41943040UL ? maxMem / 2 : 20971520UL;
    if (chunk == 0) return false;
    char* buffer = static_cast<char*>(std::malloc(chunk));
    if (!buffer) return false;
    std::string target = std::string(directory) + entry;
    std::string temp = target + ".part";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::free(buffer);
        return false;
    }
    bool ok = true;
    unsigned long offset = 0;
    for (;;) {
        long n = ReadObbFileContent(entry, offset, chunk, buffer);
        if (n <= 0) break;
        long done = 0;
        while (done < n) {
            // write may take fewer bytes than asked, so the loop goes on from done; an interrupted
            // call is repeated, not counted as a failure.
            ssize_t w = ::write(fd, buffer + done, (size_t)(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
        offset += (unsigned long)n;
    }
    std::free(buffer);
    if (offset == 0) ok = false;  // nothing came: a missing entry is not a copy
    // The data has to reach the disk before the rename, or a crash could leave the final name on
    // an incomplete file.
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

void FileSystemAndroid::CheckNeedUnzipPlix() {
    char dirBuf[kDirectorySize];
    GetSkeinInstalledPackagePath(dirBuf);
    std::string dir = dirBuf;
    std::vector<char> listBuf(2048);
    long n = ReadObbFileContent(kFirstFileList, 0, listBuf.size(), listBuf.data());
    std::string list(listBuf.data(), n > 0 ? (size_t)n : 0);
    std::string onDisk;
    // Both lists are cut at 2048 bytes; with different limits a longer list would never match and
    // the copy would run at each call.
    if (readWholeSmall(dir + kFirstFileList, onDisk, 2048) && onDisk == list) return;
    CreateDirectoryInPath((dir + "plix").c_str());
    for (const char* e :
         {"plix/common.plix", "plix/game_field_0.plix", "plix/game_field_1.plix", "plix/multilang.plix"}) {
        if (!SaveObbFileContent(e, dir.c_str())) return;
    }
    // The list goes last: if a copy stops early, the old or missing list still differs and the
    // next call starts again.
    SaveObbFileContent(kFirstFileList, dir.c_str());
}
