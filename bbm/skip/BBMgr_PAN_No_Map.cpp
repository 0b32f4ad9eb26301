// "PAN No Map style": the boot area's bad blocks replaced from its top; a
// socket fails when its listed bad blocks outnumber the reserved blocks.
#include "bbm/skip/BBMgr_PAN_No_Map.h"

#include "bbm/BBSchemeRegistration.h"
#include "bbm/SchemeHelpers.h"
#include "platform/ose.h"

namespace {
const BBMgrPAN_No_Map::Variant kNoMap = {158, nullptr, "Too many bad blocks in SKT%u (%u bad blks)", __FILE__,
                                         "BBMgrPAN_No_Map: dtor\n"};
}

const BBMgrPAN_No_Map::BootGeometry BBMgrPAN_No_Map::findNumBootBlocks[3] = {
    {512, 32, 1024, 32},
    {2048, 64, 512, 32},
    {4096, 64, 256, 16},
};

BBMgrPAN_No_Map::BBMgrPAN_No_Map(BB_SCHEME_CTOR_PARAMS) : BBMgrPAN_No_Map(BB_SCHEME_CTOR_ARGS, kNoMap) {}

BBMgrPAN_No_Map::BBMgrPAN_No_Map(BB_SCHEME_CTOR_PARAMS, const Variant& v)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS), m_boot_blocks(0), m_reserved_blocks(0), m_allowed_bad_blocks(0), m_variant(v) {
    const BootGeometry* row = nullptr;
    for (const BootGeometry& g : findNumBootBlocks) {
        if (g.page_size == m_page_size && g.pages_per_blk == m_pages_per_blk) {
            row = &g;
            break;
        }
    }
    if (row == nullptr)
        m_flashapi_p->ErrorRaise(ALGERR_BLOCK_RANGE, v.ctor_line, v.file,
                                 "Device with these parameters is not found in table");
    m_boot_blocks = row->boot_blocks;
    m_reserved_blocks = row->reserved_blocks;
    m_allowed_bad_blocks = row->reserved_blocks;
}

BBMgrPAN_No_Map::~BBMgrPAN_No_Map() { dbgprintf("%s", m_variant.dtor_text); }

int BBMgrPAN_No_Map::Initialize() {
    BadBlockMgr::Initialize();
    if (m_variant.allowance_param != nullptr) {
        uint32_t allowed = 0;
        if (m_flashapi_p->SFValueGet(m_variant.allowance_param, &allowed) != 0) m_allowed_bad_blocks = allowed;
    }
    m_block_map.Alloc(m_flashapi_p, 4 * m_boot_blocks, __LINE__, m_variant.file, "No enough memory for the block maps",
                      HostBuffer::Fill::FF);
    // Nothing from the reserved part to the device end is programmed.
    for (uint32_t b = m_boot_blocks - m_reserved_blocks; b < m_dev_blocks; ++b)
        m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, b, 0);
    m_flashapi_p->SectorEnableUpdate();
    return 0;
}

uint32_t BBMgrPAN_No_Map::NumBlocksProgGet() {
    const uint32_t usable = m_boot_blocks - m_reserved_blocks;
    return m_image_blocks < usable ? m_image_blocks : usable;
}

uint32_t BBMgrPAN_No_Map::NumBlocksReadGet() { return NumBlocksProgGet(); }

int BBMgrPAN_No_Map::BlockNumTranslate(uint32_t logical, uint32_t* phys) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const uint32_t* map = m_block_map.As<uint32_t>(s);
        phys[s] = (map != nullptr && logical < m_boot_blocks) ? map[logical] : kNoBlock;
    }
    return 0;
}

int BBMgrPAN_No_Map::BadBlocksReadNotify() {
    int result = BadBlockMgr::BadBlocksReadNotify();
    const uint32_t usable = m_boot_blocks - m_reserved_blocks;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const uint32_t listed = m_bad_blk_count[s] < ListEntries() ? m_bad_blk_count[s] : ListEntries();
        const BadBlkTable* list = m_bad_blk_list[s];
        // The limit: every listed bad block, or (Config) those of the boot area.
        uint32_t counted = listed;
        if (m_variant.allowance_param != nullptr) {
            counted = 0;
            for (uint32_t i = 0; i < listed; ++i)
                if (list[i].bad_blk_num < m_boot_blocks) ++counted;
        }
        const std::string text = FormatText(m_variant.limit_text, static_cast<unsigned>(SocketNumChange(s + 1)),
                                            static_cast<unsigned>(counted));
        bool failed = false;
        if (counted > m_allowed_bad_blocks) {
            failed = true;
            if (SocketFailPost(m_flashapi_p, s, text) != 0) result = 1;
        }
        // The map: every block its own, each usable-area bad block replaced
        // by the (i + 1)-th good block from the top, i being its place in the
        // ascending list (the number of bad blocks below it). A block with no
        // good reserved block left for it gets none, and the socket fails
        // with the limit's report unless that came already.
        uint32_t* map = m_block_map.As<uint32_t>(s);
        for (uint32_t b = 0; b < m_boot_blocks; ++b) map[b] = b;
        for (uint32_t i = 0; i < listed; ++i) {
            const uint32_t b = list[i].bad_blk_num;
            if (b >= usable) continue;
            const uint32_t rep = GoodBlockDown(s, m_boot_blocks - 1, i, usable);
            map[b] = rep;
            if (rep == kNoBlock && !failed) {
                failed = true;
                if (SocketFailPost(m_flashapi_p, s, text) != 0) result = 1;
            }
        }
    }
    return result;
}

BB_REGISTER_SCHEME("PAN No Map style", 127, BBMgrPAN_No_Map);
