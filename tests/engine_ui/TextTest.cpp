#include <tuple>

#include "UiFixture.h"
#include "engine/ui/Label.h"
#include "engine/ui/RichText.h"
#include "engine/ui/TextMetrics.h"
#include "engine/ui/Widgets.h"

using namespace engine;
using namespace engine::ui;

TEST(TextMetrics, WidthsFollowTheFixedAdvances) {
    struct Case {
        const char* text;
        float size, width;
    } cases[] = {
        {"", 20, 0},
        {"abc", 20, 30},
        {"\xe4\xb8\xad\xe6\x96\x87", 20, 40},    // two wide characters
        {"a\xe4\xb8\xad", 10, 15},               // mixed
        {"\xff\xfe", 10, 20},                    // stray bytes count as wide characters
        {"\xe4\xb8", 10, 20},                    // a cut sequence: two stray bytes
        {"ab\ncd", 10, 20},                      // the line break advances nothing
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(TextMetrics::width(c.text, c.size), c.width) << c.text;
    EXPECT_EQ(TextMetrics::countChars("a\xe4\xb8\xad\xff"), 3u);
    EXPECT_FLOAT_EQ(TextMetrics::lineHeight(20), 24);
}

TEST(TextMetrics, WrapsWordsAndWideText) {
    struct Case {
        const char* text;
        float size, width;
        std::vector<std::string> lines;
    } cases[] = {
        {"hello world", 20, 60, {"hello", "world"}},
        {"hello world", 20, 0, {"hello world"}},
        {"abcdefgh", 10, 20, {"abcd", "efgh"}},                       // one long word is cut
        {"\xe4\xb8\x80\xe4\xba\x8c\xe4\xb8\x89", 10, 25, {"\xe4\xb8\x80\xe4\xba\x8c", "\xe4\xb8\x89"}},
        {"ab", 10, 2, {"a", "b"}},                                   // narrower than one character
        {"a\n\nb", 10, 0, {"a", "", "b"}},
        {"one two three", 10, 35, {"one two", "three"}},
        {"one two three", 10, 30, {"one", "two", "three"}},
        {"", 10, 50, {""}},
    };
    for (const Case& c : cases) {
        auto lines = TextMetrics::wrap(c.text, c.size, c.width);
        std::vector<std::string> got;
        for (auto& l : lines) {
            got.push_back(l.text);
            EXPECT_TRUE(c.width <= 0 || l.width <= c.width || TextMetrics::countChars(l.text) == 1) << c.text;
        }
        EXPECT_EQ(got, c.lines) << c.text;
    }
}

class TextSizeTest : public UiTest {};

TEST_F(TextSizeTest, TextWidgetsMeasureTheSameEverywhere) {
    Text* t = Text::create("Hello", "Arial", 20);
    EXPECT_EQ(t->getContentSize(), Size(50, 24));
    EXPECT_EQ(t->getType(), Text::Type::SYSTEM);
    t->setString("");
    EXPECT_EQ(t->getContentSize(), Size(0, 0));
    t->setString("\xe6\x88\x91\xe4\xbb\xac ok");  // 2 wide + 3 ASCII
    EXPECT_EQ(t->getContentSize(), Size(70, 24));

    // A text area with a free height wraps and grows; a fixed height stays.
    t->setString("hello world");
    t->setTextAreaSize(Size(60, 0));
    EXPECT_EQ(t->getContentSize(), Size(60, 48));
    t->setTextAreaSize(Size(60, 30));
    EXPECT_EQ(t->getContentSize(), Size(60, 30));

    // A TTF font by its file name; the font plays no part in the size.
    Text* ttf = Text::create("Hello", "fonts/SourceHanSans-Normal.otf", 20);
    EXPECT_EQ(ttf->getType(), Text::Type::TTF);
    EXPECT_EQ(ttf->getContentSize(), Size(50, 24));
    auto* label = dynamic_cast<Label*>(ttf->getVirtualRenderer());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getTTFConfig().fontFilePath, "fonts/SourceHanSans-Normal.otf");

    // With content adaption off the widget keeps its size and the label wraps at it.
    Text* fixed = Text::create("aaaa bbbb", "Arial", 10);
    fixed->ignoreContentAdaptWithSize(false);
    fixed->setContentSize(Size(30, 100));
    EXPECT_EQ(fixed->getContentSize(), Size(30, 100));
    EXPECT_EQ(fixed->getLabelRenderer()->getStringNumLines(), 2);
}

