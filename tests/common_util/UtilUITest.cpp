/*
 * Checks the UtilUI helpers that work without a full widget tree (fonts, window scales, tag bits,
 * string replacement, node walks, file reading, texture filtering) and the file checks of
 * UtilVerfiy. Tests that need files on disk or the sample armature use the UtilUITest fixture,
 * while the others are plain tests on values or on nodes built in place. Most are tables of inputs
 * and wanted results run through one loop. The current fonts and the UtilVerfiy message buffer are
 * global, so a test that changes them has to set a known state first or put the old one back.
 */
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ArmatureFixture.h"
#include "Common/PlatRandom.h"
#include "Common/UtilUI.h"
#include "Common/UtilVerfiy.h"
#include "engine/Armature.h"
#include "engine/Node.h"
#include "engine/Texture2D.h"

using engine::Node;
using engine::Size;

class UtilUITest : public ArmatureFixture {
protected:
    // The font is a global that outlives a test, so it goes back to the default here even when a
    // test has failed halfway.
    void TearDown() override {
        UtilUI::setCurrentFontTTF("fonts/SourceHanSans-Normal.otf");
        ArmatureFixture::TearDown();
    }
};

// Runs without the fixture, so nothing resets the font for it. The last row of the table selects
// the default font again, and the later checks and tests rely on that.
TEST(UtilUIFonts, SerifFontRaisesTexts) {
    EXPECT_EQ(UtilUI::getCurrentFontTTF(), "fonts/SourceHanSans-Normal.otf");
    EXPECT_EQ(UtilUI::getCurrentFontSys(), "\xCE\xA2\xC8\xED\xD1\xC5\xBA\xDA");
    struct Case {
        const char* font;
        float offset;
    } cases[] = {{"fonts/NotoSerif-Regular.ttf", 5.f},
                 {"fonts/NotoSerif-Regular.ttfx", 0.f},
                 {"fonts/notoserif-regular.ttf", 0.f},
                 {"fonts/NotoSerif-Regular.ttf", 5.f},
                 {"fonts/SourceHanSans-Normal.otf", 0.f}};
    // The offset follows an exact match of the path: one more letter at the end or lower-case
    // letters give 0. The serif font comes up again in the fourth row so that the last row proves
    // the offset drops from 5 back to 0.
    for (const Case& c : cases) {
        UtilUI::setCurrentFontTTF(c.font);
        EXPECT_EQ(UtilUI::getCurrentFontTTF(), c.font);
        EXPECT_EQ(UtilUI::FONT_POS_OFFSET, c.offset) << c.font;
    }
    UtilUI::setCurrentFontTTF(UtilUI::UTILUI_CURRENT_FONT_TTF);  // a self-assignment keeps the font
    EXPECT_EQ(UtilUI::getCurrentFontTTF(), "fonts/SourceHanSans-Normal.otf");
    const std::string sys = UtilUI::getCurrentFontSys();
    // An empty name is stored as it is and not replaced by a default, hence the saved copy that is
    // put back two lines below.
    UtilUI::setCurrentFontSys("");
    EXPECT_EQ(UtilUI::getCurrentFontSys(), "");
    UtilUI::setCurrentFontSys(sys);
    EXPECT_STREQ(UtilUI::UTILUI_EDITBOX_RET_CANCEL, "$RET_CANCEL");
}

TEST(UtilUISizes, WindowScales) {
    const Size design(1280, 720);
    struct Case {
        float ratio;
        std::vector<float> scales;
    } cases[] = {
        {1.0f, {1}},
        {1.2f, {1}},
        {1.25f, {1, 1.25f}},
        {1.3f, {1, 1.25f}},
        {1.49f, {1, 1.25f}},
        {1.5f, {1, 1.25f, 1.5f}},
        {1.6f, {1, 1.25f, 1.5f}},
        {2.7f, {1, 1.25f, 1.5f, 2.f, 2.5f}},
        {0.5f, {1}},
    };
    // A scale is offered once the window is at least that many times the design size. At 1.49 the
    // window is about 1907 x 1073, short of the 1920 x 1080 needed for 1.5, so the list ends at
    // 1.25. Scale 1 is in the list even at 0.5, where the window is smaller than the design.
    for (const Case& c : cases) {
        std::vector<float> scales;
        UtilUI::getWindowScaleSupoortList(Size(1280 * c.ratio, 720 * c.ratio), design, scales);
        EXPECT_EQ(scales, c.scales) << c.ratio;
    }
    // The smaller side decides.
    std::vector<float> wide;
    // The width would allow 3, but the height allows only 1.3, so the list stops at 1.25.
    UtilUI::getWindowScaleSupoortList(Size(1280 * 3, 720 * 1.3f), design, wide);
    EXPECT_EQ(wide, (std::vector<float>{1, 1.25f}));
    std::vector<float> none;
    // A design size of zero gives no usable ratio, and the list falls back to the single scale 1.
    UtilUI::getWindowScaleSupoortList(Size(1280, 720), Size(0, 0), none);
    EXPECT_EQ(none, std::vector<float>{1});

    // The wished scale is capped by the largest one that fits: 3 becomes 1.5 in a window of ratio
    // 1.6. A wish below the cap comes back unchanged, even 1.1, which is not in the list of
    // scales.
    EXPECT_EQ(UtilUI::chooseWindowScaleSupport(Size(1280 * 1.6f, 720 * 1.6f), design, 3.f), 1.5f);
    EXPECT_EQ(UtilUI::chooseWindowScaleSupport(Size(1280 * 1.6f, 720 * 1.6f), design, 1.1f), 1.1f);
    EXPECT_EQ(UtilUI::getDeviceScreenResolutionSize(), Size(1280, 720));
    EXPECT_EQ(UtilUI::getDeviceScreenSize(), Size(1280, 720));
    // Both fitting helpers are expected to hand the size back untouched.
    EXPECT_EQ(UtilUI::getSafeWindowSize_KeepAspect(Size(3, 4)), Size(3, 4));
    EXPECT_EQ(UtilUI::getSafeWindowSize_NoTaskBarAndTitleBar(Size(3, 4)), Size(3, 4));
}

