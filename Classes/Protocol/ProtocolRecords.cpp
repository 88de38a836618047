// The protocol records' operations, from their declarations.
#include "Protocol/CsPkg.h"
#include "Protocol/ProtocolMessages.h"
#include "Protocol/ProtocolValues.h"
#include "Record/TesselEngine.h"

// An array field of length 0 (the packer never writes one) is a length mismatch in the protocol.
#define PELMOBILE_EMPTY_ARRAY_IS_MISMATCH(Name)                                              \
    template <>                                                                             \
    struct kiln9_tessel::RecordOptions<pelmobile::Name> {                                   \
        static constexpr int emptyArrayError = kiln9_tessel::TesselError::ERR_LENGTH_MISMATCH; \
    };
PELMOBILE_EMPTY_ARRAY_IS_MISMATCH(CsBuf128)
PELMOBILE_EMPTY_ARRAY_IS_MISMATCH(CsBuf1024)
PELMOBILE_EMPTY_ARRAY_IS_MISMATCH(CsBuf8192)
PELMOBILE_EMPTY_ARRAY_IS_MISMATCH(CsBuf32768)
PELMOBILE_EMPTY_ARRAY_IS_MISMATCH(CsBuf65536)
PELMOBILE_EMPTY_ARRAY_IS_MISMATCH(CsBuf131072)
PELMOBILE_EMPTY_ARRAY_IS_MISMATCH(C2SClearRecordReq)
PELMOBILE_EMPTY_ARRAY_IS_MISMATCH(S2CRankTopRsp)
PELMOBILE_EMPTY_ARRAY_IS_MISMATCH(S2CGAppLevelRsp)
PELMOBILE_EMPTY_ARRAY_IS_MISMATCH(S2CArmStageBinRsp)
PELMOBILE_EMPTY_ARRAY_IS_MISMATCH(C2SArmBinUpdateReq)
PELMOBILE_EMPTY_ARRAY_IS_MISMATCH(S2CArmBinUpdateRsp)

// Vars keeps a count field that came without its array as read; pack and the text form refuse
// one outside 0 to 256, and nothing indexes the array by it.
template <>
struct kiln9_tessel::RecordOptions<pelmobile::Vars> {
    static constexpr int emptyArrayError = kiln9_tessel::TesselError::ERR_LENGTH_MISMATCH;
    static constexpr bool checkCountsOnUnpack = false;
};

namespace pelmobile {

TESSEL_DEFINE_UNION(Any)
PELMOBILE_VALUE_RECORDS(TESSEL_DEFINE_MESSAGE)
PELMOBILE_MESSAGE_RECORDS(TESSEL_DEFINE_MESSAGE)
TESSEL_DEFINE_MESSAGE(CsPkgHead)
TESSEL_DEFINE_UNION(CsPkgBody)
TESSEL_DEFINE_MESSAGE(CsPkg)

#define PELMOBILE_CS_CMD_NAME(kind, T, nm, fid) \
    case fid:                                   \
        return #nm;

const char* CsCmdName(int32_t cmd) {
    switch (cmd) {
        PELMOBILE_CS_BODY(PELMOBILE_CS_CMD_NAME)
        default:
            return nullptr;
    }
}

}  // namespace pelmobile
