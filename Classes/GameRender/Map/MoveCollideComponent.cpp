#include "GameRender/Map/MoveCollideComponent.h"

MoveCollideComponent::MoveCollideComponent() : _data(std::make_unique<MoveCollideData>()) {}

MoveCollideComponent::~MoveCollideComponent() = default;
