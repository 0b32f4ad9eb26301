// The registration every scheme source carries, written once.
//
// A scheme source ends with one line:
//
//     BB_REGISTER_SCHEME("Skip Bad Blocks", 1, BBMgr_Skip)
//
// which defines the source's file statics `_BBSchemeName`, `_BBFileName`,
// `_BBUniqueID`, `_fpBBSchemeCtr` and `_BBDummy`, its query function
// `QueryBBScheme`, and the static initialiser that hands that function to
// BadBlockMgr::AddBBScheme. The registry keeps the schemes in the order the
// initialisers run, which is the link order of the scheme sources: the
// registry order of the manifest bbm/schemes.cmake.
//
// `_BBFileName` is the source's path relative to the project root (the bbm
// sources are compiled with their path prefix mapped away), the same text the
// source passes as the file argument of its error reports.
#pragma once
#include <cstdint>

#include "bbm/BadBlockMgr.h"

// The answer of a scheme source's query function.
inline bool BBSchemeQueryAnswer(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** out, const char* name, uint32_t id,
                                const char* file, BadBlockMgr::BBSchemeCtr ctr) {
    switch (q) {
    case BadBlockMgr::BB_SUPPORT_QUERY_SCHEME_NAME: *out = const_cast<char*>(name); return true;
    case BadBlockMgr::BB_SUPPORT_QUERY_UNIQUE_ID:
        // The id travels in the pointer-sized answer slot.
        *out = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
        return true;
    case BadBlockMgr::BB_SUPPORT_QUERY_FILE_NAME: *out = const_cast<char*>(file); return true;
    case BadBlockMgr::BB_SUPPORT_QUERY_SCHEME_CTR: *out = reinterpret_cast<void*>(ctr); return true;
    }
    return false;
}

// Reading the answers back out of the slot.
inline uint32_t BBSchemeIdFromSlot(void* slot) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(slot)); }
inline BadBlockMgr::BBSchemeCtr BBSchemeCtrFromSlot(void* slot) {
    return reinterpret_cast<BadBlockMgr::BBSchemeCtr>(slot);
}

#define BB_REGISTER_SCHEME(SCHEME_NAME, UNIQUE_ID, SCHEME_CLASS)                                     \
    namespace {                                                                                      \
    const char _BBSchemeName[] = SCHEME_NAME;                                                        \
    const char _BBFileName[] = __FILE__;                                                             \
    const uint32_t _BBUniqueID = (UNIQUE_ID);                                                        \
    const BadBlockMgr::BBSchemeCtr _fpBBSchemeCtr = &SCHEME_CLASS::Construct;                        \
    bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** out) {                              \
        return BBSchemeQueryAnswer(q, out, _BBSchemeName, _BBUniqueID, _BBFileName, _fpBBSchemeCtr); \
    }                                                                                                \
    [[maybe_unused]] int _BBDummy = BadBlockMgr::AddBBScheme(&QueryBBScheme);                        \
    }                                                                                                \
    static_assert(true, "")
