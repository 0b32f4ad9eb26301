// "Datalight FlashFX Pro 3.3".
#include "bbm/ftl/BBMgrDatalight_v33.h"

#include <cstring>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/ByteFields.h"
#include "bbm/SchemeHelpers.h"
#include "ecc/crc.h"
#include "platform/ose.h"

BBMgrDatalight_v33::BBMgrDatalight_v33(BB_SCHEME_CTOR_PARAMS, const char* file)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS), m_src(file) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_HeaderPhyBlockNext[s] = m_dev_blocks - 2;
        m_HeaderPhyBlock[s] = m_dev_blocks - 1;
    }
}

BBMgrDatalight_v33::~BBMgrDatalight_v33() { dbgprintf("BBMgrDatalight_v33: dtor\n"); }

int BBMgrDatalight_v33::Initialize() {
    const uint32_t N = m_dev_blocks;
    uint32_t R = N * 24 / 1024, v = 0;
    if (m_flashapi_p->SFValueGet("BB: max allowed", &v) != 0 && v < N) R = v;
    m_blk_bad_max = R;
    m_ReservedAreaBlocks = R + 2;
    dbgprintf("m_blk_bad_max = 0x%X m_ReservedAreaBlocks = 0x%X\n", static_cast<unsigned>(m_blk_bad_max),
              static_cast<unsigned>(m_ReservedAreaBlocks));
    m_serial_number = 0;
    m_flashapi_p->SFValueGet("Serial Number", &m_serial_number);
    dbgprintf("Serial Number = 0x%X\n", static_cast<unsigned>(m_serial_number));
    BadBlockMgr::Initialize();

    m_hdr_size = 4 * m_ReservedAreaBlocks + 48;
    if (!m_hdr_buf.Held())
        m_hdr_buf.Alloc(m_flashapi_p, m_hdr_size + m_page_bytes, __LINE__, m_src, "NO enough memory gotten\n",
                        HostBuffer::Fill::FF);
    if (!m_page_buf.Held())
        m_page_buf.Alloc(m_flashapi_p, m_page_bytes, __LINE__, m_src, "NO enough memory gotten\n",
                         HostBuffer::Fill::FF);

    if (m_image_blocks < N)
        m_flashapi_p->EvtLogPost(
            FormatText(
                "WARNNING!!!!Only #%d blocks had been supported by the algo while this chips has #%d blocks, Please "
                "note the block#%dth within your data file have to be empty, otherwise this BBM CANNOT work "
                "properly!\n",
                static_cast<int>(m_image_blocks), static_cast<int>(N), static_cast<int>(m_image_blocks - 2))
                .c_str());
    m_flashapi_p->EvtLogPost(
        FormatText("Please note the blocks from #%d to #%d of data file will be truncated as this is "
                   "bad block reserved area!\n",
                   static_cast<int>(N - R), static_cast<int>(N - 1))
            .c_str());
    const uint32_t carrier = m_image_blocks - 2;
    for (uint32_t b = N; b-- > N - R;)
        if (b < m_image_blocks && b != carrier) m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, b, 0);
    m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, carrier, 1);
    m_flashapi_p->SectorEnableUpdate();
    m_flashapi_p->EvtLogPost("Please NOTE that LOAD FROM MASTER with this BBM might cannot work!\n");
    return 0;
}

int BBMgrDatalight_v33::BadBlocksReadNotify() {
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r != 0) return r;
    const uint32_t N = m_dev_blocks, R = m_blk_bad_max, low = N - R;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        int stop = 0;
        // The header blocks: the highest good block above N - R, and the
        // next good one below it from N - R up.
        uint32_t hdr = N - 1;
        if (IsListedBad(s, hdr)) hdr = hdr - 1 > low ? GoodBlockDown(s, hdr - 1, 0, low + 1) : kNoBlock;
        m_HeaderPhyBlock[s] = hdr;
        uint32_t next = kNoBlock;
        if (hdr == kNoBlock) {
            stop |= SocketFailPost(m_flashapi_p, s, FormatText("FAILED to found m_HeaderPhyBlock at dut%d", s));
        } else {
            next = hdr - 1;
            if (IsListedBad(s, next)) next = next > low ? GoodBlockDown(s, next - 1, 0, low) : kNoBlock;
            if (next == kNoBlock)
                stop |= SocketFailPost(m_flashapi_p, s, FormatText("FAILED to found m_HeaderPhyBlockNext at dut%d", s));
        }
        m_HeaderPhyBlockNext[s] = next;

        // Replacements from N - R .. N - 1 only, top down, past the header
        // blocks and every bad block.
        BadBlkTable* L = m_bad_blk_list[s];
        int64_t cand = N;  // one above the next candidate
        bool missing = false;
        for (uint32_t i = 0; i < m_bad_blk_count[s]; ++i) {
            const uint32_t b = L[i].bad_blk_num;
            if (b >= low) {
                L[i].rep_blk_num = b;
                continue;
            }
            int64_t t = cand - 1;
            while (t >= low && (static_cast<uint32_t>(t) == hdr || static_cast<uint32_t>(t) == next ||
                                IsListedBad(s, static_cast<uint32_t>(t))))
                --t;
            if (t < low) {
                L[i].rep_blk_num = kNoBlock;
                missing = true;
                continue;
            }
            L[i].rep_blk_num = static_cast<uint32_t>(t);
            cand = t;
        }
        if (missing)
            stop |= SocketFailPost(m_flashapi_p, s, FormatText("FAILED to found replacement block at dut%d", s));
        if (stop != 0) return 1;
    }
    return BMPBufferGenerate();
}

