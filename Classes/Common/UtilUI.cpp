#include "Common/UtilUI.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Common/PlatRandom.h"
#include "Common/UtilStr.h"
#include "engine/Armature.h"
#include "engine/ArmatureAnimation.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Node.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"

using engine::Node;
using engine::Size;
using engine::Vec2;

std::string UtilUI::UTILUI_CURRENT_FONT_TTF = "fonts/SourceHanSans-Normal.otf";
std::string UtilUI::UTILUI_CURRENT_FONT_SYS = "\xCE\xA2\xC8\xED\xD1\xC5\xBA\xDA";
float UtilUI::FONT_POS_OFFSET = 0.f;
const char* const UtilUI::UTILUI_EDITBOX_RET_CANCEL = "$RET_CANCEL";
std::string UtilUI::COMPONENT_NAME_EffStreamLight;

// ---- fonts and sizes ----------------------------------------------------------------------------

void UtilUI::setCurrentFontTTF(const std::string& path) {
    if (&path != &UTILUI_CURRENT_FONT_TTF) UTILUI_CURRENT_FONT_TTF = path;
    FONT_POS_OFFSET = UTILUI_CURRENT_FONT_TTF == "fonts/NotoSerif-Regular.ttf" ? 5.f : 0.f;
}

std::string UtilUI::getCurrentFontTTF() { return UTILUI_CURRENT_FONT_TTF; }
void UtilUI::setCurrentFontSys(const std::string& name) {
    if (&name != &UTILUI_CURRENT_FONT_SYS) UTILUI_CURRENT_FONT_SYS = name;
}
std::string UtilUI::getCurrentFontSys() { return UTILUI_CURRENT_FONT_SYS; }

Size UtilUI::getDeviceScreenResolutionSize() { return Size(1280.f, 720.f); }
Size UtilUI::getDeviceScreenSize() { return Size(1280.f, 720.f); }
Size UtilUI::getSafeWindowSize_KeepAspect(const Size& size) { return size; }
Size UtilUI::getSafeWindowSize_NoTaskBarAndTitleBar(const Size& size) { return size; }

void UtilUI::getWindowScaleSupoortList(const Size& screen, const Size& design, std::vector<float>& scales) {
    scales.push_back(1.f);
    if (!(design.width > 0.f) || !(design.height > 0.f)) return;  // no ratio to offer more by
    const float d = std::fmin(screen.width / design.width, screen.height / design.height);
    if (!std::isfinite(d)) return;
    if (std::floor(d / 0.25f) * 0.25f + 0.01f > 1.25f) scales.push_back(1.25f);
    const float halves = std::floor(d / 0.5f) * 0.5f + 0.01f;
    for (float s = 1.5f; halves > s; s += 0.5f) scales.push_back(s);
}

float UtilUI::chooseWindowScaleSupport(const Size& screen, const Size& design, float wanted) {
    std::vector<float> scales;
    getWindowScaleSupoortList(screen, design, scales);
    return std::fmin(wanted, scales.back());
}

// ---- custom tags --------------------------------------------------------------------------------

bool UtilUI::findHasCustomTag(const Node* node, int bits) {
    if (!node) return false;
    const int tag = node->getCustomTag();
    return (bits & tag) > 0 && tag >= 0 && (tag & 0x3FF) == 0;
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
    const std::string sheet = (dot == std::string::npos ? exportPath : exportPath.substr(0, dot)) + "0.png";
    setIsEnableAntiAlias_image(sheet, on);
}

// ---- node trees ---------------------------------------------------------------------------------

void UtilUI::travelNodes(Node* node, TravelParam& param, int depth) {
    if (!node || !param.visitor) return;
    engine::Vector<Node*> children = node->getChildren();  // retained: a visitor may rearrange the tree
    for (Node* child : children) {
        switch (param.visitor(child)) {
        case TravelParam::COUNTED:
            ++param.count;
            break;
        case TravelParam::STOP:
            param.stop = true;
            break;
        default:
            break;
        }
        if (param.stop) return;
        if (param.maxDepth < 0 || depth < param.maxDepth) {
            travelNodes(child, param, depth + 1);
            if (param.stop) return;
        }
    }
}

