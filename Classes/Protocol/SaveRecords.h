// The save records of a stage snapshot, each declared once as its list of fields; the record
// codec packs, unpacks and prints them. City_Serialize_Infos is the root; it is about 1.9 MB, so it
// always lives on the heap.
#pragma once

#include <cstdint>

#include "Codec/TesselRecord.h"

namespace pelmobile {

// ---------------------------------------------------------------------------------------------
// Small records

#define PELMOBILE_FIELDS_Int_Key_Value(F) \
    F(VALUE, int32_t, iKey, 1)            \
    F(VALUE, int32_t, iValue, 2)
// A list passes one F(kind, type, name, number, ...) entry for each field, and TESSEL_RECORD
// receives the list's macro name so that it can apply it. The number is written out and not taken
// from the position, so a list may have gaps: Villager_Serialize_Infos_Size runs 1, 3, 4, 5. ARRAY
// adds its capacity and the field holding the count in use, which may sit in a nested record, as
// in stSerialize_Size.wInterruptRepeat_size. FIXED has a length but no count field. A record used
// as a field type must stand above the record that holds it.
TESSEL_RECORD(Int_Key_Value, PELMOBILE_FIELDS_Int_Key_Value)

#define PELMOBILE_FIELDS_Int_Short_Key_Value(F) \
    F(VALUE, int32_t, iKey, 1)                  \
    F(VALUE, int16_t, nValue, 2)
TESSEL_RECORD(Int_Short_Key_Value, PELMOBILE_FIELDS_Int_Short_Key_Value)

#define PELMOBILE_FIELDS_Serialize_Vec2(F) \
    F(VALUE, float, x, 1)                  \
    F(VALUE, float, y, 2)
TESSEL_RECORD(Serialize_Vec2, PELMOBILE_FIELDS_Serialize_Vec2)

#define PELMOBILE_FIELDS_Serialize_Vec3(F) \
    F(VALUE, float, x, 1)                  \
    F(VALUE, float, y, 2)                  \
    F(VALUE, float, z, 3)
TESSEL_RECORD(Serialize_Vec3, PELMOBILE_FIELDS_Serialize_Vec3)

#define PELMOBILE_FIELDS_Serialize_LocRect(F) \
    F(VALUE, int16_t, x, 1)                   \
    F(VALUE, int16_t, y, 2)                   \
    F(VALUE, int16_t, w, 3)                   \
    F(VALUE, int16_t, h, 4)
TESSEL_RECORD(Serialize_LocRect, PELMOBILE_FIELDS_Serialize_LocRect)

#define PELMOBILE_FIELDS_Serialize_TabloId_Info(F) \
    F(VALUE, int32_t, iSid, 1)                     \
    F(VALUE, int16_t, nPhase, 2)                   \
    F(VALUE, int32_t, iEndTime, 3)                 \
    F(VALUE, int32_t, iObjQue_size, 4)             \
    F(VALUE, int16_t, nSumupQue, 5)                \
    F(ARRAY, int32_t, objQue, 6, 40, iObjQue_size)
TESSEL_RECORD(Serialize_TabloId_Info, PELMOBILE_FIELDS_Serialize_TabloId_Info)

// Records of the schema that no other record holds.
#define PELMOBILE_FIELDS_Serialize_Associate_State(F) \
    F(VALUE, int32_t, iCreate, 1)                     \
    F(VALUE, int32_t, iClickWait, 2)                  \
    F(VALUE, int32_t, iActive, 3)                     \
    F(VALUE, int32_t, iDamage, 4)                     \
    F(VALUE, int32_t, iEffect, 5)                     \
    F(VALUE, int32_t, iGridPut, 6)                    \
    F(VALUE, int32_t, iChanged, 7)
TESSEL_RECORD(Serialize_Associate_State, PELMOBILE_FIELDS_Serialize_Associate_State)

#define PELMOBILE_FIELDS_Serialize_FaceAngle(F) \
    F(VALUE, int32_t, iSign_x, 1)               \
    F(VALUE, int32_t, iActFaceAngle_art, 2)     \
    F(VALUE, int32_t, iAngleRaw, 3)             \
    F(VALUE, int32_t, iAngleFix, 4)
TESSEL_RECORD(Serialize_FaceAngle, PELMOBILE_FIELDS_Serialize_FaceAngle)

#define PELMOBILE_FIELDS_Serialize_Disturb_Grid_Item(F) \
    F(VALUE, int8_t, chState, 1)                        \
    F(VALUE, int32_t, iType, 2)                         \
    F(RECORD, Serialize_LocRect, stGroup, 3)
TESSEL_RECORD(Serialize_Disturb_Grid_Item, PELMOBILE_FIELDS_Serialize_Disturb_Grid_Item)

#define PELMOBILE_FIELDS_Serialize_Disturb_Site_Item(F) \
    F(VALUE, int8_t, chState, 1)                        \
    F(VALUE, int32_t, iSite1, 2)                        \
    F(VALUE, int32_t, iSite2, 3)
TESSEL_RECORD(Serialize_Disturb_Site_Item, PELMOBILE_FIELDS_Serialize_Disturb_Site_Item)

// ---------------------------------------------------------------------------------------------
// Effects in play

#define PELMOBILE_FIELDS_EffectPlay_Serialize_Info(F)       \
    F(VALUE, int32_t, iEffId, 1)                            \
    F(RECORD, Serialize_Vec3, stInitPos, 2)                 \
    F(VALUE, int32_t, iResetBits, 3)                        \
    F(VALUE, int32_t, iEffIncId, 4)                         \
    F(VALUE, int32_t, iPlayReason, 5)                       \
    F(VALUE, int32_t, iForefatherIncId, 6)                  \
    F(VALUE, int32_t, iChildIncIds_size, 7)                 \
    F(ARRAY, int32_t, childIncIds, 8, 8, iChildIncIds_size) \
    F(VALUE, int32_t, iPlays, 9)                            \
    F(STRING, szMovName, 10, 63)                            \
    F(VALUE, int32_t, iFrameIndex, 11)                      \
    F(VALUE, int32_t, iIsComplete, 12)
TESSEL_RECORD(EffectPlay_Serialize_Info, PELMOBILE_FIELDS_EffectPlay_Serialize_Info)

#define PELMOBILE_FIELDS_EffectPlay_Mgr_Infos(F) \
    F(VALUE, int32_t, iEffectPlayInfos_size, 1)  \
    F(ARRAY, EffectPlay_Serialize_Info, astEffectPlayInfos, 2, 512, iEffectPlayInfos_size)
TESSEL_RECORD(EffectPlay_Mgr_Infos, PELMOBILE_FIELDS_EffectPlay_Mgr_Infos)

// ---------------------------------------------------------------------------------------------
// One scripted stage object

#define PELMOBILE_FIELDS_Villager_Serialize_Infos_Size(F) \
    F(VALUE, uint16_t, wInterruptRepeat_size, 1)          \
    F(VALUE, uint16_t, wMidRoutePoint_size, 3)            \
    F(VALUE, uint16_t, wM_gridDisturb_size, 4)            \
    F(VALUE, uint16_t, wM_siteDisturb_size, 5)
TESSEL_RECORD(Villager_Serialize_Infos_Size, PELMOBILE_FIELDS_Villager_Serialize_Infos_Size)

#define PELMOBILE_FIELDS_Villager_Serialize_Infos(F)                                                 \
    F(RECORD, Villager_Serialize_Infos_Size, stSerialize_Size, 0)                                    \
    F(VALUE, int32_t, i_aoState, 1)                                                                  \
    F(VALUE, int8_t, chSkipBornLua, 2)                                                               \
    F(VALUE, int32_t, iReplica, 3)                                                                   \
    F(ARRAY, Int_Short_Key_Value, astInterruptRepeat, 5, 80, stSerialize_Size.wInterruptRepeat_size) \
    F(VALUE, int32_t, iCharID, 6)                                                                    \
    F(VALUE, int32_t, iSubState, 7)                                                                  \
    F(VALUE, int32_t, iTime_counter, 8)                                                              \
    F(VALUE, double, dTime_margin, 9)                                                                \
    F(VALUE, int32_t, iBeginSite, 12)                                                                \
    F(VALUE, int32_t, iTargetSite, 13)                                                               \
    F(VALUE, int32_t, iAction, 14)                                                                   \
    F(VALUE, int32_t, iCarryItem, 15)                                                                \
    F(VALUE, float, fSpeedCoeff, 16)                                                                 \
    F(VALUE, int32_t, iStrategicChoice, 17)                                                          \
    F(VALUE, int32_t, iLastInterruptID, 18)                                                          \
    F(VALUE, int32_t, iLastInterruptType, 19)                                                        \
    F(FIXED, int32_t, linkSkillVar, 20, 13)                                                          \
    F(VALUE, int32_t, iTerrifyTime, 21)                                                              \
    F(VALUE, int8_t, chBInTerrify, 22)                                                               \
    F(VALUE, int32_t, iVisionDetect, 24)                                                             \
    F(VALUE, int32_t, iRespMoveFail, 25)                                                             \
    F(VALUE, int16_t, nMultiKills, 26)                                                               \
    F(VALUE, int16_t, nDelayOverlapAction, 27)                                                       \
    F(ARRAY, int32_t, midRoutePoint, 29, 50, stSerialize_Size.wMidRoutePoint_size)                   \
    F(VALUE, int32_t, iSection, 30)                                                                  \
    F(VALUE, int8_t, chBSeq, 31)                                                                     \
    F(VALUE, int8_t, chCDoAction, 32)                                                                \
    F(VALUE, int8_t, chBOriginCheck, 33)                                                             \
    F(VALUE, int32_t, iRozuzType, 34)                                                                \
    F(VALUE, uint32_t, dwActionTime, 35)                                                             \
    F(VALUE, uint32_t, dwStayTime, 36)                                                               \
    F(STRING, szLastActName, 37, 127)                                                                \
    F(ARRAY, int8_t, szM_gridDisturb, 38, 20, stSerialize_Size.wM_gridDisturb_size)                  \
    F(ARRAY, int8_t, szM_siteDisturb, 39, 20, stSerialize_Size.wM_siteDisturb_size)                  \
    F(VALUE, int32_t, iLastEffectID, 40)                                                             \
    F(VALUE, int32_t, iLifeSESign, 42)                                                               \
    F(VALUE, int32_t, iFaceAngle, 43)                                                                \
    F(VALUE, int32_t, iMulAnimeState, 44)                                                            \
    F(VALUE, int16_t, nAnimeCallback, 45)                                                            \
    F(STRING, szAnimeName, 46, 127)                                                                  \
    F(STRING, szSelectName, 47, 127)                                                                 \
    F(RECORD, Serialize_LocRect, stDynCollider, 48)                                                  \
    F(RECORD, Serialize_Vec3, stStartPos, 49)                                                        \
    F(RECORD, Serialize_Vec3, stEndxPos, 50)                                                         \
    F(VALUE, int32_t, iMoveMode, 51)                                                                 \
    F(VALUE, float, fMoveMidZ, 52)                                                                   \
    F(VALUE, int32_t, iTypeID, 53)                                                                   \
    F(RECORD, Serialize_Vec3, stArma_locrf3, 57)                                                     \
    F(RECORD, Serialize_Vec3, stArma_collider_locrf3, 58)                                            \
    F(VALUE, int32_t, iSelCircleMode, 61)                                                            \
    F(VALUE, int32_t, iZOrderOffset, 62)                                                             \
    F(VALUE, int32_t, iM_dialogSeq, 63)                                                              \
    F(STRING, szArma_movName, 64, 63)                                                                \
    F(VALUE, int32_t, iArma_faceFix, 65)                                                             \
    F(VALUE, int32_t, iArma_frameIndex, 66)                                                          \
    F(VALUE, int32_t, iArma_isComplete, 67)                                                          \
    F(VALUE, int32_t, iArma_actId, 68)                                                               \
    F(VALUE, int8_t, chArma_locrf3_seted, 69)                                                        \
    F(VALUE, int16_t, nMoveFaceReset, 70)
TESSEL_RECORD(Villager_Serialize_Infos, PELMOBILE_FIELDS_Villager_Serialize_Infos)

// ---------------------------------------------------------------------------------------------
// Generators

#define PELMOBILE_FIELDS_Jet_Villager_Serialize_Infos(F)        \
    F(VALUE, uint16_t, wM_sFreeNodes_size, 1)                   \
    F(VALUE, uint16_t, wM_iReadyNode_size, 2)                   \
    F(RECORD, Villager_Serialize_Infos, stVillager_base, 3)     \
    F(VALUE, int32_t, iObjType, 4)                              \
    F(ARRAY, int32_t, m_sFreeNodes, 5, 200, wM_sFreeNodes_size) \
    F(ARRAY, Int_Key_Value, astM_iReadyNode, 6, 200, wM_iReadyNode_size)
TESSEL_RECORD(Jet_Villager_Serialize_Infos, PELMOBILE_FIELDS_Jet_Villager_Serialize_Infos)

#define PELMOBILE_FIELDS_Jet_Delay_Info(F) \
    F(VALUE, int32_t, iJetId, 1)           \
    F(VALUE, int32_t, iDelayWait, 2)       \
    F(VALUE, int32_t, iEvtID, 3)           \
    F(VALUE, int32_t, iArg1, 4)            \
    F(VALUE, int32_t, iArg2, 5)
TESSEL_RECORD(Jet_Delay_Info, PELMOBILE_FIELDS_Jet_Delay_Info)

// ---------------------------------------------------------------------------------------------
// Object managers and angels

#define PELMOBILE_FIELDS_Villager_Mgr_Serialize_Infos(F)                                   \
    F(VALUE, int32_t, iVAceVillages_size, 1)                                               \
    F(VALUE, int32_t, iVDspVillages_size, 2)                                               \
    F(VALUE, int32_t, iVVillagers_size, 3)                                                 \
    F(VALUE, int32_t, iVCloneVillages_size, 4)                                             \
    F(VALUE, int32_t, iVCloneArma_size, 5)                                                 \
    F(VALUE, int32_t, iVClonePara_size, 6)                                                 \
    F(VALUE, int32_t, iVObjWaits_size, 7)                                                  \
    F(VALUE, int32_t, iVJetGenerator_size, 8)                                              \
    F(VALUE, int32_t, iVJetDelayInfo_size, 9)                                              \
    F(ARRAY, int32_t, vAceVillages, 10, 450, iVAceVillages_size)                           \
    F(ARRAY, int32_t, vDspVillages, 11, 450, iVDspVillages_size)                           \
    F(ARRAY, int32_t, vCloneVillages, 13, 450, iVCloneVillages_size)                       \
    F(ARRAY, Int_Key_Value, astVCloneArma, 14, 200, iVCloneArma_size)                      \
    F(ARRAY, Int_Key_Value, astVClonePara, 15, 200, iVClonePara_size)                      \
    F(ARRAY, int32_t, vObjWaits, 16, 500, iVObjWaits_size)                                 \
    F(ARRAY, Jet_Villager_Serialize_Infos, astVJetGenerator, 17, 100, iVJetGenerator_size) \
    F(ARRAY, Jet_Delay_Info, astVJetDelayInfo, 18, 500, iVJetDelayInfo_size)               \
    F(VALUE, int32_t, iVIncCounter, 19)                                                    \
    F(VALUE, float, fVMarginCounter, 20)                                                   \
    F(ARRAY, Villager_Serialize_Infos, astVVillagers, 21, 450, iVVillagers_size)
TESSEL_RECORD(Villager_Mgr_Serialize_Infos, PELMOBILE_FIELDS_Villager_Mgr_Serialize_Infos)

#define PELMOBILE_FIELDS_Angel_Mgr_Infos(F) \
    F(VALUE, int32_t, iM_vAngels_size, 1)   \
    F(ARRAY, Villager_Serialize_Infos, astM_vAngels, 2, 20, iM_vAngels_size)
TESSEL_RECORD(Angel_Mgr_Infos, PELMOBILE_FIELDS_Angel_Mgr_Infos)

// ---------------------------------------------------------------------------------------------
// Stage model and stage controller

// nTimeLeft (the hours left) came later: a snapshot written before it lacks it, and a restore
// then keeps the stage table's limit.
#define PELMOBILE_FIELDS_Stage_Mgr_Serialize_Infos(F)           \
    F(VALUE, float, fSoon_toend, 1)                             \
    F(VALUE, int16_t, nBeExtinct, 2)                            \
    F(VALUE, int32_t, iTimeExtinct, 3)                          \
    F(FIXED, int32_t, doubleExtinctID, 4, 10)                   \
    F(VALUE, uint32_t, dwCompleteKill, 5)                       \
    F(FIXED, uint32_t, completeWanted, 6, 10)                   \
    F(VALUE, int32_t, iCompleteScore, 7)                        \
    F(VALUE, uint32_t, dwMaxCombo, 9)                           \
    F(VALUE, uint32_t, dwCurCombo, 10)                          \
    F(VALUE, uint32_t, dwLeftHP, 11)                            \
    F(VALUE, uint32_t, dwGameover, 12)                          \
    F(VALUE, uint32_t, dwGameduel, 13)                          \
    F(VALUE, int16_t, nClockDisc, 14)                           \
    F(VALUE, uint32_t, dwClockCountdown, 15)                    \
    F(VALUE, int32_t, iChapter, 16)                             \
    F(VALUE, uint32_t, dwUnsoulKill, 17)                        \
    F(VALUE, uint32_t, dwUnsoulWanted, 18)                      \
    F(VALUE, int32_t, iManualRetry, 19)                         \
    F(VALUE, int32_t, iDoubleExtinctID_Size, 22)                \
    F(VALUE, int32_t, iCompleteWanted_Size, 23)                 \
    F(VALUE, int8_t, chChapterFresh, 25)                        \
    F(VALUE, int16_t, nMistakeKill, 26)                         \
    F(VALUE, int32_t, iDurationPlayed, 27)                      \
    F(VALUE, int16_t, nCutOpening, 28)                          \
    F(VALUE, int32_t, iTabloidFresh_size, 29)                   \
    F(ARRAY, int32_t, tabloidFresh, 30, 10, iTabloidFresh_size) \
    F(VALUE, uint32_t, dwClockNotice, 31)                       \
    F(VALUE, int16_t, nTimeLeft, 32)
TESSEL_RECORD(Stage_Mgr_Serialize_Infos, PELMOBILE_FIELDS_Stage_Mgr_Serialize_Infos)

#define PELMOBILE_FIELDS_Battle_Record_Infos(F)                                                      \
    F(VALUE, int32_t, iBattleRecord_aimWhiteLists_size, 1)                                           \
    F(ARRAY, Int_Key_Value, astBattleRecord_aimWhiteLists, 2, 100, iBattleRecord_aimWhiteLists_size) \
    F(VALUE, int32_t, iBattleRecord_soulCaches_size, 3)                                              \
    F(ARRAY, Int_Key_Value, astBattleRecord_soulCaches, 4, 100, iBattleRecord_soulCaches_size)       \
    F(VALUE, int32_t, iLastCameraCtrlID, 5)                                                          \
    F(VALUE, float, fCameraScale, 6)                                                                 \
    F(FIXED, int32_t, weatherCaches, 13, 7)                                                          \
    F(RECORD, Serialize_Vec2, stCameraPos, 14)
TESSEL_RECORD(Battle_Record_Infos, PELMOBILE_FIELDS_Battle_Record_Infos)

// ---------------------------------------------------------------------------------------------
// Stage clock, object links and newspaper reports

#define PELMOBILE_FIELDS_GameClock_Infos(F) \
    F(VALUE, int16_t, nM_curMin, 1)         \
    F(VALUE, int32_t, iTrainTime, 2)        \
    F(VALUE, int32_t, iObjVar8, 3)          \
    F(VALUE, int32_t, iStartMin, 4)         \
    F(VALUE, int32_t, iM_timeCountAll, 5)
TESSEL_RECORD(GameClock_Infos, PELMOBILE_FIELDS_GameClock_Infos)

#define PELMOBILE_FIELDS_MutualBind_Infos(F)  \
    F(FIXED, Serialize_Vec3, astOffset, 1, 4) \
    F(VALUE, int32_t, iVillActive_id, 2)      \
    F(VALUE, int32_t, iVillPassive_id, 3)
TESSEL_RECORD(MutualBind_Infos, PELMOBILE_FIELDS_MutualBind_Infos)

#define PELMOBILE_FIELDS_MutualComposite_Mgr_infos(F)                                \
    F(VALUE, int16_t, nMutualBind_infos_size, 1)                                     \
    F(ARRAY, MutualBind_Infos, astMutualBind_infos, 2, 1000, nMutualBind_infos_size) \
    F(RECORD, MutualBind_Infos, stBindReclaim, 3)
TESSEL_RECORD(MutualComposite_Mgr_infos, PELMOBILE_FIELDS_MutualComposite_Mgr_infos)

#define PELMOBILE_FIELDS_Tabloid_Mgr_Infos(F) \
    F(VALUE, int16_t, nNews_size, 1)          \
    F(ARRAY, Serialize_TabloId_Info, astNews, 2, 20, nNews_size)
TESSEL_RECORD(Tabloid_Mgr_Infos, PELMOBILE_FIELDS_Tabloid_Mgr_Infos)

// ---------------------------------------------------------------------------------------------
// The root record of the snapshot

#define PELMOBILE_FIELDS_City_Serialize_Infos(F)                                 \
    F(RECORD, Stage_Mgr_Serialize_Infos, stStage_mgr_infos, 1)                   \
    F(STRING, szLua_data, 2, 3071)                                               \
    F(RECORD, Battle_Record_Infos, stBattle_record_infos, 4)                     \
    F(RECORD, Angel_Mgr_Infos, stAngel_mgr_infos, 5)                             \
    F(VALUE, int16_t, nM_iPhaseJackaroo, 6)                                      \
    F(VALUE, int32_t, iM_pVillJackaroo, 7)                                       \
    F(VALUE, int32_t, iMvBuildingStates_size, 8)                                 \
    F(ARRAY, Int_Key_Value, astMvBuildingStates, 9, 300, iMvBuildingStates_size) \
    F(RECORD, EffectPlay_Mgr_Infos, stEffectPlay_mgr_infos, 10)                  \
    F(RECORD, GameClock_Infos, stGameClock_infos, 11)                            \
    F(RECORD, MutualComposite_Mgr_infos, stMutualComposite_mgr_infos, 12)        \
    F(VALUE, int16_t, nHeartTime, 13)                                            \
    F(VALUE, float, fHeart_tick, 14)                                             \
    F(VALUE, int16_t, nHeart_phase, 15)                                          \
    F(RECORD, Tabloid_Mgr_Infos, stTabloid_mgr_infos, 16)                        \
    F(RECORD, Villager_Mgr_Serialize_Infos, stVillager_mgr_infos, 17)
TESSEL_RECORD(City_Serialize_Infos, PELMOBILE_FIELDS_City_Serialize_Infos)

// Every save record, for code that treats them alike.
#define PELMOBILE_SAVE_RECORDS(R)    \
    R(Int_Key_Value)                 \
    R(Int_Short_Key_Value)           \
    R(Serialize_Vec2)                \
    R(Serialize_Vec3)                \
    R(Serialize_LocRect)             \
    R(Serialize_TabloId_Info)        \
    R(Serialize_Associate_State)     \
    R(Serialize_FaceAngle)           \
    R(Serialize_Disturb_Grid_Item)   \
    R(Serialize_Disturb_Site_Item)   \
    R(EffectPlay_Serialize_Info)     \
    R(EffectPlay_Mgr_Infos)          \
    R(Villager_Serialize_Infos_Size) \
    R(Villager_Serialize_Infos)      \
    R(Jet_Villager_Serialize_Infos)  \
    R(Jet_Delay_Info)                \
    R(Villager_Mgr_Serialize_Infos)  \
    R(Angel_Mgr_Infos)               \
    R(Stage_Mgr_Serialize_Infos)     \
    R(Battle_Record_Infos)           \
    R(GameClock_Infos)               \
    R(MutualBind_Infos)              \
    R(MutualComposite_Mgr_infos)     \
    R(Tabloid_Mgr_Infos)             \
    R(City_Serialize_Infos)

// The size of the snapshot's packing buffer; the root's largest packed size must stay below it.
constexpr uint64_t kSnapshotBufferSize = 3601365;

// Largest packed sizes, varint form and fixed form.
#define PELMOBILE_CHECK_SIZE(Name, varintSize, fixedSize)                            \
    static_assert(::kiln9_tessel::maxPackedSize<Name>(true) == (varintSize), #Name); \
    static_assert(::kiln9_tessel::maxPackedSize<Name>(false) == (fixedSize), #Name);
// The sizes add up by hand: 5 bytes for a record, then 5 for each plain field plus its value. An
// int32_t takes up to 5 as a varint and 4 fixed, so two give 5 + 2 * 10 = 25 and 5 + 2 * 9 = 23. A
// changed field also moves the sizes of the records that hold it. One more int32_t in
// Villager_Serialize_Infos adds 10 varint bytes there, 200 to Angel_Mgr_Infos (20 copies) and 5500
// to Villager_Mgr_Serialize_Infos (450 objects and 100 generators), so those numbers must be
// updated together.
PELMOBILE_CHECK_SIZE(Int_Key_Value, 25, 23)
PELMOBILE_CHECK_SIZE(Int_Short_Key_Value, 23, 21)
PELMOBILE_CHECK_SIZE(Serialize_Vec2, 23, 23)
PELMOBILE_CHECK_SIZE(Serialize_Vec3, 32, 32)
PELMOBILE_CHECK_SIZE(Serialize_LocRect, 37, 33)
PELMOBILE_CHECK_SIZE(Serialize_TabloId_Info, 260, 215)
PELMOBILE_CHECK_SIZE(Serialize_Associate_State, 75, 68)
PELMOBILE_CHECK_SIZE(Serialize_FaceAngle, 45, 41)
PELMOBILE_CHECK_SIZE(Serialize_Disturb_Grid_Item, 62, 57)
PELMOBILE_CHECK_SIZE(Serialize_Disturb_Site_Item, 31, 29)
PELMOBILE_CHECK_SIZE(EffectPlay_Serialize_Info, 253, 236)
PELMOBILE_CHECK_SIZE(EffectPlay_Mgr_Infos, 129048, 120343)
PELMOBILE_CHECK_SIZE(Villager_Serialize_Infos_Size, 37, 33)
PELMOBILE_CHECK_SIZE(Villager_Serialize_Infos, 3294, 3027)
PELMOBILE_CHECK_SIZE(Jet_Villager_Serialize_Infos, 9147, 8277)
PELMOBILE_CHECK_SIZE(Jet_Delay_Info, 55, 50)
PELMOBILE_CHECK_SIZE(Villager_Mgr_Serialize_Infos, 2442495, 2230185)
PELMOBILE_CHECK_SIZE(Angel_Mgr_Infos, 65884, 60543)
PELMOBILE_CHECK_SIZE(GameClock_Infos, 53, 48)
PELMOBILE_CHECK_SIZE(MutualBind_Infos, 158, 156)
PELMOBILE_CHECK_SIZE(MutualComposite_Mgr_infos, 157184, 155181)
PELMOBILE_CHECK_SIZE(Tabloid_Mgr_Infos, 5202, 4301)
#undef PELMOBILE_CHECK_SIZE
static_assert(::kiln9_tessel::maxPackedSize<City_Serialize_Infos>(true) < kSnapshotBufferSize,
              "the snapshot buffer holds the largest root record");

}  // namespace pelmobile
