#pragma once
// The text metrics every label and text widget is measured with: the advances and the line height
// of the engine's one font (Font.h), whatever font name the text asks for, so that a text has the
// same size on every machine. A UTF-8 sequence is one character; a stray byte counts as one
// character (drawn as the font's missing glyph). "\n" ends a line; "\r" advances nothing.
//
// Wrapping at a width: characters are put on the line while they fit; the character that does
// not fit starts the next line. When that happens inside a word of ASCII letters, the break moves
// back to just after the last space of the line, so words are not cut (text in other scripts
// breaks at any character). A line holds at least one character, so a width narrower than one
// character still ends. The space at which a line breaks is dropped, so no line is wider than
// the width unless it holds a single character that is.
#include <string>
#include <vector>

namespace engine {

struct TextMetrics {
    // The byte length of the UTF-8 character at text[i] (1 for a stray or cut byte).
    static size_t charLength(const std::string& text, size_t i);
    // Number of characters (as charLength counts them).
    static size_t countChars(const std::string& text);
    static float advance(const std::string& text, size_t i, float fontSize);
    static float lineHeight(float fontSize);
    // The width of a text on one line ("\n" counts as nothing).
    static float width(const std::string& text, float fontSize);

    struct Line {
        std::string text;  // without the "\n" that ended it
        float width = 0.f;
    };
    // The lines of a text; maxWidth <= 0 wraps only at "\n". An empty text gives one empty line.
    static std::vector<Line> wrap(const std::string& text, float fontSize, float maxWidth);
};

}  // namespace engine
