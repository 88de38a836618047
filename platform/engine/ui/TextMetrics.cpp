/*
 * Measures and wraps text by walking it one UTF-8 character at a time. The per-character questions
 * go to the font functions, and the counting, width and wrapping loops are built on top of them.
 * Each loop steps by charLength, so it ends because that length is at least 1.
 */
#include "engine/ui/TextMetrics.h"

#include "engine/Font.h"

namespace engine {

size_t TextMetrics::charLength(const std::string& text, size_t i) { return font::charLength(text, i); }

size_t TextMetrics::countChars(const std::string& text) {
    size_t n = 0;
    for (size_t i = 0; i < text.size(); i += charLength(text, i)) ++n;
    return n;
}

float TextMetrics::advance(const std::string& text, size_t i, float fontSize) {
    return font::advance(font::decode(text, i, charLength(text, i)), fontSize);
}

float TextMetrics::lineHeight(float fontSize) { return font::lineHeight(fontSize); }

float TextMetrics::width(const std::string& text, float fontSize) {
    float w = 0.f;
    for (size_t i = 0; i < text.size(); i += charLength(text, i)) w += advance(text, i, fontSize);
    return w;
}

namespace {
// Printable ASCII without the space. The parameter is unsigned so that UTF-8 bytes from 0x80 up do
// not turn negative and pass for ASCII.
bool isWordChar(unsigned char c) { return c >= 0x21 && c < 0x80; }
}  // namespace

std::vector<TextMetrics::Line> TextMetrics::wrap(const std::string& text, float fontSize, float maxWidth) {
    std::vector<Line> lines;
    Line cur;
    size_t i = 0;
    while (i < text.size()) {
        size_t n = charLength(text, i);
        if (text[i] == '\n') {
            lines.push_back(std::move(cur));
            // The move leaves the old width behind, so the line is reset before it is used again.
            cur = Line();
            i += n;
            continue;
        }
        float adv = advance(text, i, fontSize);
        // The check for an empty line lets a character wider than maxWidth still be placed, so the
        // loop moves on.
        if (maxWidth > 0.f && !cur.text.empty() && cur.width + adv > maxWidth) {
            if (text[i] == ' ') {  // a space that does not fit is the break itself
                lines.push_back(std::move(cur));
                cur = Line();
                i += n;
                continue;
            }
            // Inside an ASCII word: go back to the last space of the line, when there is one.
            Line next;
            if (cur.text.back() == ' ') {  // the line ends in spaces: break there, without them
                while (!cur.text.empty() && cur.text.back() == ' ') cur.text.pop_back();
                cur.width = width(cur.text, fontSize);
            } else if (isWordChar(static_cast<unsigned char>(text[i])) &&
                       isWordChar(static_cast<unsigned char>(cur.text.back()))) {
                // With advances of 1 and maxWidth 5, "ab cdef" overflows at 'e': the line is cut
                // to "ab", "cd" moves to the next line and 'e' joins it.
                size_t sp = cur.text.find_last_of(' ');
                if (sp != std::string::npos) {
                    next.text = cur.text.substr(sp + 1);
                    next.width = width(next.text, fontSize);
                    cur.text.resize(sp);
                    cur.width = width(cur.text, fontSize);
                }
            }
            lines.push_back(std::move(cur));
            cur = std::move(next);
        }
        cur.text.append(text, i, n);
        cur.width += adv;
        i += n;
    }
    // Pushed even when empty, so "a\n" gives "a" and an empty line.
    lines.push_back(std::move(cur));
    return lines;
}

}  // namespace engine
