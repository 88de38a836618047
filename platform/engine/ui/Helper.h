#pragma once
// Finding widgets in a loaded panel.
//
// By name or tag: depth first, the root itself first, children in their order (a scroll view's
// children are its container's). By path: "pn_task/img_BG/img_bar" names a direct child of the
// root, then a direct child of that, and so on, so that a name used in several panels of one
// layout is told apart; an empty path or an empty part finds nothing. A miss returns null.
#include <string>

#include "engine/ui/Widget.h"

namespace engine {
namespace ui {

class Helper {
public:
    static Widget* seekWidgetByName(Node* root, const std::string& name);
    static Widget* seekWidgetByTag(Node* root, int tag);
    static Node* seekNodeByName(Node* root, const std::string& name);
    static Widget* seekWidgetByPath(Node* root, const std::string& path);
    template <class T>
    static T* seekByPath(Node* root, const std::string& path) {
        return dynamic_cast<T*>(seekWidgetByPath(root, path));
    }
    template <class T>
    static T* seekByName(Node* root, const std::string& name) {
        return dynamic_cast<T*>(seekWidgetByName(root, name));
    }
    // The direct child of a node by name (through a scroll view's container), or null.
    static Node* childByName(Node* parent, const std::string& name);
};

}  // namespace ui
}  // namespace engine
