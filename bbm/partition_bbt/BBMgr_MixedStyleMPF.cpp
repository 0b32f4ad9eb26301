// "Mixed style Multiple Partition" (id 156): up to 16 QMP partitions, each
// with a style: 0 identity (bad blocks left out per socket), 1 skip upward
// from Start, 2 "BB map skip" (skip downward from End), 3 "BB map none"
// (identity). The partitions of styles 2 and 3 carry a bad-block table: the
// two-bit map (FlashBBT) in 528-byte chunks of 512 map bytes and 16 spare
// bytes, each chunk with 10 bytes of GF(2^10) Reed-Solomon parity. At
// power-up the tables are read back and give the bad blocks; while
// programming, the last block of the BB map partitions trades places with
// logical block 0 (it is programmed first).
#include <cstring>
#include <string>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/FlashBBT.h"
#include "bbm/HostBuffer.h"
#include "bbm/SchemeHelpers.h"
#include "bbm/partition/QMPPartition.h"
#include "core/LM_Phapi.h"
#include "ecc/rs_bbt_chunk.h"
#include "platform/ose.h"

namespace {

constexpr uint32_t kParts = 16;
constexpr uint32_t kNotSet = 0xFFFFFFFFu;
constexpr uint32_t kChunk = 528;
constexpr uint32_t kChunkBlocks = 2048;  // blocks one chunk's 512 map bytes describe
const uint8_t kMain[4] = {'B', 'b', 't', '0'};
const uint8_t kMirror[4] = {'1', 't', 'b', 'B'};

bool Programming(FlashProgAPI* api) {
    const AlgorithmTypes::DEV_OP_E* op = api->CurDevOpGet();
    return op != nullptr && (*op == AlgorithmTypes::DEV_OP_PROGRAM || *op == AlgorithmTypes::DEV_OP_PROG_VERIFY);
}

}  // namespace