TEST(UtilUITags, CustomTagFlags) {
    Node* n = Node::create();
    n->retain();
    struct Case {
        int tag;
        int bits;
        bool has;
    } cases[] = {
        {1 << 21, UtilUI::CUSTOM_TAG_BIT_STREAM_LIGHT, true},
        {(1 << 21) | (1 << 20), UtilUI::CUSTOM_TAG_BIT_CUSTOM_FONT, true},
        {(1 << 21) | 3, UtilUI::CUSTOM_TAG_BIT_STREAM_LIGHT, false},  // a kind number: no flags
        {int(0x80000000u | (1u << 21)), UtilUI::CUSTOM_TAG_BIT_STREAM_LIGHT, false},
        {1 << 20, UtilUI::CUSTOM_TAG_BIT_STREAM_LIGHT, false},
        {0, UtilUI::CUSTOM_TAG_BIT_STREAM_LIGHT, false},
    };
    // Bit 21 has to be set before other bits count as flags, and bit 20 alone gives nothing. A low
    // number such as 3 turns the whole tag into a kind, and a set sign bit rules flags out as
    // well.
    for (const Case& c : cases) {
        n->setCustomTag(c.tag);
        EXPECT_EQ(UtilUI::findHasCustomTag(n, c.bits), c.has) << std::hex << c.tag;
    }
    EXPECT_FALSE(UtilUI::findHasCustomTag(nullptr, 1));
    n->release();
}

TEST(UtilUIText, ReplaceAllDistinct) {
    struct Case {
        std::string text, pattern, replacement, want;
    } cases[] = {
        {"{/fill/:[1,2,3]}", "/", "\"", R"({"fill":[1,2,3]})"},
        {"aaaa", "aa", "a", "aa"},  // no overlap, the search goes on after the replacement
        {"abab", "ab", "abab", "abababab"},
        {"xyz", "q", "r", "xyz"},
        {"xyz", "", "r", "xyz"},
    };
    // In "aaaa" the first pair becomes "a" and the search resumes behind it, so the second pair
    // gives "aa"; a restart from the front would shrink it to "a". Resuming behind the replacement
    // also lets "ab" become "abab" without looping forever. An empty pattern leaves the text
    // alone.
    for (Case c : cases) EXPECT_EQ(UtilUI::replace_all_distinct(c.text, c.pattern, c.replacement), c.want) << c.text;
}

TEST(UtilUIRand, GetRand) {
    PlatRandomForgetSeeds();
    PlatInitRand(7);
    for (int i = 0; i < 50; ++i) EXPECT_LT(UtilUI::getRand(6), 6);
    // The bound is exclusive, so 1 can only give 0. A bound of 0 has no valid result and gives
    // 0xFFFF, which a caller must not use as an index.
    EXPECT_EQ(UtilUI::getRand(0), 0xFFFF);
    EXPECT_EQ(UtilUI::getRand(1), 0);
    UtilUI::putStringToClipboard("x");
    // Reading gives an empty string even straight after a text was put there.
    EXPECT_EQ(UtilUI::getStringFromClipboard(), "");
    PlatRandomForgetSeeds();
}

