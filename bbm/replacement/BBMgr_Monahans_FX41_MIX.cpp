// "Monahans_FX41_MIX".
#include "bbm/replacement/BBMgr_Monahans_FX41_MIX.h"

#include <string>
#include <vector>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/SchemeHelpers.h"
#include "platform/ose.h"

namespace {
// Runs two inner schemes behind one interface. Initialize must come first: it reads M and R,
// builds both schemes through Construct and stores the pointers that the translation, page and
// notification calls dereference. Block numbers are lowered by M on the way into the FlashFX
// scheme and raised by M on the way out. Notifications reach the base class first, then the
// Monahans scheme, then the FlashFX one.
const uint8_t kBmpSpare[8] = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};
}

// Resolves the id to a query callback, asks that for the name to log, then has it build the
// scheme. The caller owns the result and releases it with DeleteObj.
BadBlockMgr* BBMgr_Monahans_FX41_MIX::Construct(BB_SCHEME_PARAMS* params, int id) {
    FlashProgAPI* api = params->flashapi_p;
    BBQueryFunc query = nullptr;
    if (!GetBBSchemeCallBack(id, &query))
        api->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, FormatText("%s ID=0x%2X", "Unsupported ", id).c_str());
    const char* name = nullptr;
    if (!BBSchemeGetName(query, &name))
        api->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "Error, BBM not contructed");
    api->EvtLogPost((std::string("Bad blocking scheme = ") + name).c_str());
    BadBlockMgr* scheme = nullptr;
    if (!BBSchemeContruct(query, params, &scheme) || scheme == nullptr)
        api->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "Error, BBM not contructed");
    return scheme;
}

// Either pointer is still null if Initialize never ran or stopped early, hence the checks.
BBMgr_Monahans_FX41_MIX::~BBMgr_Monahans_FX41_MIX() {
    dbgprintf("BBMgr_Monahans_FX41_MIX: dtor\n");
    if (m_monahans_p != nullptr) m_monahans_p->DeleteObj();
    m_monahans_p = nullptr;
    if (m_fx41_p != nullptr) m_fx41_p->DeleteObj();
    m_fx41_p = nullptr;
}

// Only the two block counts differ between the inner schemes; the geometry and die bounds are
// passed on unchanged, so the die bounds still describe the whole device.
BadBlockMgr::BB_SCHEME_PARAMS BBMgr_Monahans_FX41_MIX::InnerParams(uint32_t devBlocks, uint32_t imageBlocks) const {
    BB_SCHEME_PARAMS p{};
    p.dev_blocks = devBlocks;
    p.image_blocks = imageBlocks;
    p.pages_per_blk = m_pages_per_blk;
    p.blk_bad_max = m_blk_bad_max;
    p.page_size = m_page_size;
    p.spare_sz_words = m_spare_sz_words;
    p.flashapi_p = m_flashapi_p;
    p.dev_word_bits = static_cast<uint8_t>(m_dev_word_bits);
    p.die_avail_start = m_die_avail_start;
    p.die_data_start = m_die_data_start;
    p.die_avail_end = m_die_avail_end;
    p.die_data_end = m_die_data_end;
    p.whole_avail_size = m_whole_avail_size;
    return p;
}

int BBMgr_Monahans_FX41_MIX::Initialize() {
    dbgprintf("BBMgr_Monahans_FX41_MIX::Initialize () m_dev_word_size = #%dByte\n", static_cast<int>(m_dev_word_size));
    BadBlockMgr::Initialize();
    if (m_mainarea_sz_bytes != 2048)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__,
                                 "Only 2048 page devices supportted by this BBM now");
    uint32_t v = 0;
    m_monahans_blks = m_flashapi_p->SFValueGet("MONFX41_MIX: Monahans blocks", &v) != 0 ? v : 6;
    // Without a job value the reserve is one block less than the Monahans area: 6 gives 5.
    m_reserved_blks = m_flashapi_p->SFValueGet("MON: Number of Reserved blocks", &v) != 0 ? v : m_monahans_blks - 1;
    // Summed in 64 bits so that huge job values cannot wrap past the check. M = 0 with the default
    // R gives R = 0xFFFFFFFF, and the sum still exceeds the device size.
    const uint64_t MR = static_cast<uint64_t>(m_monahans_blks) + m_reserved_blks;
    // The FlashFX area lies between the two: it must hold blocks.
    if (MR >= m_dev_blocks || MR >= m_image_blocks)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__,
                                 "Monahans blocks and reserved blocks leave no room for the FlashFX area");
    // The Monahans reserve is the end of the device.
    if (m_flashapi_p->SFValueGet("MON: Next Block of Reserved Area", &v) != 0 && v != m_dev_blocks)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__,
                                 "the value of 'MON: Next Block of Reserved Area' is over range!");
    m_flashapi_p->EvtLogPost(FormatText("Monahans Managed Area takes #%d blocks(in the front of the chip) and reserved "
                                        "#%d blocks for BB(at the end of the chip)\n",
                                        static_cast<int>(m_monahans_blks), static_cast<int>(m_reserved_blks))
                                 .c_str());
    const uint32_t M = m_monahans_blks, R = m_reserved_blks;
    // A repeated Initialize keeps the schemes already built and only initializes them again.
    if (m_monahans_p == nullptr) {
        BB_SCHEME_PARAMS p = InnerParams(m_dev_blocks, m_image_blocks);
        m_monahans_p = Construct(&p, 108);
    }
    if (m_fx41_p == nullptr) {
        // The sub-device excludes both ends: with N = 1024, M = 6 and R = 5 it has 1013 blocks,
        // device blocks 6 to 1018.
        BB_SCHEME_PARAMS p = InnerParams(m_dev_blocks - R - M, m_image_blocks - R - M);
        m_fx41_p = Construct(&p, 210);
    }
    if (m_monahans_p == nullptr)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "Monahans not contructed");
    m_monahans_p->Initialize();
    m_monahans_p->NewImageDataNotify();
    if (m_fx41_p == nullptr) m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "FX41 not contructed");
    // The FlashFX scheme selects its BMP blocks in its own numbering, which
    // the host applies to this scheme's blocks of those numbers: keep the
    // job's selection of those blocks.
    const uint32_t fxBlocks = m_dev_blocks - R - M;
    // The snapshot has to precede the FlashFX Initialize, which may change these flags.
    std::vector<uint8_t> selected(fxBlocks);
    for (uint32_t b = 0; b < fxBlocks; ++b)
        selected[b] = static_cast<uint8_t>(m_flashapi_p->SectorEnableGet(SECTOR_OP_PROGRAM, b) != 0);
    m_fx41_p->Initialize();
    m_fx41_p->NewImageDataNotify();
    const uint32_t F = FxBlocks();
    for (uint32_t b : {F - 2, F - 1})
        if (F >= 2 && b < fxBlocks) m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, b, selected[b]);
    // The BMP blocks in this scheme's numbering: F = 1000 and M = 6 give 1004 and 1005. This
    // follows the restore because the two pairs overlap for a small M; with M = 1, F + M - 2 is F
    // - 1, and restoring later could clear it.
    m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, F + M - 2, 1);
    m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, F + M - 1, 1);
    m_flashapi_p->SectorEnableUpdate();
    return 0;
}