class BBMgr_MixedStyleMPF : public BadBlockMgr {
public:
    explicit BBMgr_MixedStyleMPF(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {
        dbgprintf("BBMgr_MixedStyleMPF: construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_MixedStyleMPF>(p); }

    int Initialize() override;
    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override;
    uint32_t NumBlocksProgGet() override { return m_image_blocks < m_dev_blocks ? m_image_blocks : m_dev_blocks; }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override;
    int BadBlocksReadNotify() override;
    int BBMDisturbBlankCheck() override { return m_disturb ? 1 : 0; }
    BBMARK_STYLE_E BB_QueryStyle() override { return TableStylePartition() < kParts ? BBMARK_TABLE : BBMARK_DEFAULT; }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int i, int& blk, int& page) override;
    int BB_TableAnalyzeResult(int i, uint16_t** bufs) override;
    int BB_TableGetNumPages() override { return static_cast<int>(m_BBTablepages); }
    bool BB_GetBadBlockInfo(uint8_t* info) override;
    ~BBMgr_MixedStyleMPF() override { dbgprintf("BBMgr_MixedStyleMPF: dtor\n"); }
    // The reverse skip: per socket the block that has as many good blocks
    // above it up to `end` as `block` has blocks above it up to `end`.
    virtual void Skip_Rev(uint32_t block, uint32_t* phys, uint32_t end);

    // The partition whose data hold logical block `block` (kParts: none).
    uint32_t FindPartition(uint32_t block) const;

    uint32_t m_dwDataStart[kParts] = {};
    uint32_t m_dwPartStart[kParts] = {};
    uint32_t m_dwPartEnd[kParts] = {};
    uint32_t m_dwPartLength[kParts] = {};
    uint32_t m_dwStyle[kParts] = {};
    uint32_t m_dwMaxBB[kParts] = {};
    SocketBuffers m_pTableBuf;
    uint32_t m_BBTablepages = 0;
    uint32_t m_BBTablepagesPerBlock = 0;
    int32_t m_iLastTablePage[MAX_SOCKET_NUM] = {-1, -1, -1, -1};
    HostBuffer m_BadBlockInfo_p;
    uint32_t m_BBMarkLocation = 0;
    uint16_t m_bbmarkmask = 0;
    int32_t m_BBMapBlock = -1;
    HostBuffer m_pSwapPage;
    bool m_noPadding[kParts] = {};
    bool m_disturb = false;

private:
    bool IsPartitionUsed(uint32_t i) const {
        return m_dwPartStart[i] != kNotSet && m_dwPartLength[i] != 0 && m_dwPartLength[i] != kNotSet;
    }
    bool IsTableStyle(uint32_t i) const { return m_dwStyle[i] == 2 || m_dwStyle[i] == 3; }
    // The first used partition of style 2 or 3 (kParts: none).
    uint32_t TableStylePartition() const {
        for (uint32_t i = 0; i < kParts; ++i)
            if (IsPartitionUsed(i) && IsTableStyle(i)) return i;
        return kParts;
    }
    // Logical block `block` moved into partition p's own numbering.
    uint32_t Nominal(uint32_t p, uint32_t block) const { return block - m_dwDataStart[p] + m_dwPartStart[p]; }
    void ReadPartition(uint32_t i);
    void TablePageWrite(int s, uint8_t* page, uint32_t tablePage, uint32_t nominal) const;
};

void BBMgr_MixedStyleMPF::ReadPartition(uint32_t i) {
    FlashProgAPI* api = m_flashapi_p;
    const int n = static_cast<int>(i + 1);
    auto get = [&](const char* what, uint32_t* v) {
        const std::string name = FormatText("QMP Partition %d %s", n, what);
        return api->SFValueGet(name.c_str(), v) != 0;
    };
    uint32_t v = 0;
    m_dwPartStart[i] = get("Start", &v) ? v : kNotSet;
    m_dwDataStart[i] = m_dwPartStart[i];
    m_dwPartEnd[i] = get("End", &v) ? v : kNotSet;
    m_dwPartLength[i] = get("Length", &v) ? v : 0;
    uint32_t attr = 0;
    const bool hasAttr = get("Attribute", &attr);
    const uint32_t start = m_dwPartStart[i], end = m_dwPartEnd[i], length = m_dwPartLength[i];
    m_noPadding[i] = false;
    if (get("Style", &v) && v != kNotSet) {
        m_dwStyle[i] = v;
    } else if (hasAttr && (attr & 0xFFu) != 0xFFu) {
        m_dwStyle[i] = attr & 0x7Fu;
        m_noPadding[i] = (attr & 0x80u) != 0;
    } else {
        m_dwStyle[i] = 1;
    }
    if (get("maxBB", &v) && v != kNotSet) {
        m_dwMaxBB[i] = v;
    } else if (hasAttr && (attr >> 16) != 0xFFFFu) {
        m_dwMaxBB[i] = attr >> 16;
    } else if (m_dwStyle[i] == 0) {
        m_dwMaxBB[i] = end - start;
    } else if (m_dwStyle[i] == 3) {
        m_dwMaxBB[i] = end == start ? 0 : end - start - 1;
    } else {
        m_dwMaxBB[i] = end - start - length + 1;
    }
}

uint32_t BBMgr_MixedStyleMPF::FindPartition(uint32_t block) const {
    for (uint32_t i = 0; i < kParts; ++i) {
        if (!IsPartitionUsed(i)) continue;
        // In the partition's own numbering (the data start may have moved
        // down for the no-padding partitions before it).
        const int64_t nominal = static_cast<int64_t>(block) - m_dwDataStart[i] + m_dwPartStart[i];
        const int64_t start = m_dwPartStart[i], end = m_dwPartEnd[i], length = m_dwPartLength[i];
        if (nominal < start || nominal > end) continue;
        if (m_dwStyle[i] == 2 ? nominal > end - length : nominal < start + length) return i;
    }
    return kParts;
}

int BBMgr_MixedStyleMPF::Initialize() {
    BadBlockMgr::Initialize();
    FlashProgAPI* api = m_flashapi_p;
    const uint32_t N = m_dev_blocks;
    m_BBMapBlock = -1;
    if (!m_pTableBuf.Held()) m_pTableBuf.Alloc(api, m_page_bytes, __LINE__, __FILE__, qmp::kNoMemoryText);
    if (m_pSwapPage.Empty()) m_pSwapPage.Alloc(api, m_page_bytes, __LINE__, __FILE__, qmp::kNoMemoryText);
    for (uint32_t i = 0; i < kParts; ++i) ReadPartition(i);
    for (uint32_t i = 0; i < kParts; ++i) {
        if (!IsPartitionUsed(i) || !m_noPadding[i]) continue;
        const uint32_t unusedBlocks = m_dwPartEnd[i] - m_dwPartStart[i] - m_dwPartLength[i] + 1;
        for (uint32_t j = 0; j < kParts; ++j)
            if (IsPartitionUsed(j) && m_dwPartStart[j] > m_dwPartStart[i]) m_dwDataStart[j] -= unusedBlocks;
    }
    m_disturb = false;
    for (uint32_t i = 0; i < kParts; ++i) {
        if (!IsPartitionUsed(i)) continue;
        if (m_dwPartEnd[i] > N && m_dwPartEnd[i] != kNotSet)
            api->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "Partition End Address exceeds device size.");
        std::string line = FormatText("Partition#%d: ", static_cast<int>(i));
        line += FormatText("start = 0x%X, end = 0x%X, length = 0x%X, (datafile start = #%d) ",
                           static_cast<unsigned>(m_dwPartStart[i]), static_cast<unsigned>(m_dwPartEnd[i]),
                           static_cast<unsigned>(m_dwPartLength[i]), static_cast<int>(m_dwDataStart[i]));
        if (m_noPadding[i]) line += "NO PADDING ";
        line += FormatText("style = 0x%X, maxBB = #%d [IN BLOCK]\n", static_cast<unsigned>(m_dwStyle[i]),
                           static_cast<int>(m_dwMaxBB[i]));
        MgrLogMsg(&line[0], static_cast<int>(line.size()));
        if (m_dwStyle[i] == 0 || m_dwStyle[i] == 3) m_disturb = true;
    }
    std::string legend =
        "style: 0x00, None; 0x01, skip bb; 0x02, BB map skip; 0x03, BB map none; other, not supportted!\n";
    MgrLogMsg(&legend[0], static_cast<int>(legend.size()));
    for (uint32_t b = 0; b < NumBlocksProgGet(); ++b) {
        const uint32_t p = FindPartition(b);
        if (p == kParts) {
            api->SectorEnableSet(SECTOR_OP_PROGRAM, b, 0);
            api->SectorEnableUpdate();
        } else if (IsTableStyle(p)) {
            m_BBMapBlock = static_cast<int32_t>(b);
            api->SectorEnableSet(SECTOR_OP_PROGRAM, b, 1);
            api->SectorEnableUpdate();
        }
    }
    // Block 0 trades places with the BB map block while programming: it must
    // have a partition, or its data would be lost.
    if (m_BBMapBlock >= 0 && FindPartition(0) == kParts)
        api->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "Block 0 is outside every partition.");
    if (m_BadBlockInfo_p.Empty() && m_BadBlockInfo_p.TryAlloc(api, N) == nullptr)
        api->ErrorRaise(ALGERR_ASSERT, __LINE__, __FILE__, "assert failed: m_BadBlockInfo_p");
    m_bbmarkmask = 0xFF00;
    m_BBMarkLocation = (m_page_bytes / kChunk) * kChunk - 15;
    if (m_dev_word_bits == 16)
        api->EvtLogPost(
            "Warning: Mixed style for 16bit device has not been implemented yet. Only support remapping "
            "function under 16bit mode.\n");
    const uint32_t perPage = 4u * m_mainarea_sz_bytes;
    m_BBTablepagesPerBlock = perPage == 0 ? 0 : (N + perPage - 1) / perPage;
    const uint32_t t = TableStylePartition();
    m_BBTablepages = t < kParts ? m_BBTablepagesPerBlock * m_dwPartLength[t] : 0;
    const std::string loc = FormatText("BB Mark Location = #%d, m_bbmarkmask = 0x%X\n",
                                       static_cast<int>((m_BBMarkLocation - m_mainarea_sz_words) / m_dev_word_size),
                                       static_cast<unsigned>(m_bbmarkmask));
    api->EvtLogPost(loc.c_str());
    return 0;
}

