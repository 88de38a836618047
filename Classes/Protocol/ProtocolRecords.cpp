// The protocol records' operations, from their declarations.
#include "Codec/TesselEngine.h"
#include "Protocol/CsPkg.h"
#include "Protocol/ProtocolMessages.h"
#include "Protocol/ProtocolValues.h"

namespace pelmobile {

// Definitions run from the inside out: Any before the Var that holds it, the records before
// CsPkgBody, and the packet last.
TESSEL_DEFINE_UNION(Any)
PELMOBILE_VALUE_RECORDS(TESSEL_DEFINE_MESSAGE)
PELMOBILE_MESSAGE_RECORDS(TESSEL_DEFINE_MESSAGE)
TESSEL_DEFINE_MESSAGE(CsPkgHead)
TESSEL_DEFINE_UNION(CsPkgBody)
TESSEL_DEFINE_MESSAGE(CsPkg)

#define PELMOBILE_CS_CMD_NAME(kind, T, nm, fid) \
    case fid: return #nm;

const char* CsCmdName(int32_t cmd) {
    // The cases are the field ids of the body's members, so a repeated id fails to compile. The
    // names are string literals that nobody frees; an unknown command gives nullptr.
    switch (cmd) {
        PELMOBILE_CS_BODY(PELMOBILE_CS_CMD_NAME)
        default: return nullptr;
    }
}

}  // namespace pelmobile
