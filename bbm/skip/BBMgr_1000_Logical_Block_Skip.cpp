// "1000 Logical Block Skip": zones of 1,024 blocks holding 1,000 logical
// blocks each (zone 0 one more), at most 22 listed bad blocks per zone.
#include "bbm/skip/BBMgr_1000_Logical_Block_Skip.h"

#include "bbm/BBSchemeRegistration.h"
#include "bbm/SchemeHelpers.h"
#include "platform/ose.h"

namespace {

constexpr uint32_t kZoneBlocks = 1024;
constexpr uint32_t kZoneLogical = 1000;
constexpr uint32_t kZoneSpare = kZoneBlocks - kZoneLogical;

const BBMgr_1000_Logical_Block_Skip::Variant kFirst = {1,   22,       227,
                                                       336, __FILE__, "BBMgr_1000_Logical_Block_Skip: dtor\n"};

}  // namespace

BBMgr_1000_Logical_Block_Skip::BBMgr_1000_Logical_Block_Skip(BB_SCHEME_CTOR_PARAMS)
    : BBMgr_1000_Logical_Block_Skip(BB_SCHEME_CTOR_ARGS, kFirst) {
    m_zone_count = static_cast<uint16_t>(m_dev_blocks >> 10);
    // "Bad Block Marker Offset" 1 moves the engine's mark to spare byte 53
    // of 2048-word pages; any other value leaves the engine's own.
    uint32_t option = 0;
    if (m_flashapi_p != nullptr && m_flashapi_p->SFValueGet("Bad Block Marker Offset", &option) != 0 && option == 1) {
        if (m_page_size != 2048)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, 155, m_variant.file, "Invalid setting for \"BB Marker Offset\"");
        m_bbmark_offset = 53;
    }
}

BBMgr_1000_Logical_Block_Skip::BBMgr_1000_Logical_Block_Skip(BB_SCHEME_CTOR_PARAMS, const Variant& v)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS), m_zone_count(0), m_variant(v) {}

BBMgr_1000_Logical_Block_Skip::~BBMgr_1000_Logical_Block_Skip() { dbgprintf("%s", m_variant.dtor_text); }

int BBMgr_1000_Logical_Block_Skip::Initialize() {
    m_zone_count = static_cast<uint16_t>(m_dev_blocks >> 10);
    if (m_zone_count == 0)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, m_variant.init_line, m_variant.file,
                                 "Device does not contain the correct number of blocks for this method");
    return BadBlockMgr::Initialize();
}

uint32_t BBMgr_1000_Logical_Block_Skip::NumBlocksProgGet() {
    // Every zone keeps 24 blocks spare, zone 0 of the first scheme one fewer.
    const uint64_t spare = static_cast<uint64_t>(kZoneSpare) * m_zone_count;
    const uint64_t reserve = spare >= m_variant.zone0_extra ? spare - m_variant.zone0_extra : 0;
    const uint64_t usable = m_dev_blocks > reserve ? m_dev_blocks - reserve : 0;
    return m_image_blocks < usable ? m_image_blocks : static_cast<uint32_t>(usable);
}

uint32_t BBMgr_1000_Logical_Block_Skip::NumBlocksReadGet() { return NumBlocksProgGet(); }

int BBMgr_1000_Logical_Block_Skip::BlockNumTranslate(uint32_t logical, uint32_t* phys) {
    // The zone and the first candidate: the same offset inside the zone as
    // inside the logical zone.
    const uint32_t extra = m_variant.zone0_extra;
    uint64_t zone = 0;
    uint64_t offset = logical;
    if (logical >= kZoneLogical + extra) {
        zone = (static_cast<uint64_t>(logical) - extra) / kZoneLogical;
        offset = static_cast<uint64_t>(logical) - extra - kZoneLogical * zone;
    }
    const uint64_t first = kZoneBlocks * zone;
    const uint64_t candidate = first + offset;
    if (candidate >= m_dev_blocks)
        m_flashapi_p->ErrorRaise(ALGERR_BLOCK_RANGE, m_variant.translate_line, m_variant.file, nullptr);
    SkipWalkAllSockets(static_cast<uint32_t>(candidate), phys, static_cast<uint32_t>(first), m_variant.translate_line,
                       m_variant.file);
    return 0;
}

int BBMgr_1000_Logical_Block_Skip::BadBlocksReadNotify() {
    const int base = BadBlockMgr::BadBlocksReadNotify();
    if (base != 0) return base;
    int result = 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const uint32_t listed = m_bad_blk_count[s] < ListEntries() ? m_bad_blk_count[s] : ListEntries();
        for (uint32_t j = 0; j < m_zone_count; ++j) {
            const uint64_t lo = static_cast<uint64_t>(kZoneBlocks) * j;
            uint32_t count = 0;
            for (uint32_t i = 0; i < listed; ++i) {
                const uint32_t b = m_bad_blk_list[s][i].bad_blk_num;
                if (lo <= b && b < lo + kZoneBlocks) ++count;
            }
            if (count <= m_variant.zone_limit) continue;
            // The first zone over its limit fails the socket; this text shows
            // the socket index plus one.
            const std::string text = FormatText("Too many bad blocks in DUT%d (Zone %u: %u blks)", s + 1,
                                                static_cast<unsigned>(j), static_cast<unsigned>(count));
            if (SocketFailPost(m_flashapi_p, s, text) != 0) result = 1;
            break;
        }
    }
    return result;
}

BB_REGISTER_SCHEME("1000 Logical Block Skip", 21, BBMgr_1000_Logical_Block_Skip);