void BBMgr_MixedStyleMPF::Skip_Rev(uint32_t block, uint32_t* phys, uint32_t end) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        int64_t candidate = block, upper = end;
        for (;;) {
            uint32_t n = 0;
            for (uint32_t k = 0; k < m_bad_blk_count[s] && k < ListEntries(); ++k) {
                const int64_t b = m_bad_blk_list[s][k].bad_blk_num;
                if (b >= candidate && b <= upper) ++n;
            }
            if (n == 0) break;
            upper = candidate - 1;
            candidate -= n;
            if (candidate < 0) break;
        }
        phys[s] = candidate < 0 || candidate >= m_dev_blocks ? kNoBlock : static_cast<uint32_t>(candidate);
        if (phys[s] == kNoBlock && (::ActiveDUTMaskGet() & (1u << s)) != 0)
            m_flashapi_p->ErrorRaise(ALGERR_BLOCK_RANGE, __LINE__, __FILE__, nullptr);
    }
}

int BBMgr_MixedStyleMPF::BlockNumTranslate(uint32_t logical, uint32_t* phys) {
    if (m_BBMapBlock >= 0 && Programming(m_flashapi_p)) {
        if (logical == 0) logical = static_cast<uint32_t>(m_BBMapBlock);
        else if (logical == static_cast<uint32_t>(m_BBMapBlock)) logical = 0;
    }
    const uint32_t p = FindPartition(logical);
    if (p == kParts) m_flashapi_p->ErrorRaise(ALGERR_BLOCK_RANGE, __LINE__, __FILE__, nullptr);
    const uint32_t base = Nominal(p, logical);
    switch (m_dwStyle[p]) {
    case 0:
    case 3:
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = base;
        break;
    case 1: BlockNumTranslate_Skip(base, phys, m_dwPartStart[p]); break;
    case 2: Skip_Rev(base, phys, m_dwPartEnd[p]); break;
    default: m_flashapi_p->ErrorRaise(ALGERR_BLOCK_RANGE, __LINE__, __FILE__, nullptr);
    }
    return 0;
}

