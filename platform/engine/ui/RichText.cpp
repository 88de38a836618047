/*
 * Lays out a list of text, picture, node and line-break elements as wrapped lines of child nodes.
 * Changes to the list or the spacing only mark the layout dirty; formatText does the work, called
 * from visit and at once from the two sizing setters. It removes the earlier nodes, cuts the
 * elements into parts that each have a line and an x, and, once the line heights are known, places
 * the parts from the top line down and sets the content size.
 */
#include "engine/ui/RichText.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/Sprite.h"
#include "engine/ui/Label.h"
#include "engine/ui/TextMetrics.h"

namespace engine {
namespace ui {

// A size of 0 or less is replaced by the label's default size.
RichElementText* RichElementText::create(int tag, const Color3B& c, uint8_t o, const std::string& text,
                                         const std::string& font, float size) {
    auto* e = new RichElementText(tag, c, o, text, font, size > 0.f ? size : Label::DEFAULT_FONT_SIZE);
    e->autorelease();
    return e;
}

RichElementImage* RichElementImage::create(int tag, const Color3B& c, uint8_t o, const std::string& file,
                                           TextureResType type) {
    auto* e = new RichElementImage(tag, c, o, file, type);
    e->autorelease();
    return e;
}

// The element holds its own reference to the node, released in the destructor, so the node
// outlives its removal from the tree between layouts. Null is allowed and is skipped during
// layout.
RichElementCustomNode::RichElementCustomNode(int tag, const Color3B& c, uint8_t o, Node* n)
    : RichElement(Type::CUSTOM, tag, c, o), _node(n) {
    if (_node) _node->retain();
}

RichElementCustomNode::~RichElementCustomNode() {
    if (_node) _node->release();
}

RichElementCustomNode* RichElementCustomNode::create(int tag, const Color3B& c, uint8_t o, Node* node) {
    auto* e = new RichElementCustomNode(tag, c, o, node);
    e->autorelease();
    return e;
}

RichElementNewLine* RichElementNewLine::create(int tag, const Color3B& c, uint8_t o) {
    auto* e = new RichElementNewLine(tag, c, o);
    e->autorelease();
    return e;
}

// ---- RichText ----

RichText* RichText::create() {
    auto* r = new RichText();
    r->init();
    r->autorelease();
    return r;
}

bool RichText::init() {
    Widget::init();
    // Set after Widget::init so that this value stands, and directly because the setter would
    // start a layout.
    _ignoreSize = true;
    return true;
}

void RichText::pushBackElement(RichElement* element) {
    if (!element) return;
    _elements.pushBack(element);
    _dirty = true;
}

// A negative index inserts at the front.
void RichText::insertElement(RichElement* element, int index) {
    if (!element) return;
    _elements.insert(static_cast<size_t>(std::max(0, index)), element);
    _dirty = true;
}

void RichText::removeElement(int index) {
    if (index < 0) return;
    _elements.erase(static_cast<size_t>(index));
    _dirty = true;
}

void RichText::removeElement(RichElement* element) {
    _elements.eraseObject(element);
    _dirty = true;
}

void RichText::setVerticalSpace(float space) {
    _verticalSpace = space;
    _dirty = true;
}

// Lays out at once, so the content size is up to date when this returns.
void RichText::ignoreContentAdaptWithSize(bool ignore) {
    _ignoreSize = ignore;
    _dirty = true;
    formatText();
}

// The size is kept as a request: it limits the wrapping and fixes the node's size only while
// _ignoreSize is false. The node's real size is set by formatText.
void RichText::setContentSize(const Size& size) {
    _customSize = size;
    _dirty = true;
    formatText();
}

void RichText::visit(const std::function<void(Node*, const AffineTransform&)>& fn,
                     const AffineTransform& parentToWorld) {
    // Must come before the base visit, which walks the nodes made here. Several edits between two
    // visits share this one layout.
    formatText();
    Widget::visit(fn, parentToWorld);
}

namespace {
// True for ASCII other than the space and control codes below it. Bytes from 0x80 up belong to
// multi-byte characters, between which a line may break.
bool isWordChar(unsigned char c) { return c >= 0x21 && c < 0x80; }

// A piece with its line and x settled; its y has to wait until the heights of all lines are known.
struct Part {
    Node* node;  // retained by the renderer list once placed
    int line;
    float x, w, h;
};
}  // namespace

void RichText::formatText() {
    if (!_dirty) return;
    _dirty = false;
    // The copy keeps the loop steady while children are removed, and holds the old nodes until the
    // layout ends, so a custom node can be detached and placed again.
    Vector<Node*> old = _renderers;
    for (Node* r : old) removeProtectedChild(r);

    // 0 means no wrapping; lines then end only at line breaks.
    const float wrap = !_ignoreSize && _customSize.width > 0.f ? _customSize.width : 0.f;
    Vector<Node*> made;  // keeps the parts alive until they are placed
    std::vector<Part> parts;
    std::vector<float> lineH(1, 0.f), lineW(1, 0.f);
    int line = 0;
    float x = 0.f, lastTextH = 0.f;
    bool prevBreakable = true;
    _ends.clear();

    // A line that got no height takes that of the last text, so two line breaks in a row leave a
    // visible blank line.
    auto newLine = [&]() {
        if (lineH[line] == 0.f) lineH[line] = lastTextH;
        lineH.push_back(0.f);
        lineW.push_back(0.f);
        ++line;
        x = 0.f;
        prevBreakable = true;
    };
    // Records the current line, so a part must be placed before newLine moves on. It does not
    // advance x; the caller does.
    auto place = [&](Node* n, float px, float w, float h) {
        made.pushBack(n);
        parts.push_back(Part{n, line, px, w, h});
        lineH[line] = std::max(lineH[line], h);
        lineW[line] = std::max(lineW[line], px + w);
    };

    for (RichElement* e : _elements) {
        switch (e->getType()) {
            case RichElement::Type::TEXT: {
                auto* te = static_cast<RichElementText*>(e);
                const std::string& t = te->getText();
                const float size = te->getFontSize(), lh = TextMetrics::lineHeight(size);
                std::string piece;
                float pieceX = x, pieceW = 0.f;
                // Turns the text gathered so far into one label at pieceX, or makes none if the
                // piece is empty. The caller has to set pieceX for the next piece.
                auto flush = [&]() {
                    if (!piece.empty()) {
                        Label* l = Label::create();
                        l->setFontByName(te->getFontName(), size);
                        l->setString(piece);
                        l->setTextColor(Color4B(te->getColor(), te->getOpacity()));
                        l->setAnchorPoint(Vec2::ZERO);
                        place(l, pieceX, pieceW, lh);
                    }
                    piece.clear();
                    pieceW = 0.f;
                };
                if (!t.empty()) lastTextH = lh;
                // Whether the line could break just before this piece (line start, after a space
                // or after a wide character): a word cut at the wrap then moves down whole.
                bool pieceStartBreakable = prevBreakable;
                size_t i = 0;
                while (i < t.size()) {
                    size_t n = TextMetrics::charLength(t, i);
                    unsigned char c = static_cast<unsigned char>(t[i]);
                    if (c == '\n') {
                        flush();
                        newLine();
                        pieceX = 0.f;
                        i += n;
                        continue;
                    }
                    float adv = TextMetrics::advance(t, i, size);
                    // With x > 0 required, a character wider than the whole line is still placed
                    // at the line's start, and the loop goes forward.
                    if (wrap > 0.f && x > 0.f && x + adv > wrap) {
                        if (c == ' ') {  // the space that does not fit is the break
                            flush();
                            newLine();
                            pieceX = 0.f;
                            i += n;
                            continue;
                        }
                        size_t sp = piece.find_last_of(' ');
                        // The overflow falls inside a word that has a space before it in this
                        // piece, so the cut is made at that space, which is dropped. With a wrap
                        // of 100 and characters 10 wide, "hello world" overflows at "d": "hello"
                        // stays with a width of 50, "worl" moves down, x becomes 40, and "d"
                        // follows it.
                        if (isWordChar(c) && !piece.empty() && isWordChar(static_cast<unsigned char>(piece.back())) &&
                            sp != std::string::npos) {
                            std::string rest = piece.substr(sp + 1);
                            piece.resize(sp);
                            pieceW = TextMetrics::width(piece, size);
                            flush();
                            newLine();
                            piece = rest;
                            pieceW = TextMetrics::width(rest, size);
                            pieceX = 0.f;
                            x = pieceW;
                        } else if (isWordChar(c) && !piece.empty() && pieceX > 0.f && pieceStartBreakable &&
                                   std::all_of(piece.begin(), piece.end(),
                                               [](char ch) { return isWordChar(static_cast<unsigned char>(ch)); })) {
                            std::string rest = piece;  // the word began this element: it moves down whole
                            piece.clear();
                            // The word has not been placed yet, so the old line ends where the
                            // previous element ended.
                            lineW[line] = std::max(lineW[line], pieceX);
                            newLine();
                            piece = rest;
                            pieceW = TextMetrics::width(rest, size);
                            pieceX = 0.f;
                            x = pieceW;
                        } else {
                            // No better break exists, so the line is cut right before this
                            // character. This covers wide characters, words longer than a line,
                            // and a word joined to the previous element without a space.
                            flush();
                            newLine();
                            pieceX = 0.f;
                        }
                        pieceStartBreakable = true;
                    }
                    piece.append(t, i, n);
                    // Outlives this element: it tells the next text element whether its first word
                    // may move down on its own.
                    prevBreakable = c == ' ' || c >= 0x80;
                    pieceW += adv;
                    x += adv;
                    lineH[line] = std::max(lineH[line], lh);
                    i += n;
                }
                flush();
                lineW[line] = std::max(lineW[line], x);
                // Each element adds exactly one entry, whatever its type, so the entries match the
                // elements by index. Lines count from 1 here but from 0 in the layout.
                _ends.push_back(ElementEnd{x, line + 1});
                break;
            }
            case RichElement::Type::IMAGE: {
                auto* ie = static_cast<RichElementImage*>(e);
                Sprite* s = Sprite::create();
                if (!loadSpriteTexture(s, ie->getFilePath(), ie->getResType()))
                    log("ui: rich text picture '%s' cannot be found", ie->getFilePath().c_str());
                Size natural = s->getContentSize();
                // A negative width or height means "not given". A 40 x 20 picture with width 80
                // and no height is placed as 80 x 20 and scaled by 2 and 1.
                float w = ie->getWidth() >= 0.f ? ie->getWidth() : natural.width;
                float h = ie->getHeight() >= 0.f ? ie->getHeight() : natural.height;
                if (natural.width > 0.f && natural.height > 0.f) s->setScale(w / natural.width, h / natural.height);
                s->setAnchorPoint(Vec2::ZERO);
                s->setColor(e->getColor());
                s->setOpacity(e->getOpacity());
                // A picture is not split: it moves down whole, unless it already stands at the
                // line's start.
                if (wrap > 0.f && x > 0.f && x + w > wrap) newLine();
                place(s, x, w, h);
                x += w;
                prevBreakable = true;
                _ends.push_back(ElementEnd{x, line + 1});
                break;
            }
            case RichElement::Type::CUSTOM: {
                Node* n = static_cast<RichElementCustomNode*>(e)->getCustomNode();
                // A node that sits under another parent is left there and takes no room, but its
                // end is still recorded.
                if (!n || (n->getParent() && n->getParent() != this)) {
                    _ends.push_back(ElementEnd{x, line + 1});
                    break;
                }
                if (n->getParent() == this) removeProtectedChild(n);
                float w = n->getContentSize().width * n->getScaleX(), h = n->getContentSize().height * n->getScaleY();
                if (wrap > 0.f && x > 0.f && x + w > wrap) newLine();
                place(n, x, w, h);
                x += w;
                prevBreakable = true;
                _ends.push_back(ElementEnd{x, line + 1});
                break;
            }
            case RichElement::Type::NEWLINE:
                newLine();
                _ends.push_back(ElementEnd{0.f, line + 1});
                break;
        }
    }
    // newLine gives a height only to the lines it closes, so an empty last line gets its height
    // here.
    if (lineH[line] == 0.f && line > 0) lineH[line] = lastTextH;

    _lineCount = _elements.empty() ? 0 : line + 1;
    float total = 0.f, widest = 0.f;
    for (int l = 0; l < _lineCount; ++l) {
        // Spacing goes between lines only: three lines of 20 with a spacing of 5 total 70, and the
        // loop below puts their bottoms at 50, 25 and 0.
        total += lineH[l] + (l > 0 ? _verticalSpace : 0.f);
        widest = std::max(widest, lineW[l]);
    }
    std::vector<float> bottom(lineH.size(), 0.f);
    float y = total;
    for (int l = 0; l < _lineCount; ++l) {
        y -= lineH[l] + (l > 0 ? _verticalSpace : 0.f);
        bottom[l] = y;
    }
    for (const Part& p : parts) {
        // Moves each node by its anchor so that its lower left corner lands on the part's x and
        // the line's bottom: with anchor 0.5 and width 40, x grows by 20.
        const Vec2& a = p.node->getAnchorPoint();
        p.node->setPosition(p.x + a.x * p.w, bottom[p.line] + a.y * p.h);
        addProtectedChild(p.node, 0);
    }
    _laidOut = Size(wrap > 0.f ? wrap : widest, total);
    // The base version is called on purpose: this class's own setContentSize would overwrite the
    // requested size and mark the layout dirty again. A requested width or height of 0 is filled
    // from the laid-out text.
    if (_ignoreSize) {
        Node::setContentSize(_laidOut);
    } else {
        Node::setContentSize(Size(_customSize.width > 0.f ? _customSize.width : widest,
                                  _customSize.height > 0.f ? _customSize.height : total));
    }
}

Widget* RichText::createCloneInstance() const { return create(); }

void RichText::copySpecialProperties(const Widget* model) {
    auto* m = dynamic_cast<const RichText*>(model);
    if (!m) return;
    // Copies the list but not the elements, so both texts share them. A custom node can have one
    // parent only: the text that lays out first shows it, and the other skips it.
    _elements = m->_elements;
    _verticalSpace = m->_verticalSpace;
    _dirty = true;
}

}  // namespace ui
}  // namespace engine
