/*
 * Supplies the UI layer's shared helpers: a process-wide current font, label and image styling,
 * moving the contents of one layout into another, and searches over node trees. After a layout is
 * loaded, fixCustomLabelRecursion walks it and lets flag bits in the custom tag and style text in
 * node names decide which widgets get a light sweep, an outline or the current font. Labels styled
 * without an explicit font fall back to the static font strings, so those must be set before the
 * styling runs. Debug file reading and clipboard access go through replaceable callbacks, which do
 * nothing until installed.
 */
#include "Common/UtilUI.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Common/PlatRandom.h"
#include "Common/UtilStr.h"
#include "engine/Armature.h"
#include "engine/ArmatureAnimation.h"
#include "engine/ArmatureDataManager.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Node.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/Label.h"
#include "engine/ui/Widget.h"
#include "engine/ui/Widgets.h"

using engine::Color3B;
using engine::Color4B;
using engine::Label;
using engine::Node;
using engine::Size;
using engine::Vec2;

// Fallback for TTF styling when no file is given. Change it through setCurrentFontTTF, because a
// direct write leaves FONT_POS_OFFSET at the value for the previous font.
std::string UtilUI::UTILUI_CURRENT_FONT_TTF = "fonts/SourceHanSans-Normal.otf";
std::string UtilUI::UTILUI_CURRENT_FONT_SYS = "\xCE\xA2\xC8\xED\xD1\xC5\xBA\xDA";
// Vertical correction in node units that belongs to the current TTF font; setTextPositionOffset
// adds it to a text's y.
float UtilUI::FONT_POS_OFFSET = 0.f;
const char* const UtilUI::UTILUI_EDITBOX_RET_CANCEL = "$RET_CANCEL";
std::string UtilUI::COMPONENT_NAME_EffStreamLight;

// ---- fonts and sizes ----------------------------------------------------------------------------

void UtilUI::setCurrentFontTTF(const std::string& path) {
    // The address test skips assigning the string to itself when a caller passes the static
    // member.
    if (&path != &UTILUI_CURRENT_FONT_TTF) UTILUI_CURRENT_FONT_TTF = path;
    // Recomputed on every call from the exact path text, so the same font reached through a
    // differently written path gets offset 0.
    FONT_POS_OFFSET = UTILUI_CURRENT_FONT_TTF == "fonts/NotoSerif-Regular.ttf" ? 5.f : 0.f;
}

std::string UtilUI::getCurrentFontTTF() { return UTILUI_CURRENT_FONT_TTF; }
void UtilUI::setCurrentFontSys(const std::string& name) {
    if (&name != &UTILUI_CURRENT_FONT_SYS) UTILUI_CURRENT_FONT_SYS = name;
}
std::string UtilUI::getCurrentFontSys() { return UTILUI_CURRENT_FONT_SYS; }

// Both device sizes are constants, so results computed from them do not follow the real screen.
Size UtilUI::getDeviceScreenResolutionSize() { return Size(1280.f, 720.f); }
Size UtilUI::getDeviceScreenSize() { return Size(1280.f, 720.f); }
Size UtilUI::getSafeWindowSize_KeepAspect(const Size& size) { return size; }
Size UtilUI::getSafeWindowSize_NoTaskBarAndTitleBar(const Size& size) { return size; }

// Appends the window scales that fit the screen, in ascending order, without clearing the list. A
// 1280x720 screen with a 640x360 design gives d = 2, hence 1, 1.25, 1.5 and 2. Scale 1 is offered
// even when the design does not fit.
void UtilUI::getWindowScaleSupoortList(const Size& screen, const Size& design, std::vector<float>& scales) {
    scales.push_back(1.f);
    // Written as a negated comparison so that NaN sizes are turned away along with zero and
    // negative ones.
    if (!(design.width > 0.f) || !(design.height > 0.f)) return;  // no ratio to offer more by
    const float d = std::fmin(screen.width / design.width, screen.height / design.height);
    // An infinite ratio would keep the loop below running forever.
    if (!std::isfinite(d)) return;
    // The ratio is rounded down to a quarter step; the added 0.01 lets an exact fit pass the
    // strict comparison, so d = 1.25 becomes 1.26 and is accepted.
    if (std::floor(d / 0.25f) * 0.25f + 0.01f > 1.25f) scales.push_back(1.25f);
    const float halves = std::floor(d / 0.5f) * 0.5f + 0.01f;
    for (float s = 1.5f; halves > s; s += 0.5f) scales.push_back(s);
}