void BBMgr_MixedStyleMPF::TablePageWrite(int s, uint8_t* page, uint32_t tablePage, uint32_t nominal) const {
    const uint32_t N = m_dev_blocks;
    // Chunks that fit the page only.
    for (uint32_t c = 0; kChunk * (c + 1) <= m_page_bytes; ++c) {
        uint8_t* chunk = page + kChunk * c;
        const uint64_t F = static_cast<uint64_t>(tablePage) * m_mainarea_sz_bytes * 4 + kChunkBlocks * c;
        std::memset(chunk, 0xFF, kBbtChunkDataBytes);
        if (F <= N)
            for (uint32_t k = 0; k < m_bad_blk_count[s] && k < ListEntries(); ++k) {
                const uint32_t b = m_bad_blk_list[s][k].bad_blk_num;
                if (b >= F && b < F + kChunkBlocks)
                    FlashBBT::MarkBad(chunk, kBbtChunkDataBytes, static_cast<uint32_t>(b - F));
            }
        if (c == 0) std::memcpy(chunk + 512 + 2, nominal == N - 1 ? kMain : kMirror, 4);
        if (c == 1) chunk[512] = 0x01;  // the table version
        BbtChunkParity(chunk, chunk + 512 + 6);
    }
}

void BBMgr_MixedStyleMPF::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp,
                                      ImagePageInfo& ipi) {
    const uint32_t M = static_cast<uint32_t>(m_BBMapBlock);
    if (m_BBMapBlock >= 0 && (blk == 0 || blk == M) && Programming(m_flashapi_p)) {
        blk = blk == 0 ? M : 0;
        mode = DATA_MODE_GANG;
        void* dst = m_pSwapPage.Data();
        const uint64_t offset =
            (static_cast<uint64_t>(page) + static_cast<uint64_t>(blk) * m_pages_per_blk) * m_page_sz_bytes;
        if (m_flashapi_p->ImageBufGet(offset, &dst, m_page_sz_bytes) < m_page_sz_bytes)
            m_flashapi_p->ErrorRaise(ALGERR_BLOCK_RANGE, __LINE__, __FILE__, nullptr);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data_pp[s] = static_cast<uint8_t*>(dst);
    } else {
        BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
        if (mode == DATA_MODE_GANG)
            for (int s = 1; s < MAX_SOCKET_NUM; ++s) data_pp[s] = data_pp[0];
    }
    const uint32_t p = FindPartition(blk);
    if (p == kParts) m_flashapi_p->ErrorRaise(ALGERR_BLOCK_RANGE, __LINE__, __FILE__, nullptr);
    const uint32_t base = Nominal(p, blk);
    if (m_dwStyle[p] == 0 || m_dwStyle[p] == 3)
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            if (IsListedBad(s, base)) {
                mode = DATA_MODE_SET;
                data_pp[s] = nullptr;
            }
    if (!IsTableStyle(p) || static_cast<uint64_t>(page) * m_mainarea_sz_bytes * 4 > m_dev_blocks) return;
    mode = DATA_MODE_SET;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (data_pp[s] == nullptr) continue;
        uint8_t* t = m_pTableBuf[s];
        std::memcpy(t, data_pp[s], m_page_bytes);
        BBMgr_SwapEndian(t, m_page_bytes, nullptr, 0);
        TablePageWrite(s, t, page, base);
        BBMgr_SwapEndian(t, m_page_bytes, nullptr, 0);
        data_pp[s] = t;
    }
}

