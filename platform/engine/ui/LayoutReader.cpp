/*
 * Turns layout JSON into a live widget tree, or refuses the layout at its first content error.
 * GUIReader checks the format tag, version, root and design size, loads the sprite sheets, and
 * then hands the root object to a Builder, which recurses through the children. For a widget the
 * Builder sets the size, then the members of its kind, then the common members, then the children.
 * A bad member throws Refused from whatever depth it sits at, and widgetFromJsonString turns that
 * into the stored reason, a log line and, if wanted, a message box. The sheets have to be loaded
 * before the tree so that frame names can be resolved.
 */
#include "engine/ui/LayoutReader.h"

#include <rapidjson/document.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/MessageBox.h"
#include "engine/Sprite.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Widgets.h"

namespace {
// A file a layout names, relative to the layout's folder: "." and ".." steps are taken here (the
// file layer looks names up as they are), so "../MultiLanguageText/a.png" beside
// "game_field/ui/GameSelect/" is "game_field/ui/MultiLanguageText/a.png". A ".." above the
// folder's root stays in the name, which then names no file of the package.
std::string besideLayout(const std::string& folder, const std::string& file) {
    // Both walks share this stack, so a ".." that opens the file's path pops a step pushed by the
    // folder's path.
    std::vector<std::string> parts;
    auto walk = [&parts](const std::string& path) {
        size_t from = 0;
        // The test admits from == size: a path ending in "/" then gives one last empty part, which
        // is skipped below. Without a closing slash, "a/b" moves from through 0, 2 and 4, and
        // stops since 4 is past the size of 3.
        while (from <= path.size()) {
            size_t slash = path.find('/', from);
            if (slash == std::string::npos) slash = path.size();
            const std::string part = path.substr(from, slash - from);
            if (part == "..") {
                // A ".." already kept cannot be cancelled by another one: with an empty folder,
                // "../../a" keeps both steps.
                if (!parts.empty() && parts.back() != "..") parts.pop_back();
                else parts.push_back(part);
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            from = slash + 1;
        }
    };
    walk(folder);
    walk(file);
    // The walk drops the empty part before a leading slash, so an absolute folder gets its slash
    // back here. Only the folder decides this; a file that starts with "/" is still taken relative
    // to the folder.
    std::string out = !folder.empty() && folder[0] == '/' ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? "/" : "") + parts[i];
    return out;
}
}  // namespace

namespace engine {
namespace ui {

namespace {

using Value = rapidjson::Value;
// Limit on the size of the floating-point values read from a layout, tested while they are still
// doubles. It lies below 2^24 (16777216), up to which a float holds each whole number exactly.
constexpr double kMaxMagnitude = 1e7;

// The member of an object, or null (looked up without comparing member iterators).
const Value* member(const Value& o, const char* key) { return o.IsObject() && o.HasMember(key) ? &o[key] : nullptr; }

// Thrown by Builder and caught in widgetFromJsonString. It does not derive from std::exception, so
// the two catch clauses there stay apart. The text already names the widget, as in: root/#2: "x"
// must be a number.
struct Refused {
    std::string why;
};

// Keeps the closing slash so that a file name can be appended directly: "ui/menu.json" gives
// "ui/", and a bare "menu.json" gives an empty folder.
std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Builds one tree. The place used in messages and the widget count are shared by the whole
// recursion, and the count is not reset, so another layout needs a new Builder.
class Builder {
public:
    explicit Builder(const std::string& path) : _folder(folderOf(path)) {}

    Widget* build(const Value& v, const std::string& where, int depth);

private:
    // Does not return, which the value readers rely on: after a failed check they go straight on
    // to use the value, with no else branch.
    [[noreturn]] void refuse(const std::string& where, const std::string& why) { throw Refused{where + ": " + why}; }

    // Null means that the member is absent. A member written as JSON null is present, so "x": null
    // fails the type check instead of taking the default.
    const Value* find(const Value& o, const char* key) { return member(o, key); }
    bool has(const Value& o, const char* key) { return find(o, key) != nullptr; }

