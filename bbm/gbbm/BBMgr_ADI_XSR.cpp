// "XSR with ADI solution": the boot loader in blocks 0 .. 7 (skipping bad
// blocks there), the version 2.2 reservoir above it from block 8 on, an
// empty map page in the composed map pages and the XSR code in the spare of
// large pages.
#include "bbm/BBSchemeRegistration.h"
#include "bbm/SchemeHelpers.h"
#include "bbm/UBARBAAreaCheck.h"
#include "bbm/gbbm/GbbmPia.h"
#include "ecc/hamming.h"
#include "platform/ose.h"

using namespace gbbm;

namespace {

const char kFile[] = __FILE__;

// 512-word pages as the PIA layout; composed map pages take sectors and chunks 2 and 3 from the empty map.
const ServeRule kPages2112[] = {
    Compose(2, 0, S(kULock), S(kULock), kFF, kFF, S(kULock), S(kULock), kFF, kFF),
    Compose(2, 1, S(kUbmp), S(kUbmp), kEmpty, kEmpty, S(kUbmp), S(kUbmp), kEmpty, kEmpty),
    Compose(4, 0, S(kLock), S(kLock), S(kPart), S(kPart), S(kLock), S(kLock), S(kPart), S(kPart)),
    Compose(4, 1, S(kLbmp), S(kLbmp), kEmpty, kEmpty, S(kLbmp), S(kLbmp), kEmpty, kEmpty),
};

const Variant kXsr = {
    6,
    2,
    5,
    1,
    BBMgr_ADI_XSR::kXsrAreaBlocks,
    {3, -1, 5, -1, -1, -1, -1},  // ULOCKPCH names UPCB#2, LOCKPCHD LPCB#2
    true,
    0x10000,
    true,
    Spare16::FE,
    LargeSpare::Xsr,
    0xFF,
    Table(kPia512x8),
    Table(kPia512x16),
    Table(kPages2112),
    Table(kPages2112),
};

}  // namespace

BBMgr_ADI_XSR::BBMgr_ADI_XSR(BB_SCHEME_CTOR_PARAMS) : GbbmPia(kXsr, BB_SCHEME_CTOR_ARGS) {}

BBMgr_ADI_XSR::~BBMgr_ADI_XSR() { dbgprintf("BBMgr_ADI_XSR: dtor\n"); }

void BBMgr_ADI_XSR::GetECC(const uint8_t* data, uint8_t* ecc) const { GetECC_XSR(data, ecc, m_dev_word_size); }

int BBMgr_ADI_XSR::Initialize() {
    using namespace uba_rba;
    dbgprintf("BBMgr_ADI_XSR::Initialize\n");
    for (uint32_t i = 0, n = ReadPartitionList(); i < n; ++i) ListPartition(i);
    dbgprintf("m_partition_num = %u\n", PartitionNum());

    m_UnlockedAreaStartBlk = Required(m_UnlockedAreaStartBlk_str, __LINE__);
    const uint32_t rbaSize = Required(m_spec_func_RBA_size, __LINE__);
    RefuseSmallRba(rbaSize);
    m_blk_bad_max = rbaSize - 6;
    BadBlockMgr::Initialize();
    SetUpBuffers();
    m_usRBAStartNo = Required(m_spec_func_RBA_start, __LINE__);
    m_usRBABlkAmount = Required(m_spec_func_RBA_size, __LINE__);
    m_dwBootLoaderBlks = Required("BootCode SizeBlock", __LINE__);
    m_flashapi_p->EvtLogPost(FormatText("m_usRBAStartNo=%u, m_usRBABlkAmount=%u m_dwBootLoaderBlks = %u",
                                        m_usRBAStartNo, m_usRBABlkAmount, m_dwBootLoaderBlks)
                                 .c_str());
    m_flashapi_p->EvtLogPost(FormatText("m_UnlockedAreaStartBlk=%u", m_UnlockedAreaStartBlk).c_str());

    const uint64_t rbaEnd = static_cast<uint64_t>(m_usRBAStartNo) + m_usRBABlkAmount;
    auto refuse = [this](int line, const char* text) { m_flashapi_p->ErrorRaise(ALGERR_GENERAL, line, kFile, text); };
    if (m_usRBABlkAmount != rbaSize) refuse(__LINE__, "RBA block number does not match");
    if (m_dev_blocks < m_image_blocks) refuse(__LINE__, kImageExceedsDevice);
    if (m_dev_blocks < rbaEnd) refuse(__LINE__, kRbaExceedsDevice);
    if (m_UnlockedAreaStartBlk < kXsrAreaBlocks) refuse(__LINE__, kSecondBelowUba);
    if (m_UnlockedAreaStartBlk >= m_usRBAStartNo) refuse(__LINE__, kSecondOverlapsRba);
    if (m_dwBootLoaderBlks > kXsrAreaBlocks - 1) refuse(__LINE__, "bootloader block size overlaps with XSR area");
    // The control blocks are served as logical N .. N + 5 and translated and
    // selected as R .. R + 5: only an RBA at the device end with an image of
    // the whole device makes the two the same blocks.
    if (rbaEnd != m_dev_blocks) refuse(__LINE__, kRbaNotAtEnd);
    if (m_image_blocks < m_dev_blocks) refuse(__LINE__, "Image blks smaller than device blks");
    m_usUBAStartNo = kXsrAreaBlocks;
    m_data_blocks = m_image_blocks - m_usRBABlkAmount;

    for (uint32_t b = m_dwBootLoaderBlks; b < kXsrAreaBlocks; ++b)
        m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, b, 0);
    for (uint32_t b = m_usRBAStartNo; b < m_usRBAStartNo + 6; ++b)
        m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, b, 1);
    for (uint32_t b = m_usRBAStartNo + 6; b < m_dev_blocks; ++b) m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, b, 0);
    m_flashapi_p->SectorEnableUpdate();
    return 0;
}

int BBMgr_ADI_XSR::BlockNumTranslate(uint32_t logical, uint32_t* phys) {
    if (logical > NumBlocksProgGet()) m_flashapi_p->ErrorRaise(ALGERR_BLOCK_RANGE, __LINE__, kFile, nullptr);
    if (logical < kXsrAreaBlocks) {
        // The boot area skips its bad blocks (block 0 is never skipped).
        SkipWalk(logical, phys, 1);
        return 0;
    }
    if (m_usRBAStartNo <= logical && logical <= m_dev_blocks) {
        const uint32_t k = logical - m_usRBAStartNo;
        if (k > 5) m_flashapi_p->ErrorRaise(ALGERR_BLOCK_RANGE, __LINE__, kFile, nullptr);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_ctrl[s][k];
        return 0;
    }
    if (logical >= m_dev_blocks)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "effective block number exceeds device size");
    TranslateData(logical, phys);
    return 0;
}

int BBMgr_ADI_XSR::BeforeBuild() {
    dbgprintf("BBMgr_ADI_XSR::Initialize\n");
    int result = 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint32_t inArea = 0;
        const uint32_t n = Listed(s);
        for (uint32_t i = 0; i < n; ++i)
            if (m_bad_blk_list[s][i].bad_blk_num < kXsrAreaBlocks) ++inArea;
        if (inArea > kXsrAreaBlocks - m_dwBootLoaderBlks)
            result |= FailSocket(s, FormatText("There are too many bad blocks in BootLoader Area on the device "
                                               "need:%d blocks of padding on DUT%u \n",
                                               2, SocketNumChange(static_cast<uint32_t>(s) + 1)));
    }
    return result;
}

BB_REGISTER_SCHEME("XSR with ADI solution", 172, BBMgr_ADI_XSR);
