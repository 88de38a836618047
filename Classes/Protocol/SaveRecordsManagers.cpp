// The save records' operations: effects in play, generators, the object managers and the angels
// (SaveRecordBodies.h).
#include "Protocol/SaveRecordBodies.h"

PELMOBILE_DEFINE_SAVE_RECORD(EffectPlay_Serialize_Info)
PELMOBILE_DEFINE_SAVE_RECORD(EffectPlay_Mgr_Infos)
PELMOBILE_DEFINE_SAVE_RECORD(Jet_Villager_Serialize_Infos)
PELMOBILE_DEFINE_SAVE_RECORD(Jet_Delay_Info)
PELMOBILE_DEFINE_SAVE_RECORD(Villager_Mgr_Serialize_Infos)
PELMOBILE_DEFINE_SAVE_RECORD(Angel_Mgr_Infos)
