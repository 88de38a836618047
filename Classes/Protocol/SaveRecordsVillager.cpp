// The save records' operations: one scripted stage object (SaveRecordBodies.h).
#include "Protocol/SaveRecordBodies.h"

PELMOBILE_DEFINE_SAVE_RECORD(Villager_Serialize_Infos_Size)
PELMOBILE_DEFINE_SAVE_RECORD(Villager_Serialize_Infos)
