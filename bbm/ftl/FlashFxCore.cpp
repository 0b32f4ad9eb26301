#include "bbm/ftl/FlashFxCore.h"

#include <algorithm>
#include <cstring>

#include "bbm/ByteFields.h"
#include "bbm/SchemeHelpers.h"
#include "bbm/UBARBAAreaCheck.h"
#include "core/LM_Phapi.h"

namespace flashfx {

namespace {
const uint8_t kSignature[8] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};
}

uint32_t BlockSizeCode(uint32_t bytes) {
    for (uint32_t k = 15; k <= 21; ++k)
        if (bytes == (1u << k)) return k;
    return bytes;
}

bool InsertParity(uint32_t& value, int odd, int bit, int width) {
    if (bit < 0 || bit >= width) return false;
    const uint32_t mask = width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u);
    uint32_t v = value & mask & ~(1u << bit);
    int count = 0;
    for (uint32_t x = v; x != 0; x &= x - 1) ++count;
    const bool set = odd == 1 ? (count % 2 == 0) : (count % 2 == 1);
    if (set) v |= 1u << bit;
    value = (value & ~mask) | v;
    return true;
}

}  // namespace flashfx

using namespace flashfx;

FlashFxCore::FlashFxCore(BB_SCHEME_CTOR_PARAMS, const char* file) : BadBlockMgr(BB_SCHEME_CTOR_ARGS), m_src(file) {}

void FlashFxCore::InsertParityBit(uint16_t& value, int odd, int bit) {
    uint32_t v = value;
    if (!InsertParity(v, odd, bit, 16))
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, m_src, "parity bit location invalid");
    value = static_cast<uint16_t>(v);
}

void FlashFxCore::InsertParityBit(uint32_t& value, int odd, int bit) {
    if (!InsertParity(value, odd, bit, 32))
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, m_src, "parity bit location invalid");
}

void FlashFxCore::BmpSetUp(int line) {
    const uint32_t N = m_dev_blocks, R = m_blk_bad_max;
    m_bmp_page_bytes = m_dev_word_size * (m_page_size + m_spare_sz_words);
    const char* text = "Malloc is not successful.";
    m_bmp_buf[0].Alloc(m_flashapi_p, m_bmp_page_bytes, line, m_src, text, HostBuffer::Fill::FF);
    m_bmp_buf[1].Alloc(m_flashapi_p, m_bmp_page_bytes, line, m_src, text, HostBuffer::Fill::FF);
    m_blank_page.Alloc(m_flashapi_p, m_bmp_page_bytes, line, m_src, text, HostBuffer::Fill::FF);

    m_RBA_start = N - R;
    m_RBA_size = R;
    m_UBA_start = 0;
    UBARBAAreaCheck(m_flashapi_p, m_image_blocks, N, m_UBA_start, m_RBA_start, m_RBA_size, line, m_src);
    // The map must describe the whole RBA, the pair needs two blocks, and the
    // user area is the image less the RBA.
    if (R < 2 || R > MapEntries())
        m_flashapi_p->ErrorRaise(
            ALGERR_GENERAL, line, m_src,
            FormatText("Reserved block array of %u blocks does not fit the block map of %u entries",
                       static_cast<unsigned>(R), static_cast<unsigned>(MapEntries()))
                .c_str());
    if (m_image_blocks < R)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, line, m_src,
                                 FormatText("Image of %u blocks is smaller than the reserved block array of %u blocks",
                                            static_cast<unsigned>(m_image_blocks), static_cast<unsigned>(R))
                                     .c_str());
    m_user_blocks =
        m_UBA_start < m_RBA_start ? m_image_blocks - m_UBA_start - m_RBA_size : m_image_blocks - m_UBA_start;
    m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, m_user_blocks, 1);
    m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, m_user_blocks + 1, 1);
    m_flashapi_p->SectorEnableUpdate();
}

