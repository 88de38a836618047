// The share card: its texts and pictures, the backdrop, and the capture to "VelloryShare.png".
#include <filesystem>

#include "Scene/GameShare.h"
#include "Scene/SceneUtil.h"
#include "UI/UiColorText.h"
#include "engine/FileUtils.h"
#include "engine/Image.h"
#include "engine/Renderer.h"
#include "engine/ui/RichText.h"
#include "tests/scene_gallery/GalleryFixture.h"

using engine::ui::Helper;
using engine::ui::RichElement;
using engine::ui::Widget;

namespace gallery_test {
namespace {

// The order matters: CreatedHiddenWithItsTags pairs these names by index with its own list of
// tags, so a button added or moved here needs the same change there.
const char* const kButtons[] = {"btn_chirr", "btn_wendle", "btn_wb", "btn_facebook", "btn_X"};

// Gives each test a fresh card, already in the scene and reset once, and helpers that read back
// what the card's widgets show. Tests put data in with fill() or the card's setters, then compare
// shown(), text() and picture(). The capture tests also step frames, because a capture that can
// run ends some frames after the click.
class Share : public Gallery {
protected:
    void SetUp() override {
        Gallery::SetUp();
        card = GameShare::create();
        ASSERT_NE(card, nullptr);
        scene->addChild(card, 5);
        card->ResetUIState();
    }
    // What the colour text shows: its texts, "\n" for line breaks, "<img>" for pictures; red runs
    // (the word's markup) in braces.
    std::string shown() {
        std::string out;
        engine::ui::RichText* rich = card->getColorText()->getRichText();
        // A card without rich text yields a marker, so the comparison fails with a readable value
        // instead of going through a null pointer.
        if (!rich) return "<none>";
        for (RichElement* e : rich->getElements()) {
            switch (e->getType()) {
                case RichElement::Type::TEXT: {
                    const std::string& t = static_cast<engine::ui::RichElementText*>(e)->getText();
                    // The match is on the exact colour (255, 48, 48), so a run in another red gets
                    // no braces. Stage 3 thus reads "Bob\n{Act 2} is done. My rank: 4".
                    out += e->getColor() == engine::Color3B(255, 48, 48) ? "{" + t + "}" : t;
                    break;
                }
                case RichElement::Type::NEWLINE: out += "\n"; break;
                // Anything that is neither text nor a line break counts as a picture, which is how
                // markup wrongly read from a name would show up in the result.
                default: out += "<img>"; break;
            }
        }
        return out;
    }
    // The name is relative to "pn_share" and must be that of a Text there, since the result is
    // used directly.
    std::string text(const char* name) {
        return Helper::seekByPath<engine::ui::Text>(card->getLayout(), std::string("pn_share/") + name)->getString();
    }
    engine::ui::ImageView* picture() {
        return Helper::seekByPath<engine::ui::ImageView>(card->getLayout(), "pn_share/img_share");
    }
    Widget* button(const char* name) { return Helper::seekWidgetByName(card->getLayout(), name); }
    bool allButtonsShown() {
        bool all = true;
        for (const char* n : kButtons) all = all && button(n)->isVisible();
        return all;
    }
    // The language table of the test: words 18 and 48 to 50 in English.
    void words(const std::string& stageLine) {
        // The other two language columns stay empty, so the words can come from the EN column
        // alone, which Reset(eLangEN) selects below. The table has to stand under this path before
        // Initialize is given it.
        tables()["game_field/config/lang_share.slk"] = "UTF8" + sylk_text::fromGrid({{"Name", "CHS", "CHT", "EN"},
                                                                                     {"lead"},
                                                                                     {"=18", "", "", "none yet"},
                                                                                     {"=48", "", "", stageLine},
                                                                                     {"=49", "", "", "%d made it"},
                                                                                     {"=50", "", "", "the end"}});
        // Destroys the old words first; with the assignment alone, the new object would be built
        // while the old one still existed.
        test_support::SampleEngine::words.reset();
        test_support::SampleEngine::words = std::make_unique<CLanguageWord>();
        test_support::SampleEngine::words->Initialize("game_field/config/lang_share.slk");
        test_support::SampleEngine::words->Reset(eLangEN);
    }
    // Kills and souls are fixed at 12 and 3400, the values that tests later expect in "lb_kill"
    // and "lb_soul". The stage id goes both into the stage model and to the card, so the two
    // agree.
    void fill(int stageId, int rank, std::string name = "Bob") {
        stage->m_iStageId = stageId;
        card->setShareData_Score(name, stageId, rank, 12, 3400);
    }
    std::filesystem::path shareFile() const { return scratch / GameShare::kShareFile; }

