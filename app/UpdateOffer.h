#pragma once
// What a host run can offer the game's start-up that a phone gets from the maker group's version
// service: an update. offerUpdate makes the scripted version service offer the packed package
// folder DIR (its "plix/firstfilelist.json" and archives) as a new version, and has the login
// manager made by the launch start the resource update (state 0 in place of -1). For that run only:
// without the option the game starts as shipped and never updates.
#include <string>

namespace host {

// False, with the reason in *error, when DIR holds no "plix/firstfilelist.json".
bool offerUpdate(const std::string& folder, std::string* error);

}  // namespace host