void FlashFxCore::MarkTableSetUp() {
    if (m_dev_word_size != 2) return;
    static const uint16_t kTable[9] = {SPECIAL_BBMARK_LOW_AND,
                                       SPECIAL_BBMARK_SKIP,
                                       SPECIAL_BBMARK_LOW_AND,
                                       SPECIAL_BBMARK_SKIP,
                                       SPECIAL_BBMARK_SKIP,
                                       SPECIAL_BBMARK_SKIP,
                                       SPECIAL_BBMARK_END,
                                       0,
                                       0};
    m_marks.TryAdopt(m_flashapi_p, kTable, 9);
}

BmpHeader FlashFxCore::V3Header() {
    BmpHeader h;
    uint32_t area = m_dev_blocks - m_blk_bad_max;
    InsertParityBit(area, 1, 31);
    uint32_t code = BlockSizeCode(m_page_size * m_pages_per_blk * m_dev_word_size);
    InsertParityBit(code, 1, 15);
    uint16_t rba = static_cast<uint16_t>(m_blk_bad_max);
    InsertParityBit(rba, 1, 15);
    h.area = area;
    h.blockSize = static_cast<uint16_t>(code);
    h.pageSize = m_mainarea_sz_bytes <= 512 ? 512 : 2048;
    h.rbaSize = rba;
    return h;
}

void FlashFxCore::BmpPagesFill(int s, const BmpHeader& h, const uint32_t* map) {
    const uint32_t M = m_mainarea_sz_bytes, entries = MapEntries();
    for (int copy = 0; copy < 2; ++copy) {
        uint8_t* p = m_bmp_buf[copy][s];
        std::memset(p, 0xFF, m_bmp_page_bytes);
        std::memcpy(p, kSignature, 8);
        for (size_t off : {8u, 16u}) PutLE32(p, off, h.area);
        for (size_t off : {12u, 20u}) PutLE16(p, off, h.blockSize);
        PutLE16(p, 14, copy == 0 ? 0x0000u : 0xFFFFu);
        PutLE16(p, 22, h.pageSize);
        for (size_t off : {26u, 28u}) PutLE16(p, off, h.rbaSize);
        for (uint32_t k = 0; k < entries && 32 + 4 * k + 4 <= M; ++k) PutLE32(p, 32 + 4 * k, map[k]);
        if (m_dev_word_size == 2) BBMgr_SwapEndian(p, m_bmp_page_bytes, nullptr, 16);
    }
}

int FlashFxCore::CountChecks(int s, uint32_t c, bool shortOfBlocks) {
    int stop = 0;
    if (c > m_RBA_size - 2 || shortOfBlocks)
        stop |= SocketFailPost(
            m_flashapi_p, s,
            FormatText("Reserved block array too small, need:%d blocks on DUT%d \n", static_cast<int>(c), s + 1));
    const uint32_t M = m_mainarea_sz_bytes;
    if ((c > 118 && M == 512) || (c > 502 && M == 2048) || (c > 1014 && M == 4096))
        stop |=
            SocketFailPost(m_flashapi_p, s,
                           FormatText("Map table is too small for %d blocks on DUT%d \n", static_cast<int>(c), s + 1));
    return stop;
}

bool FlashFxCore::Unreplaced(int s) const {
    for (uint32_t i = 0; i < m_bad_blk_count[s]; ++i)
        if (m_bad_blk_list[s][i].bad_blk_num < m_RBA_start && m_bad_blk_list[s][i].rep_blk_num == kNoBlock) return true;
    return false;
}

int FlashFxCore::BlockNumTranslate(uint32_t logical, uint32_t* phys) {
    if (logical == m_user_blocks || logical == m_user_blocks + 1) {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            phys[s] = m_bmp_blk[s] == kNoBlock ? kNoBlock : m_bmp_blk[s] + (logical - m_user_blocks);
        return 0;
    }
    uint32_t p = logical + m_UBA_start;
    if (m_UBA_start <= m_RBA_start && m_RBA_start <= p) p += m_RBA_size;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        phys[s] = p;
        for (uint32_t i = 0; i < m_bad_blk_count[s]; ++i)
            if (m_bad_blk_list[s][i].bad_blk_num == p) phys[s] = m_bad_blk_list[s][i].rep_blk_num;
    }
    return 0;
}