TEST(UtilUITree, TravelAndBatch) {
    Node* root = Node::create();
    root->retain();
    std::vector<Node*> all;
    // Builds two children that share tag 5, each with two children of its own, tagged 10 and 11,
    // then 20 and 21. The vector is filled parent first, the order the walk has to follow, so
    // all[0] and all[3] are the direct children of the root.
    for (int i = 0; i < 2; ++i) {
        Node* child = Node::create();
        child->setTag(5);
        root->addChild(child);
        all.push_back(child);
        for (int j = 0; j < 2; ++j) {
            Node* grand = Node::create();
            grand->setTag(10 * (i + 1) + j);
            child->addChild(grand);
            all.push_back(grand);
        }
    }
    // Returns the parameter block by value because the walk leaves its results, count and stop, in
    // it.
    auto walk = [&](int maxDepth, std::function<UtilUI::TravelParam::eRetType(Node*)> visitor) {
        UtilUI::TravelParam p;
        p.maxDepth = maxDepth;
        p.visitor = std::move(visitor);
        UtilUI::travelNodes(root, p, 0);
        return p;
    };
    std::vector<Node*> seen;
    auto record = [&](Node* n) {
        seen.push_back(n);
        return UtilUI::TravelParam::COUNTED;
    };
    // Depth 0 means the direct children only, and -1 means no limit. The root itself is not
    // visited, which is why the full walk counts 6 and not 7.
    EXPECT_EQ(walk(0, record).count, 2);
    EXPECT_EQ(seen, (std::vector<Node*>{all[0], all[3]}));
    seen.clear();
    EXPECT_EQ(walk(-1, record).count, 6);
    EXPECT_EQ(seen, all);
    seen.clear();
    // The walk meets tag 5 (not counted, but its children are still visited), then 10 (counted),
    // then 11, which stops it. The stopping node is not counted, so the count is 1 after three
    // visits.
    UtilUI::TravelParam stopped = walk(-1, [&](Node* n) {
        seen.push_back(n);
        if (n->getTag() == 11) return UtilUI::TravelParam::STOP;
        return n->getTag() == 5 ? UtilUI::TravelParam::NOT_COUNTED : UtilUI::TravelParam::COUNTED;
    });
    EXPECT_TRUE(stopped.stop);
    EXPECT_EQ(stopped.count, 1);
    EXPECT_EQ(seen.size(), 3u);
    UtilUI::TravelParam empty;
    UtilUI::travelNodes(root, empty, 0);  // no visitor: nothing to do
    EXPECT_EQ(empty.count, 0);

    std::map<int, Node*> byTag = {{7, nullptr}};
    UtilUI::getChildrenByTagsBatch(root, {5, 10, 7}, byTag);
    // Tag 10 belongs to a grandchild, so it is not found and gets no entry. The size has to be
    // checked before the lookups below, since operator[] on a map would add a missing key.
    EXPECT_EQ(byTag.size(), 2u);
    EXPECT_EQ(byTag[5], all[0]);   // the first child with the tag
    EXPECT_EQ(byTag[7], nullptr);  // an existing entry stays

    // Here the start node is part of the result: depth 1 lists the root and its two children. Each
    // step is "@" plus the node's name, which is still empty at this point.
    std::vector<std::string> paths = UtilUI::searchNodeTree(root, 1);
    EXPECT_EQ(paths, (std::vector<std::string>{"@", "@->@", "@->@"}));
    root->setName("r");
    all[0]->setName("a");
    all[1]->setName("b");
    EXPECT_EQ(UtilUI::searchNodeTree(root, 2)[2], "@r->@a->@b");
    root->release();
}

// Lines are appended to what the vector holds, without their line ends, and blank lines are
// dropped in both modes. The last argument decides whether lines starting with '#' are dropped
// too.
TEST_F(UtilUITest, ReadFileVector) {
    write("lines.txt", "a\r\n\r\n#b\r\nc\r\n");
    write("empty.txt", "");
    std::vector<std::string> lines = {"keep"};
    EXPECT_TRUE(UtilUI::readFileVector("lines.txt", lines, true));
    EXPECT_EQ(lines, (std::vector<std::string>{"keep", "a", "c"}));
    lines.clear();
    EXPECT_TRUE(UtilUI::readFileVector("lines.txt", lines, false));
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "#b", "c"}));
    lines = {"keep"};
    // A missing file returns false and an empty one true, yet both leave the vector as it was, so
    // only the return value tells them apart.
    EXPECT_FALSE(UtilUI::readFileVector("missing.txt", lines, false));
    EXPECT_TRUE(UtilUI::readFileVector("empty.txt", lines, false));
    EXPECT_EQ(lines, std::vector<std::string>{"keep"});
    std::map<std::string, std::string> debug = {{"k", "v"}};
    EXPECT_FALSE(UtilUI::readDebugFileMap("editor/editor.txt", debug));
    EXPECT_EQ(debug.size(), 1u);
}