int BBMgrDatalight_v33::BMPBufferGenerate() {
    const uint32_t N = m_dev_blocks, M = m_mainarea_sz_bytes;
    uint32_t log2M = 0;
    while ((1u << log2M) < M) ++log2M;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* h = m_hdr_buf[s];
        std::memset(h, 0xFF, m_hdr_buf.Size());
        std::memcpy(h, "dBBM5.00", 8);
        PutLE32(h, 8, m_serial_number);
        PutLE32(h, 12, 12);
        PutLE16(h, 16, m_pages_per_blk);
        h[18] = static_cast<uint8_t>(log2M);
        h[19] = 0;
        PutLE16(h, 20, m_ReservedAreaBlocks);
        PutLE16(h, 22, 0);
        PutLE32(h, 24, N - m_ReservedAreaBlocks);
        PutLE32(h, 28, m_ReservedAreaBlocks);
        PutLE32(h, 32, 1);
        PutLE24(h, 36, m_HeaderPhyBlock[s]);
        std::memset(h + 39, 0, 5);
        PutLE32(h, kCrcOffset, 0);
        // Entry i (1 .. R + 2) at 44 + 4i describes block N - i.
        auto put = [&](uint32_t blk, uint32_t value) {
            if (blk == kNoBlock || blk >= N) return;
            const uint32_t i = N - blk;
            if (i >= 1 && i <= m_ReservedAreaBlocks) PutLE32(h, kCrcOffset + 4 * i, value);
        };
        for (uint32_t i = 0; i < m_bad_blk_count[s]; ++i)
            put(m_bad_blk_list[s][i].rep_blk_num, m_bad_blk_list[s][i].bad_blk_num & 0x0FFFFFFFu);
        put(m_HeaderPhyBlock[s], 1u << 28 | (m_HeaderPhyBlock[s] & 0x0FFFFFFFu));
        put(m_HeaderPhyBlockNext[s], 1u << 28 | (m_HeaderPhyBlockNext[s] & 0x0FFFFFFFu));
        PutLE32(h, kCrcOffset, crc::Crc32().Compute(h, m_hdr_size));
        BBMgr_SwapEndian(h, m_hdr_size, nullptr, 0);
    }
    return 0;
}

int BBMgrDatalight_v33::BlockNumTranslate(uint32_t logical, uint32_t* phys) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_image_blocks >= 2 && logical == m_image_blocks - 2) {
            phys[s] = m_HeaderPhyBlockNext[s];
            continue;
        }
        phys[s] = logical;
        for (uint32_t i = 0; i < m_bad_blk_count[s]; ++i)
            if (m_bad_blk_list[s][i].bad_blk_num == logical) phys[s] = m_bad_blk_list[s][i].rep_blk_num;
    }
    return 0;
}

void BBMgrDatalight_v33::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp,
                                     ImagePageInfo& ipi) {
    BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
    if (!IsHeaderPage(blk, page)) return;
    const uint32_t M = m_mainarea_sz_bytes;
    uint8_t* image = data_pp[0];
    mode = DATA_MODE_SET;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* p = m_page_buf[s];
        std::memcpy(p, image, m_page_bytes);
        std::memcpy(p, m_hdr_buf[s] + page * M, M);
        data_pp[s] = p;
    }
}

BB_REGISTER_SCHEME("Datalight FlashFX Pro 3.3", 206, BBMgrDatalight_v33);
