/*
 * Lets a caller record the visibility of a group of nodes, change it for all together and restore
 * it, holding one reference to each node until the list is destroyed.
 */
#include "UI/NodesPropertyLoader.h"

#include "engine/Node.h"

NodesPropertyLoader::~NodesPropertyLoader() {
    for (Item& i : _items) i.node->release();
}

void NodesPropertyLoader::addNode(engine::Node* node) {
    if (!node) return;
    for (const Item& i : _items)
        if (i.node == node) return;
    node->retain();
    _items.push_back({node, node->isVisible(), false});
}

void NodesPropertyLoader::saveProp_visible() {
    // There is one saved flag per node, so a second save overwrites the first.
    for (Item& i : _items) {
        i.visible = i.node->isVisible();
        i.saved = true;
    }
}

void NodesPropertyLoader::setProps_visible(bool visible) {
    for (Item& i : _items) i.node->setVisible(visible);
}

void NodesPropertyLoader::loadProp_visible() {
    for (Item& i : _items)
        if (i.saved) i.node->setVisible(i.visible);
}
