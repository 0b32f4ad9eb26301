// "Pantech Bad Block Management": the Pantech H9 layout. Three fixed
// partitions start at blocks 0, 384 and 1024; inside each one every socket
// skips its own bad blocks, and the blocks a partition does not use are
// neither programmed nor translated. Logical block 0 carries the system
// block: eight pages with the version text, the partition records and one
// bad-block list per partition, written as 528-byte Reed-Solomon sectors.
#include <cstring>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/ByteFields.h"
#include "bbm/HostBuffer.h"
#include "bbm/SchemeHelpers.h"
#include "ecc/pantech_rs.h"
#include "platform/ose.h"

namespace {
const char kFile[] = __FILE__;

constexpr uint32_t kData1Start = 384;
constexpr uint32_t kData2Start = 1024;
constexpr uint32_t kLastBlock = 2047;
constexpr uint32_t kSysPages = 8;
constexpr uint32_t kParamPage = 2048;  // a system page before encoding
constexpr uint32_t kImagePage = 2112;  // four encoded sectors
constexpr uint32_t kSector = 528;
constexpr uint32_t kListStart = 524;  // first list entry of pages 1 .. 3
constexpr uint32_t kListMax = (kParamPage - kListStart) / 4;
const char kMapText[] = "Device Block in block map exceeds device FS start.";
const char kEndText[] = "Device Block in block map exceeds device size.";
const char kListText[] = "Too many bad blocks for the partition's bad block list.";
}  // namespace

class BBMgr_PantechH9_Skip : public BadBlockMgr {
public:
    explicit BBMgr_PantechH9_Skip(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_PantechH9_Skip>(p); }
    ~BBMgr_PantechH9_Skip() override { dbgprintf("BBMgr_PantechH9_Skip: dtor\n"); }

    int Initialize() override;
    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override;
    uint32_t NumBlocksProgGet() override { return SkipBlockCount(); }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override;
    int BadBlocksReadNotify() override;

private:
    static constexpr const char* m_sBootDMSSSize = "Pantech_Skip: Boot and DMSS Size (in blocks)";
    static constexpr const char* m_sData1Size = "Pantech_Skip: Data 1 Size (in blocks)";
    static constexpr const char* m_sData2Size = "Pantech_Skip: Data 2 Size (in blocks)";
    static constexpr const char* m_nand_nfs_id = "OKNFS1S0";
    static constexpr const char* m_OKNFS_SYS_VER = "OKNFS_SYS_FAT_100S";

    // A block no partition uses: not selected, not translated.
    bool Unused(uint32_t l) const {
        return (l >= m_boot_blks && l < kData1Start) || (l >= kData1Start + m_data1_blks && l < kData2Start);
    }
    void FillParameters(uint8_t* p) const;
    // Maps socket s; false when a walk runs past its partition or a list past
    // its page (the socket is then failed: answers the host's stop).
    int MapBlocks(int s, uint8_t* p);
    // The partition walk of logical first .. end - 1 from physical first.
    bool Walk(int s, uint8_t* p, uint32_t first, uint32_t end, uint32_t* j, const char** why);
    void EncodePages(const uint8_t* param, uint8_t* image) const;

    uint32_t m_boot_blks = 0;
    uint32_t m_data1_blks = 0;
    uint32_t m_data2_blks = 0;
    bool m_failed[MAX_SOCKET_NUM] = {};
    SocketBuffers m_blk_map;
    SocketBuffers m_sys_param_p;
    SocketBuffers m_sys_image_p;
};

int BBMgr_PantechH9_Skip::Initialize() {
    m_flashapi_p->SFValueGet(m_sBootDMSSSize, &m_boot_blks);
    m_flashapi_p->SFValueGet(m_sData1Size, &m_data1_blks);
    m_flashapi_p->SFValueGet(m_sData2Size, &m_data2_blks);
    if (m_boot_blks > kData1Start)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "Too many bytes in Boot and DMSS Code");
    if (m_data1_blks > kData2Start - kData1Start)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "Data 1 Size too large");
    if (m_data2_blks > 1023) m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "Data 2 Size too large");
    // The partitions and their records are fixed for a 2,048-block device.
    if (m_dev_blocks < kLastBlock + 1)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile,
                                 "Pantech layout needs a device of at least 2048 blocks");
    if (!m_blk_map.Held())
        m_blk_map.Alloc(m_flashapi_p, 4 * m_dev_blocks, __LINE__, kFile, "Unable to allocate block map memory");
    for (uint32_t b = m_boot_blks; b < kData1Start; ++b) m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, b, 0);
    for (uint32_t b = kData1Start + m_data1_blks; b < kData2Start; ++b)
        m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, b, 0);
    for (uint32_t b = kData2Start + m_data2_blks; b < kLastBlock; ++b)
        m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, b, 0);
    m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, 0, 1);
    m_flashapi_p->SectorEnableUpdate();
    const int r = BadBlockMgr::Initialize();
    dbgprintf("Initialize Function Out\n");
    return r;
}

void BBMgr_PantechH9_Skip::FillParameters(uint8_t* p) const {
    std::memset(p, 0xFF, kSysPages * kParamPage);
    std::memcpy(p, m_OKNFS_SYS_VER, std::strlen(m_OKNFS_SYS_VER) + 1);
    PutLE32(p, 512, 3);
    PutLE32(p, 516, 13);
    PutLE32(p, 520, 11);
    // The partition records in sixteenths of a block: blocks 1..383,
    // 384..1023 and 1024..2047.
    const uint32_t records[3][3] = {{0x00010001u, 16, 6128}, {0x00010001u, 6144, 10240}, {0x00010001u, 16384, 16384}};
    for (int k = 0; k < 3; ++k)
        for (int w = 0; w < 3; ++w) PutLE32(p, 528 + 164 * k + 4 * w, records[k][w]);
    for (uint32_t q = 1; q <= 3; ++q) {
        std::memcpy(p + q * kParamPage + 512, m_nand_nfs_id, 8);
        PutLE32(p + q * kParamPage, 520, 0);
    }
    for (uint32_t q = 2; q <= 4; ++q) std::memcpy(p + q * kParamPage + 504, m_nand_nfs_id, 8);
    std::memcpy(p + 7 * kParamPage + 1536, m_OKNFS_SYS_VER, std::strlen(m_OKNFS_SYS_VER) + 1);
}

