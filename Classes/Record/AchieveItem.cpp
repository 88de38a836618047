/*
 * Counts reports towards an achievement's goal and moves that progress in and out of the packed
 * save blob. Reports go through updateProgress, while saved data goes through ReadStored and then
 * Merge; both paths change progress and counted, and then let checkCompleted derive the completed
 * flag. A repeat achievement counts every report until it completes, whereas a non-repeat one
 * counts each distinct value once and remembers it in counted. Serialize and ReadStored must keep
 * the same field order and the same flag on each push and pop.
 */
#include "Record/AchieveItem.h"

#include "Record/AchieveZip.h"
#include "Stream/LanguageWord.h"

// With a sum of 1 the first report completes the achievement, so there is no need to remember
// which values were counted. The forced repeat bit is also the one that Serialize writes and Merge
// compares.
AchieveItem::AchieveItem(int16_t id, uint8_t slot, int16_t sum, bool rep)
    : serialID(slot), achieveID(id), progressSum(sum), repeat(rep || sum == 1) {}

// Only ever sets the flag. Raising progressSum later does not reopen a completed achievement;
// cleanProgress does that.
void AchieveItem::checkCompleted() {
    if (progress >= progressSum) completed = true;
}

// The value matters only to a non-repeat achievement. With a progressSum of 3, the reports 7, 7,
// 9, 4 return 0, -1, 0, 1 and leave progress at 3.
int AchieveItem::updateProgress(int value) {
    // Comes before the insert, so that a completed achievement stops collecting values, which
    // would otherwise be saved as well.
    if (completed) return -1;
    // The insert is both the test and the record: its second result is false when the value was
    // already in the set.
    if (!repeat && !counted.insert(int16_t(value)).second) return -1;
    // Stops at the top of int16_t instead of wrapping to a negative count, which ReadStored would
    // refuse.
    if (progress < INT16_MAX) ++progress;
    checkCompleted();
    return completed ? 1 : 0;
}

// The three members must be reset together. If counted kept its values, a non-repeat achievement
// would start at 0 yet refuse every value it had counted before.
void AchieveItem::cleanProgress() {
    progress = 0;
    completed = false;
    counted.clear();
}

void AchieveItem::freshLanguage() {
    CLanguageWord* words = CLanguageWord::m_sSingleton;
    // Without a language table the present texts stay as they are. The call can be repeated once
    // the table exists, since the word ids are kept.
    if (!words) return;
    if (titleWord >= 0) title = words->GetRelativeWord(titleWord);
    if (descWord >= 0) desc = words->GetRelativeWord(descWord);
}

// The completed flag is not written; Merge works it out again from the progress and the current
// progressSum.
void AchieveItem::Serialize(AchieveZip& zip) const {
    if (repeat) {
        zip.push(progress, true);
        zip.push(1, false);
        return;
    }
    // A non-repeat achievement's progress is the number of values it counted.
    zip.push(int(counted.size()), true);
    // The repeat bit goes before the values because the reader needs it to know whether any
    // follow. The counted values 9 and 4 are written as 2, 0, 4, 9.
    zip.push(0, false);
    for (int16_t v : counted) zip.push(v, true);
}

// On false, out may be partly filled and must not be merged.
bool AchieveItem::ReadStored(AchieveZip& zip, Stored& out) {
    out.progress = int16_t(zip.pop(true));
    out.repeat = zip.pop(false) != 0;
    out.values.clear();
    // Checked before the loop, so the count is used only when it was read whole and is not
    // negative.
    if (zip.readFault() || out.progress < 0) return false;
    // A repeat slot ends after its bit, so nothing more may be popped or the next slot's data
    // would be consumed. For a non-repeat slot the loop stops at the first read fault rather than
    // running through the stated count.
    if (!out.repeat)
        for (int i = 0; i < out.progress && !zip.readFault(); ++i) out.values.insert(int16_t(zip.pop(true)));
    return !zip.readFault();
}

// Merging the same slot twice changes nothing the second time, and progress never goes down. For a
// repeat achievement 4 and a stored 6 give 6, not 10. For a non-repeat one, counted values 2 and 5
// with stored 5 and 9 give 2, 5, 9 and a progress of 3.
bool AchieveItem::Merge(const Stored& stored) {
    // The two kinds count differently: a repeat slot has no values, so its progress could not be
    // checked for duplicates against counted. The test comes first so that a refusal leaves the
    // item unchanged.
    if (stored.repeat != repeat) return false;
    if (repeat) {
        if (stored.progress > progress) progress = stored.progress;
    } else {
        // Works from the stored values and not from stored.progress, because a value repeated in
        // the blob appears once in the set and must add only 1.
        for (int16_t v : stored.values)
            if (counted.insert(v).second && progress < INT16_MAX) ++progress;
    }
    // The merged progress may have reached the goal even though neither side had. Stored 5 and 9
    // with counted 2 and 5 complete a goal of 3.
    checkCompleted();
    return true;
}

// The whole slot is read before anything is applied, so a cut-short slot leaves the item as it
// was. When only the repeat bit differs, the slot's data has still been consumed and zip stands at
// its end.
bool AchieveItem::Unserialize(AchieveZip& zip) {
    Stored stored;
    if (!ReadStored(zip, stored)) return false;
    return Merge(stored);
}
