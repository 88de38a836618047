/*
 * Checks the folder for its file list before changing anything, then sets the two process-wide
 * settings, the offered version and the login manager's start state, which the launch picks up
 * later.
 */
#include "UpdateOffer.h"

#include <sys/stat.h>

#include "Net/GameLoginMgr.h"
#include "sdk/VersionMgr.h"

namespace host {

bool offerUpdate(const std::string& folder, std::string* error) {
    struct stat st;
    const std::string list = folder + "/plix/firstfilelist.json";
    if (::stat(list.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = "the update folder '" + folder + "' holds no plix/firstfilelist.json";
        return false;
    }
    vantu::VersionScript offer;
    offer.newVersion = true;
    offer.updateFolder = folder;
    vantu::SetVersionScript(offer);
    GameLoginMgr::SetUpdateStateAtStart(0);
    return true;
}

}  // namespace host