int BBMgr_MixedStyleMPF::BadBlocksReadNotify() {
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r != 0) return r;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint32_t counts[kParts] = {};
        for (uint32_t k = 0; k < m_bad_blk_count[s] && k < ListEntries(); ++k) {
            const uint32_t b = m_bad_blk_list[s][k].bad_blk_num;
            for (uint32_t i = 0; i < kParts; ++i)
                if (IsPartitionUsed(i) && m_dwPartStart[i] <= b && b <= m_dwPartEnd[i]) {
                    ++counts[i];
                    break;
                }
        }
        for (uint32_t i = 0; i < kParts; ++i) {
            if (!IsPartitionUsed(i) || counts[i] <= m_dwMaxBB[i]) continue;
            const std::string text =
                FormatText("There are too many bad blocks(%d) in partition#%d on DUT%d, only #%d BB allowed\n",
                           static_cast<int>(counts[i]), static_cast<int>(i), s, static_cast<int>(m_dwMaxBB[i]));
            if (SocketFailPost(m_flashapi_p, s, text, FailLine::EventLog, AlgorithmTypes::DEV_OP_BADBLOCK) != 0)
                return 1;
        }
    }
    return 0;
}

int BBMgr_MixedStyleMPF::BB_InitialHandleBBMark() {
    for (int32_t& p : m_iLastTablePage) p = -1;
    if (!m_BadBlockInfo_p.Empty()) std::memset(m_BadBlockInfo_p.Data(), 0, m_dev_blocks);
    return 1;
}

