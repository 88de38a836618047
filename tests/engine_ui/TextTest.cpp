#include <tuple>

#include "UiFixture.h"
#include "engine/ui/Label.h"
#include "engine/ui/RichText.h"
#include "engine/ui/TextMetrics.h"
#include "engine/ui/Widgets.h"

using namespace engine;
using namespace engine::ui;

// The engine's one font: wide characters are one em, Latin letters are proportional, lines are
// the font's own height.
TEST(TextMetrics, WidthsFollowTheFontsAdvances) {
    EXPECT_FLOAT_EQ(W("", 20), 0);
    EXPECT_FLOAT_EQ(W("\xe4\xb8\xad\xe6\x96\x87", 20), 40);         // two wide characters
    EXPECT_FLOAT_EQ(W("a\xe4\xb8\xad", 10), W("a", 10) + 10);       // mixed
    EXPECT_FLOAT_EQ(W("\xff\xfe", 10), 2 * W("\xef\xbf\xbd", 10));  // stray bytes: replacement characters
    EXPECT_FLOAT_EQ(W("\xe4\xb8", 10), W("\xff\xfe", 10));          // a cut sequence: two stray bytes
    EXPECT_FLOAT_EQ(W("ab\ncd", 10), W("abcd", 10));                // the line break advances nothing
    EXPECT_FLOAT_EQ(W("abc", 20), 2 * W("abc", 10));                // sizes scale the advances
    EXPECT_LT(W("i", 10), W("W", 10));                              // proportional Latin letters
    EXPECT_GT(W("abc", 10), 10);
    EXPECT_LT(W("abc", 10), 30);
    EXPECT_EQ(TextMetrics::countChars("a\xe4\xb8\xad\xff"), 3u);
    EXPECT_NEAR(TextMetrics::lineHeight(20), 28.96, 0.01);
}

