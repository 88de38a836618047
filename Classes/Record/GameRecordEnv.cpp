/*
 * Holds unowned pointers to the objects the record works with, so whoever installs one must set it
 * back to null before the object is destroyed.
 */
#include "Record/GameRecordEnv.h"

#include "Stream/FileUtilsPack.h"

namespace game_record_env {
namespace {
GameRecordStageView* g_stage = nullptr;
GameRecordPlatform g_defaultPlatform;
GameRecordPlatform* g_platform = nullptr;
GameRecordProtocol* g_protocol = nullptr;
CFileManagerLight* g_fileManager = nullptr;
}  // namespace

void setStageView(GameRecordStageView* view) { g_stage = view; }
GameRecordStageView* stageView() { return g_stage; }
void setPlatform(GameRecordPlatform* platform) { g_platform = platform; }
GameRecordPlatform& platform() { return g_platform ? *g_platform : g_defaultPlatform; }
void setProtocol(GameRecordProtocol* protocol) { g_protocol = protocol; }
GameRecordProtocol* protocol() { return g_protocol; }
void setFileManager(CFileManagerLight* fm) { g_fileManager = fm; }
// The fallback is looked up at each call and not stored, so a pack layer installed later is still
// picked up.
CFileManagerLight* fileManager() { return g_fileManager ? g_fileManager : CCFileUtilsPack::subFileSys(); }

}  // namespace game_record_env