TEST_F(UtilUITest, TextureFiltering) {
    writePicture("game_field/ui/panel0.png", 2, 2);
    writePicture("common/pic.png", 2, 2);
    engine::TextureCache* cache = engine::Director::getInstance()->getTextureCache();
    // The path of the export leads to its sheet: "panel.ExportJson" becomes "panel0.png". The call
    // brings the texture into the cache itself, which the lookup below depends on.
    UtilUI::setIsEnableAntiAlias_exportjson("game_field/ui/panel.ExportJson", false);
    engine::Texture2D* sheet = cache->getTextureForKey("game_field/ui/panel0.png");
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->isAntialias());
    UtilUI::setIsEnableAntiAlias_exportjson("game_field/ui/panel.ExportJson", true);
    EXPECT_TRUE(sheet->isAntialias());
    UtilUI::setIsEnableAntiAlias_exportjson("game_field/ui/nothing.ExportJson", false);  // nothing to load
    EXPECT_TRUE(UtilUI::setIsEnableAntiAlias_image("common/pic.png", false));
    EXPECT_FALSE(cache->getTextureForKey("common/pic.png")->isAntialias());
    EXPECT_FALSE(UtilUI::setIsEnableAntiAlias_image("common/missing.png", false));
    UtilUI::setIsEnableAntiAlias_texture(nullptr, false);
}

TEST_F(UtilUITest, BigFaceFromMovements) {
    engine::Armature* arma = engine::Armature::create("duo");
    ASSERT_NE(arma, nullptr);
    arma->retain();
    EXPECT_EQ(UtilUI::findRoleBigFace2FromMovements(arma, UtilUI::BIGFACE_FACE), 3);
    EXPECT_EQ(UtilUI::findRoleBigFace2FromMovements(arma, UtilUI::BIGFACE_FACE_CARD), 6);
    EXPECT_EQ(UtilUI::findRoleBigFace2FromMovements(arma, UtilUI::BIGFACE_FACE_STORY), 12);
    // A mode without a matching movement and a null armature both give 0, so 0 has to be read as
    // "no face".
    EXPECT_EQ(UtilUI::findRoleBigFace2FromMovements(arma, UtilUI::eModeBigFace(3)), 0);
    EXPECT_EQ(UtilUI::findRoleBigFace2FromMovements(nullptr, UtilUI::BIGFACE_FACE), 0);
    arma->release();
}

TEST_F(UtilUITest, DebugMarkers) {
    writePicture("common/ui/msgBox/bg_black.png", 2, 2);
    Node* target = Node::create();
    target->setContentSize(Size(10, 20));
    target->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    target->setPosition(50, 50);
    target->setScale(2.f);
    Node* layer = Node::create();
    layer->retain();
    target->retain();
    UtilUI::lookNodeRect(target, layer, 7);
    // Has to stop the test on failure, as the at() calls below need both markers to exist. They
    // are added to the layer and not to the target, and the last argument of the call becomes
    // their z order.
    ASSERT_EQ(layer->getChildrenCount(), 2u);
    EXPECT_EQ(layer->getChildren().at(0)->getPosition(), engine::Vec2(50, 50));
    EXPECT_EQ(layer->getChildren().at(1)->getPosition(), engine::Vec2(90, 130));
    EXPECT_EQ(layer->getChildren().at(1)->getLocalZOrder(), 7);
    target->release();
    layer->release();
}

TEST_F(UtilUITest, ResourceChecks) {
    // The checks below share this buffer and build on each other. A message is written only if the
    // flag is on and the file is missing; otherwise the old text stays, which is why "armature
    // ghost" is still there after the check of an existing file.
    UtilVerfiy::_buf[0] = '\0';
    UtilVerfiy::check_armature_file_is_exist(true, kExport, "armature %s", "duo");
    EXPECT_STREQ(UtilVerfiy::_buf, "");
    UtilVerfiy::check_armature_file_is_exist(false, "game_field/arma/obj/ghost.ExportJson", "off");
    EXPECT_STREQ(UtilVerfiy::_buf, "");
    UtilVerfiy::check_armature_file_is_exist(true, "game_field/arma/obj/ghost.ExportJson", "armature %s", "ghost");
    EXPECT_STREQ(UtilVerfiy::_buf, "armature ghost");
    UtilVerfiy::check_resource_file_is_exist(true, kExport, "file");
    EXPECT_STREQ(UtilVerfiy::_buf, "armature ghost");
    const std::string longText(600, 'y');
    UtilVerfiy::check_resource_file_is_exist(true, "nothing.png", "%s", longText.c_str());
    // A message that is too long is cut to 254 characters instead of running past the buffer.
    EXPECT_EQ(std::string(UtilVerfiy::_buf), std::string(254, 'y'));
}