TEST(TextMetrics, WrapsWordsAndWideText) {
    struct Case {
        const char* text;
        float size, width;
        std::vector<std::string> lines;
    } cases[] = {
        {"hello world", 20, W("hello w", 20), {"hello", "world"}},
        {"hello world", 20, 0, {"hello world"}},
        {"abcdefgh", 10, W("abcd", 10), {"abcd", "efgh"}},  // one long word is cut
        {"\xe4\xb8\x80\xe4\xba\x8c\xe4\xb8\x89", 10, 25, {"\xe4\xb8\x80\xe4\xba\x8c", "\xe4\xb8\x89"}},
        {"ab", 10, 2, {"a", "b"}},  // narrower than one character
        {"a\n\nb", 10, 0, {"a", "", "b"}},
        {"one two three", 10, W("one two th", 10), {"one two", "three"}},
        {"one two three", 10, W("one tw", 10), {"one", "two", "three"}},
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
    EXPECT_EQ(t->getContentSize(), Size(W("Hello", 20), LH(20)));
    EXPECT_EQ(t->getType(), Text::Type::SYSTEM);
    t->setString("");
    EXPECT_EQ(t->getContentSize(), Size(0, 0));
    t->setString("\xe6\x88\x91\xe4\xbb\xac ok");  // 2 wide + 3 ASCII
    EXPECT_EQ(t->getContentSize(), Size(W("\xe6\x88\x91\xe4\xbb\xac ok", 20), LH(20)));

    // A text area with a free height wraps and grows; a fixed height stays.
    t->setString("hello world");
    t->setTextAreaSize(Size(60, 0));
    EXPECT_EQ(t->getContentSize(), Size(60, 2 * LH(20)));
    t->setTextAreaSize(Size(60, 30));
    EXPECT_EQ(t->getContentSize(), Size(60, 30));

    // A TTF font by its file name; the font plays no part in the size.
    Text* ttf = Text::create("Hello", "fonts/SourceHanSans-Normal.otf", 20);
    EXPECT_EQ(ttf->getType(), Text::Type::TTF);
    EXPECT_EQ(ttf->getContentSize(), Size(W("Hello", 20), LH(20)));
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
    EXPECT_EQ(l->getContentSize(), Size(W("Score", 30), LH(30)));
    EXPECT_EQ(Label::createWithTTF("x", "", 30), nullptr);  // a TTF label needs a font file

    l->enableShadow(Color4B(76, 76, 76, 255), Size(2, -2), 1);
    l->enableOutline(Color4B(255, 0, 0, 255), 3);
    l->setAntiAliasEnabled(false);
    EXPECT_TRUE(l->isShadowEnabled());
    EXPECT_EQ(l->getShadowOffset(), Size(2, -2));
    EXPECT_EQ(l->getOutlineSize(), 3);
    EXPECT_FALSE(l->isAntiAliasEnabled());
    EXPECT_EQ(l->getContentSize(), Size(W("Score", 30), LH(30))) << "effects do not change the size";
    l->disableEffect();
    EXPECT_FALSE(l->isOutlineEnabled());
    EXPECT_FALSE(l->isShadowEnabled());

    Label* sys = Label::createWithSystemFont("ab\ncdef", "", 10);
    EXPECT_EQ(sys->getLabelType(), Label::LabelType::STRING_TEXTURE);
    EXPECT_EQ(sys->getContentSize(), Size(W("cdef", 10), 2 * LH(10)));
    EXPECT_EQ(sys->getStringNumLines(), 2);

    TextBMFont* bm = TextBMFont::create("1234", "digits.fnt");
    EXPECT_EQ(bm->getContentSize(), Size(W("1234", 20), LH(20)));
}

class RichTextTest : public UiTest {};

TEST_F(RichTextTest, ElementEndsAcrossAWrap) {
    RichText* r = RichText::create();
    r->ignoreContentAdaptWithSize(false);
    const float width = W("world wide", 20);
    r->setContentSize(Size(width, 0));
    r->pushBackElement(RichElementText::create(0, Color3B::BLACK, 255, "hello ", "", 20));
    r->pushBackElement(RichElementText::create(1, Color3B(16, 16, 255), 255, "world wide", "", 20));
    r->pushBackElement(RichElementText::create(2, Color3B::BLACK, 255, "link", "", 20));
    r->pushBackElement(RichElementNewLine::create(3, Color3B::BLACK, 255));
    r->pushBackElement(RichElementText::create(4, Color3B::BLACK, 255, "\xe4\xb8\x80\xe4\xba\x8c", "", 10));
    r->formatText();

    // "world" does not fit after "hello " and moves down whole; "wide" fills the second line
    // exactly; "link" starts the third; the break opens the fourth.
    std::vector<std::tuple<float, int>> want = {{W("hello ", 20), 1}, {width, 2}, {W("link", 20), 3}, {0, 4}, {20, 4}};
    ASSERT_EQ(r->getElementEnds().size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(r->getElementEnds()[i].x, std::get<0>(want[i]), 0.01) << i;
        EXPECT_EQ(r->getElementEnds()[i].line, std::get<1>(want[i])) << i;
    }
    EXPECT_EQ(r->getLineCount(), 4);
    // Three lines of size 20 and one of size 10; the width is the wrap width, the height is free.
    EXPECT_EQ(r->getContentSize().width, width);
    EXPECT_NEAR(r->getContentSize().height, 3 * LH(20) + LH(10), 0.01);

    // Each part is a label on its line's bottom, top-down.
    std::vector<std::pair<std::string, Vec2>> parts;
    for (Node* n : r->getProtectedChildren())
        if (auto* l = dynamic_cast<Label*>(n)) parts.emplace_back(l->getString(), l->getPosition());
    std::vector<std::pair<std::string, float>> wantParts = {{"hello ", 2 * LH(20) + LH(10)},
                                                            {"world wide", LH(20) + LH(10)},
                                                            {"link", LH(10)},
                                                            {"\xe4\xb8\x80\xe4\xba\x8c", 0}};
    ASSERT_EQ(parts.size(), wantParts.size());
    for (size_t i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(parts[i].first, wantParts[i].first);
        EXPECT_EQ(parts[i].second.x, 0);
        EXPECT_NEAR(parts[i].second.y, wantParts[i].second, 0.01) << parts[i].first;
    }
}

TEST_F(RichTextTest, WithoutAWidthNothingWraps) {
    RichText* r = RichText::create();
    r->pushBackElement(RichElementText::create(0, Color3B::BLACK, 255, "a long line of text", "", 10));
    r->pushBackElement(RichElementImage::create(1, Color3B::WHITE, 255, "game_field/ui/sample/check_bg.png"));
    r->pushBackElement(RichElementImage::create(2, Color3B::WHITE, 255, "missing.png"));
    r->formatText();
    EXPECT_EQ(r->getLineCount(), 1);
    const float text = W("a long line of text", 10);
    EXPECT_NEAR(r->getElementEnd(0).x, text, 0.01);
    EXPECT_NEAR(r->getElementEnd(1).x, text + 32, 0.01);  // the 32-wide picture
    EXPECT_NEAR(r->getElementEnd(2).x, text + 32, 0.01);  // a missing picture takes no room
    EXPECT_NEAR(r->getContentSize().width, text + 32, 0.01);
    EXPECT_EQ(r->getContentSize().height, 32);

    RichText* empty = RichText::create();
    empty->formatText();
    EXPECT_EQ(empty->getLineCount(), 0);
    EXPECT_EQ(empty->getContentSize(), Size(0, 0));
}
