// GBBM version 2.2 for SMD images: six control blocks (two lead blocks,
// UPCB#1, UPCB#2 from the RBA start; LPCB#1, LPCB#2 from the device end)
// served as logical blocks N .. N + 5; seven page kinds per socket in the
// host's work space (headers, "XSRPARTI" from "NumOfPartEntry" and the
// numbered partition parameters, maps of up to two filled sectors, "EPIA").
//
// GbbmV22 holds what "GBBM v2.2 for SMD Image Format" and "AMAX GBBM v2.2"
// share; the AMAX scheme rebuilds the pages at the start of every pass.
#pragma once
#include "bbm/gbbm/GbbmCore.h"

class GbbmV22 : public GbbmCore {
public:
    explicit GbbmV22(BB_SCHEME_CTOR_PARAMS);
    // The partition parameters; "Unlocked area: Start block", "RBA area:
    // Number of blocks" (m_blk_bad_max = S - 6); the base Initialize; the 28
    // page buffers in the work space; "RBA area: Start block", "RBA area:
    // Number of blocks", "UBA area: Start block"; "EPIAID", "EPIASize" and
    // the optional texts "EPIAInf1", "EPIAInf2"; area checks; selection.
    int Initialize() override;

    static const char* const m_UnlockedAreaStartBlk_str;
    // Page buffers in the work space: 7 kinds x 4 sockets.
    static constexpr uint32_t kWorkspacePages = 28;

protected:
    // "NumOfPartEntry" (at most 31), then ID, Attribute, Start and Length of
    // partitions 1 .. n, all mandatory.
    void InitializePartInfo();
    void PrepareBuild() override;
    void KindContent(int kind, int socket, uint8_t* buf) override;

    uint32_t m_epia_id = 0;
    uint32_t m_epia_size = 0;
    // Bytes 0-251: "EPIAInf1", 252-503: "EPIAInf2", each its text followed by
    // 0x00 to the end of its half; 504-511 stay 0xFF.
    uint8_t m_epia_text[512];
    uint32_t m_num_part = 0;
    uint32_t m_part_value[gbbm::kPartitions][4] = {};  // ID, Attribute, Start, Length
};

// "GBBM v2.2 for SMD Image Format" (id 95).
class BBMgr_GBBM22_SMDImageFormat : public GbbmV22 {
public:
    explicit BBMgr_GBBM22_SMDImageFormat(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_GBBM22_SMDImageFormat>(p); }
    ~BBMgr_GBBM22_SMDImageFormat() override;
};

// "AMAX GBBM v2.2" (id 112): a request for logical block 0, page 0 first
// builds the control pages again.
class BBMgr_GBBM22_AMAX : public GbbmV22 {
public:
    explicit BBMgr_GBBM22_AMAX(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_GBBM22_AMAX>(p); }
    ~BBMgr_GBBM22_AMAX() override;

protected:
    void BeforeServe(uint32_t blk, uint32_t page) override;
};
