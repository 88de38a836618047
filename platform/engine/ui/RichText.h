#pragma once
// Rich text: a row of elements (texts with their own colour, opacity, font and size, pictures,
// custom nodes and line breaks) laid out in lines.
//
// formatText() lays the elements out (visiting the node does it too when something changed).
// With content adaption on (the default) nothing wraps and the size is the laid-out size. With it
// off the elements wrap at the content width set, and the height is the one set or, when that is
// 0, the laid-out height. Texts are measured with TextMetrics and wrap as it does, word by word
// in ASCII; a text that does not fit goes on on the next line, a picture that does not fit starts
// the next line. A line is as high as its highest part (1.2 x font size for a text); a blank line
// is as high as the last text line before it; lines are stacked top-down with the vertical space
// between them. Each part becomes a renderer (a label or a sprite) placed on its line's bottom.
//
// For every element the layout records where the element ends: the x after its last character
// (or picture) and the number of the line (from 1) it ends on; a line break ends at x 0 on the
// line it opens.
#include <string>
#include <vector>

#include "engine/ui/Widget.h"

namespace engine {
namespace ui {

class RichElement : public Ref {
public:
    enum class Type { TEXT, IMAGE, CUSTOM, NEWLINE };
    Type getType() const { return _type; }
    int getTag() const { return _tag; }
    const Color3B& getColor() const { return _color; }
    uint8_t getOpacity() const { return _opacity; }

protected:
    RichElement(Type t, int tag, const Color3B& c, uint8_t o) : _type(t), _tag(tag), _color(c), _opacity(o) {}
    Type _type;
    int _tag;
    Color3B _color;
    uint8_t _opacity;
};

class RichElementText : public RichElement {
public:
    static RichElementText* create(int tag, const Color3B& color, uint8_t opacity, const std::string& text,
                                   const std::string& fontName, float fontSize);
    const std::string& getText() const { return _text; }
    const std::string& getFontName() const { return _fontName; }
    float getFontSize() const { return _fontSize; }

private:
    RichElementText(int tag, const Color3B& c, uint8_t o, const std::string& text, const std::string& font, float size)
        : RichElement(Type::TEXT, tag, c, o), _text(text), _fontName(font), _fontSize(size) {}
    std::string _text, _fontName;
    float _fontSize;
};

// A picture from a file or a sprite frame; its size is the picture's unless set (a picture that
// cannot be found is 0 x 0 and writes a log line).
class RichElementImage : public RichElement {
public:
    static RichElementImage* create(int tag, const Color3B& color, uint8_t opacity, const std::string& filePath,
                                    TextureResType type = TextureResType::LOCAL);
    const std::string& getFilePath() const { return _file; }
    TextureResType getResType() const { return _resType; }
    void setWidth(float w) { _width = w; }
    void setHeight(float h) { _height = h; }
    float getWidth() const { return _width; }
    float getHeight() const { return _height; }

private:
    RichElementImage(int tag, const Color3B& c, uint8_t o, const std::string& file, TextureResType t)
        : RichElement(Type::IMAGE, tag, c, o), _file(file), _resType(t) {}
    std::string _file;
    TextureResType _resType;
    float _width = -1.f, _height = -1.f;  // negative: the picture's own
};

// A node of the caller's, laid out with its scaled content size. The element retains it.
class RichElementCustomNode : public RichElement {
public:
    static RichElementCustomNode* create(int tag, const Color3B& color, uint8_t opacity, Node* node);
    ~RichElementCustomNode() override;
    Node* getCustomNode() const { return _node; }

private:
    RichElementCustomNode(int tag, const Color3B& c, uint8_t o, Node* n);
    Node* _node;
};

class RichElementNewLine : public RichElement {
public:
    static RichElementNewLine* create(int tag, const Color3B& color, uint8_t opacity);

private:
    RichElementNewLine(int tag, const Color3B& c, uint8_t o) : RichElement(Type::NEWLINE, tag, c, o) {}
};

class RichText : public Widget {
public:
    struct ElementEnd {
        float x = 0.f;
        int line = 1;
    };

    static RichText* create();
    bool init() override;
    std::string getDescription() const override { return "RichText"; }

    void pushBackElement(RichElement* element);
    void insertElement(RichElement* element, int index);
    void removeElement(int index);
    void removeElement(RichElement* element);
    const Vector<RichElement*>& getElements() const { return _elements; }
    void setVerticalSpace(float space);
    float getVerticalSpace() const { return _verticalSpace; }

    // Lays the elements out now (when anything changed since the last time).
    void formatText();
    // After formatText: where each element ends, in element order.
    const std::vector<ElementEnd>& getElementEnds() const { return _ends; }
    ElementEnd getElementEnd(size_t index) const { return index < _ends.size() ? _ends[index] : ElementEnd{}; }
    int getLineCount() const { return _lineCount; }
    // The laid-out size (before the content size rule).
    const Size& getLaidOutSize() const { return _laidOut; }

    void ignoreContentAdaptWithSize(bool ignore) override;
    void setContentSize(const Size& size) override;
    void visit(const std::function<void(Node*, const AffineTransform& world)>& fn,
               const AffineTransform& parentToWorld) override;

protected:
    RichText() = default;
    Widget* createCloneInstance() const override;
    void copySpecialProperties(const Widget* model) override;

    Vector<RichElement*> _elements;
    float _verticalSpace = 0.f;
    bool _dirty = true;
    std::vector<ElementEnd> _ends;
    int _lineCount = 0;
    Size _laidOut;
};

}  // namespace ui
}  // namespace engine