void UtilUI::getChildrenByTagsBatch(Node* node, const std::set<int>& tags, std::map<int, Node*>& out) {
    if (!node) return;
    for (Node* child : node->getChildren())
        if (tags.count(child->getTag())) out.emplace(child->getTag(), child);
}

int UtilUI::findRoleBigFace2FromMovements(const engine::Armature* armature, eModeBigFace mode) {
    if (!armature || !armature->getAnimation()) return 0;
    const engine::AnimationData* data = armature->getAnimation()->getAnimationData();
    if (!data) return 0;
    int result = 0;
    for (const std::string& name : data->movementNames) {
        if (name.find("face#") == std::string::npos) continue;
        int face = 0, card = 0, story = 0;
        std::sscanf(name.c_str(), "face#%d card#%d story#%d", &face, &card, &story);
        switch (mode) {
        case BIGFACE_FACE:
            result = face;
            break;
        case BIGFACE_FACE_CARD:
            result = int(int64_t(face) * card);
            break;
        case BIGFACE_FACE_STORY:
            result = int(int64_t(face) * story);
            break;
        default:
            result = 0;
            break;
        }
    }
    return result;
}

bool UtilUI::readFileVector(const std::string& path, std::vector<std::string>& lines, bool skipComments) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    if (!files->isFileExist(path)) return false;
    std::string text = files->getStringFromFile(path);
    std::string plain;
    plain.reserve(text.size());
    for (char c : text)
        if (c != '\r') plain.push_back(c);
    std::vector<std::string> pieces;
    strSplit(plain, "\n", pieces);
    for (const std::string& piece : pieces) {
        if (piece.empty()) continue;
        if (skipComments && piece[0] == '#') continue;
        lines.push_back(piece);
    }
    return true;
}

bool UtilUI::readDebugFileMap(const std::string&, std::map<std::string, std::string>&) { return false; }

std::string& UtilUI::replace_all_distinct(std::string& text, const std::string& pattern, const std::string& replacement) {
    if (pattern.empty()) return text;
    for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + replacement.size()))
        text.replace(at, pattern.size(), replacement);
    return text;
}

uint16_t UtilUI::getRand(uint16_t n) {
    if (n == 0) return 0xFFFF;
    return uint16_t(PlatRangeRand(short(n)));
}

void UtilUI::putStringToClipboard(const std::string&) {}
std::string UtilUI::getStringFromClipboard() { return std::string(); }

// ---- debug aids ---------------------------------------------------------------------------------

void UtilUI::lookNodeRect(const Node* node, Node* layer, int z) {
    if (!node || !layer) return;
    const Size& size = node->getContentSize();
    const Vec2 corners[2] = {Vec2(0.f, 0.f), Vec2(node->getScaleX() * size.width, node->getScaleY() * size.height)};
    for (const Vec2& corner : corners) {
        engine::Sprite* marker = engine::Sprite::create("common/ui/msgBox/bg_black.png");
        if (!marker) return;
        marker->setPosition(layer->convertToNodeSpace(node->convertToWorldSpaceAR(corner)));
        layer->addChild(marker, z);
    }
}

namespace {
void searchBelow(Node* node, const std::string& path, int level, int depth, std::vector<std::string>& out) {
    if (level >= depth) return;
    for (Node* child : node->getChildren()) {
        std::string childPath = path + "->@" + child->getName();
        out.push_back(childPath);
        searchBelow(child, childPath, level + 1, depth, out);
    }
}
}  // namespace

std::vector<std::string> UtilUI::searchNodeTree(Node* node, int depth) {
    std::vector<std::string> out;
    if (!node) return out;
    const std::string top = "@" + node->getName();
    out.push_back(top);
    searchBelow(node, top, 0, depth, out);
    return out;
}