bool BBMgr_PantechH9_Skip::Walk(int s, uint8_t* p, uint32_t first, uint32_t end, uint32_t* j, const char** why) {
    uint32_t* map = m_blk_map.As<uint32_t>(s);
    for (uint32_t i = first; i < end; ++i) {
        while (*j < m_dev_blocks && IsListedBad(s, *j)) {
            // The block is recorded in the list of the partition it lies in.
            const uint32_t part = *j >= kData2Start ? 2 : (*j >= kData1Start ? 1 : 0);
            uint8_t* page = p + (1 + part) * kParamPage;
            const uint32_t n = GetLE32(page, 520);
            if (n >= kListMax) {
                *why = kListText;
                return false;
            }
            dbgprintf("add_bad_block drive = %d, bad_block = %d\n", (int)part, (int)*j);
            PutLE32(page, kListStart + 4 * n, *j * 16);
            PutLE32(page, 520, n + 1);
            ++*j;
        }
        if (*j >= m_dev_blocks) {
            *why = kEndText;
            return false;
        }
        map[i] = (*j)++;
    }
    return true;
}

int BBMgr_PantechH9_Skip::MapBlocks(int s, uint8_t* p) {
    dbgprintf("MapBlocks Function In Socket Count = %d\n", s);
    uint32_t* map = m_blk_map.As<uint32_t>(s);
    for (uint32_t l = 0; l < m_dev_blocks; ++l) map[l] = kNoBlock;
    const char* why = kMapText;
    uint32_t j = 0;
    bool ok = Walk(s, p, 0, m_boot_blks, &j, &why) && j <= kData1Start;
    if (ok) {
        j = kData1Start;
        ok = Walk(s, p, kData1Start, kData1Start + m_data1_blks, &j, &why) && j <= kData2Start;
    }
    if (ok) {
        j = kData2Start;
        ok = Walk(s, p, kData2Start, NumBlocksProgGet(), &j, &why);
    }
    if (ok) return 0;
    m_failed[s] = true;
    for (uint32_t l = 0; l < m_dev_blocks; ++l) map[l] = kNoBlock;
    return SocketFailPost(m_flashapi_p, s, why);
}

void BBMgr_PantechH9_Skip::EncodePages(const uint8_t* param, uint8_t* image) const {
    uint8_t src[520];
    for (uint32_t k = 0; k < kSysPages; ++k) {
        const uint8_t* page = param + k * kParamPage;
        for (uint32_t q = 0; q < 4; ++q) {
            std::memcpy(src, page + 512 * q, 512);
            std::memset(src + 512, 0xFF, 8);
            // Pages 0 and 1 carry bytes 2,000 .. 2,003 in the first sector's spare.
            if (k < 2 && q == 0) std::memcpy(src + 512, page + 2000, 4);
            if (k < 2 && q == 3) std::memset(src + 2000 - 1536, 0xFF, 4);
            ecc_gen_ecc(src, image + k * kImagePage + q * kSector);
        }
    }
}

int BBMgr_PantechH9_Skip::BadBlocksReadNotify() {
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r != 0) return r;
    if (!m_sys_param_p.Held()) {
        m_sys_param_p.Alloc(m_flashapi_p, kSysPages * kParamPage, __LINE__, kFile,
                            "Unable to allocate system block memory");
        m_sys_image_p.Alloc(m_flashapi_p, kSysPages * kImagePage, __LINE__, kFile,
                            "Unable to allocate system block memory");
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_failed[s] = false;
        uint8_t* p = m_sys_param_p.As<uint8_t>(s);
        FillParameters(p);
        if (MapBlocks(s, p) != 0) return 1;
        EncodePages(p, m_sys_image_p.As<uint8_t>(s));
    }
    return 0;
}

void BBMgr_PantechH9_Skip::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp,
                                       ImagePageInfo& ipi) {
    mode = DATA_MODE_GANG;
    if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk)
        m_flashapi_p->ErrorRaise(ALGERR_BLOCK_RANGE, __LINE__, kFile, nullptr);
    dbgprintf("PageDataGet Function Out BlockNum = %d, PageNum = %d\n", (int)blk, (int)page);
    BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
    if (blk == 0 && page < kSysPages && m_sys_image_p.Held()) {
        mode = DATA_MODE_SET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data_pp[s] = m_sys_image_p.As<uint8_t>(s) + kImagePage * page;
    }
}

int BBMgr_PantechH9_Skip::BlockNumTranslate(uint32_t logical, uint32_t* phys) {
    if (logical >= NumBlocksProgGet() || !m_blk_map.Held())
        m_flashapi_p->ErrorRaise(ALGERR_BLOCK_RANGE, __LINE__, kFile, nullptr);
    // Block 0 is always programmed: without a boot partition it has no block.
    if (logical == 0 && m_boot_blks == 0)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile,
                                 "A bad block (unused) padding sector is being translated.");
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = (m_failed[s] || Unused(logical)) ? kNoBlock : m_blk_map.As<uint32_t>(s)[logical];
    return 0;
}

BB_REGISTER_SCHEME("Pantech Bad Block Management", 118, BBMgr_PantechH9_Skip);
