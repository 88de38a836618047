// The front-end screens through the host binary on the sample package, one script (or a launch and
// its relaunch) on a fresh out folder each: the trace of what the player did, the pictures of the
// screens on the way and what the player record kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/whole_game/Journey.h"

namespace journey {
namespace {

// The title's main buttons, by the centre of their text plate (design points, y up; the plate is
// 210 x 40): continue, new game, achievements, settings, ranking.
constexpr int kPlateX = 290;
constexpr int kPlateY[] = {470, 390, 310, 230, 150};

TEST(PlayScreens, TheTitlesButtonsShowTheirWordsAndTheLanguageChangeRewritesThem) {
    Chain c("title_language", {{"title_language", "tests/play_screens/title_language.script"}});
    ASSERT_EQ(c.upTo(0), 0);
    const auto& t = c.trace(0);
    EXPECT_EQ(CountLines(t, "error"), 0);
    ExpectInOrder(t, {
                         "GameStartScene: the title starts (new player)",
                         "input: tap 640 568",
                         "GameSetup: language 0 chosen, the title scene is rebuilt",
                         "ReloadScene: relays \"GameStartScene\"",
                         "GameStartScene: the title starts (new player)",
                     });

    Picture english(c.picture(0, 60)), list(c.picture(0, 140)), chinese(c.picture(0, 260));
    for (const Picture* p : {&english, &list, &chinese}) ASSERT_TRUE(p->ok);
    // Every plate, lit or greyed, carries dark words well inside it, and the new language's words
    // are other strokes.
    for (int y : kPlateY) {
        const int x0 = kPlateX - 100, y0 = y - 17, w = 200, h = 34;
        EXPECT_GT(english.ink(x0, y0, w, h), 150) << "no words on the plate at y " << y;
        EXPECT_GT(chinese.ink(x0, y0, w, h), 150) << "no words on the plate at y " << y;
        EXPECT_GT(chinese.inkDiffers(&english, x0, y0, w, h), 150) << "the plate at y " << y << " kept its words";
        // The words keep off the plate's ends.
        for (const Picture* p : {&english, &chinese})
            EXPECT_EQ(p->ink(kPlateX - 103, y0, 4, h) + p->ink(kPlateX + 99, y0, 4, h), 0) << "at y " << y;
    }

    _SAVE_INFO save{};
    ASSERT_TRUE(ReadRecord(c.out(), save));
    EXPECT_EQ(sys_flags::language.get(uint64_t(save.sysFlags)), 0u);
}

}  // namespace
}  // namespace journey
