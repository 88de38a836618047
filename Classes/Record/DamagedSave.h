#pragma once
// Save files that exist but fail their checks. Before a new record or a fresh stage takes their
// place, their bytes, as they lie on disk, are kept in the writable folder under
//     "<name>.damaged-YYYYMMDD-HHMMSS"     (the wall time in UTC; "-2", "-3", ... when taken)
// so that a player whose card damaged them keeps the chance of recovering them. At most
// kKeptCopies copies of one name are kept (the oldest go first); a copy equal to one already kept
// is not made again. Each refusal goes to the log (the host's trace) and to the error log
// ("error_log.txt") with the check that failed.
#include <cstddef>
#include <string>

class CFileManagerLight;

namespace damaged_save {

inline constexpr int kKeptCopies = 3;
inline constexpr const char* kMark = ".damaged-";

// Reports that `name` was refused for `why` and keeps a copy of `bytes` (none for an empty
// file). Returns the kept copy's name, empty when none was made.
std::string keep(CFileManagerLight& fm, const char* name, const void* bytes, size_t size, const std::string& why);

// Reports that `name` lies on disk but cannot be read as a file (a folder, say): nothing is
// copied, and nothing is written over it.
void reportUnreadable(const char* name, const std::string& why);

}  // namespace damaged_save