float UtilUI::chooseWindowScaleSupport(const Size& screen, const Size& design, float wanted) {
    std::vector<float> scales;
    getWindowScaleSupoortList(screen, design, scales);
    // The last entry is the largest, and the list always holds at least 1. This is a cap, not a
    // snap to the list: with a maximum of 2, a wanted 3 becomes 2 while 1.3 stays 1.3.
    return std::fmin(wanted, scales.back());
}

void UtilUI::setCustomFont(engine::ui::Text* text) {
    if (text) text->setFontName(UTILUI_CURRENT_FONT_TTF);
}

void UtilUI::setTextPositionOffset(Node* text) {
    // The offset is added to the present position, so calling this twice on one text shifts it
    // twice.
    if (text) text->setPositionY(text->getPositionY() + FONT_POS_OFFSET);
}

// ---- custom tags --------------------------------------------------------------------------------

bool UtilUI::findHasCustomTag(const Node* node, int bits) {
    if (!node) return false;
    const int tag = node->getCustomTag();
    // A tag counts as a set of flags only when it is not negative and its low ten bits are zero;
    // 0x400 can match, 0x401 never does. Several bits may be asked for at once, and one of them
    // being set is enough.
    return (bits & tag) > 0 && tag >= 0 && (tag & 0x3FF) == 0;
}

bool UtilUI::hasCustomFlag(const Node* node, int bit) {
    if (!node) return false;
    const int tag = node->getCustomTag();
    // Same rule for what counts as a flag tag as in findHasCustomTag, so ordinary small tag
    // numbers are never mistaken for flags.
    return (tag & bit) != 0 && tag >= 0 && (tag & 0x3FF) == 0;
}

// ---- label styles -------------------------------------------------------------------------------

void UtilUI::setLabelSystemFontIsAntiAliasStyle(Label* label, bool antiAlias, bool, float fontSize,
                                                const std::string& fontName, engine::ui::Text* text) {
    if (!label) return;
    label->setAntiAliasEnabled(antiAlias);
    const std::string& font = fontName.empty() ? UTILUI_CURRENT_FONT_SYS : fontName;
    // With a widget the font goes through the widget, and the size loses its fraction (23.7
    // becomes 23). A bare label gets the size as given.
    if (text) {
        text->setFontName(font);
        text->setFontSize(float(int(fontSize)));
    } else {
        label->setSystemFontName(font);
        label->setSystemFontSize(fontSize);
    }
    label->setScale(1.f);
}

void UtilUI::setLabelSystemFontIsAntiAliasStyle(engine::ui::Text* text, bool antiAlias, bool flag, float fontSize,
                                                const std::string& fontName) {
    if (!text) return;
    // A widget without a label renderer passes null here, and the label form then returns before
    // touching the widget.
    setLabelSystemFontIsAntiAliasStyle(text->getLabelRenderer(), antiAlias, flag, fontSize, fontName, text);
}

void UtilUI::setLabelCustomFontIsAntiAliasStyle(Label* label, bool antiAlias, bool shadow, float fontSize,
                                                const std::string& fontFile) {
    if (!label) return;
    label->setAntiAliasEnabled(antiAlias);
    if (shadow) label->enableShadow(Color4B(76, 76, 76, 255), Size(2.f, -2.f), 1);
    // The size is cut to a whole number, and the fifth argument is the inverse of antiAlias, so
    // the two settings always change together.
    engine::TTFConfig config(fontFile.empty() ? UTILUI_CURRENT_FONT_TTF : fontFile, float(int(fontSize)),
                             engine::GlyphCollection::DYNAMIC, nullptr, !antiAlias, 0);
    label->setTTFConfig(config);
}

