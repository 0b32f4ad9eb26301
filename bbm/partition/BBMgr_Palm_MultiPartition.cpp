// "Palm MultiPartition": three partitions one after the other -- boot code
// from block 0, tokens, and the OS image up to the device end. Inside each,
// logical block P + i lands on the i-th good block at or above the
// partition's first block P on that socket. The boot and tokens partitions
// end in a reserve of their own (as many blocks as bad blocks they may
// hold) that is not programmed.
#include <cstdint>
#include <string>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/BadBlockMgr.h"
#include "bbm/SchemeHelpers.h"
#include "platform/ose.h"

class BBMgr_PalmMP : public BadBlockMgr {
public:
    explicit BBMgr_PalmMP(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {
        dbgprintf("BBMgr_PalmMP: contruct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_PalmMP>(p); }

    int Initialize() override;
    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    int BadBlocksReadNotify() override;
    ~BBMgr_PalmMP() override { dbgprintf("BBMgr_PalmMP: dtor\n"); }

    uint32_t m_dwBootCodeMaxBB = 0;
    uint32_t m_dwTokensMaxBB = 0;
    uint32_t m_dwTokensPhyStartBlock = 0;
    uint32_t m_dwOSImagePhyStartBlock = 0;

private:
    // The first block of the partition that holds logical block l.
    uint32_t PartitionStart(uint32_t l) const {
        if (l < m_dwTokensPhyStartBlock) return 0;
        if (l < m_dwOSImagePhyStartBlock) return m_dwTokensPhyStartBlock;
        return m_dwOSImagePhyStartBlock;
    }
    bool InReserve(uint32_t l) const {
        return (m_dwTokensPhyStartBlock - m_dwBootCodeMaxBB <= l && l < m_dwTokensPhyStartBlock) ||
               (m_dwOSImagePhyStartBlock - m_dwTokensMaxBB <= l && l < m_dwOSImagePhyStartBlock);
    }
    // Listed bad blocks of socket s in [from, to).
    uint32_t BadIn(int s, uint32_t from, uint32_t to) const {
        uint32_t n = 0;
        for (uint32_t i = 0; i < m_bad_blk_count[s] && i < ListEntries(); ++i) {
            const uint32_t b = m_bad_blk_list[s][i].bad_blk_num;
            if (from <= b && b < to) ++n;
        }
        return n;
    }
};

int BBMgr_PalmMP::Initialize() {
    BadBlockMgr::Initialize();
    struct Param {
        const char* name;
        uint32_t* value;
        const char* missing;
    };
    const Param params[] = {
        {"PMP: BootCode Parition MaxBB", &m_dwBootCodeMaxBB, "Missed Special Feature 'PMP: BootCode Parition MaxBB'"},
        {"PMP: Tokens Parition MaxBB", &m_dwTokensMaxBB, "Missed Special Feature 'PMP: Tokens Parition MaxBB'"},
        {"PMP: Tokens Parition Physical Block starts", &m_dwTokensPhyStartBlock,
         "Missed PMP: Tokens Parition Physical Block starts'"},
        {"PMP: OS Image Parition Physical Block starts", &m_dwOSImagePhyStartBlock,
         "Missed PMP: OS Image Parition Physical Block starts'"},
    };
    int line = 60;
    for (const Param& p : params) {
        if (m_flashapi_p->SFValueGet(p.name, p.value) == 0)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, line, __FILE__, p.missing);
        ++line;
    }
    if (m_dwBootCodeMaxBB > m_dwTokensPhyStartBlock)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, 70, __FILE__, "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock");
    // An OS partition that does not start above the tokens start leaves the
    // tokens partition no block at all (the difference would wrap).
    if (m_dwOSImagePhyStartBlock <= m_dwTokensPhyStartBlock ||
        m_dwTokensMaxBB >= m_dwOSImagePhyStartBlock - m_dwTokensPhyStartBlock)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, 74, __FILE__,
                                 "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock");
    // The OS partition runs to the device end: it must start inside it.
    if (m_dwOSImagePhyStartBlock >= m_dev_blocks)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, 78, __FILE__, "ERROR: m_dwOSImagePhyStartBlock>=m_dev_blocks");

    for (uint32_t b = m_dwTokensPhyStartBlock - m_dwBootCodeMaxBB; b < m_dwTokensPhyStartBlock; ++b)
        m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, b, 0);
    for (uint32_t b = m_dwOSImagePhyStartBlock - m_dwTokensMaxBB; b < m_dwOSImagePhyStartBlock; ++b)
        m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, b, 0);
    m_flashapi_p->SectorEnableUpdate();

    dbgprintf("BBMgr_PalmMP::Initialize ()\n");
    dbgprintf("BCPMAXBB=#%d, TPMAXBB=#%d,TPBS=#%d,OPBS=#%d\n", static_cast<int>(m_dwBootCodeMaxBB),
              static_cast<int>(m_dwTokensMaxBB), static_cast<int>(m_dwTokensPhyStartBlock),
              static_cast<int>(m_dwOSImagePhyStartBlock));
    return 0;
}

