/*
 * Searches a node tree by name, tag or slash-separated path. The seek functions share one
 * recursive walk and differ only in their match test, while the path lookup goes down one level
 * per part through childByName. Both read children through childrenOf, so scroll views are handled
 * alike.
 */
#include "engine/ui/Helper.h"

#include "engine/ui/ScrollView.h"

namespace engine {
namespace ui {

namespace {
const Vector<Node*>& childrenOf(Node* n) {
    if (auto* s = dynamic_cast<ScrollView*>(n)) return s->getChildren();
    return n->getChildren();
}

template <class Match>
Node* seek(Node* n, const Match& match) {
    if (!n) return nullptr;
    if (match(n)) return n;
    for (Node* c : childrenOf(n))
        if (Node* hit = seek(c, match)) return hit;
    return nullptr;
}
}  // namespace

Node* Helper::seekNodeByName(Node* root, const std::string& name) {
    if (name.empty()) return nullptr;
    return seek(root, [&](Node* n) { return n->getName() == name; });
}

// The type test is part of the match, so a plain node with the same name does not end the search,
// and the static cast is valid for whatever comes back.
Widget* Helper::seekWidgetByName(Node* root, const std::string& name) {
    if (name.empty()) return nullptr;
    return static_cast<Widget*>(
        seek(root, [&](Node* n) { return n->getName() == name && dynamic_cast<Widget*>(n) != nullptr; }));
}

Widget* Helper::seekWidgetByTag(Node* root, int tag) {
    return static_cast<Widget*>(
        seek(root, [&](Node* n) { return n->getTag() == tag && dynamic_cast<Widget*>(n) != nullptr; }));
}

Node* Helper::childByName(Node* parent, const std::string& name) {
    if (!parent || name.empty()) return nullptr;
    for (Node* c : childrenOf(parent))
        if (c->getName() == name) return c;
    return nullptr;
}

Widget* Helper::seekWidgetByPath(Node* root, const std::string& path) {
    if (!root || path.empty()) return nullptr;
    Node* n = root;
    size_t start = 0;
    while (n) {
        // For "a/b" the first part is "a" and start becomes 2; the next search finds no slash, so
        // "b" is the last part. Only the final node has to be a Widget; those on the way may be
        // plain nodes.
        size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        n = childByName(n, part);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return dynamic_cast<Widget*>(n);
}

}  // namespace ui
}  // namespace engine