TEST_F(TextSizeTest, LabelsKeepTheirStyles) {
    Label* l = Label::createWithTTF("Score", "fonts/a.ttf", 30, Size(0, 0));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->getContentSize(), Size(75, 36));
    EXPECT_EQ(Label::createWithTTF("x", "", 30), nullptr);  // a TTF label needs a font file

    l->enableShadow(Color4B(76, 76, 76, 255), Size(2, -2), 1);
    l->enableOutline(Color4B(255, 0, 0, 255), 3);
    l->setAntiAliasEnabled(false);
    EXPECT_TRUE(l->isShadowEnabled());
    EXPECT_EQ(l->getShadowOffset(), Size(2, -2));
    EXPECT_EQ(l->getOutlineSize(), 3);
    EXPECT_FALSE(l->isAntiAliasEnabled());
    EXPECT_EQ(l->getContentSize(), Size(75, 36)) << "effects do not change the size";
    l->disableEffect();
    EXPECT_FALSE(l->isOutlineEnabled());
    EXPECT_FALSE(l->isShadowEnabled());

    Label* sys = Label::createWithSystemFont("ab\ncdef", "", 10);
    EXPECT_EQ(sys->getLabelType(), Label::LabelType::STRING_TEXTURE);
    EXPECT_EQ(sys->getContentSize(), Size(20, 24));
    EXPECT_EQ(sys->getStringNumLines(), 2);

    TextBMFont* bm = TextBMFont::create("1234", "digits.fnt");
    EXPECT_EQ(bm->getContentSize(), Size(40, 24));
}

class RichTextTest : public UiTest {};

TEST_F(RichTextTest, ElementEndsAcrossAWrap) {
    RichText* r = RichText::create();
    r->ignoreContentAdaptWithSize(false);
    r->setContentSize(Size(100, 0));
    r->pushBackElement(RichElementText::create(0, Color3B::BLACK, 255, "hello ", "", 20));     // 60
    r->pushBackElement(RichElementText::create(1, Color3B(16, 16, 255), 255, "world wide", "", 20));
    r->pushBackElement(RichElementText::create(2, Color3B::BLACK, 255, "link", "", 20));
    r->pushBackElement(RichElementNewLine::create(3, Color3B::BLACK, 255));
    r->pushBackElement(RichElementText::create(4, Color3B::BLACK, 255, "\xe4\xb8\x80\xe4\xba\x8c", "", 10));
    r->formatText();

    std::vector<std::tuple<float, int>> ends;
    for (const auto& e : r->getElementEnds()) ends.emplace_back(e.x, e.line);
    // "world" does not fit after "hello " and moves down whole; "wide" fills the second line
    // exactly; "link" starts the third; the break opens the fourth.
    std::vector<std::tuple<float, int>> want = {{60, 1}, {100, 2}, {40, 3}, {0, 4}, {20, 4}};
    EXPECT_EQ(ends, want);
    EXPECT_EQ(r->getLineCount(), 4);
    // Three lines of 24 and one of 12; the width is the wrap width, the height is free.
    EXPECT_EQ(r->getContentSize(), Size(100, 84));

    // Each part is a label on its line's bottom, top-down.
    std::vector<std::pair<std::string, Vec2>> parts;
    for (Node* n : r->getProtectedChildren())
        if (auto* l = dynamic_cast<Label*>(n)) parts.emplace_back(l->getString(), l->getPosition());
    std::vector<std::pair<std::string, Vec2>> wantParts = {
        {"hello ", {0, 60}}, {"world wide", {0, 36}}, {"link", {0, 12}}, {"\xe4\xb8\x80\xe4\xba\x8c", {0, 0}}};
    EXPECT_EQ(parts, wantParts);
}

TEST_F(RichTextTest, WithoutAWidthNothingWraps) {
    RichText* r = RichText::create();
    r->pushBackElement(RichElementText::create(0, Color3B::BLACK, 255, "a long line of text", "", 10));
    r->pushBackElement(RichElementImage::create(1, Color3B::WHITE, 255, "game_field/ui/sample/check_bg.png"));
    r->pushBackElement(RichElementImage::create(2, Color3B::WHITE, 255, "missing.png"));
    r->formatText();
    EXPECT_EQ(r->getLineCount(), 1);
    EXPECT_FLOAT_EQ(r->getElementEnd(0).x, 95);
    EXPECT_FLOAT_EQ(r->getElementEnd(1).x, 127);  // the 32-wide picture
    EXPECT_FLOAT_EQ(r->getElementEnd(2).x, 127);  // a missing picture takes no room
    EXPECT_EQ(r->getContentSize(), Size(127, 32));

    RichText* empty = RichText::create();
    empty->formatText();
    EXPECT_EQ(empty->getLineCount(), 0);
    EXPECT_EQ(empty->getContentSize(), Size(0, 0));
}
