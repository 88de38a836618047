// Plays arbitrary answers of the version service through the patch update as the online frames
// drive it: the version check, the start, then each frame the update's step, the service's poll
// (and the callback pump when the service is in manual mode) and the completion check, and on a
// result the clean-up of the cache lists. The answers: whether a new version exists, then up to 64
// steps (progress with any byte counts, action messages with any text, errors with any code,
// success). Each frame's percent lies in 0..INT_MAX, and a result, once reported, is 1 or -1.
// The archives are packed once per process; the file manager over them lives as long as it.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Packer.h"
#include "Platform/Android/JniBridge.h"
#include "Stream/FileManagerSkein.h"
#include "android/JavaSide.h"
#include "android/JavaVm.h"
#include "fuzz/FuzzBytes.h"
#include "sdk/Nubin.h"
#include "sdk/VersionMgr.h"

namespace {

using fuzz_bytes::Bytes;

// The byte counts of a progress step: small, near a 64-bit edge, or any.
uint64_t count(Bytes& in) {
    switch (in.u8() % 4) {
        case 0: return in.u8();
        case 1: return ~uint64_t(0) - in.u8();
        case 2: return uint64_t(1) << (in.u8() % 64);
        default: return in.u64(8);
    }
}

vantu::VersionScript answers(Bytes& in) {
    vantu::VersionScript s;
    const uint8_t flags = in.u8();
    s.newVersion = flags & 1;
    s.refuseCreate = (flags & 0xF0) == 0xF0;
    s.refuseInit = (flags & 0xF0) == 0xE0;
    while (in.more() && s.steps.size() < 64) {
        const uint8_t k = in.u8();
        vantu::VersionStep step;
        step.kind = vantu::VersionStep::Kind(k % 4);
        step.stage = vantu::IVersionMgrCallback::VersionStage((k >> 2) % 3);
        switch (step.kind) {
            case vantu::VersionStep::Progress:
                step.total = count(in);
                step.done = count(in);
                break;
            case vantu::VersionStep::Error: step.code = unsigned(in.u64(4)); break;
            case vantu::VersionStep::Message:
                for (size_t len = in.u8(); len > 0 && in.more(); --len) step.text += char(in.u8());
                break;
            case vantu::VersionStep::Success: break;
        }
        s.steps.push_back(step);
    }
    return s;
}

// The Java side's folders below a scratch folder, the expansion archives packed from a small data
// folder, the library loaded and a file manager with the archives mounted.
struct Rig {
    std::filesystem::path root;
    std::unique_ptr<CFileManagerSkein> fm;

    Rig() {
        root = std::filesystem::temp_directory_path() / ("fuzz_version_answers_" + std::to_string(getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "pkg");
        std::filesystem::create_directories(root / "obb");
        std::filesystem::create_directories(root / "data" / "game_field");
        std::ofstream(root / "data" / "game_field" / "a.txt") << "package a";
        android::JavaSide::get().reset();
        android::JavaSide::get().with([&](android::JavaState& s) {
            s.packageDir = (root / "pkg").string();
            s.filesDir = (root / "files").string();
            s.obbDir = (root / "obb").string() + "/";
        });
        packer::Options o;
        o.dataDir = (root / "data").string();
        o.outDir = (root / "obb").string();
        if (!packer::Pack(o).ok) std::abort();
        JNI_OnLoad(android::Vm::get().javaVm(), nullptr);
        CFileManagerSkein::SetStoredUpdateVersionSource([] { return 917; });
        fm = std::make_unique<CFileManagerSkein>();
        fm->OpenGlobalDark(false);
        fm->ReadSystemIndex();
        if (!fm->ArchivesMounted()) std::abort();
    }
    ~Rig() {
        fm.reset();
        std::filesystem::remove_all(root);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig rig;
    CFileManagerSkein& fm = *rig.fm;
    Bytes in{data, data ? size : 0};
    const bool manual = in.u8() & 1;
    vantu::SetVersionScript(answers(in));
    Nubin_EnableManualUpdate(manual);
    if (fm.CheckReadyToUpdate() == 1) {
        fm.GetJsonAndPlixFiles();
        fm.VersionUpdateStart();
        int result = 0, error = 0;
        bool newVersion = false;
        for (int frame = 0; frame < 80 && !result; ++frame) {
            fm.ReadSystemVsync();
            if (manual) Nubin_UpdateUIThread();
            const int percent = fm.CheckUpdateComplete(result, newVersion, error);
            if (percent < 0) std::abort();
        }
        if (result == 1) fm.OptOfVerUpdateSuccess();
        else if (result == -1) fm.OptOfVerUpdateFailed();
        else if (result != 0) std::abort();
    }
    fm.ReleaseVersionManager();
    Nubin_EnableManualUpdate(false);
    nubin::Reset();
    vantu::ResetVersionScript();
    return 0;
}