void UtilUI::setLabelCustomFontIsAntiAliasStyle(engine::ui::Text* text, bool antiAlias, bool shadow, float fontSize,
                                                const std::string& fontFile) {
    if (!text) return;
    setLabelCustomFontIsAntiAliasStyle(text->getLabelRenderer(), antiAlias, shadow, fontSize, fontFile);
}

void UtilUI::setCustomLabelColor(Node* node, const Color4B& fill, const Color4B& outline, int outlineSize) {
    auto* text = dynamic_cast<engine::ui::Text*>(node);
    if (!text || !text->getLabelRenderer()) return;
    Label* label = text->getLabelRenderer();
    // Alpha 0 in either colour means "leave this part as it is", which lets a caller change the
    // fill or the outline alone.
    if (fill.a != 0) text->setTextColor(fill);
    // A negative outlineSize keeps the size already in the label's font configuration.
    if (outline.a != 0)
        label->enableOutline(outline, outlineSize < 0 ? label->getTTFConfig().outlineSize : outlineSize);
}

namespace {
// Accepts exactly three integers. Callers test with this first because GetInt must not be called
// on a value of another type.
bool isColor3B(const rapidjson::Value& v) {
    if (!v.IsArray() || v.Size() != 3) return false;
    for (const rapidjson::Value& c : v.GetArray())
        if (!c.IsInt()) return false;
    return true;
}

// Tests for an object first, since FindMember requires one. The returned pointer refers into the
// document and is valid only while that document lives unchanged.
const rapidjson::Value* member(const rapidjson::Value& object, const char* name) {
    if (!object.IsObject()) return nullptr;
    auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}
}  // namespace

Color3B UtilUI::readColor3B(const rapidjson::Value& document, const char* name) {
    const rapidjson::Value* v = member(document, name);
    if (!v || !isColor3B(*v)) return Color3B::BLACK;
    // Each component keeps its low eight bits rather than being clamped: 256 becomes 0 and -1
    // becomes 255.
    return Color3B(uint8_t((*v)[0].GetInt() & 0xFF), uint8_t((*v)[1].GetInt() & 0xFF),
                   uint8_t((*v)[2].GetInt() & 0xFF));
}

// Reads a style from the widget's name. After the first '+', the name holds JSON with '/' in place
// of quotes: "title+{/fill/:[255,0,0],/r/:2}" leaves the name "title" and gives a red fill with
// outline size 2. Absent colours are black and an absent size is 0. Texts with a negative custom
// tag are left alone.
void UtilUI::HandleCustomLabel(Node* node) {
    auto* text = dynamic_cast<engine::ui::Text*>(node);
    if (!text || text->getCustomTag() < 0) return;
    Label* label = text->getLabelRenderer();
    const std::string name = text->getName();
    const size_t plus = name.find('+');
    if (plus != std::string::npos) {
        std::string tail = name.substr(plus + 1);
        replace_all_distinct(tail, "/", "\"");
        // The name is shortened before parsing, so even a broken style leaves the plain name for
        // lookups, and a second pass finds no '+' and does not apply the style again.
        text->setName(name.substr(0, plus));
        rapidjson::Document style;
        style.Parse(tail.c_str(), tail.size());
        // Returning here also skips the custom font flag at the end of the method.
        if (style.HasParseError() || !style.IsObject()) return;
        // Members of the wrong type or size leave the widget unstyled, as a broken tail does.
        const rapidjson::Value* fillValue = member(style, "fill");
        const rapidjson::Value* strokeValue = member(style, "stroke");
        const rapidjson::Value* sizeValue = member(style, "r");
        // All members are checked before the label is touched, so it gets the whole style or none
        // of it.
        if ((fillValue && !isColor3B(*fillValue)) || (strokeValue && !isColor3B(*strokeValue)) ||
            (sizeValue && !sizeValue->IsInt()))
            return;
        const Color3B fill = fillValue ? readColor3B(style, "fill") : Color3B::BLACK;
        const Color3B stroke = strokeValue ? readColor3B(style, "stroke") : Color3B::BLACK;
        const int outline = sizeValue ? sizeValue->GetInt() : 0;
        if (label) {
            text->setColor(Color3B::WHITE);
            label->setTTFConfig(engine::TTFConfig(UTILUI_CURRENT_FONT_TTF, text->getFontSize()));
            label->setTextColor(Color4B(fill.r, fill.g, fill.b, 255));
            label->enableOutline(Color4B(stroke.r, stroke.g, stroke.b, 255), outline);
        }
    }
    // Works without a '+' in the name: the flag alone is enough to switch the label to the current
    // TTF font.
    if (label && hasCustomFlag(text, CUSTOM_TAG_BIT_CUSTOM_FONT))
        label->setTTFConfig(engine::TTFConfig(UTILUI_CURRENT_FONT_TTF, text->getFontSize()));
}

