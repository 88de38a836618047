// Linked after the game's libraries: used only when none of them defines the entry.
#include "engine/AppEntry.h"

namespace engine {
Application* createGameApplication() { return nullptr; }
}  // namespace engine
