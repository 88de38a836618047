#pragma once
// One achievement of "achievement.slk" with its progress.
#include <cstdint>
#include <set>
#include <string>

class AchieveZip;

class AchieveItem {
public:
    // Slots 0 to 17 are saved in the blob; anything else is kept but never saved.
    static constexpr int kSlotCount = 18;
    static constexpr uint8_t kNoSlot = 255;

    AchieveItem() = default;
    // A progressSum of 1 makes the achievement a repeat one whatever ifRepeat says.
    AchieveItem(int16_t achieveID, uint8_t serialID, int16_t progressSum, bool repeat);

    // Counts one report. -1: nothing changed (already completed, or a value already counted by a
    // non-repeat achievement); 1: completed now; 0: progress made.
    int updateProgress(int value);
    // Progress 0, not completed, no counted values.
    void cleanProgress();
    // Title and description from the language table for each word id that is not negative.
    void freshLanguage();

    // Writes the slot's data: progress, repeat bit, and for a non-repeat achievement the counted
    // values in ascending order.
    void Serialize(AchieveZip& zip) const;

    // One slot as read from a blob, checked before it is applied.
    struct Stored {
        int16_t progress = 0;
        bool repeat = false;
        std::set<int16_t> values;
    };
    // Reads the slot's data into `out`. False when the data is cut short or states a negative
    // count; the item itself is not touched.
    static bool ReadStored(AchieveZip& zip, Stored& out);
    // Merges a stored slot: a repeat achievement keeps the larger progress, a non-repeat one adds
    // the values it has not counted yet. False (nothing changed) when the stored repeat bit
    // differs from this item's.
    bool Merge(const Stored& stored);
    // Reads and merges one slot. False when the repeat bit differs or the slot is cut short.
    bool Unserialize(AchieveZip& zip);

    // ---- table data -------------------------------------------------------------------------
    uint8_t serialID = kNoSlot;
    int16_t achieveID = 0;
    std::string icon;
    bool secret = false;
    int16_t progressSum = 0;
    bool repeat = true;
    int32_t titleWord = -1;
    int32_t descWord = -1;
    std::string title;
    std::string desc;

    // ---- progress ---------------------------------------------------------------------------
    int16_t progress = 0;
    bool completed = false;
    std::set<int16_t> counted;

private:
    void checkCompleted();
};