// ---- the light sweep ----------------------------------------------------------------------------

void UtilUI::setCustomButtonEffectStreamLight(engine::ui::Widget* widget, bool on) {
    // Shows or hides the sweep, building it at the first request to show it. Later calls find the
    // panel by its child name and only change its visibility, so that name must stay the same in
    // the lookup and in the construction.
    if (!widget) return;
    bool show = on;
    // A button that is not bright never shows the sweep, even when the caller asks for it.
    if (auto* button = dynamic_cast<engine::ui::Button*>(widget)) show = on && button->isBright();
    Node* sweep = widget->getChildByName("eff_stream_light");
    if (!show) {
        if (sweep) sweep->setVisible(false);
        return;
    }
    if (!sweep) {
        const Size size = widget->getContentSize();
        engine::ui::Layout* panel = engine::ui::Layout::create();
        panel->setName("eff_stream_light");
        panel->setScale(1.f);
        // The clipping panel is smaller than the widget and centred in it: a 200x50 widget gets a
        // 172x40 panel at (14, 5).
        const Size panelSize(size.width * 0.86f, size.height * 0.8f);
        panel->setContentSize(panelSize);
        panel->setClippingEnabled(true);
        panel->setAnchorPoint(Vec2(0.f, 0.f));
        panel->setPosition((size.width - panelSize.width) / 2.f, (size.height - panelSize.height) / 2.f);
        // The armature data has to be registered before the armature is created by name.
        engine::ArmatureDataManager::getInstance()->addArmatureFileInfo(
            "common/ui/uiarma/eff_ui_buttonlight_01.ExportJson");
        if (engine::Armature* light = engine::Armature::create("eff_ui_buttonlight_01")) {
            light->setTag(1);
            panel->addChild(light);
            const float exportScale = light->getArmatureData() ? light->getArmatureData()->scale : 1.f;
            // Dividing by the scale stored in the armature data cancels it out; the test keeps a
            // zero or negative value from reaching the division.
            if (exportScale > 0.f) {
                light->setScaleX(light->getScaleX() / exportScale);
                light->setScaleY(light->getScaleY() / exportScale);
            }
            light->setPosition(panelSize.width / 2.f, panelSize.height / 2.f);
            widget->addChild(panel);
            light->getAnimation()->playWithIndex(0);
        } else {
            widget->addChild(panel);  // built once even without its picture
        }
        sweep = panel;
    }
    sweep->setVisible(true);
}

void UtilUI::setEffectStreamLightEnabled(engine::ui::Widget* widget, bool on) {
    setCustomButtonEffectStreamLight(widget, on);
}

void UtilUI::HandleCustomWidget(Node* node) {
    auto* widget = dynamic_cast<engine::ui::Widget*>(node);
    if (widget && hasCustomFlag(widget, CUSTOM_TAG_BIT_STREAM_LIGHT)) setCustomButtonEffectStreamLight(widget, true);
}

void UtilUI::fixCustomLabelRecursion(Node* node) {
    if (!node) return;
    HandleCustomWidget(node);
    HandleCustomLabel(node);
    // Copied after both handlers have run, so a sweep panel just added is part of the walk.
    engine::Vector<Node*> children = node->getChildren();  // the sweep may add a child
    for (Node* child : children) fixCustomLabelRecursion(child);
}