    // An absent member gives def as it stands, without the range checks. With nonNegative set, 0
    // is still accepted.
    float number(const Value& o, const char* key, float def, bool nonNegative = false) {
        const Value* v = find(o, key);
        if (!v) return def;
        if (!v->IsNumber()) refuse(_where, std::string("\"") + key + "\" must be a number");
        double d = v->GetDouble();
        // Tested before the cast, because narrowing to float would hide what the file really held.
        if (!std::isfinite(d) || std::fabs(d) > kMaxMagnitude)
            refuse(_where, std::string("\"") + key + "\" is out of range");
        if (nonNegative && d < 0) refuse(_where, std::string("\"") + key + "\" must not be negative");
        return static_cast<float>(d);
    }
    // Both bounds are inclusive. IsInt accepts only numbers written as integers that fit 32 bits,
    // so 2.0 is refused as well as 2.5.
    int integer(const Value& o, const char* key, int def, long lo, long hi) {
        const Value* v = find(o, key);
        if (!v) return def;
        if (!v->IsInt()) refuse(_where, std::string("\"") + key + "\" must be an integer");
        int i = v->GetInt();
        if (i < lo || i > hi) refuse(_where, std::string("\"") + key + "\" is out of range");
        return i;
    }
    bool boolean(const Value& o, const char* key, bool def) {
        const Value* v = find(o, key);
        if (!v) return def;
        if (!v->IsBool()) refuse(_where, std::string("\"") + key + "\" must be true or false");
        return v->GetBool();
    }
    // The length is passed along with the pointer, so a string holding an escaped zero character
    // is not cut short there.
    std::string string(const Value& o, const char* key, const std::string& def = "") {
        const Value* v = find(o, key);
        if (!v) return def;
        if (!v->IsString()) refuse(_where, std::string("\"") + key + "\" must be a string");
        return std::string(v->GetString(), v->GetStringLength());
    }
    // Three or (allowAlpha) four integers 0-255.
    Color4B color(const Value& o, const char* key, const Color4B& def, bool allowAlpha) {
        const Value* v = find(o, key);
        if (!v) return def;
        bool sizeOk = v->IsArray() && (v->Size() == 3 || (allowAlpha && v->Size() == 4));
        if (!sizeOk) refuse(_where, std::string("\"") + key + "\" must be [r, g, b" + (allowAlpha ? "(, a)]" : "]"));
        // Alpha starts at 255, so three components give an opaque colour even where a fourth is
        // allowed.
        uint8_t c[4] = {0, 0, 0, 255};
        for (rapidjson::SizeType i = 0; i < v->Size(); ++i) {
            const Value& e = (*v)[i];
            if (!e.IsInt() || e.GetInt() < 0 || e.GetInt() > 255)
                refuse(_where, std::string("\"") + key + "\" holds a component outside 0-255");
            c[i] = static_cast<uint8_t>(e.GetInt());
        }
        return Color4B(c[0], c[1], c[2], c[3]);
    }
    // Goes through color() for its checks: the default gets an alpha of 255 that is dropped again,
    // and an array of four components is refused.
    Color3B color3(const Value& o, const char* key, const Color3B& def) {
        Color4B c = color(o, key, Color4B(def, 255), false);
        return Color3B(c.r, c.g, c.b);
    }
    // An absent member gives an empty vector, which callers take as "leave the widget's own
    // value". A present one holds exactly count numbers or the layout is refused, so indexing up
    // to count - 1 needs no further check.
    std::vector<float> numbers(const Value& o, const char* key, rapidjson::SizeType count) {
        const Value* v = find(o, key);
        if (!v) return {};
        if (!v->IsArray() || v->Size() != count)
            refuse(_where, std::string("\"") + key + "\" must be an array of " + std::to_string(count) + " numbers");
        std::vector<float> out;
        for (rapidjson::SizeType i = 0; i < count; ++i) {
            const Value& e = (*v)[i];
            if (!e.IsNumber() || !std::isfinite(e.GetDouble()) || std::fabs(e.GetDouble()) > kMaxMagnitude)
                refuse(_where, std::string("\"") + key + "\" must hold numbers");
            out.push_back(static_cast<float>(e.GetDouble()));
        }
        return out;
    }
    // A picture reference as read. While present is false the callers skip loading, and the widget
    // keeps what it has.
    struct Tex {
        std::string file;
        TextureResType type = TextureResType::LOCAL;
        bool present = false;
    };
    Tex texture(const Value& o, const char* key) {
        const Value* v = find(o, key);
        Tex t;
        if (!v) return t;
        // Shared by the malformed cases below. It ends in refuse(), so control does not come back
        // after a call.
        auto bad = [&]() {
            refuse(_where, std::string("\"") + key + "\" must be a path, {\"file\": path} or {\"frame\": name}");
        };
        if (v->IsString()) {
            t.file = std::string(v->GetString(), v->GetStringLength());
        } else if (v->IsObject()) {
            const Value* f = find(*v, "file");
            const Value* fr = find(*v, "frame");
            // True when both names are given or neither is: exactly one must be there, which also
            // makes the pick on the next line unambiguous.
            if ((f != nullptr) == (fr != nullptr)) bad();
            const Value* s = f ? f : fr;
            if (!s->IsString()) bad();
            t.file = std::string(s->GetString(), s->GetStringLength());
            if (fr) t.type = TextureResType::PLIST;
        } else {
            bad();
        }
        // An empty name counts as no picture, not as an error, so "normal": "" has the same effect
        // as leaving the member out.
        if (t.file.empty()) return t;
        // Only file paths are resolved against the folder; a frame name is a key of the frame
        // cache and stays as written.
        if (t.type == TextureResType::LOCAL) t.file = besideLayout(_folder, t.file);
        t.present = true;
        return t;
    }

