// The stage snapshot file that the player record guards ("InstantSave.bin") is not built yet:
// until it is, the start-up check of a pending snapshot finds nothing to check.
#include "Record/GameRecord.h"

void CGameRecord::LoadInstantSnap() {}