// ---- layouts ------------------------------------------------------------------------------------

void UtilUI::takeUi(Node* layout, Node* target) {
    // Moves the children and the geometry of layout into target and leaves layout empty but alive.
    // Children already in target stay there.
    if (!layout || !target || layout == target) return;
    target->setContentSize(layout->getContentSize());
    target->setAnchorPoint(layout->getAnchorPoint());
    target->setPosition(layout->getPosition());
    // This copy holds references, which keep the children alive between their removal and their
    // insertion into target.
    engine::Vector<Node*> children = layout->getChildren();
    // Removal runs from the end, so the remaining indexes stay valid, and passes false so that the
    // children are not cleaned up while they move.
    for (size_t i = children.size(); i-- > 0;) layout->removeChild(children.at(i), false);
    // Adding in the original order with the original z keeps siblings of equal z in their old
    // drawing order.
    for (Node* child : children) target->addChild(child, child->getLocalZOrder());
    auto* from = dynamic_cast<engine::ui::Layout*>(layout);
    auto* to = dynamic_cast<engine::ui::Layout*>(target);
    if (!from || !to) return;
    to->setTouchEnabled(from->isTouchEnabled());
    to->setBackGroundColorType(from->getBackGroundColorType());
    to->setBackGroundColorOpacity(from->getBackGroundColorOpacity());
    to->setBackGroundColorVector(from->getBackGroundColorVector());
    // The colour is read with the getter that suits the background type; for other types no colour
    // is copied.
    if (from->getBackGroundColorType() == engine::ui::Layout::BackGroundColorType::SOLID)
        to->setBackGroundColor(from->getBackGroundColor());
    else if (from->getBackGroundColorType() == engine::ui::Layout::BackGroundColorType::GRADIENT)
        to->setBackGroundColor(from->getBackGroundStartColor(), from->getBackGroundEndColor());
}

void UtilUI::setIsEnableAntiAlias_node(Node* node, bool on) {
    // Treats the descendants, not the node itself. The setting belongs to the texture, so other
    // images drawn from the same texture change too.
    if (!node) return;
    for (Node* child : node->getChildren()) {
        if (auto* image = dynamic_cast<engine::ui::ImageView*>(child))
            if (image->getRenderer()) setIsEnableAntiAlias_texture(image->getRenderer()->getTexture(), on);
        setIsEnableAntiAlias_node(child, on);
    }
}

std::string UtilUI::showInputEditBox(const std::string& text, const std::string& title,
                                     const std::string& placeholder) {
    engine::ui::EditBox* box = engine::ui::EditBox::create(Size(200.f, 40.f), "");
    // Without an edit box the caller gets its own text back, as if nothing had been edited.
    if (!box) return text;
    box->setTitle(title);
    box->setPlaceHolder(placeholder);
    box->setText(text);
    box->openKeyboard();
    return box->getText();
}

Label* UtilUI::createDebugLabel(Node* parent) {
    Label* label = Label::createWithSystemFont("", UTILUI_CURRENT_FONT_SYS, 20.f);
    if (!label) return nullptr;
    label->setTag(98765);
    // The anchor is the top left corner, so added lines of text grow downwards from y = 600.
    label->setAnchorPoint(Vec2(0.f, 1.f));
    label->setPosition(0.f, 600.f);
    // With a null parent the label is returned unattached, and the caller must add it to a node.
    if (parent) parent->addChild(label, 9999999);
    return label;
}

// ---- texture filtering --------------------------------------------------------------------------

void UtilUI::setIsEnableAntiAlias_texture(engine::Texture2D* texture, bool on) {
    if (!texture) return;
    if (on) texture->setAntiAliasTexParameters();
    else texture->setAliasTexParameters();
}

bool UtilUI::setIsEnableAntiAlias_image(const std::string& imagePath, bool on) {
    engine::Texture2D* texture = engine::Director::getInstance()->getTextureCache()->addImage(imagePath);
    if (!texture) return false;
    setIsEnableAntiAlias_texture(texture, on);
    return true;
}

