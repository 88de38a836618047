// The save records' operations: the stage model, the stage controller and the battle record
// (SaveRecordBodies.h).
#include "Protocol/SaveRecordBodies.h"

PELMOBILE_DEFINE_SAVE_RECORD(Stage_Mgr_Serialize_Infos)
PELMOBILE_DEFINE_SAVE_RECORD(Battle_Record_Infos)