// Before the FlashFX scheme exists F counts as 0, so the result is then at most M.
uint32_t BBMgr_Monahans_FX41_MIX::NumBlocksProgGet() {
    uint32_t n = m_image_blocks < m_dev_blocks ? m_image_blocks : m_dev_blocks;
    const uint64_t fm = static_cast<uint64_t>(FxBlocks()) + m_monahans_blks;
    return fm < n ? static_cast<uint32_t>(fm) : n;
}

int BBMgr_Monahans_FX41_MIX::BlockNumTranslate(uint32_t logical, uint32_t* phys) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = logical;
    const uint32_t M = m_monahans_blks;
    if (logical < M) {
        m_monahans_p->BlockNumTranslate(logical, phys);
    } else if (logical < m_dev_blocks - m_reserved_blks) {
        // With M = 6, logical block 10 is asked for as 4; an inner answer of 4 becomes 10, and a
        // replacement at 900 becomes 906.
        m_fx41_p->BlockNumTranslate(logical - M, phys);
        // Only real blocks move: "no physical block" stays what it is.
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            if (phys[s] != kNoBlock) phys[s] += M;
        const uint32_t F = FxBlocks();
        if (F >= 2 && logical >= F + M - 2)
            dbgprintf("BlockNumTranslate blk = %d translated_block_nums[0] = %d\n", static_cast<int>(logical),
                      static_cast<int>(phys[0]));
    } else {
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "BlockNumTranslate() blk over range!");
    }
    return 0;
}

void BBMgr_Monahans_FX41_MIX::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp,
                                          ImagePageInfo& ipi) {
    if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk)
        m_flashapi_p->ErrorRaise(ALGERR_BLOCK_RANGE, __LINE__, __FILE__, nullptr);
    mode = DATA_MODE_GANG;
    BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
    const uint32_t M = m_monahans_blks, F = FxBlocks();
    // Adding 2 to blk avoids the wrap that F + M - 2 would have for a sum below 2. With F + M =
    // 1006, only page 0 of blocks 1004 and 1005 passes on to the FlashFX branch; their other pages
    // come from the Monahans scheme.
    if (blk + 2 < F + M || page != 0) {
        m_monahans_p->PageDataGet(blk, page, mode, data_pp, ipi);
    } else if (blk < m_dev_blocks - m_reserved_blks) {
        // The marker is written after this call because the call may replace the pointers in
        // data_pp.
        m_fx41_p->PageDataGet(blk - M, 0, mode, data_pp, ipi);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            for (int i = 0; i < 8; ++i) data_pp[s][m_mainarea_sz_bytes + i] = kBmpSpare[i];
    } else {
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "PageDataGet() block_num over range!");
    }
}

// The Monahans scheme spans the whole device and so hears of each block the base class accepts,
// under its own number. The FlashFX scheme hears only of its own range, shifted: with M = 6, block
// 10 is reported to it as 4 and block 3 not at all.
int BBMgr_Monahans_FX41_MIX::ReportBadBlock(uint16_t dutMask, uint32_t blk) {
    int r = BadBlockMgr::ReportBadBlock(dutMask, blk);
    if (r != 0) return r;
    r = m_monahans_p->ReportBadBlock(dutMask, blk);
    if (m_monahans_blks <= blk && blk < m_dev_blocks - m_reserved_blks)
        r = m_fx41_p->ReportBadBlock(dutMask, blk - m_monahans_blks);
    return r;
}

void BBMgr_Monahans_FX41_MIX::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    m_monahans_p->NewDevicesNotify();
    m_fx41_p->NewDevicesNotify();
}

// The first nonzero result ends the chain, so the FlashFX scheme is not notified once the base
// class or the Monahans scheme has failed.
int BBMgr_Monahans_FX41_MIX::BadBlocksReadNotify() {
    int r = BadBlockMgr::BadBlocksReadNotify();
    if (r != 0) return r;
    r = m_monahans_p->BadBlocksReadNotify();
    if (r != 0) return r;
    return m_fx41_p->BadBlocksReadNotify();
}

// Ids 108 and 210 must be registered too, since Initialize finds both inner schemes by id.
BB_REGISTER_SCHEME("Monahans_FX41_MIX", 236, BBMgr_Monahans_FX41_MIX);