void UtilUI::setIsEnableAntiAlias_exportjson(const std::string& exportPath, bool on) {
    const size_t dot = exportPath.rfind('.');
    // Builds the name of the sheet with number 0: "ui/a.ExportJson" gives "ui/a0.png". A sheet
    // that cannot be loaded is silently passed over.
    const std::string sheet = (dot == std::string::npos ? exportPath : exportPath.substr(0, dot)) + "0.png";
    setIsEnableAntiAlias_image(sheet, on);
}

// ---- node trees ---------------------------------------------------------------------------------

void UtilUI::travelNodes(Node* node, TravelParam& param, int depth) {
    // Visits the descendants depth first, each parent before its children, and never the starting
    // node. Started at depth 0, a maxDepth of 0 reaches the direct children, 1 also their
    // children, and a negative value has no limit. Neither count nor stop is reset here, so a
    // reused param carries them over.
    if (!node || !param.visitor) return;
    engine::Vector<Node*> children = node->getChildren();  // retained: a visitor may rearrange the tree
    for (Node* child : children) {
        switch (param.visitor(child)) {
            case TravelParam::COUNTED: ++param.count; break;
            case TravelParam::STOP: param.stop = true; break;
            default: break;
        }
        if (param.stop) return;
        if (param.maxDepth < 0 || depth < param.maxDepth) {
            travelNodes(child, param, depth + 1);
            // A stop raised deeper down has to end this loop as well, or the remaining siblings
            // would still be visited.
            if (param.stop) return;
        }
    }
}

void UtilUI::getChildrenByTagsBatch(Node* node, const std::set<int>& tags, std::map<int, Node*>& out) {
    if (!node) return;
    // Looks at direct children only. emplace does not overwrite, so the first child with a given
    // tag wins, as does an entry already in the map.
    for (Node* child : node->getChildren())
        if (tags.count(child->getTag())) out.emplace(child->getTag(), child);
}

int UtilUI::findRoleBigFace2FromMovements(const engine::Armature* armature, eModeBigFace mode) {
    if (!armature || !armature->getAnimation()) return 0;
    const engine::AnimationData* data = armature->getAnimation()->getAnimationData();
    if (!data) return 0;
    int result = 0;
    // The last name containing "face#" decides the result. "face#2 card#3 story#4" gives 2 in face
    // mode, 6 in card mode and 8 in story mode.
    for (const std::string& name : data->movementNames) {
        if (name.find("face#") == std::string::npos) continue;
        int face = 0, card = 0, story = 0;
        // Scanning stops at the first mismatch and the numbers not reached stay 0, so a name
        // without a card part yields 0 in card mode.
        std::sscanf(name.c_str(), "face#%d card#%d story#%d", &face, &card, &story);
        switch (mode) {
            case BIGFACE_FACE: result = face; break;
            // The product is formed in 64 bits because two large int values could overflow, which
            // is undefined for signed numbers.
            case BIGFACE_FACE_CARD: result = int(int64_t(face) * card); break;
            case BIGFACE_FACE_STORY: result = int(int64_t(face) * story); break;
            default: result = 0; break;
        }
    }
    return result;
}

bool UtilUI::readFileVector(const std::string& path, std::vector<std::string>& lines, bool skipComments) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    // A missing file is the only case that returns false; an empty one returns true and adds
    // nothing. Lines are appended to what the caller's list already holds.
    if (!files->isFileExist(path)) return false;
    std::string text = files->getStringFromFile(path);
    std::string plain;
    plain.reserve(text.size());
    // Dropping carriage returns first makes a blank line of a CRLF file truly empty, so the test
    // below can skip it.
    for (char c : text)
        if (c != '\r') plain.push_back(c);
    std::vector<std::string> pieces;
    strSplit(plain, "\n", pieces);
    for (const std::string& piece : pieces) {
        if (piece.empty()) continue;
        // A comment needs '#' as its very first character; an indented one is kept as data.
        if (skipComments && piece[0] == '#') continue;
        lines.push_back(piece);
    }
    return true;
}