    Widget* make(const std::string& type);
    void applyPanel(Layout* l, const Value& v);
    void applyKind(Widget* w, const Value& v);

    // Empty or ending in "/", as folderOf returns it.
    std::string _folder;
    // Path of the widget now being read, such as root/menu/#2. The value readers put it into their
    // messages, so build() sets it before it reads any member.
    std::string _where;
    // Widgets started so far in the whole tree, not per parent.
    int _count = 0;
};

// The match is exact, case included. Null stands for an unknown type, which build() refuses; a
// missing "type" arrives as an empty string and ends the same way.
Widget* Builder::make(const std::string& type) {
    if (type == "Widget") return Widget::create();
    if (type == "Panel" || type == "Layout") return Layout::create();
    if (type == "Button") return Button::create();
    if (type == "ImageView") return ImageView::create();
    if (type == "Text") return Text::create();
    if (type == "TextBMFont") return TextBMFont::create();
    if (type == "TextField") return TextField::create();
    if (type == "ScrollView") return ScrollView::create();
    if (type == "ListView") return ListView::create();
    if (type == "Slider") return Slider::create();
    if (type == "CheckBox") return CheckBox::create();
    return nullptr;
}

// Serves plain panels as well as scroll and list views. Clipping and the colours fall back to the
// widget's current values, while the remaining options, such as "bgOpacity", are written with
// fixed defaults when absent.
void Builder::applyPanel(Layout* l, const Value& v) {
    l->setClippingEnabled(boolean(v, "clip", l->isClippingEnabled()));
    // The cast is valid because integer() has already refused anything outside 0 to 2; the other
    // enum casts in this class depend on their bounds in the same way.
    l->setBackGroundColorType(static_cast<Layout::BackGroundColorType>(integer(v, "bgColorType", 0, 0, 2)));
    l->setBackGroundColor(color3(v, "bgColor", l->getBackGroundColor()));
    l->setBackGroundColor(color3(v, "bgStartColor", l->getBackGroundStartColor()),
                          color3(v, "bgEndColor", l->getBackGroundEndColor()));
    l->setBackGroundColorOpacity(static_cast<uint8_t>(integer(v, "bgOpacity", 255, 0, 255)));
    std::vector<float> vec = numbers(v, "bgVector", 2);
    if (!vec.empty()) l->setBackGroundColorVector(Vec2(vec[0], vec[1]));
    l->setBackGroundImageScale9Enabled(boolean(v, "bgScale9", false));
    Tex bg = texture(v, "bgImage");
    if (bg.present) l->setBackGroundImage(bg.file, bg.type);
    l->setLayoutType(static_cast<Layout::Type>(integer(v, "layoutType", 0, 0, 2)));
}

// The order of the casts matters: a scroll view is also a Layout, so the Layout test comes last,
// or scroll views would lose their own members. A plain Widget matches no branch and gets only the
// common members from build().
void Builder::applyKind(Widget* w, const Value& v) {
    if (auto* s = dynamic_cast<ScrollView*>(w)) {
        applyPanel(s, v);
        s->setDirection(static_cast<ScrollView::Direction>(integer(v, "direction", 1, 0, 3)));
        s->setBounceEnabled(boolean(v, "bounce", false));
        s->setInertiaScrollEnabled(boolean(v, "inertia", true));
        s->setScrollBarEnabled(boolean(v, "scrollBar", true));
        s->setInnerContainerSize(Size(number(v, "innerWidth", 0.f, true), number(v, "innerHeight", 0.f, true)));
        // A list view is a scroll view too, so this test sits inside that branch and adds to the
        // settings made above.
        if (auto* lv = dynamic_cast<ListView*>(w)) {
            lv->setGravity(static_cast<ListView::Gravity>(integer(v, "gravity", 2, 0, 5)));
            lv->setItemsMargin(number(v, "itemMargin", 0.f));
        }
    } else if (auto* b = dynamic_cast<Button*>(w)) {
        b->setScale9Enabled(boolean(v, "scale9", false));
        std::vector<float> ci = numbers(v, "capInsets", 4);
        if (!ci.empty()) b->setCapInsets(Rect(ci[0], ci[1], ci[2], ci[3]));
        // The three references are read before the first one is loaded, so a malformed one refuses
        // the layout before this button loads any picture.
        Tex n = texture(v, "normal"), p = texture(v, "pressed"), d = texture(v, "disabled");
        if (n.present) b->loadTextureNormal(n.file, n.type);
        if (p.present) b->loadTexturePressed(p.file, p.type);
        if (d.present) b->loadTextureDisabled(d.file, d.type);
        // The has() tests leave the button's own title settings alone when a member is missing, so
        // the fallback values in these calls are never used.
        if (has(v, "fontName")) b->setTitleFontName(string(v, "fontName"));
        if (has(v, "fontSize")) b->setTitleFontSize(number(v, "fontSize", 0.f, true));
        if (has(v, "textColor")) b->setTitleColor(color3(v, "textColor", Color3B::WHITE));
        if (has(v, "text")) b->setTitleText(string(v, "text"));
    } else if (auto* iv = dynamic_cast<ImageView*>(w)) {
        Tex t = texture(v, "texture");
        if (t.present) iv->loadTexture(t.file, t.type);
        iv->setScale9Enabled(boolean(v, "scale9", false));
        std::vector<float> ci = numbers(v, "capInsets", 4);
        if (!ci.empty()) iv->setCapInsets(Rect(ci[0], ci[1], ci[2], ci[3]));
    } else if (auto* t = dynamic_cast<Text*>(w)) {
        if (has(v, "fontName")) t->setFontName(string(v, "fontName"));
        if (has(v, "fontSize")) t->setFontSize(number(v, "fontSize", 0.f, true));
        if (has(v, "textColor")) t->setTextColor(color(v, "textColor", Color4B::WHITE, true));
        t->setTextHorizontalAlignment(static_cast<TextHAlignment>(integer(v, "hAlign", 0, 0, 2)));
        t->setTextVerticalAlignment(static_cast<TextVAlignment>(integer(v, "vAlign", 0, 0, 2)));
        // "outlineSize" is looked at only when there is an outline colour; alone it has no effect
        // and is not checked.
        if (has(v, "outlineColor"))
            t->enableOutline(color(v, "outlineColor", Color4B::BLACK, true), integer(v, "outlineSize", 1, 0, 100));
        // One of the two is enough, and the other becomes 0: "areaWidth": 200 alone gives an area
        // of 200 x 0.
        if (has(v, "areaWidth") || has(v, "areaHeight"))
            t->setTextAreaSize(Size(number(v, "areaWidth", 0.f, true), number(v, "areaHeight", 0.f, true)));
        if (has(v, "text")) t->setString(string(v, "text"));
    } else if (auto* bm = dynamic_cast<TextBMFont*>(w)) {
        // Read as a string instead of through texture(), so the object forms are refused here, but
        // the path is resolved against the folder in the same way.
        std::string fnt = string(v, "fntFile");
        if (!fnt.empty()) bm->setFntFile(besideLayout(_folder, fnt));
        if (has(v, "fontSize")) bm->setFontSize(number(v, "fontSize", 0.f, true));
        if (has(v, "text")) bm->setString(string(v, "text"));
    } else if (auto* tf = dynamic_cast<TextField*>(w)) {
        if (has(v, "fontName")) tf->setFontName(string(v, "fontName"));
        if (has(v, "fontSize")) tf->setFontSize(number(v, "fontSize", 0.f, true));
        if (has(v, "textColor")) tf->setTextColor(color(v, "textColor", Color4B::WHITE, true));
        if (has(v, "placeholderColor")) tf->setPlaceHolderColor(color(v, "placeholderColor", Color4B::WHITE, true));
        // The limit is switched on by the member's presence, so "maxLength": 0 enables a limit of
        // 0 and does not mean "no limit".
        if (has(v, "maxLength")) {
            tf->setMaxLength(integer(v, "maxLength", 0, 0, 1 << 20));
            tf->setMaxLengthEnabled(true);
        }
        tf->setPasswordEnabled(boolean(v, "password", false));
        if (has(v, "passwordChar")) tf->setPasswordStyleText(string(v, "passwordChar"));
        if (has(v, "areaWidth") || has(v, "areaHeight"))
            tf->setTextAreaSize(Size(number(v, "areaWidth", 0.f, true), number(v, "areaHeight", 0.f, true)));
        // Unlike the members above, these two are set even when absent, in which case they become
        // empty strings.
        tf->setPlaceHolder(string(v, "placeholder"));
        tf->setString(string(v, "text"));
    } else if (auto* sl = dynamic_cast<Slider*>(w)) {
        sl->setScale9Enabled(boolean(v, "scale9", false));
        Tex bar = texture(v, "bar"), prog = texture(v, "progressBar"), ball = texture(v, "ball"),
            ballP = texture(v, "ballPressed"), ballD = texture(v, "ballDisabled");
        if (bar.present) sl->loadBarTexture(bar.file, bar.type);
        if (prog.present) sl->loadProgressBarTexture(prog.file, prog.type);
        if (ball.present) sl->loadSlidBallTextureNormal(ball.file, ball.type);
        if (ballP.present) sl->loadSlidBallTexturePressed(ballP.file, ballP.type);
        if (ballD.present) sl->loadSlidBallTextureDisabled(ballD.file, ballD.type);
        // The wide bounds let a value such as 150 through to the slider instead of refusing the
        // whole layout for it.
        sl->setPercent(integer(v, "percent", 0, -1000000, 1000000));
    } else if (auto* cb = dynamic_cast<CheckBox*>(w)) {
        // The array order ties each index to its loader below: 0 background, 1 selected
        // background, 2 cross, 3 disabled background, 4 disabled cross.
        Tex t[5] = {texture(v, "background"), texture(v, "backgroundSelected"), texture(v, "cross"),
                    texture(v, "backgroundDisabled"), texture(v, "crossDisabled")};
        if (t[0].present) cb->loadTextureBackGround(t[0].file, t[0].type);
        if (t[1].present) cb->loadTextureBackGroundSelected(t[1].file, t[1].type);
        if (t[2].present) cb->loadTextureFrontCross(t[2].file, t[2].type);
        if (t[3].present) cb->loadTextureBackGroundDisabled(t[3].file, t[3].type);
        if (t[4].present) cb->loadTextureFrontCrossDisabled(t[4].file, t[4].type);
        cb->setSelected(boolean(v, "selected", false));
    } else if (auto* l = dynamic_cast<Layout*>(w)) {
        applyPanel(l, v);
    }
}

// Builds v and everything under it; where is its path for messages, and depth is 1 for the root.
// The result is never null, since errors leave by exception.
Widget* Builder::build(const Value& v, const std::string& where, int depth) {
    _where = where;
    // The root has depth 1, so 64 levels pass and the 65th is refused. This also bounds the
    // recursion of build() itself, which the iterative parser does not do.
    if (depth > GUIReader::MAX_DEPTH) refuse(where, "nested deeper than 64 levels");
    // Counted before anything is created, so widget 20001 is refused without being made.
    if (++_count > GUIReader::MAX_WIDGETS) refuse(where, "more than 20000 widgets");
    if (!v.IsObject()) refuse(where, "a widget must be an object");
    std::string type = string(v, "type", "");
    Widget* w = make(type);
    if (!w) refuse(where, "unknown widget type \"" + type + "\"");
    // Holds a reference while members and children are read, and gives it up on return or when a
    // refusal unwinds through here.
    RefPtr<Widget> keep(w);

    w->setName(string(v, "name"));
    // These bounds span the whole int range, so only the check for an integer can fail.
    w->setTag(integer(v, "tag", Node::INVALID_TAG, INT32_MIN, INT32_MAX));
    w->setCustomTag(integer(v, "customTag", 0, INT32_MIN, INT32_MAX));

    // An explicit "ignoreSize" wins. Otherwise a given width or height makes the widget keep that
    // size, unless it is a text. A Button with "width": 200 alone ends with ignore false and a
    // size of 200 x 0; a Text with the same member keeps its kind's own setting.
    bool sized = has(v, "width") || has(v, "height");
    bool followsText = dynamic_cast<Text*>(w) || dynamic_cast<TextBMFont*>(w);
    bool ignore = w->isIgnoreContentAdaptWithSize();
    if (has(v, "ignoreSize")) ignore = boolean(v, "ignoreSize", ignore);
    else if (sized && !followsText) ignore = false;
    Size size(number(v, "width", 0.f, true), number(v, "height", 0.f, true));
    w->ignoreContentAdaptWithSize(ignore);
    if (sized) w->setContentSize(size);

    applyKind(w, v);
    _where = where;

    // The fallback is taken per axis from the kind's own anchor, so giving "anchorX" alone leaves
    // y as it was.
    const Vec2& a = w->getAnchorPoint();
    w->setAnchorPoint(Vec2(number(v, "anchorX", a.x), number(v, "anchorY", a.y)));
    w->setPosition(number(v, "x", 0.f), number(v, "y", 0.f));
    w->setScaleX(number(v, "scaleX", 1.f));
    w->setScaleY(number(v, "scaleY", 1.f));
    w->setRotation(number(v, "rotation", 0.f));
    w->setVisible(boolean(v, "visible", true));
    w->setOpacity(static_cast<uint8_t>(integer(v, "opacity", 255, 0, 255)));
    w->setColor(color3(v, "color", Color3B::WHITE));
    w->setLocalZOrder(integer(v, "z", 0, INT32_MIN, INT32_MAX));
    w->setFlippedX(boolean(v, "flipX", false));
    w->setFlippedY(boolean(v, "flipY", false));
    // The default is whatever the kind starts with, unlike the neighbouring flags, whose defaults
    // are the same for all kinds.
    w->setTouchEnabled(boolean(v, "touch", w->isTouchEnabled()));
    w->setSwallowTouches(boolean(v, "swallow", true));
    w->setEnabled(boolean(v, "enabled", true));
    w->setBright(boolean(v, "bright", true));

    if (const Value* kids = find(v, "children")) {
        if (!kids->IsArray()) refuse(where, "\"children\" must be an array");
        for (rapidjson::SizeType i = 0; i < kids->Size(); ++i) {
            const Value& k = (*kids)[i];
            // The name is looked up before the child has been checked. member() gives null for a
            // child that is not an object, so even that child gets a path, and the nested build()
            // then refuses it.
            const Value* n = member(k, "name");
            std::string name = n && n->IsString() ? n->GetString() : "";
            // A child without a name is shown by its index from 0: the third one under root
            // becomes root/#2.
            Widget* child = build(k, where + "/" + (name.empty() ? "#" + std::to_string(i) : name), depth + 1);
            w->addChild(child, child->getLocalZOrder());
        }
        // The recursion left the path of the last child here.
        _where = where;
    }
    // Runs after the children are attached, and inner panels have been laid out by then, because
    // their build() has already returned. List views are left out.
    if (auto* l = dynamic_cast<Layout*>(w); l && !dynamic_cast<ListView*>(w)) l->doLayout();
    return w;
}

// A function-local static shared by getInstance and destroyInstance; returning a reference lets
// both of them assign the pointer.
GUIReader*& instance() {
    static GUIReader* r = nullptr;
    return r;
}

}  // namespace

GUIReader* GUIReader::getInstance() {
    if (!instance()) instance() = new GUIReader();
    return instance();
}

// Does nothing harmful when no reader exists, since deleting null has no effect. Clearing the
// pointer makes the next getInstance create a fresh reader; the last error and design size go with
// the old one.
void GUIReader::destroyInstance() {
    delete instance();
    instance() = nullptr;
}

// An empty file is treated like one that cannot be read. The report is made here because parsing
// never starts, and the message box is shown without a way to switch it off.
Widget* GUIReader::widgetFromJsonFile(const std::string& path) {
    std::string text = FileUtils::getInstance()->getStringFromFile(path);
    if (text.empty()) {
        _lastError = "cannot be read";
        std::string msg = "layout '" + path + "': " + _lastError;
        log("%s", msg.c_str());
        MessageBox(msg.c_str(), "error");
        return nullptr;
    }
    return widgetFromJsonString(text, path, true);
}

Widget* GUIReader::widgetFromJsonString(const std::string& text, const std::string& path, bool reportErrors) {
    // Results of the previous layout are cleared first, so a success leaves the error empty and a
    // refusal leaves the design size at 0 x 0.
    _lastError.clear();
    _designSize = Size();
    // Stores the bare reason, while the log line and the box add the path. It returns null so that
    // callers can pass its result straight on.
    auto refuse = [&](const std::string& why) -> Widget* {
        _lastError = why;
        std::string msg = "layout '" + path + "': " + why;
        log("%s", msg.c_str());
        if (reportErrors) MessageBox(msg.c_str(), "error");
        return nullptr;
    };
    rapidjson::Document doc;
    // Iterative parsing: nesting depth cannot exhaust the stack.
    doc.Parse<rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
    if (doc.HasParseError()) return refuse("not valid JSON (at byte " + std::to_string(doc.GetErrorOffset()) + ")");
    if (!doc.IsObject()) return refuse("not a JSON object");
    const Value* fmt = member(doc, "format");
    if (!fmt || !fmt->IsString() || std::string(fmt->GetString()) != FORMAT)
        return refuse("no \"format\": \"isogame-layout\" tag");
    const Value* ver = member(doc, "version");
    // Only the exact version is accepted; both lower and higher numbers are refused.
    if (!ver || !ver->IsInt() || ver->GetInt() != VERSION) return refuse("unknown version");
    const Value* root = member(doc, "root");
    if (!root || !root->IsObject()) return refuse("no \"root\" widget");

    Builder b(path);
    try {
        // Collected locally and stored only after the tree is built, so a refused layout leaves no
        // design size behind.
        Size design;
        // Either member may be missing and then stays 0. The character at index 6 follows
        // "design", so 'W' or 'H' tells the two keys apart.
        for (const char* key : {"designWidth", "designHeight"}) {
            const Value* m = member(doc, key);
            if (!m) continue;
            // Written as a negated >= so that a value that is not a number would fail as well.
            if (!m->IsNumber() || !(m->GetDouble() >= 0) || m->GetDouble() > kMaxMagnitude)
                return refuse(std::string("\"") + key + "\" must be a number not below 0");
            (key[6] == 'W' ? design.width : design.height) = static_cast<float>(m->GetDouble());
        }
        if (const Value* sheets = member(doc, "sheets")) {
            if (!sheets->IsArray()) return refuse("\"sheets\" must be an array of paths");
            for (const Value& s : sheets->GetArray()) {
                if (!s.IsString()) return refuse("\"sheets\" must be an array of paths");
                // The frames go into the shared cache and are not taken out again if the tree is
                // refused later.
                SpriteFrameCache::getInstance()->addSpriteFramesWithFile(folderOf(path) + s.GetString());
            }
        }
        Widget* w = b.build(*root, "root", 1);
        _designSize = design;
        return w;
    } catch (const Refused& r) {
        // The reason already starts with the widget's path, so only the file name is added.
        return refuse(r.why);
    } catch (const std::exception& e) {
        // Covers standard library failures during the build, such as running out of memory, so
        // they too end in a null result.
        return refuse(std::string("cannot be built: ") + e.what());
    }
}

}  // namespace ui
}  // namespace engine