uint32_t BBMgr_PalmMP::NumBlocksProgGet() {
    const uint32_t usable = m_dev_blocks - m_blk_bad_max + m_dwTokensMaxBB + m_dwBootCodeMaxBB;
    return m_image_blocks < usable ? m_image_blocks : usable;
}

int BBMgr_PalmMP::BlockNumTranslate(uint32_t logical, uint32_t* phys) {
    if (InReserve(logical)) {
        // A reserve block goes to the highest block no socket lists as bad.
        uint32_t top = m_dev_blocks - 1;
        for (;;) {
            bool bad = false;
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) bad = bad || IsListedBad(s, top);
            if (!bad || top == 0) break;
            --top;
        }
        if (NumBlocksProgGet() > top)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, 120, __FILE__,
                                     "Too many BadBlocks ERROR: Please use another chip to load!");
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = top;
        return 0;
    }
    // Past the device end there is no block: the engine leaves that socket
    // out (and fails it where the block carries data).
    SkipWalk(logical, phys, PartitionStart(logical));
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (phys[s] >= m_dev_blocks) phys[s] = kNoBlock;
    return 0;
}

int BBMgr_PalmMP::BadBlocksReadNotify() {
    const int base = BadBlockMgr::BadBlocksReadNotify();
    if (base != 0) return base;
    int result = 0;
    const uint32_t count = NumBlocksProgGet();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const int shown = static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1));
        const uint32_t boot = BadIn(s, 0, m_dwTokensPhyStartBlock);
        const uint32_t tokens = BadIn(s, m_dwTokensPhyStartBlock, m_dwOSImagePhyStartBlock);
        std::string text;
        if (boot > m_dwBootCodeMaxBB) {
            text = FormatText("There are too many bad blocks#%d in bootcode partition on DUT%d \n",
                              static_cast<int>(boot), shown);
        } else if (tokens > m_dwTokensMaxBB) {
            text = FormatText("There are too many bad blocks#%d in tokens partition on DUT%d \n",
                              static_cast<int>(tokens), shown);
        } else if (count > m_dwOSImagePhyStartBlock) {
            // The last programmed OS block must still land on the device.
            uint32_t phys[MAX_SOCKET_NUM];
            SkipWalk(count - 1, phys, m_dwOSImagePhyStartBlock);
            if (phys[s] >= m_dev_blocks) {
                const uint32_t os = BadIn(s, m_dwOSImagePhyStartBlock, m_dev_blocks);
                text = FormatText("There are too many bad blocks#%d in OS image partition on DUT%d \n",
                                  static_cast<int>(os), shown);
            }
        }
        if (!text.empty() && SocketFailPost(m_flashapi_p, s, text) != 0) result = 1;
    }
    return result;
}

BB_REGISTER_SCHEME("Palm MultiPartition", 93, BBMgr_PalmMP);
