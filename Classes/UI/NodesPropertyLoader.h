#pragma once
// A list of retained nodes, each with a saved visible flag: save the flags, set them all, and
// put the saved ones back. Destroying the list releases the nodes.
#include <cstddef>
#include <vector>

namespace engine {
class Node;
}

class NodesPropertyLoader {
public:
    NodesPropertyLoader() = default;
    ~NodesPropertyLoader();
    NodesPropertyLoader(const NodesPropertyLoader&) = delete;
    NodesPropertyLoader& operator=(const NodesPropertyLoader&) = delete;

    // Null is ignored; a node is kept once.
    void addNode(engine::Node* node);
    void saveProp_visible();
    void setProps_visible(bool visible);
    // Nodes whose flag was never saved keep their visibility.
    void loadProp_visible();
    size_t size() const { return _items.size(); }

private:
    struct Item {
        engine::Node* node;
        bool visible;
        bool saved;
    };
    std::vector<Item> _items;
};
