#pragma once
// Static helpers for the screens built from UI layouts: the current fonts, screen and window
// sizes, texture filtering for a layout's sheet, an image or a texture, tree walks, line files,
// and the small stand-ins of this platform (clipboard, debug file).
//
// Style tail: a text widget's name may carry its label style after the first '+', a JSON object
// with every double quote written as '/': 'lb_title+{/fill/:[255,230,120],/stroke/:[60,20,0],/r/:2}'
// ("fill" and "stroke" [r, g, b], "r" the outline size). HandleCustomLabel renames the widget to
// the part before the '+' and styles it; a tail that is not such an object leaves it unstyled.
//
// Custom tag (Node::getCustomTag): bits 0-9 a kind number, bits 10-30 flags, a negative tag has
// no flags. A flag counts only on a tag whose kind bits are all clear: bit 20 marks a text that
// uses the current TTF font, bit 21 a button that shows the light sweep.
//
// Main thread only; the font values are process-wide.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "engine/Types.h"

namespace engine {
class Armature;
class Label;
class Node;
class Texture2D;
namespace ui {
class Text;
class Widget;
}  // namespace ui
}  // namespace engine

class UtilUI {
public:
    UtilUI() = delete;

    static constexpr int CUSTOM_TAG_BIT_CUSTOM_FONT = 1 << 20;
    static constexpr int CUSTOM_TAG_BIT_STREAM_LIGHT = 1 << 21;

    static std::string UTILUI_CURRENT_FONT_TTF;          // "fonts/SourceHanSans-Normal.otf"
    static std::string UTILUI_CURRENT_FONT_SYS;          // the system font's name in GBK
    static float FONT_POS_OFFSET;                        // 5 while the TTF font is the serif one, else 0
    static const char* const UTILUI_EDITBOX_RET_CANCEL;  // "$RET_CANCEL"
    static std::string COMPONENT_NAME_EffStreamLight;

    // ---- fonts and sizes -------------------------------------------------------------------
    static void setCurrentFontTTF(const std::string& path);
    static std::string getCurrentFontTTF();
    static void setCurrentFontSys(const std::string& name);
    static std::string getCurrentFontSys();

    static engine::Size getDeviceScreenResolutionSize();  // the design size 1280 x 720
    static engine::Size getDeviceScreenSize();            // 1280 x 720 here
    static engine::Size getSafeWindowSize_KeepAspect(const engine::Size& size);
    static engine::Size getSafeWindowSize_NoTaskBarAndTitleBar(const engine::Size& size);
    // Appends the window scales the screen offers for the design: 1, then 1.25 when the ratio
    // (rounded down to a quarter) reaches past it, then 1.5, 2, 2.5, ... while the ratio (rounded
    // down to a half) reaches past them.
    static void getWindowScaleSupoortList(const engine::Size& screen, const engine::Size& design,
                                          std::vector<float>& scales);
    // The wanted scale, at most the largest one offered.
    static float chooseWindowScaleSupport(const engine::Size& screen, const engine::Size& design, float wanted);

    static void setCustomFont(engine::ui::Text* text);
    // Raises a text widget by FONT_POS_OFFSET.
    static void setTextPositionOffset(engine::Node* text);

    // ---- label styles --------------------------------------------------------------------------
    // Anti-aliasing and a system font (the current one for an empty name); with a text widget its
    // font name and integer size are set, else the label's. The label's scale becomes 1.
    static void setLabelSystemFontIsAntiAliasStyle(engine::Label* label, bool antiAlias, bool flag, float fontSize,
                                                   const std::string& fontName, engine::ui::Text* text = nullptr);
    static void setLabelSystemFontIsAntiAliasStyle(engine::ui::Text* text, bool antiAlias, bool flag, float fontSize,
                                                   const std::string& fontName);
    // Anti-aliasing, an optional grey shadow, and a TTF configuration of the font file (the
    // current one for an empty name) at the integer size, distance field exactly when not
    // anti-aliased.
    static void setLabelCustomFontIsAntiAliasStyle(engine::Label* label, bool antiAlias, bool shadow, float fontSize,
                                                   const std::string& fontFile);
    static void setLabelCustomFontIsAntiAliasStyle(engine::ui::Text* text, bool antiAlias, bool shadow, float fontSize,
                                                   const std::string& fontFile);
    // On a text widget: a fill with alpha becomes the text colour; an outline with alpha is
    // enabled at the size (a negative size: the TTF configuration's).
    static void setCustomLabelColor(engine::Node* node, const engine::Color4B& fill, const engine::Color4B& outline,
                                    int outlineSize);
    // Styles one text widget from its name's style tail and its custom tag.
    static void HandleCustomLabel(engine::Node* node);
    // The [r, g, b] member (the low byte of each integer); black when it is not such an array.
    static engine::Color3B readColor3B(const rapidjson::Value& document, const char* name);

