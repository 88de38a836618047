#pragma once
// The player record's file image `_SAVE_INFO` and the play-history entry `_STAGE_PLAY`, laid out
// byte for byte as they lie in "sysSave1.bin" and "sysSave2.bin" (little-endian, no padding).
// Other parts of the game read and write these bytes in place (CGameRecord::getSysSave), so the
// offsets below are fixed.
#include <cstddef>
#include <cstdint>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the record image is little-endian in memory");

#pragma pack(push, 1)
struct _SAVE_INFO {
    // One ranking table: stage n for n = 0 to 7, 9, 10 and 11; table 8 is the total ranking.
    struct _SAVE_EVALUTION {
        char rankNames[100][25];  // rows 1 to 100, NUL-terminated
        int32_t rankScores[100];
        int32_t playerRank;  // 1 to 100, 0 = not in the list
        int32_t bestScore;
        uint8_t grade;  // grade marks reached by the cleared play with the most kills
        int16_t bestKills;
        int16_t killMark;  // the stage's second killCount value
        uint8_t goalMask;  // bit i: goal i of the stage's killWanted list reached
    };

    uint8_t version;      // 29
    uint16_t resVersion;  // resource version at the time of saving
    uint32_t checksum;    // over bytes 9 to the end of the file, before scrambling
    uint8_t unused7[2];   // the scrambler's chain head
    int32_t updatedResVersion;
    int32_t saveCount;
    int32_t netUpdateTime[2];  // game day ticks of the last net updates (0: update, 1: ranking)
    uint8_t deviceId[16];
    uint8_t reserved41[65];
    char playerName[25];
    int8_t chapterProgress;  // 1 to 7
    int8_t lastStage;
    uint64_t sysFlags;        // settings and progress bits (GameRecord.h)
    uint32_t stageModelBits;  // the stage model's first-time guide tips shown
    uint16_t reportPending;   // bit n: best score of table n still to be reported
    uint8_t reserved147[2];
    uint32_t snapshotChecksum;  // check value of the stage snapshot file
    _SAVE_EVALUTION evalutions[12];
};

// One stage play in the history waiting for upload.
struct _STAGE_PLAY {
    uint8_t stageId;
    uint8_t grade;
    uint16_t galleryAtStart;
    uint16_t galleryAtEnd;
    uint32_t duration;  // seconds
    uint32_t clicks;
    int64_t time;  // open: start in seconds of game time; stored: end, seconds since 1970
};
#pragma pack(pop)

static_assert(sizeof(_SAVE_INFO::_SAVE_EVALUTION) == 2914);
static_assert(sizeof(_SAVE_INFO) == 35121);
static_assert(sizeof(_STAGE_PLAY) == 22);
static_assert(offsetof(_SAVE_INFO, resVersion) == 1);
static_assert(offsetof(_SAVE_INFO, checksum) == 3);
static_assert(offsetof(_SAVE_INFO, updatedResVersion) == 9);
static_assert(offsetof(_SAVE_INFO, saveCount) == 13);
static_assert(offsetof(_SAVE_INFO, netUpdateTime) == 17);
static_assert(offsetof(_SAVE_INFO, deviceId) == 25);
static_assert(offsetof(_SAVE_INFO, playerName) == 106);
static_assert(offsetof(_SAVE_INFO, chapterProgress) == 131);
static_assert(offsetof(_SAVE_INFO, lastStage) == 132);
static_assert(offsetof(_SAVE_INFO, sysFlags) == 133);
static_assert(offsetof(_SAVE_INFO, stageModelBits) == 141);
static_assert(offsetof(_SAVE_INFO, reportPending) == 145);
static_assert(offsetof(_SAVE_INFO, snapshotChecksum) == 149);
static_assert(offsetof(_SAVE_INFO, evalutions) == 153);
static_assert(offsetof(_SAVE_INFO::_SAVE_EVALUTION, rankScores) == 2500);
static_assert(offsetof(_SAVE_INFO::_SAVE_EVALUTION, playerRank) == 2900);
static_assert(offsetof(_SAVE_INFO::_SAVE_EVALUTION, grade) == 2908);
static_assert(offsetof(_SAVE_INFO::_SAVE_EVALUTION, goalMask) == 2913);
static_assert(offsetof(_STAGE_PLAY, duration) == 6);
static_assert(offsetof(_STAGE_PLAY, time) == 14);