    GameShare* card = nullptr;
};

TEST_F(Share, CreatedHiddenWithItsTags) {
    EXPECT_FALSE(card->isVisible());
    ASSERT_NE(card->getBtnLayout(), nullptr);
    EXPECT_FALSE(card->getBtnLayout()->isVisible());
    // In the order of kButtons: "btn_X" comes last there but has the lowest tag, 20700.
    const int tags[] = {20701, 20702, 20703, 20704, 20700};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(button(kButtons[i])->getTag(), tags[i]) << kButtons[i];
    EXPECT_EQ(card->getColorText()->getParent(), Helper::seekWidgetByName(card->getLayout(), "pn_share"));
    card->ShowShareScene(true);
    EXPECT_TRUE(card->isVisible());
    EXPECT_TRUE(card->getBtnLayout()->isVisible());
    // The start of a touch must leave the card open; its end, below, closes it.
    card->onClickUiW(button("btn_X"), Touch::BEGAN);
    EXPECT_TRUE(card->isVisible());
    card->onClickUiW(button("btn_X"), Touch::ENDED);
    EXPECT_FALSE(card->isVisible());
    EXPECT_FALSE(card->getBtnLayout()->isVisible());
    EXPECT_EQ(played(), "nom_button_click");
}

TEST_F(Share, LabelsAndPicturesOfTheStages) {
    // Stages 3 and 8 show their id less one, 3 - 1 = 2 and 8 - 1 = 7. Stages 9 and 10 are the
    // bonus stages with names of their own, and 11 shows 7 again, not 10, so the subtraction alone
    // would not pass.
    const struct {
        int stage;
        const char* label;
        const char* picture;
    } cases[] = {{3, "2", "act_2.png"},
                 {8, "7", "act_7.png"},
                 {9, "bonus1", "bonus_1.png"},
                 {10, "bonus2", "bonus_2.png"},
                 {11, "7", "act_7.png"}};
    for (const auto& c : cases) {
        fill(c.stage, 4);
        EXPECT_EQ(shown(), std::string("Bob\n{Act ") + c.label + "} is done. My rank: 4") << c.stage;
        EXPECT_EQ(picture()->getTextureFile(), std::string(GameShare::kPictureFolder) + c.picture) << c.stage;
        EXPECT_TRUE(picture()->isVisible());
        EXPECT_TRUE(engine::FileUtils::getInstance()->isFileExist(picture()->getTextureFile())) << c.picture;
        EXPECT_EQ(text("lb_kill"), "12");
        EXPECT_EQ(text("lb_soul"), "3400");
    }
    EXPECT_EQ(card->getColorText()->getStyle(), 55);
    // The colour text shows in the place of "lb_share", which it hides.
    EXPECT_FALSE(Helper::seekWidgetByPath(card->getLayout(), "pn_share/lb_share")->isVisible());
}

TEST_F(Share, RankZeroShowsTheNoRankWord) {
    fill(3, 0);
    EXPECT_EQ(shown(), "Bob\n{Act 2} is done. My rank: " + scene_util::Word(18));
    // Pins the word itself; the comparison above takes both sides from the same table and would
    // also hold for an empty word.
    EXPECT_EQ(scene_util::Word(18), "No rank");
}

TEST_F(Share, TheMarksOfTheWordAreReplacedAsText) {
    // The first %d takes the stage label and the second the rank, here word 18 because the rank is
    // 0. A third has no value left and stays as it is, and "%%" is not folded into one sign. No
    // braces are expected, as these words carry no colour markup.
    const struct {
        const char* word;
        const char* expected;
    } cases[] = {
        {"no marks here", "Bob\nno marks here"},
        {"stage %d only", "Bob\nstage 2 only"},
        {"%d and %d and %d", "Bob\n2 and none yet and %d"},
        {"%s %x %n %d%%", "Bob\n%s %x %n 2%%"},  // never a format
    };
    for (const auto& c : cases) {
        words(c.word);
        fill(3, 0);
        EXPECT_EQ(shown(), c.expected) << c.word;
    }
}

TEST_F(Share, ANameShowsAsTyped) {
    // Holds colour markup, a picture tag and a %d. Were the name put in before the word's marks
    // are replaced, its %d would take the "2" meant for the stage.
    const std::string typed = "[c=ff0000]Bob[/c] %d [img=game_field/config/language.slk]";
    fill(3, 1, typed);
    const std::string s = shown();
    EXPECT_EQ(s, typed + "\n{Act 2} is done. My rank: 1");
    EXPECT_EQ(s.find("<img>"), std::string::npos);
    // The name is one plain run.
    auto* first = static_cast<engine::ui::RichElementText*>(card->getColorText()->getRichText()->getElements().at(0));
    EXPECT_EQ(first->getText(), typed);
    // Pure red is what the typed [c=ff0000] would give if it were read as markup.
    EXPECT_NE(first->getColor(), engine::Color3B(255, 0, 0));
}

TEST_F(Share, TheGoodEnding) {
    // Gives the card kills and souls first, so the checks at the end can tell that the good ending
    // leaves them alone.
    fill(3, 2);
    // Both strings hold characters that mean something in markup or formats. The doubled bracket
    // and the percent sign must come out unchanged.
    std::string name = "[img=x.png]Ann", value = "[[1%";
    card->setShareData_GoodEnd(name, value);
    EXPECT_EQ(shown(), "[img=x.png]Ann\n" + std::string("Only [[1% of all agents reached the good ending.\n") +
                           scene_util::Word(50));
    EXPECT_EQ(picture()->getTextureFile(), std::string(GameShare::kPictureFolder) + "good_end.png");
    EXPECT_EQ(text("lb_kill"), "12");  // kept
    EXPECT_EQ(text("lb_soul"), "3400");
}

TEST_F(Share, AMissingPictureLeavesThePlaceEmpty) {
    // Starts from a picture that exists, so the hidden place below is the work of the second fill.
    fill(3, 1);
    ASSERT_TRUE(picture()->isVisible());
    fill(30, 1);  // "act_29.png" does not exist
    EXPECT_FALSE(picture()->isVisible());
    EXPECT_EQ(shown(), "Bob\n{Act 29} is done. My rank: 1");
    EXPECT_GE(Count("picture \"game_field/ui/MultiLanguageText/act_29.png\" missing"), 1);
}

TEST_F(Share, TheBackdropCoversTheScreenAtAnyScale) {
    Widget* black = button("pn_black");
    // At scale 1 the backdrop is 1408 x 792, a tenth more than the 1280 x 720 screen in both
    // directions.
    EXPECT_EQ(black->getContentSize(), engine::Size(1.1f * 1280, 1.1f * 720));
    card->setScale(0.5f);
    // The size is worked out again for the new scale: 2.2 x 1280 = 2816, which at scale 0.5 covers
    // 1408 on screen, as before.
    card->ResetUIState();
    EXPECT_FLOAT_EQ(black->getContentSize().width, 2.2f * 1280);
    EXPECT_FLOAT_EQ(black->getContentSize().height, 2.2f * 720);
}

TEST_F(Share, ACaptureWritesTheFrameWithoutTheButtonsAndClosesTheCard) {
    // The capture needs the attached renderer; without it the click ends in a failure, as the next
    // test shows.
    engine::Renderer::getInstance()->attach(engine::Director::getInstance());
    fill(3, 1);
    card->ShowShareScene(true);
    Frames(1);
    // With the buttons: the red target's colour is in the frame.
    auto has = [](engine::Image* img, uint8_t r, uint8_t g, uint8_t b) {
        // Steps through pixels of four bytes and ignores the fourth. The bound i + 3 keeps the
        // reads inside the data.
        for (size_t i = 0; i + 3 < img->data().size(); i += 4)
            if (img->data()[i] == r && img->data()[i + 1] == g && img->data()[i + 2] == b) return true;
        return false;
    };
    // Proves that the colour can be found while the buttons show; otherwise its absence from the
    // captured frame would mean nothing.
    ASSERT_TRUE(has(engine::Renderer::getInstance()->renderFrame(), 230, 90, 70));
    card->onClickUiW(button("btn_wb"), Touch::ENDED);
    // The buttons go within the click, before the next frame is drawn, while the card itself must
    // stay for the picture.
    for (const char* n : kButtons) EXPECT_FALSE(button(n)->isVisible()) << n;
    EXPECT_TRUE(card->isVisible());
    Frames(1);  // the captured frame
    engine::Image* frame = engine::Renderer::getInstance()->renderFrame();
    // A copy, because the image belongs to the renderer and another frame runs before the
    // comparison.
    const std::vector<uint8_t> expected = frame->data();
    EXPECT_FALSE(has(frame, 230, 90, 70));
    EXPECT_TRUE(card->isVisible());
    Frames(1);  // the completion
    EXPECT_FALSE(card->isVisible());
    EXPECT_FALSE(card->getBtnLayout()->isVisible());
    ASSERT_TRUE(std::filesystem::exists(shareFile()));
    engine::Image written;
    ASSERT_TRUE(written.initWithImageFile(shareFile().string()));
    EXPECT_EQ(written.getWidth(), 1280);
    EXPECT_EQ(written.getHeight(), 720);
    // Compares the pixels byte for byte, so writing and reading the file must lose nothing.
    EXPECT_TRUE(written.data() == expected);
    EXPECT_GE(Count("GameShare: capture written to"), 1);
    // Showing the card again must bring back the buttons that the capture hid.
    card->ShowShareScene(true);
    EXPECT_TRUE(allButtonsShown());
}

TEST_F(Share, WithoutTheRendererTheCaptureFailsAndClosesTheCard) {
    fill(3, 1);
    card->ShowShareScene(true);
    card->onClickUiW(button("btn_chirr"), Touch::ENDED);
    // No frame runs between the click and this check: a failed capture closes the card within the
    // click itself.
    EXPECT_FALSE(card->isVisible());
    EXPECT_FALSE(std::filesystem::exists(shareFile()));
    EXPECT_GE(Count("GameShare: capture failed"), 1);
    card->ShowShareScene(true);
    EXPECT_TRUE(allButtonsShown());
}

TEST_F(Share, ACaptureThatEndsAfterTheCardIsGoneDoesNothing) {
    engine::Renderer::getInstance()->attach(engine::Director::getInstance());
    card->ShowShareScene(true);
    card->onClickUiW(button("btn_facebook"), Touch::ENDED);
    // Taken away while the capture is still pending, since no frame has run since the click.
    card->removeFromParent();  // the scene lets the card go
    card = nullptr;
    // One frame more than the two an ordinary capture takes, so the completion surely runs without
    // its card.
    Frames(3);
    EXPECT_GE(Count("finished after the card was gone"), 1);
    // The file is written all the same; what falls away is the work on the card.
    EXPECT_TRUE(std::filesystem::exists(shareFile()));
}

}  // namespace
}  // namespace gallery_test
