#pragma once
// What the player record reads from the rest of the game, as small interfaces: the stage model and
// the stage hub's game time at a stage's end, the login manager's platform layer, the packet
// manager's handler list, and the file manager. Whoever owns the real objects installs them here;
// until then the record works on the defaults below (no stage in play, no online copy, English, no
// handlers, and the pack layer's file manager, which is none before the pack layer is installed:
// then nothing is read or written).
#include <cstdint>
#include <functional>
#include <vector>

class CFileManagerLight;
namespace pelmobile {
struct CsPkg;
}

// The values the record takes from the stage model (and the stage hub's game tick).
class GameRecordStageView {
public:
    virtual ~GameRecordStageView() = default;

    virtual int stageId() const = 0;
    virtual void setStageId(int id) = 0;
    virtual int stageState() const = 0;     // 10 = cleared
    virtual int completeScore() const = 0;  // iCompleteScore
    virtual void setCompleteScore(int score) = 0;
    virtual int completeKill() const = 0;    // dwCompleteKill
    virtual int maxCombo() const = 0;        // dwMaxCombo
    virtual int leftHP() const = 0;          // dwLeftHP
    virtual int mistakeKill() const = 0;     // nMistakeKill
    virtual int unsoulKill() const = 0;      // dwUnsoulKill
    virtual int durationPlayed() const = 0;  // iDurationPlayed, seconds
    virtual void setDurationPlayed(int seconds) = 0;
    // The stage row's killCount values: the kill target, the value kept as killMark, grade marks.
    virtual std::vector<int> killCounts() const = 0;
    // The stage row's killWanted goal list, in list order.
    virtual std::vector<int> killWanted() const = 0;
    // Whether the goal (a killWanted value) was reached in this play.
    virtual bool goalReached(int goal) const = 0;
    // The kept bits (bits 0 to 19: first-time guide tips shown).
    virtual uint32_t keptBits() const = 0;
    virtual void setKeptBits(uint32_t bits) = 0;
    // The stage hub's game time in milliseconds (CityMgr::getGameTick).
    virtual uint32_t gameTick() const = 0;
};

// The login manager's platform layer, as far as the record calls it. The defaults are what this
// platform does: no online copy, sends nothing, language 2 (English).
class GameRecordPlatform {
public:
    virtual ~GameRecordPlatform() = default;
    virtual int GetOnlineSavingSize() { return 0; }
    virtual bool LoadOnlineSaving(unsigned char* buffer, int size) { return true; }
    virtual bool SendOnlineSaving(const unsigned char* buffer, int size) { return true; }
    virtual unsigned GetBaseLanguageType() { return 2; }
    virtual void StoreAchievementData() {}
};

// The packet manager's handler list, as far as the record uses it: the manager installs it while
// it exists. With none installed the record registers and removes nothing.
class GameRecordProtocol {
public:
    using Handler = std::function<void(pelmobile::CsPkg*)>;
    virtual ~GameRecordProtocol() = default;
    virtual void RegisterTasks(uint16_t cmd, void* owner, Handler handler) = 0;
    virtual void UnRegisterTasks(void* owner) = 0;
};

namespace game_record_env {

// Null restores the default. None of them is owned.
void setStageView(GameRecordStageView* view);
GameRecordStageView* stageView();  // null while no stage model is installed
void setPlatform(GameRecordPlatform* platform);
GameRecordPlatform& platform();
void setProtocol(GameRecordProtocol* protocol);
GameRecordProtocol* protocol();  // null while no packet manager exists
void setFileManager(CFileManagerLight* fm);
CFileManagerLight* fileManager();  // the installed one, else the pack layer's; null: none

}  // namespace game_record_env
