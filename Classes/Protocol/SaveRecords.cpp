// The save records' operations, from their declarations: the small records that many hold, the
// stage clock, the object links, the newspaper reports and the root. The other groups have files of
// their own (SaveRecordBodies.h).
#include "Protocol/SaveRecordBodies.h"

PELMOBILE_DEFINE_SAVE_RECORD(Int_Key_Value)
PELMOBILE_DEFINE_SAVE_RECORD(Int_Short_Key_Value)
PELMOBILE_DEFINE_SAVE_RECORD(Serialize_Vec2)
PELMOBILE_DEFINE_SAVE_RECORD(Serialize_Vec3)
PELMOBILE_DEFINE_SAVE_RECORD(Serialize_LocRect)
PELMOBILE_DEFINE_SAVE_RECORD(Serialize_TabloId_Info)
PELMOBILE_DEFINE_SAVE_RECORD(Serialize_Associate_State)
PELMOBILE_DEFINE_SAVE_RECORD(Serialize_FaceAngle)
PELMOBILE_DEFINE_SAVE_RECORD(Serialize_Disturb_Grid_Item)
PELMOBILE_DEFINE_SAVE_RECORD(Serialize_Disturb_Site_Item)
PELMOBILE_DEFINE_SAVE_RECORD(GameClock_Infos)
PELMOBILE_DEFINE_SAVE_RECORD(MutualBind_Infos)
PELMOBILE_DEFINE_SAVE_RECORD(MutualComposite_Mgr_infos)
PELMOBILE_DEFINE_SAVE_RECORD(Tabloid_Mgr_Infos)
PELMOBILE_DEFINE_SAVE_RECORD(City_Serialize_Infos)