uint32_t FlashFxCore::NumWordsProgPerPageGet(uint32_t blk, uint32_t page) {
    (void)page;
    return m_page_size + ((m_prog_spare_area != 0 || blk >= m_user_blocks) ? m_spare_sz_words : 0u);
}

uint32_t FlashFxCore::NumWordsReadPerPageGet(uint32_t blk, uint32_t page) {
    (void)blk;
    (void)page;
    return m_page_size + (m_prog_spare_area != 0 ? m_spare_sz_words : 0u);
}

void FlashFxCore::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) {
    if (blk < m_user_blocks) {
        BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
        return;
    }
    if (page == 0) {
        const uint32_t copy = blk - m_user_blocks;
        if (copy >= 2) ExcErrorMsg(ALGERR_ASSERT, __LINE__, m_src, "assert failed: bmp_copy<2 && bmp_copy>=0");
        mode = DATA_MODE_SET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data_pp[s] = m_bmp_buf[copy][s];
        return;
    }
    mode = DATA_MODE_GANG;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data_pp[s] = m_blank_page.Data();
}

int FlashFxCore::BadBlocksReadNotify() {
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r != 0) return r;
    return BMPBufferGenerate() ? 1 : 0;
}

int FlashFxCore::V3Initialize(int line) {
    m_blk_bad_max = m_dev_blocks * 24 / 1024;
    BadBlockMgr::Initialize();
    for (uint32_t& c : m_bad_blk_count) c = 0;
    BmpSetUp(line);
    MarkTableSetUp();
    const uint64_t bytes = static_cast<uint64_t>(m_page_size + (m_prog_spare_area != 0 ? m_spare_sz_words : 0)) *
                           m_dev_word_size * m_user_blocks * m_pages_per_blk;
    m_flashapi_p->EvtLogPost(FormatText("Max user data size = %d bytes", static_cast<int>(bytes)).c_str());
    return 0;
}

uint32_t FlashFxCore::TopDownMap(int s, uint32_t* map, uint32_t fsStart, bool fsRelative, bool& shortOfBlocks) {
    const uint32_t N = m_dev_blocks, lowest = m_RBA_start;
    std::fill(map, map + MapEntries(), kMapFree);
    BadBlkTable* L = m_bad_blk_list[s];
    const uint32_t c = m_bad_blk_count[s];
    for (uint32_t i = 0; i < c; ++i)
        if (L[i].bad_blk_num < lowest) L[i].rep_blk_num = kNoBlock;
    shortOfBlocks = false;

    // The pair: top and top - 1, both inside the RBA.
    uint32_t top = N - 1, k = 0, used = 2;
    for (uint32_t i = c; i-- > 0 && top >= lowest + 1;) {
        const uint32_t b = L[i].bad_blk_num;
        if (b == top) {
            map[k++] = kMapBad;
            top -= 1;
            used += 1;
        } else if (b == top - 1) {
            map[k++] = kMapBad;
            map[k++] = kMapBad;
            top -= 2;
            used += 2;
        } else {
            break;
        }
    }
    if (top < lowest + 1) {
        shortOfBlocks = true;
        return kNoBlock;
    }
    map[k++] = kMapBmp;
    map[k++] = kMapBmp;

    // The replacements, one below the other.
    uint32_t made = 0, e = 0;
    for (uint32_t m = 0; m < c; ++m) {
        const uint32_t b = L[m].bad_blk_num;
        if (b >= lowest) break;  // a bad block of the RBA takes no replacement
        if (b < fsStart) continue;
        int64_t t = static_cast<int64_t>(N) - 1 - used - made - e;
        for (uint32_t j = c; j-- > 0;)
            if (t >= lowest && L[j].bad_blk_num == static_cast<uint32_t>(t)) {
                map[k++] = kMapBad;
                ++e;
                t = static_cast<int64_t>(N) - 1 - used - made - e;
            }
        if (t < lowest) {
            shortOfBlocks = true;
            continue;
        }
        L[m].rep_blk_num = static_cast<uint32_t>(t);
        uint32_t entry = kMapReplaces | b;
        if (fsRelative) {
            entry = b - fsStart;
            InsertParityBit(entry, 1, 31);
        }
        map[k++] = entry;
        ++made;
    }
    return top - 1;
}
