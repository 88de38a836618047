#pragma once
// Taking down what the player record tests and benchmarks set up over their scratch folder.
#include <filesystem>
#include <memory>

#include "Platform/Android/JniBridge.h"
#include "Record/GameRecord.h"
#include "Record/GameRecordEnv.h"
#include "Stream/FileManagerLight.h"

namespace test_support {

// The record first (it may still reach the file manager), then the stage view and file manager
// hooks, the file manager, the library, and last the scratch folder.
inline void releaseRecordFiles(std::unique_ptr<CGameRecord>& record, std::unique_ptr<CFileManagerLight>& fm,
                               const std::filesystem::path& root) {
    record.reset();
    game_record_env::setStageView(nullptr);
    game_record_env::setFileManager(nullptr);
    fm.reset();
    JNI_OnUnload(GetJavaVM(), nullptr);
    std::filesystem::remove_all(root);
}

}  // namespace test_support
