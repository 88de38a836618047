#pragma once
// The achievements: the table "game_field/config/achievement.slk", progress reported by the stage
// model and the actors' scripts, the queue of completed achievements for the in-stage pop-up, and
// the progress blob that the player record stores and the online services send as the cloud copy.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "Common/TSingleton.h"
#include "Record/AchieveItem.h"
#include "Record/AchieveZip.h"

class NewFileReadSLK;

// The process-wide instance is TSingleton<AchieveMgr>::m_sSingleton; the boot task deletes and
// recreates it at every start.
class AchieveMgr : public TSingleton<AchieveMgr> {
public:
    static constexpr const char* kTablePath = "game_field/config/achievement.slk";
    // What nextQueue gives when no completed achievement waits.
    static constexpr uint16_t kQueueEmpty = 0xFFFF;
    // Script reports of ids up to this one are ignored: the stage model counts them itself.
    static constexpr int kLastEmbeddedId = 106;

    // Becomes the instance and reads the table.
    AchieveMgr();
    ~AchieveMgr();

    // Replaces the achievements with those of a table file; a file that cannot be read leaves
    // none, and every report is then ignored. False when the file cannot be read.
    bool loadSlk(const char* path = kTablePath);
    // The same from a parsed table: one achievement per row from the second row on. Columns:
    // achieveID, serialID, icon, ifSecret, progressSum, ifRepeat, lang_idx ("title,description"
    // word ids, a missing entry -1), title, desc. The first row of an id wins.
    void loadSlk(NewFileReadSLK& table);
    // Titles and descriptions from the language table for every word id that is not negative.
    void readTexts();

    AchieveMgr(const AchieveMgr&) = delete;
    AchieveMgr& operator=(const AchieveMgr&) = delete;

    // Adds one achievement; false (nothing added) when its id is already there.
    bool AddItem(const AchieveItem& item);

    // Counts one report (see the .cpp).
    void pushProgress(int id, int value, bool fromScript);

    // The oldest completed id, removed from the queue; kQueueEmpty when there is none.
    uint16_t nextQueue();
    bool IsQueueEmpty() const { return m_queue.empty(); }

    // Progress 0 for every achievement; the blob is rebuilt at the next leadout.
    void cleanProgress();
    // Reports every completed achievement to the platform.
    void refullLists();

    // The blob, rebuilt first when progress changed. Into `out`: resized to headRoom + T bytes,
    // the blob at offset headRoom. Returns T, or 0 (out untouched) when the blob would not fit its
    // 16-bit length fields.
    int leadout(std::vector<uint8_t>& out, size_t headRoom);
    // The same into a caller's buffer of `capacity` bytes; 0 when it does not fit there.
    int leadout(uint8_t* out, size_t capacity);
    // T of the blob leadout would give (rebuilding it first when needed); 0 when too long.
    int blobLength();

    // Merges a blob of `size` bytes into the progress (see the .cpp). True when it was taken whole;
    // false when it was refused or taken only up to a slot that does not match the table. A refused
    // blob or a mismatching slot changes nothing of the local progress. Null does nothing (true).
    bool syncRecord(const uint8_t* blob, size_t size);

    // Items by achieve id, ascending.
    const std::map<int16_t, std::unique_ptr<AchieveItem>>& items() const { return m_items; }
    const AchieveItem* getItem(int id) const;

    // Told after every change of progress: true when an achievement completed with it (the stage
    // model shows the pop-up and marks the progress for upload).
    void setCompleteAchievementCallback(std::function<void(bool completedNow)> cb) { m_onComplete = std::move(cb); }
    // Told each completed achievement id that is reported to the platform.
    void setAchievementRecordCallback(std::function<void(int16_t id)> cb) { m_onRecord = std::move(cb); }

private:
    void rebuild();
    static bool isLongSlot(int slot) { return slot % 3 == 0; }

    std::deque<int16_t> m_queue;
    AchieveZip m_zip;
    std::map<int16_t, std::unique_ptr<AchieveItem>> m_items;
    // The item saved in each blob slot: the lowest id of those that name the slot.
    std::array<AchieveItem*, AchieveItem::kSlotCount> m_slots{};
    std::function<void(bool)> m_onComplete;
    std::function<void(int16_t)> m_onRecord;
};
