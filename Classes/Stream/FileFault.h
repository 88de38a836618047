#pragma once
// Fault injection for the file layer's writes, for tests of what a failed or interrupted save
// leaves on disk. Every byte the file layer writes (cache writes, zero fills, the temporary file
// of a replace) passes through this hook, and so do its syncs, renames and deletes.
//
//   stream_fault::armFailAfter(k)  the write that would pass the k-th byte writes only up to it and
//                                  fails (a full disk, an I/O error), and so does every later
//                                  write until disarm(): the operation reports a failed write
//                                  and cleans up as it would for a real error.
//   stream_fault::armStopAfter(k)  the process "stops" after k bytes: the write stops there, and
//                                  from then on every write, sync, rename and delete of the file
//                                  layer is refused and nothing is cleaned up, so the disk keeps
//                                  exactly what a killed process would leave. A test then calls
//                                  disarm() and starts a new file manager (the restart).
//   stream_fault::disarm()         back to normal; the byte count restarts at 0.
//
// k counts bytes from the moment of arming, across operations. The hook is process-wide and
// thread-safe; with nothing armed it costs one atomic load per write.
//
//   stream_fault::slowFileThread(seed, maxMicros)  the file thread waits a pseudo-random time of
//                                  up to maxMicros before each queued task (a slow disk); 0 ends it.
#include <cstddef>
#include <cstdint>

namespace stream_fault {

void armFailAfter(uint64_t bytes);
void armStopAfter(uint64_t bytes);
void disarm();

// True once an armed stop has happened (until disarm).
bool stopped();
// Bytes written through the file layer since the last arm (0 while nothing is armed).
uint64_t bytesWritten();

void slowFileThread(uint32_t seed, uint32_t maxMicros);

// --- used by the file layer ---
// The file thread, before each queued task: the wait slowFileThread asks for, if any.
void fileThreadPause();
// How many of the next n bytes may be written (n when nothing is armed).
size_t allow(size_t n);
// False when the process has "stopped": syncs, renames, deletes and new files are refused.
bool mayTouch();

}  // namespace stream_fault
