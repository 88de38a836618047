#pragma once
// How the host finds the game: the game's frame library defines createGameApplication(),
// returning its one Application (the host owns and deletes it). The host links a fallback that
// returns null, used only while no game library defines the function; the host then runs an
// empty scene.
#include "engine/Application.h"

namespace engine {
Application* createGameApplication();
}
