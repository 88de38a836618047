#pragma once
// A stage snapshot file ("InstantSave.bin") as the tests read it back: unscrambled and its record
// unpacked from behind its prefix.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "Common/CommonDOVLib.h"
#include "Common/ProgramConstants.h"
#include "Protocol/SaveRecords.h"
#include "Record/InstantSave.h"

namespace test_support {

inline std::unique_ptr<pelmobile::City_Serialize_Infos> UnpackSnapshot(std::string file) {
    auto root = std::make_unique<pelmobile::City_Serialize_Infos>();
    root->construct();
    if (file.size() < instant_save::kMinFileSize) {
        ADD_FAILURE() << "a snapshot of " << file.size() << " bytes";
        return root;
    }
    CommonDOVLib lib;
    lib.ExtraPileUpDecrypt(unsigned(file.size() - 2), file.data() + 2, program_constants::kSnapshotScrambleKey);
    uint64_t used = 0;
    EXPECT_EQ(root->unpackTLV(reinterpret_cast<const unsigned char*>(file.data()) + instant_save::kPrefixSize,
                              file.size() - instant_save::kPrefixSize, &used),
              0);
    return root;
}

}  // namespace test_support