namespace {

// Built on first use, so a reader can be installed even while other static objects are still being
// initialised.
UtilUI::DebugFileReader& debugFileReader() {
    static UtilUI::DebugFileReader reader;
    return reader;
}

UtilUI::Clipboard& clipboard() {
    static UtilUI::Clipboard c;
    return c;
}

}  // namespace

bool UtilUI::readDebugFileMap(const std::string& path, std::map<std::string, std::string>& values) {
    const DebugFileReader& reader = debugFileReader();
    // Without an installed reader the map is left untouched and the result is false.
    return reader ? reader(path, values) : false;
}

UtilUI::DebugFileReader UtilUI::setDebugFileReader(DebugFileReader reader) {
    // The previous reader is handed back so that a caller can replace it for a while and then
    // restore it.
    DebugFileReader old = std::move(debugFileReader());
    debugFileReader() = std::move(reader);
    return old;
}

std::string& UtilUI::replace_all_distinct(std::string& text, const std::string& pattern,
                                          const std::string& replacement) {
    // An empty pattern matches at every position, so the loop would never end.
    if (pattern.empty()) return text;
    // The search resumes behind the inserted text, so a replacement that contains the pattern is
    // not replaced again: "a" to "aa" turns "aba" into "aabaa".
    for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + replacement.size()))
        text.replace(at, pattern.size(), replacement);
    return text;
}

uint16_t UtilUI::getRand(uint16_t n) {
    // A range of zero has no valid result; 0xFFFF marks that case and the generator is not called.
    if (n == 0) return 0xFFFF;
    return uint16_t(PlatRangeRand(short(n)));
}

void UtilUI::putStringToClipboard(const std::string& text) {
    // put and get are tested separately, so a clipboard with just one of them works; a missing get
    // reads as an empty text.
    if (clipboard().put) clipboard().put(text);
}

std::string UtilUI::getStringFromClipboard() { return clipboard().get ? clipboard().get() : std::string(); }

UtilUI::Clipboard UtilUI::setClipboard(Clipboard c) {
    Clipboard old = std::move(clipboard());
    clipboard() = std::move(c);
    return old;
}

// ---- debug aids ---------------------------------------------------------------------------------

void UtilUI::lookNodeRect(const Node* node, Node* layer, int z) {
    if (!node || !layer) return;
    const Size& size = node->getContentSize();
    const Vec2 corners[2] = {Vec2(0.f, 0.f), Vec2(node->getScaleX() * size.width, node->getScaleY() * size.height)};
    // Adds two new markers to the layer at each call and keeps no record of them, so removing them
    // is up to the caller.
    for (const Vec2& corner : corners) {
        engine::Sprite* marker = engine::Sprite::create("common/ui/msgBox/bg_black.png");
        if (!marker) return;
        // The point goes through world space because node and layer may sit in different branches
        // of the tree.
        marker->setPosition(layer->convertToNodeSpace(node->convertToWorldSpaceAR(corner)));
        layer->addChild(marker, z);
    }
}

namespace {
void searchBelow(Node* node, const std::string& path, int level, int depth, std::vector<std::string>& out) {
    // Depth counts the levels below the top node: 0 or less lists nothing here, 1 lists the direct
    // children.
    if (level >= depth) return;
    for (Node* child : node->getChildren()) {
        std::string childPath = path + "->@" + child->getName();
        out.push_back(childPath);
        searchBelow(child, childPath, level + 1, depth, out);
    }
}
}  // namespace

// Returns one path per node, parents before their children, such as "@root", "@root->@a",
// "@root->@a->@b" for depth 2. The top node is listed at any depth, and a null node gives an empty
// list.
std::vector<std::string> UtilUI::searchNodeTree(Node* node, int depth) {
    std::vector<std::string> out;
    if (!node) return out;
    const std::string top = "@" + node->getName();
    out.push_back(top);
    searchBelow(node, top, 0, depth, out);
    return out;
}