    // ---- the light sweep on buttons ------------------------------------------------------------
    // Shows (building it once) or hides the looping sweep "eff_stream_light" over the widget; a
    // button shows it only while bright.
    static void setCustomButtonEffectStreamLight(engine::ui::Widget* widget, bool on);
    static void setEffectStreamLightEnabled(engine::ui::Widget* widget, bool on);
    // The sweep on for a widget whose custom tag carries bit 21.
    static void HandleCustomWidget(engine::Node* node);
    // HandleCustomWidget and HandleCustomLabel over the node and its descendants, parents first.
    static void fixCustomLabelRecursion(engine::Node* node);

    // ---- layouts -------------------------------------------------------------------------------
    // Moves a loaded layout's content (size, anchor, position, children in order and, onto a
    // panel, the touch switch and background) onto the target.
    static void takeUi(engine::Node* layout, engine::Node* target);
    // Texture filtering of every picture widget below the node.
    static void setIsEnableAntiAlias_node(engine::Node* node, bool on);

    // An edit box of 200 x 40 with the texts, opened at once; its text when the call returns.
    static std::string showInputEditBox(const std::string& text, const std::string& title,
                                        const std::string& placeholder);
    // An empty label (tag 98765, system font size 20, anchor (0, 1), at (0, 600)) on the parent at
    // z-order 9999999.
    static engine::Label* createDebugLabel(engine::Node* parent);

    // ---- custom tags ---------------------------------------------------------------------------
    // (bits & tag) > 0 on a tag with bit 31 and the kind bits clear.
    static bool findHasCustomTag(const engine::Node* node, int bits);
    // The flag alone on a tag with bit 31 and the kind bits clear.
    static bool hasCustomFlag(const engine::Node* node, int bit);

    // ---- texture filtering (linear when on, nearest when off) ---------------------------------
    // The first sheet of a layout or armature export: the path before its last '.' and "0.png".
    static void setIsEnableAntiAlias_exportjson(const std::string& exportPath, bool on);
    // False when the image cannot be loaded.
    static bool setIsEnableAntiAlias_image(const std::string& imagePath, bool on);
    static void setIsEnableAntiAlias_texture(engine::Texture2D* texture, bool on);

    // ---- node trees ----------------------------------------------------------------------------
    struct TravelParam {
        enum eRetType { COUNTED = 0, NOT_COUNTED = 1, STOP = 2 };
        bool stop = false;
        std::function<eRetType(engine::Node*)> visitor;
        int32_t count = 0;      // visits answered COUNTED
        int32_t maxDepth = -1;  // negative: no limit; 0: the direct children only
    };
    // Depth first over the node's descendants (children in order, each before its own).
    static void travelNodes(engine::Node* node, TravelParam& param, int depth = 0);
    // Direct children whose tag is in the set; the first child with a tag wins.
    static void getChildrenByTagsBatch(engine::Node* node, const std::set<int>& tags,
                                       std::map<int, engine::Node*>& out);

    enum eModeBigFace { BIGFACE_FACE = 0, BIGFACE_FACE_CARD = 1, BIGFACE_FACE_STORY = 2 };
    // From the last movement name holding "face#", read as "face#%d card#%d story#%d": face, face x
    // card or face x story by the mode; 0 when no name holds it. A missing number reads as 0.
    static int findRoleBigFace2FromMovements(const engine::Armature* armature, eModeBigFace mode);

    // Lines of a text file (carriage returns dropped), appended without the empty ones and, when
    // asked, without those starting with '#'. False, with the list untouched, for a missing file.
    static bool readFileVector(const std::string& path, std::vector<std::string>& lines, bool skipComments);
    // No debug file on this platform: false, the map untouched. A test may install a reader in its
    // place (null puts the platform's back); the previous reader is returned.
    static bool readDebugFileMap(const std::string& path, std::map<std::string, std::string>& values);
    using DebugFileReader = std::function<bool(const std::string& path, std::map<std::string, std::string>& values)>;
    static DebugFileReader setDebugFileReader(DebugFileReader reader);

    // Every occurrence, left to right, without overlap; an empty pattern changes nothing.
    static std::string& replace_all_distinct(std::string& text, const std::string& pattern,
                                             const std::string& replacement);

    // 0 .. n - 1 from the shared generator; 0xFFFF for 0.
    static uint16_t getRand(uint16_t n);
    static void putStringToClipboard(const std::string& text);  // nothing here
    static std::string getStringFromClipboard();                // "" here
    // A clipboard in place of the platform's (empty members: the platform's put or get); the
    // previous one is returned.
    struct Clipboard {
        std::function<void(const std::string&)> put;
        std::function<std::string()> get;
    };
    static Clipboard setClipboard(Clipboard clipboard);

    // ---- debug aids ----------------------------------------------------------------------------
    // Two markers ("common/ui/msgBox/bg_black.png") on `layer` at z: at the node's anchor and at
    // its scaled top-right corner relative to the anchor.
    static void lookNodeRect(const engine::Node* node, engine::Node* layer, int z);
    // Path texts of the subtree down to the depth: "@name" for the node, then parent path, "->",
    // "@name" below it. Returned for whoever wants to look; nothing is shown.
    static std::vector<std::string> searchNodeTree(engine::Node* node, int depth);
};
