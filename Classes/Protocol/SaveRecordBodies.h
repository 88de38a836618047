// The codec engine's bodies of the save records, for the source files that define the records'
// operations (SaveRecords*.cpp, one per record group, so that they compile in parallel).
//
// A record's bodies (pack, pack with room, unpack, text form) are instantiated once, in the file of
// its group (PELMOBILE_DEFINE_SAVE_RECORD); every other file calls them there instead of
// instantiating the engine again for each record it holds. Records of a few fields are still packed
// and read in place in their parent's body (kInPlace), so only whole records are calls.
#pragma once

#include "Codec/TesselEngine.h"
#include "Protocol/SaveRecords.h"

// The bodies of one record: Prefix is extern for the declaration, empty for the definition.
#define PELMOBILE_SAVE_RECORD_BODIES(Prefix, Name)                                                                 \
    namespace kiln9_tessel::detail {                                                                               \
    Prefix template WRes packBodyP<true, ::pelmobile::Name>(const ::pelmobile::Name&, uint8_t*, uint8_t*);         \
    Prefix template WRes packBodyP<false, ::pelmobile::Name>(const ::pelmobile::Name&, uint8_t*, uint8_t*);        \
    Prefix template WRes packBodyRoomP<true, ::pelmobile::Name>(const ::pelmobile::Name&, uint8_t*, uint8_t*);     \
    Prefix template WRes packBodyRoomP<false, ::pelmobile::Name>(const ::pelmobile::Name&, uint8_t*, uint8_t*);    \
    Prefix template RRes unpackBodyP<true, ::pelmobile::Name>(::pelmobile::Name&, const uint8_t*, const uint8_t*,  \
                                                              uint64_t);                                           \
    Prefix template RRes unpackBodyP<false, ::pelmobile::Name>(::pelmobile::Name&, const uint8_t*, const uint8_t*, \
                                                               uint64_t);                                          \
    Prefix template int visualizeBody<::pelmobile::Name>(const ::pelmobile::Name&, TesselWriteBuf&, int, char);    \
    }

#define PELMOBILE_DECLARE_SAVE_RECORD_BODIES(Name) PELMOBILE_SAVE_RECORD_BODIES(extern, Name)
PELMOBILE_SAVE_RECORDS(PELMOBILE_DECLARE_SAVE_RECORD_BODIES)
#undef PELMOBILE_DECLARE_SAVE_RECORD_BODIES

// A record's bodies and operations; at file scope, in the file of the record's group.
#define PELMOBILE_DEFINE_SAVE_RECORD(Name) \
    PELMOBILE_SAVE_RECORD_BODIES(, Name)   \
    namespace pelmobile {                  \
    TESSEL_DEFINE_RECORD(Name)             \
    }
