// The fade cover: its speed, the picture table and the weighted draw, and a whole switch of
// screens behind it.
#include <cmath>
#include <fstream>
#include <limits>
#include <string>

#include "Common/PlatRandom.h"
#include "FrameFixture.h"
#include "Sound/SoundEnvelope.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListener.h"
#include "engine/InputDriver.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"

using namespace frame_test;

namespace {

// Runs the fade cover through real director frames and checks what it shows, what it blocks and
// when it lets go. A test that needs pictures writes its table first, then puts the cover in place
// through the manager, starts a fade and counts frames. The engine reads from a private folder
// holding two real pictures, so a table can name files that exist or files that do not. The
// manager's fade state ties the steps together: 2 while darkening, 3 and up once covered, 0 when
// the fade is over.
class FadeCoverTest : public FrameTest {
protected:
    // A package of our own, for tables the sample data does not have.
    std::filesystem::path DataDir() override { return Package(); }
    // The process id and the test's name make the path unique, so tests running side by side do
    // not delete each other's files. It is worked out anew on each call and comes out the same
    // throughout one test.
    std::filesystem::path Package() {
        return std::filesystem::temp_directory_path() /
               ("fadepkg_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void SetUp() override {
        // Leftovers of a run that ended early must go first, because copy_file fails when its
        // target already exists.
        std::filesystem::remove_all(Package());
        std::filesystem::create_directories(Package() / "common/config");
        std::filesystem::create_directories(Package() / "common/ui/fadeScene");
        std::filesystem::create_directories(Package() / "common/ui/msgBox");
        auto pics = SourceDir() / "data/common/ui";
        std::filesystem::copy_file(pics / "msgBox/bg_black.png", Package() / "common/ui/msgBox/bg_black.png");
        std::filesystem::copy_file(pics / "fadeScene/fade_town.png", Package() / "common/ui/fadeScene/a.png");
        // The base comes last: it hands DataDir() to the engine as its file folder and starts the
        // manager, so the package should be complete by then.
        FrameTest::SetUp();
    }
    void TearDown() override {
        // The base shuts the engine down first, so nothing is still using the folder when it is
        // deleted.
        FrameTest::TearDown();
        std::filesystem::remove_all(Package());
    }
    // Writes the picture table from rows of (name, file, weight).
    void Table(const std::vector<std::tuple<std::string, std::string, int>>& rows) {
        std::ofstream f(Package() / "common/config/fadeScene.slk", std::ios::binary);
        f << "ID;PWXL;N;E\n";
        // A cell that gives no Y stays on the row of the cell before it, so Y is written just once
        // per row.
        f << "C;Y1;X1;K\"Name\"\nC;X2;K\"File\"\nC;X3;K\"Weight\"\n";
        // A filler row of weight 0 comes between the header and the test's rows. It does not show
        // up as a group: with names a and b in the table, GroupCount is 2.
        f << "C;Y2;X1;K\"lead\"\nC;X2;K\"lead\"\nC;X3;K0\n";
        int y = 3;
        for (const auto& [name, file, weight] : rows) {
            f << "C;Y" << y << ";X1;K\"" << name << "\"\nC;X2;K\"" << file << "\"\nC;X3;K" << weight << "\n";
            ++y;
        }
        f << "E\n";
    }
    // A function that returns a value cannot use ASSERT, so a missing cover is reported here and
    // null still goes back to the caller.
    CommonFadeScene* Cover() {
        CommonFadeScene* c = WithCover();
        EXPECT_NE(c, nullptr);
        return c;
    }
};

TEST_F(FadeCoverTest, SpeedIsClamped) {
    // Speeds are held between 0.2 and 2. NaN compares false with both limits, so a clamp built
    // from plain comparisons would let it through; the last row demands the lower limit for it.
    const struct {
        float in, out;
    } cases[] = {{0.7f, 0.7f},
                 {0.1f, 0.2f},
                 {5.f, 2.f},
                 {0.2f, 0.2f},
                 {2.f, 2.f},
                 {-1.f, 0.2f},
                 {std::numeric_limits<float>::quiet_NaN(), 0.2f}};
    CommonFadeScene* c = Cover();
    for (const auto& k : cases) {
        c->SetFadeSpeed(k.in);
        EXPECT_FLOAT_EQ(c->GetFadeSpeed(), k.out) << k.in;
    }
}

TEST_F(FadeCoverTest, IsTheManagersCoverAtZOrderFive) {
    CommonFadeScene* c = Cover();
    EXPECT_EQ(c->getParent(), manager);
    EXPECT_EQ(c->getLocalZOrder(), 5);
    EXPECT_EQ(c->GetUpdatePriority(), -98);
    EXPECT_EQ(c->getTag(), 1);
    EXPECT_EQ(manager->GetRunningScene(), nullptr);  // the cover is not a screen
    // No fade has started yet, so the cover is in the tree but transparent, and its guard is
    // hidden and lets touches pass.
    EXPECT_FALSE(c->TouchGuard()->isVisible());
    EXPECT_EQ(c->CoverLayer()->getOpacity(), 0);
}

TEST_F(FadeCoverTest, WeightedDrawWithAnInjectedGenerator) {
    Table({{"g", "a.png", 1},
           {"g", "b.png", 1},
           {"g", "c.png", 2},
           {"zero", "a.png", 0},
           {"zero", "b.png", 0},
           {"skip", "a.png", 0},
           {"skip", "b.png", 2},
           {"neg", "a.png", -5},
           {"neg", "b.png", 1}});
    CommonFadeScene* c = Cover();
    int draw = 0, calls = 0, lastN = 0;
    // The generator captures the locals by reference, so changing draw later steers the next pick
    // without installing it again.
    c->SetRangeRand([&](int n) {
        ++calls;
        lastN = n;
        return draw;
    });
    // Sets the draw, looks the name up and strips the picture folder from the path. The text
    // "null" stands for no picture, so both outcomes compare as strings. The named files need not
    // exist, as the lookup goes by the table alone.
    auto pick = [&](const char* name, int r) -> std::string {
        draw = r;
        SD_SINGLE_ENVE* e = c->findPicsItem(name);
        return e ? std::string(e->szPath).substr(std::strlen(CommonFadeScene::kPictureFolder)) : "null";
    };
    // 1, 1, 2: the third picture for half of the draws.
    EXPECT_EQ(pick("g", 0), "a.png");
    // The generator is asked for a number below the total, 1 + 1 + 2 = 4. Draw 0 falls to a, 1 to
    // b, and 2 and 3 to c.
    EXPECT_EQ(lastN, 4);
    EXPECT_EQ(pick("g", 1), "b.png");
    EXPECT_EQ(pick("g", 2), "c.png");
    EXPECT_EQ(pick("g", 3), "c.png");
    // A weight of 0 is never drawn; a negative weight counts as 0.
    EXPECT_EQ(pick("skip", 0), "b.png");
    EXPECT_EQ(pick("skip", 1), "b.png");
    EXPECT_EQ(pick("neg", 0), "b.png");
    // A total of 0 gives nothing, without a draw.
    calls = 0;
    EXPECT_EQ(pick("zero", 0), "null");
    EXPECT_EQ(calls, 0);
    // A draw outside the total (a broken generator) gives nothing instead of walking past the chain.
    EXPECT_EQ(pick("g", 4), "null");
    EXPECT_EQ(pick("g", -1), "null");
    EXPECT_EQ(pick(nullptr, 0), "null");
    EXPECT_EQ(pick("unknown", 0), "null");
    SD_GROUP_ENVE* g = c->findPicsAll("g");
    ASSERT_NE(g, nullptr);
    // The head of the chain carries the total weight and the number of pictures of the whole
    // group.
    EXPECT_EQ(g->wTotalWeight, 4);
    EXPECT_EQ(g->wCount, 3);
}

TEST_F(FadeCoverTest, SharedGeneratorDrawsByWeight) {
    Table({{"g", "a.png", 1}, {"g", "b.png", 1}, {"g", "c.png", 2}});
    CommonFadeScene* c = Cover();
    // No generator is injected here, so the draws come from the shared one; a fixed seed makes
    // them repeat from run to run.
    PlatInitRand(7);
    int third = 0;
    for (int i = 0; i < 4000; ++i) {
        SD_SINGLE_ENVE* e = c->findPicsItem("g");
        ASSERT_NE(e, nullptr);
        third += std::string(e->szPath).find("c.png") != std::string::npos;
    }
    // The third picture has 2 of 4 parts, so 2000 of 4000 draws are expected. The standard
    // deviation is about 32, which puts the tolerance of 150 at more than four deviations.
    EXPECT_NEAR(third, 2000, 150);
}

TEST_F(FadeCoverTest, LaterRunOfANameReplacesTheGroup) {
    // Rows with the same name form one group only while they stand together. The second run of "a"
    // starts afresh: merging would give 3 pictures and weight 7, but the group ends up with a3
    // alone and weight 5.
    Table({{"a", "a1.png", 1}, {"a", "a2.png", 1}, {"b", "b.png", 1}, {"a", "a3.png", 5}});
    CommonFadeScene* c = Cover();
    SD_GROUP_ENVE* a = c->findPicsAll("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(c->GroupCount(), 2u);
    EXPECT_EQ(a->wCount, 1);
    EXPECT_EQ(a->wTotalWeight, 5);
    EXPECT_STREQ(a->szPath, "common/ui/fadeScene/a3.png");
    EXPECT_EQ(a->pNext, nullptr);
}

TEST_F(FadeCoverTest, MissingTableShowsNoPictureButStillFades) {
    CommonFadeScene* c = Cover();
    ASSERT_EQ(manager->LaunchFadeAnim("town", 0.2f), 1);
    // The list counts as loaded even though there was no file: the flag tells that reading was
    // tried, not that it found something.
    EXPECT_TRUE(c->IsPicListLoaded());
    EXPECT_EQ(c->GroupCount(), 0u);
    EXPECT_EQ(c->CurrentPicture(), nullptr);
    EXPECT_FALSE(c->PictureSprite()->isVisible());
    // 0.2 s is 12 frames, so 14 are enough for the cover to have closed.
    Frames(14);
    EXPECT_GE(manager->GetFadeState(), 3);
}

TEST_F(FadeCoverTest, NoPictureNameNeverReadsTheTable) {
    Table({{"town", "a.png", 1}});
    CommonFadeScene* c = Cover();
    ASSERT_EQ(manager->LaunchFadeAnim(nullptr, 0.7f), 1);
    // Long enough for the whole fade: 42 frames down, a short hold and 42 frames up.
    Frames(100);
    EXPECT_FALSE(c->IsPicListLoaded());
    EXPECT_FALSE(c->PictureSprite()->isVisible());
    EXPECT_EQ(manager->GetFadeState(), 0);
}

TEST_F(FadeCoverTest, PictureThatFailsToLoadIsSkipped) {
    Table({{"broken", "missing.png", 1}});
    CommonFadeScene* c = Cover();
    ASSERT_EQ(manager->LaunchFadeAnim("broken", 0.2f), 1);
    EXPECT_EQ(c->CurrentPicture(), nullptr);
    EXPECT_FALSE(c->PictureSprite()->isVisible());
    // Without a texture there is no size to fit to the view, so the scale must stay at its neutral
    // value.
    EXPECT_EQ(c->PictureSprite()->getScale(), 1.f);
    Frames(40);
    EXPECT_EQ(manager->GetFadeState(), 0);
}

TEST_F(FadeCoverTest, PictureFadesInWithTheCoverAndIsPutAwayAfter) {
    Table({{"town", "a.png", 1}});
    CommonFadeScene* c = Cover();
    ASSERT_EQ(manager->LaunchFadeAnim("town", 0.5f), 1);
    engine::Sprite* pic = c->PictureSprite();
    ASSERT_NE(c->CurrentPicture(), nullptr);
    EXPECT_TRUE(pic->isVisible());
    // A scale of 20 stretches 64 pixels to the view's width of 1280; the position is the middle of
    // the 1280 x 720 view.
    EXPECT_FLOAT_EQ(pic->getScale(), 1280.f / 64.f);
    EXPECT_EQ(pic->getPosition(), engine::Vec2(640.f, 360.f));
    while (manager->GetFadeState() == 2) Frames();
    EXPECT_EQ(pic->getOpacity(), 255);
    EXPECT_EQ(c->CoverLayer()->getOpacity(), 255);
    while (manager->GetFadeState() != 0) Frames();
    EXPECT_FALSE(pic->isVisible());
    EXPECT_EQ(c->CoverLayer()->getOpacity(), 0);
    ASSERT_NE(pic->getTexture(), nullptr);
    // Once the fade is over the sprite is back on the black picture, so it no longer holds the
    // town picture's texture.
    EXPECT_EQ(pic->getTexture()->getPath(), CommonFadeScene::kBlackPicture);
}

TEST_F(FadeCoverTest, SwitchOfScreensBehindTheCover) {
    CommonFadeScene* c = Cover();
    manager->Add("Scene", "A");
    Frames();
    CCZanTask* a = manager->GetUniqueTaskByName("Scene", "A");
    ASSERT_EQ(manager->GetRunningScene(), a);

    // What a screen does to leave: the fade, the add of the next one, the removal of itself.
    ASSERT_EQ(a->FadeAnim(nullptr, 0.7f), 1);
    a->Add("Scene", "B");
    a->Terminate();
    EXPECT_EQ(manager->GetFadeState(), 2);
    EXPECT_TRUE(c->TouchGuard()->isVisible());

    // Frame numbers of the three turning points; -1 means not reached yet.
    int frame = 0, covered = -1, attached = -1, uncovered = -1;
    while (frame < 200 && uncovered < 0) {
        Frames();
        ++frame;
        if (covered < 0 && c->CoverLayer()->getOpacity() == 255) covered = frame;
        if (attached < 0 && manager->GetUniqueTaskByName("Scene", "B")) {
            attached = frame;
            EXPECT_EQ(manager->GetUniqueTaskByName("Scene", "A"), nullptr);  // in the same drain
            EXPECT_EQ(c->CoverLayer()->getOpacity(), 255);
        }
        // State 0 counts as uncovered only after B is attached, so the end is not recorded before
        // the switch has happened.
        if (attached > 0 && manager->GetFadeState() == 0) uncovered = frame;
        if (uncovered < 0) {
            EXPECT_TRUE(c->TouchGuard()->isVisible()) << frame;
        }
    }
    // 0.7 s of darkening at 60 frames a second, two frames at full black, then 0.7 s of lightening.
    EXPECT_NEAR(covered, 42, 1);
    // State 3 to 4, 4 to 5 and the drain at 5 take three updates. The first falls in the frame
    // that closes the cover, which leaves a distance of 2.
    EXPECT_EQ(attached, covered + 2);
    EXPECT_NEAR(uncovered - attached, 42, 1);
    EXPECT_FALSE(c->TouchGuard()->isVisible());
    EXPECT_EQ(manager->GetPurgeCount(), 1);
    EXPECT_EQ(manager->GetRunningScene(), manager->GetUniqueTaskByName("Scene", "B"));
}

TEST_F(FadeCoverTest, TouchGuardSwallowsTouchesWhileAFadeRuns) {
    CommonFadeScene* c = Cover();
    manager->Add("Scene", "A");
    Frames();
    CCZanTask* a = manager->GetUniqueTaskByName("Scene", "A");
    int touches = 0;
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&](engine::Touch*, engine::Event*) {
        ++touches;
        return true;
    };
    // With scene graph priority the node drawn on top is asked first, so a visible guard in the
    // cover can take the touch before screen A sees it.
    a->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, a);
    engine::InputDriver input;
    input.tap({640.f, 360.f});
    EXPECT_EQ(touches, 1);
    ASSERT_EQ(manager->LaunchFadeAnim(nullptr, 0.2f), 1);
    // Ten frames stay inside the 12 frames of darkening, so these taps all land while the guard is
    // up.
    for (int f = 0; f < 10; ++f) {
        Frames();
        input.tap({640.f, 360.f});
    }
    EXPECT_EQ(touches, 1);
    while (manager->GetFadeState() != 0) Frames();
    EXPECT_FALSE(c->TouchGuard()->isVisible());
    input.tap({100.f, 100.f});
    EXPECT_EQ(touches, 2);
}

TEST_F(FadeCoverTest, RemovedCoverIsForgotten) {
    CommonFadeScene* c = Cover();
    ASSERT_NE(c, nullptr);
    manager->Remove("CommonFadeScene");
    Frames();
    // The manager must drop its pointer when the cover leaves, or the next launch would use a
    // destroyed object.
    EXPECT_EQ(manager->GetFadeCover(), nullptr);
    EXPECT_EQ(manager->LaunchFadeAnim(nullptr, 0.7f), 1);  // no cover: covered at once
    EXPECT_EQ(manager->GetFadeState(), 3);
}

TEST_F(FadeCoverTest, OnlyAFadeCoverBecomesTheCover) {
    manager->SetFadeManager("Scene");  // a screen under the cover's priority is not a cover
    Frames();
    EXPECT_NE(manager->GetUniqueTaskByName("Scene"), nullptr);
    EXPECT_EQ(manager->GetFadeCover(), nullptr);
}

engine::Node* MakeLayer(const char* name) {
    engine::Node* n = engine::Node::create();
    n->setName(name);
    return n;
}
engine::Node* Console() { return MakeLayer("console"); }
engine::Node* DebugText() { return MakeLayer("debugText"); }
engine::Node* NoConsole() { return nullptr; }

TEST_F(FadeCoverTest, ReleaseRemovesTheConsoleButKeepsTheDebugText) {
    // The factories have to be set before the cover is made, because it builds its developer
    // layers then. The base TearDown clears them, so they do not reach the next test.
    CommonFadeScene::SetDeveloperLayerFactories(Console, DebugText);
    CommonFadeScene* c = Cover();
    ASSERT_NE(c->getChildByTag(CommonFadeScene::kConsoleTag), nullptr);
    ASSERT_NE(c->getChildByName("debugText"), nullptr);
    // Cover layer, picture, touch guard, then the developer layers.
    ASSERT_EQ(c->getChildrenCount(), 5u);
    EXPECT_EQ(c->getChildren().at(0), c->CoverLayer());
    EXPECT_EQ(c->getChildren().at(3)->getName(), "console");
    // Release is called directly instead of removing the task, so the cover stays in the tree and
    // its children can still be looked at.
    c->Release();
    EXPECT_EQ(c->getChildByTag(CommonFadeScene::kConsoleTag), nullptr);
    EXPECT_NE(c->getChildByName("debugText"), nullptr);
}

TEST_F(FadeCoverTest, ConsoleThatCannotBeMadeIsLeftOut) {
    // Two ways of having no layer: a factory that returns null and no factory at all. Both must
    // leave just the three basic children.
    CommonFadeScene::SetDeveloperLayerFactories(NoConsole, nullptr);
    CommonFadeScene* c = Cover();
    EXPECT_EQ(c->getChildByTag(CommonFadeScene::kConsoleTag), nullptr);
    EXPECT_EQ(c->getChildrenCount(), 3u);
}

}  // namespace