int BBMgr_MixedStyleMPF::BB_TableQueryPage(int i, int& blk, int& page) {
    if (i < 0 || static_cast<uint32_t>(i) >= m_BBTablepages || m_BBTablepagesPerBlock == 0) return 0;
    const uint32_t u = static_cast<uint32_t>(i);
    page = static_cast<int>(u % m_BBTablepagesPerBlock);
    uint32_t b = u / m_BBTablepagesPerBlock;
    const uint32_t t = TableStylePartition();
    if (t < kParts) {
        if (m_dwStyle[t] == 3) b += m_dwPartStart[t];
        else b = m_dwPartEnd[t] - m_BBTablepages / m_BBTablepagesPerBlock + b + 1;
    }
    blk = static_cast<int>(b);
    dbgprintf("BBMgr_MixedStyleMPF::BB_TableQueryPage check blk#%d, page#%d(0 based)\n", blk, page);
    return 1;
}

int BBMgr_MixedStyleMPF::BB_TableAnalyzeResult(int i, uint16_t** bufs) {
    if (i < 0 || static_cast<uint32_t>(i) >= m_BBTablepages || bufs == nullptr || m_BadBlockInfo_p.Empty()) return 0;
    const uint32_t p = static_cast<uint32_t>(i) % m_BBTablepagesPerBlock;
    const uint16_t active = ::ActiveDUTMaskGet();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if ((active & (1u << s)) == 0 || bufs[s] == nullptr) continue;
        uint8_t* t = m_pTableBuf[s];
        std::memset(t, 0xFF, m_page_bytes);
        if (!FlashBBT::CopyBack(*this, bufs[s], t, m_page_bytes)) continue;
        for (uint32_t c = 0; kChunk * (c + 1) <= m_page_bytes; ++c) {
            const uint64_t F = static_cast<uint64_t>(p) * m_mainarea_sz_bytes * 4 + kChunkBlocks * c;
            if (F > m_dev_blocks) break;
            const uint8_t* chunk = t + kChunk * c;
            if (std::memcmp(chunk + 514, kMain, 4) != 0 && std::memcmp(chunk + 514, kMirror, 4) != 0) {
                dbgprintf("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult signature check error\n");
                break;
            }
            uint8_t parity[kBbtChunkParityBytes];
            BbtChunkParity(chunk, parity);
            if (std::memcmp(parity, chunk + 518, kBbtChunkParityBytes) != 0) {
                dbgprintf("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult ECC check error\n");
                break;
            }
            uint8_t* info = m_BadBlockInfo_p.Data();
            for (uint32_t j = 0; j < kBbtChunkDataBytes; ++j)
                for (uint32_t k = 0; k < 4; ++k) {
                    const uint64_t b = F + 4 * j + k;
                    if (FlashBBT::Bits(chunk[j], k) != 3 && b < m_dev_blocks)
                        info[b] = static_cast<uint8_t>(info[b] | (1u << s));
                }
            if (m_iLastTablePage[s] < static_cast<int32_t>(p)) m_iLastTablePage[s] = static_cast<int32_t>(p);
        }
    }
    return 1;
}

bool BBMgr_MixedStyleMPF::BB_GetBadBlockInfo(uint8_t* info) {
    if (info == nullptr || m_BadBlockInfo_p.Empty()) return false;
    const uint16_t active = ::ActiveDUTMaskGet();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if ((active & (1u << s)) != 0 && m_iLastTablePage[s] < static_cast<int32_t>(m_BBTablepagesPerBlock) - 1)
            return false;
    std::memcpy(info, m_BadBlockInfo_p.Data(), m_dev_blocks);
    return true;
}

BB_REGISTER_SCHEME("Mixed style Multiple Partition", 156, BBMgr_MixedStyleMPF);
