#pragma once
// The layout reader: builds a widget tree from a layout file (".ExportJson") in our own JSON form.
//
//   {
//     "format": "isogame-layout", "version": 1,
//     "designWidth": 1280, "designHeight": 720,   (optional: the size the layout was made for)
//     "sheets": ["GameMenu0.json"],               (optional: sprite sheets, beside the layout,
//                                                   read into the frame cache first)
//     "root": WIDGET
//   }
//
// WIDGET is an object; every member but "type" is optional:
//   "type"        "Widget", "Panel" (or "Layout"), "Button", "ImageView", "Text", "TextBMFont",
//                 "TextField", "ScrollView", "ListView", "Slider", "CheckBox"
//   "name" string; "tag", "customTag" integers; "z" integer (local z-order)
//   "x", "y", "width", "height", "anchorX", "anchorY", "scaleX", "scaleY", "rotation" numbers
//                 (width and height not negative); anchors default to the kind's own (panels
//                 and scroll views (0, 0), the others (0.5, 0.5))
//   "visible", "touch", "swallow", "enabled", "bright", "flipX", "flipY" booleans
//   "ignoreSize"  boolean: follow the picture's or text's own size; defaults to the kind's own
//                 (true for pictures, buttons, texts, fields, sliders and check boxes), but a
//                 widget that gives "width" or "height" and no "ignoreSize" keeps that size
//                 (texts excepted: they always follow their text unless "ignoreSize" is false)
//   "opacity"     integer 0-255; "color" [r, g, b], integers 0-255
//   "children"    array of WIDGET, drawn and touched in z-order, then in file order
// Panels ("Panel", "ScrollView", "ListView"): "clip" boolean; "bgColorType" 0 none, 1 solid,
//   2 gradient; "bgColor", "bgStartColor", "bgEndColor" colours; "bgOpacity" 0-255;
//   "bgVector" [x, y]; "bgImage" TEXTURE; "bgScale9" boolean; "layoutType" 0 absolute,
//   1 vertical, 2 horizontal.
// "ScrollView" and "ListView": "direction" 0 none, 1 vertical, 2 horizontal, 3 both;
//   "innerWidth", "innerHeight" numbers; "bounce", "inertia", "scrollBar" booleans.
//   "ListView" also: "gravity" 0-5 (left, right, centre horizontal, top, bottom, centre
//   vertical) and "itemMargin" number.
// "Button": "normal", "pressed", "disabled" TEXTURE; "scale9" boolean; "capInsets" [x, y, w, h];
//   "text", "fontName" strings; "fontSize" number; "textColor" colour.
// "ImageView": "texture" TEXTURE; "scale9" boolean; "capInsets" [x, y, w, h].
// "Text": "text", "fontName" strings; "fontSize" number; "textColor" colour, or [r, g, b, a];
//   "areaWidth", "areaHeight" numbers (the text area); "hAlign" 0-2 (left, centre, right);
//   "vAlign" 0-2 (top, centre, bottom); "outlineColor" [r, g, b, a] with "outlineSize" integer.
// "TextBMFont": "text" string; "fntFile" path (beside the layout); "fontSize" number.
// "TextField": "text", "placeholder", "fontName", "passwordChar" strings; "fontSize" number;
//   "maxLength" integer >= 0 (switches the limit on); "password" boolean; "areaWidth",
//   "areaHeight" numbers; "textColor", "placeholderColor" colours.
// "Slider": "bar", "progressBar", "ball", "ballPressed", "ballDisabled" TEXTURE; "scale9"
//   boolean; "percent" integer (clamped to 0-100).
// "CheckBox": "background", "backgroundSelected", "cross", "backgroundDisabled",
//   "crossDisabled" TEXTURE; "selected" boolean.
// TEXTURE is a path to a picture beside the layout ("img/btn.png" is read from the layout's
//   folder), {"file": path} for the same, or {"frame": name} for a sprite frame of the sheets.
//
// Members the reader does not know are ignored. A file that cannot be read, is not JSON, has no
// "format": "isogame-layout" tag or another version, has no "root" object, has a widget of an
// unknown type or a member of the wrong type or out of range, nests deeper than 64 levels or
// holds more than 20000 widgets is refused as a whole: the reader returns null, writes a log
// line and shows the engine message box captioned "error" naming the file and the widget. A
// picture that cannot be found only writes a log line; its widget is still built.
#include <string>

#include "engine/ui/Widget.h"

namespace engine {
namespace ui {

class GUIReader {
public:
    static constexpr const char* FORMAT = "isogame-layout";
    static constexpr int VERSION = 1;
    static constexpr int MAX_DEPTH = 64;
    static constexpr int MAX_WIDGETS = 20000;

    static GUIReader* getInstance();
    static void destroyInstance();

    // The root widget (autoreleased), or null after a content error.
    Widget* widgetFromJsonFile(const std::string& path);
    // The same from text; path names the file in messages and is the folder pictures are read
    // from. reportErrors false: no message box (the log line is still written).
    Widget* widgetFromJsonString(const std::string& text, const std::string& path, bool reportErrors = true);
    // The design size named by the last layout read (0 x 0 when it named none).
    const Size& getFileDesignSize() const { return _designSize; }
    // The reason the last layout was refused; empty after a success.
    const std::string& getLastError() const { return _lastError; }

private:
    GUIReader() = default;
    Size _designSize;
    std::string _lastError;
};

}  // namespace ui
}  // namespace engine
