/*
 * Turns a marked-up string into a rich text child that stands in for a model text widget.
 * setColorText clears the old child, copies the model's placement and look, hides the model, and
 * then adds one rich element for each run that parseMarkup returns. parseMarkup and escapeMarkup
 * are static and keep no state, so they can be used without a node.
 */
#include "UI/UiColorText.h"

#include <cctype>
#include <cstdlib>

#include "engine/ui/Label.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Widgets.h"

UiColorText* UiColorText::create() {
    auto* t = new UiColorText();
    if (t->init()) {
        t->autorelease();
        return t;
    }
    delete t;
    return nullptr;
}

UiColorText::UiColorText() = default;
UiColorText::~UiColorText() = default;

bool UiColorText::init() {
    if (!Node::init()) return false;
    // Lets a fade on this node reach the rich text child.
    setCascadeOpacityEnabled(true);
    return true;
}

namespace {
bool hexColour(const std::string& s, engine::Color3B& out) {
    if (s.size() != 6) return false;
    // strtoul alone would also take a sign, leading spaces or a "0x" prefix, so each character is
    // checked first. "FF8000" then splits into 255, 128 and 0.
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    unsigned long v = std::strtoul(s.c_str(), nullptr, 16);
    out = engine::Color3B(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v));
    return true;
}
}  // namespace

// Scans once, gathering literal characters in pending and keeping open colours on a stack whose
// top colours the next run. "a[c=FF0000]b[/c]" gives a plain run "a" and a red run "b". Colours
// still open at a newline carry on into the next line.
std::vector<UiColorText::Run> UiColorText::parseMarkup(const std::string& text) {
    std::vector<Run> runs;
    std::vector<engine::Color3B> colours;
    std::string pending;
    auto flush = [&]() {
        if (pending.empty()) return;
        Run r;
        r.text = pending;
        r.coloured = !colours.empty();
        if (r.coloured) r.color = colours.back();
        runs.push_back(r);
        pending.clear();
    };
    size_t i = 0;
    while (i < text.size()) {
        char ch = text[i];
        if (ch == '\n') {
            flush();
            Run r;
            r.kind = Run::Kind::NEWLINE;
            runs.push_back(r);
            ++i;
            continue;
        }
        // This test must come before the tag test: "[[c=FF0000]" then shows as "[c=FF0000]" and
        // opens no colour.
        if (ch == '[' && i + 1 < text.size() && text[i + 1] == '[') {
            pending += '[';
            i += 2;
            continue;
        }
        if (ch == '[') {
            size_t close = text.find(']', i + 1);
            if (close != std::string::npos) {
                std::string tag = text.substr(i + 1, close - i - 1);
                engine::Color3B c;
                if (tag.compare(0, 2, "c=") == 0 && hexColour(tag.substr(2), c)) {
                    // Flush before the stack changes, so the text gathered so far keeps the colour
                    // it was read under.
                    flush();
                    colours.push_back(c);
                    i = close + 1;
                    continue;
                }
                // With no colour open, "[/c]" fails this test and stays literal text.
                if (tag == "/c" && !colours.empty()) {
                    flush();
                    colours.pop_back();
                    i = close + 1;
                    continue;
                }
                if (tag.compare(0, 4, "img=") == 0 && tag.size() > 4) {
                    flush();
                    Run r;
                    r.kind = Run::Kind::IMAGE;
                    r.text = tag.substr(4);
                    runs.push_back(r);
                    i = close + 1;
                    continue;
                }
            }
        }
        // For a malformed tag only its "[" is taken here and the scan goes on with the next
        // character, so a valid tag further in still works: "[x[c=00FF00]y" gives "[x" and a green
        // "y".
        pending += ch;
        ++i;
    }
    flush();
    return runs;
}

// "[img=a]" becomes "[[img=a]", which parses back to literal text. Newlines are not changed and
// still break the line.
std::string UiColorText::escapeMarkup(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        out += ch;
        if (ch == '[') out += '[';
    }
    return out;
}

bool UiColorText::setColorText(int style, engine::ui::Text* model, const std::string& text, const engine::Size& size) {
    // Runs before the model check, so a call without a model still removes the previous text.
    clearText();
    if (!model) return false;
    _style = style;

    // The model's place, in this node's parent's space.
    engine::Vec2 pos = model->getPosition();
    if (getParent() && model->getParent() && getParent() != model->getParent())
        pos = getParent()->convertToNodeSpace(model->getParent()->convertToWorldSpace(pos));
    setPosition(pos);
    setAnchorPoint(model->getAnchorPoint());
    setScale(model->getScaleX(), model->getScaleY());
    // As a sibling of the model, go one step above it; under another parent the two z-orders
    // cannot be compared, so this node keeps its own.
    setLocalZOrder(getParent() == model->getParent() ? model->getLocalZOrder() + 1 : getLocalZOrder());
    // From the second text on the same model, its visible flag is false only because this node
    // cleared it, so copying it would hide the new text too.
    if (model != _hiddenModel.get()) setVisible(model->isVisible());
    model->setVisible(false);
    _hiddenModel = model;

    const engine::Color4B own = model->getTextColor();
    const std::string& font = model->getFontName();
    const float fontSize = model->getFontSize();

    _rich = engine::ui::RichText::create();
    // A size of (0, 0) with a model text area 400 wide wraps at 400; if both widths are 0 the text
    // is left uncut.
    float wrap = size.width > 0.f ? size.width : model->getTextAreaSize().width;
    if (style != STYLE_NOTICE && wrap > 0.f) {
        _rich->ignoreContentAdaptWithSize(false);
        _rich->setContentSize(engine::Size(wrap, size.height > 0.f ? size.height : 0.f));
    }
    int tag = 0;
    for (const Run& r : parseMarkup(text)) {
        switch (r.kind) {
            case Run::Kind::TEXT: {
                engine::Color3B c = r.coloured ? r.color : engine::Color3B(own.r, own.g, own.b);
                _rich->pushBackElement(engine::ui::RichElementText::create(tag++, c, own.a, r.text, font, fontSize));
                break;
            }
            case Run::Kind::IMAGE:
                _rich->pushBackElement(
                    engine::ui::RichElementImage::create(tag++, engine::Color3B(255, 255, 255), 255, r.text));
                break;
            case Run::Kind::NEWLINE:
                _rich->pushBackElement(
                    engine::ui::RichElementNewLine::create(tag++, engine::Color3B(255, 255, 255), 255));
                break;
        }
    }
    // Lay out before the content size is copied below, since this node takes its own size from the
    // result.
    _rich->formatText();
    _rich->setAnchorPoint(engine::Vec2(0, 0));
    _rich->setPosition(0, 0);
    addChild(_rich);
    setContentSize(_rich->getContentSize());
    return true;
}

void UiColorText::clearText() {
    if (_rich) {
        _rich->removeFromParent();
        // The pointer owns nothing; the node tree held the child, so it must not be used after the
        // removal. The hidden model is not shown again here.
        _rich = nullptr;
    }
    setContentSize(engine::Size(0, 0));
}

engine::Size UiColorText::getTextSize() const { return _rich ? _rich->getLaidOutSize() : engine::Size(0, 0); }

int UiColorText::getLineCount() const { return _rich ? _rich->getLineCount() : 0; }
