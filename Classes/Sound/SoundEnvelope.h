#pragma once
// SoundEnvelope: the sound front end. Sounds are played by name from the audio list
// "game_field/config/audiolist.slk" (columns Name, File, Weight, Group, Volume, Hold); the rows of
// one name form one weighted group, and each play picks one of them by weight.
//
// One instance (TSingleton<SoundEnvelope>); its construction sets up the nine channels and starts
// the mixer thread (SoundStream).
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "Common/TSingleton.h"
#include "Sound/SoundStream.h"

// One entry of a weighted list: a sound file of the audio list (or a picture of the fade cover's
// list). The destructor frees the chain behind the entry.
struct SD_SINGLE_ENVE {
    SD_SINGLE_ENVE();
    virtual ~SD_SINGLE_ENVE();
    SD_SINGLE_ENVE(const SD_SINGLE_ENVE&) = delete;
    SD_SINGLE_ENVE& operator=(const SD_SINGLE_ENVE&) = delete;

    // Copies the path; false (and the path left empty) when it does not fit.
    bool SetPath(const char* path);

    char szPath[256];
    uint16_t wWeight;
    SD_SINGLE_ENVE* pNext;
    // Audio list only.
    int nGroup;          // preload group
    uint8_t byVolume;    // 0..200, 200 full
    bool bHold;          // paused, not stopped, by a group hold
    SoundBytes preload;  // the encoded file while its group is preloaded
};

// The head of a weighted list, itself its first entry.
struct SD_GROUP_ENVE : SD_SINGLE_ENVE {
    SD_GROUP_ENVE();

    // Appends an entry (taking it over) at the end of the chain: the total weight (held at
    // 65535 at most) and the count grow.
    void Append(SD_SINGLE_ENVE* entry);
    // The entry that a draw r (0 <= r < total weight) lands on: the weights are taken from r in
    // list order and the entry that makes it negative is chosen. A list whose weights are all 0
    // gives its head.
    SD_SINGLE_ENVE* PickByDraw(int r);
    // One entry chosen by weight with the shared random generator.
    SD_SINGLE_ENVE* Pick();

    uint16_t wTotalWeight;
    uint16_t wCount;
};

class SoundEnvelope : public SoundStream, public TSingleton<SoundEnvelope> {
public:
    static constexpr const char* kAudioFolder = "game_field/audio/";

    SoundEnvelope();
    ~SoundEnvelope() override;

    // Loads the audio list and rebuilds the name table; does nothing when the file's digest is
    // the one loaded last. A file that cannot be read or lacks the Name or File column keeps the
    // table as it was and shows a content error. Returns true when a table is in place.
    bool ReloadAudioList(const char* path);

    // Plays a sound of the audio list by name on a channel (0 music, 1 voice, 2..8 an effect
    // channel, 10 the first free effect channel) with play flags. Returns the byte handle, 255
    // when no sound has that name, its file cannot be played or no channel takes it.
    unsigned char PlayEnve(const char* name, int channel, unsigned flags);

    // Loads the encoded files of every sound of a group into memory; returns how many entries
    // hold their file now. MemErase drops them (sounds playing from them go on).
    int MemPreload(int group);
    void MemErase(int group);

    // The weighted list of a name, or null.
    SD_GROUP_ENVE* FindEnve(const char* name);
    size_t NameCount() const { return m_names.size(); }
    // How many times the list was parsed (an unchanged file is not).
    int LoadCount() const { return m_loads; }

private:
    SoundBytes ReadSound(const SD_SINGLE_ENVE& entry);
    void FreeNames();

    std::map<std::string, SD_GROUP_ENVE*> m_names;
    std::set<int> m_preloaded;  // groups to preload again after a reload
    unsigned char m_digest[16] = {};
    bool m_haveDigest = false;
    int m_loads = 0;
};
