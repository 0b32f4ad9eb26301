#include "bbm/partition_bbt/ImxBbtScheme.h"

#include <cstring>
#include <vector>

#include "bbm/FlashBBT.h"
#include "bbm/SchemeHelpers.h"
#include "core/LM_Phapi.h"
#include "ecc/reed_solomon.h"

namespace {

// The empty table's sector-0 parity, stored with the record and checked
// against the parity routine before any table is built.
const uint8_t kEmptyMainParity[ImxBbtScheme::kParityBytes] = {0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB};
const uint8_t kEmptyMirrorParity[ImxBbtScheme::kParityBytes] = {0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35};

const char kTooManyBad[] = "Too many bad (%d) blocks in partition %d on DUT%d";

}  // namespace

// ---- Codes and byte order ----

void ImxBbtScheme::ComputeNFC_ECC_IMX35(const uint8_t* page, uint8_t* parity, uint32_t offset) {
    // The sector's 519 bytes (512 main, 7 spare) give the nine bytes that
    // calc_ecc writes at spare bytes 7..15.
    uint8_t spare[16];
    std::memset(spare, 0xFF, sizeof spare);
    calc_ecc(page + offset, spare);
    std::memcpy(parity, spare + 7, kParityBytes);
}

void ImxBbtScheme::SwapEndianBuff(uint8_t* buffer, uint32_t bytes) {
    for (uint32_t i = 0; i + 1 < bytes; i += 2) {
        const uint8_t t = buffer[i];
        buffer[i] = buffer[i + 1];
        buffer[i + 1] = t;
    }
}

bool ImxBbtScheme::TableCodeMatches(const uint8_t* page, uint32_t bytes) const {
    // The parity was computed on the page as programmed: on a 16-bit bus
    // that is the read-back page with its byte pairs exchanged again.
    std::vector<uint8_t> form(page, page + bytes);
    if (m_dev_word_bits == 16) SwapEndianBuff(form.data(), bytes);
    for (uint32_t at = 0; at < 2 * kSector; at += kSector) {
        if (at + kSector > bytes) return false;
        uint8_t parity[kParityBytes];
        TableParity(form.data(), parity, at);
        if (std::memcmp(parity, form.data() + at + kParityAt, kParityBytes) != 0) return false;
    }
    return true;
}

// ---- Text ----

void ImxBbtScheme::Post(const std::string& line) {
    if (line.size() <= 85) {
        m_flashapi_p->EvtLogPost(line.c_str());
        return;
    }
    std::vector<char> text(line.begin(), line.end());
    text.push_back('\0');
    MgrLogMsg(text.data(), static_cast<int>(line.size()));
}

// ---- Initialize ----

void ImxBbtScheme::ReadPartitions() {
    const uint32_t n = m_dev_blocks;
    for (uint32_t j = 0; j < qmp::kMaxPartitions; ++j) {
        qmp::ReadPartitionTable(*this, "QMP Partition %u", j + 1, 1, &m_part_start[j], &m_part_end[j],
                                &m_part_length[j], &m_part_size[j]);
        const uint32_t start = m_part_start[j], end = m_part_end[j];
        if (end == qmp::kUnused) continue;
        if (end >= n)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "Partition End Address exceeds device size.");
        if (end < start)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__,
                                     "Partition Start address exceeds end address.");
        if (m_part_size[j] < m_part_length[j])
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "Partition length exceeds partition size.");
        if (j > 0 && start <= m_part_end[j - 1])
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "Partition overlap.");
    }
}

void ImxBbtScheme::CountUsedPartitions() {
    m_used_partitions = 0;
    for (uint32_t j = 0; j < qmp::kMaxPartitions; ++j)
        if (IsPartitionUsed(j)) m_used_partitions = j + 1;
    // Without a partition there is no last partition for the table.
    if (m_used_partitions == 0)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__,
                                 "No partition in use: at least one partition needs a Start.");
}

void ImxBbtScheme::AllocTableBuffers(uint32_t minPageBytes) {
    if (m_page_sz_bytes < minPageBytes)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "Page too small for the bad block table layout.");
    if (!m_table_page.Held())
        m_table_page.Alloc(m_flashapi_p, m_page_sz_bytes, __LINE__, __FILE__, qmp::kNoMemoryText, HostBuffer::Fill::FF);
    if (m_table_bad_info.Empty())
        m_table_bad_info.Alloc(m_flashapi_p, m_dev_blocks, __LINE__, __FILE__, qmp::kNoMemoryText,
                               HostBuffer::Fill::Zero);
}

void ImxBbtScheme::BuildMarkTable() {
    SpecialMarkTable::Rule rule;
    rule.length = 64;
    rule.gated = true;
    rule.fixed = SpecialMarkTable::FixedMarks::FiveInsteadOnSmall;
    rule.readMasks = true;
    rule.widthText = "device data width specified nither 16 nor 8!?";
    rule.memoryText = qmp::kNoMemoryText;
    m_bbmark_table.Build(*this, rule, __LINE__, __FILE__);
}

int ImxBbtScheme::Initialize() {
    m_bbt_enabled = 0;
    m_flashapi_p->SFValueGet("BBT Enabled", &m_bbt_enabled);
    m_debug_level = 1;
    m_flashapi_p->SFValueGet("Debug Messages in Eventlog", &m_debug_level);
    Post(FormatText(m_texts.built, __DATE__, __TIME__, static_cast<int>(m_bbt_enabled),
                    static_cast<int>(m_debug_level)));
    // 0: the scheme generates the table pages; 1: the image carries them.
    if (m_bbt_enabled > 1)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "Invalid setting for \"BBT Enabled\" (0 or 1)");
    BBMgr_Qualcomm::Initialize();
    AllocTableBuffers(2 * kSector);
    ReadPartitions();
    CountUsedPartitions();

    FlashProgAPI* api = m_flashapi_p;
    for (uint32_t b = 0; b < m_dev_blocks; ++b) api->SectorEnableSet(SECTOR_OP_PROGRAM, b, 0);
    // Every used partition's data when the image carries the table; all but
    // the last one's when the scheme generates it, and then the last one's
    // top Length blocks.
    const uint32_t forward = m_used_partitions - (m_bbt_enabled == 0 ? 1 : 0);
    for (uint32_t j = 0; j < forward; ++j)
        for (uint32_t k = 0; k < m_part_length[j]; ++k) api->SectorEnableSet(SECTOR_OP_PROGRAM, m_part_start[j] + k, 1);
    if (m_bbt_enabled == 0) {
        const uint32_t j = m_used_partitions - 1;
        for (uint32_t k = 0; k < m_part_length[j]; ++k) api->SectorEnableSet(SECTOR_OP_PROGRAM, m_part_end[j] - k, 1);
    }
    api->SectorEnableUpdate();
    AllocMaps();
    BuildMarkTable();
    return 0;
}

// ---- Translation and pages ----

int ImxBbtScheme::BlockNumTranslate(uint32_t logical, uint32_t* phys) {
    if (logical > m_dev_blocks - 1)
        m_flashapi_p->ErrorRaise(ALGERR_INCOMPATIBLE, __LINE__, __FILE__, "Wrong Block # Passed In");
    return QMPPartitionScheme::BlockNumTranslate(logical, phys);
}

void ImxBbtScheme::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) {
    BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
    mode = DATA_MODE_GANG;
    const uint32_t n = m_dev_blocks;
    if (page != 0 || blk + 2 < n) return;
    if (m_bbt_enabled != 0 && !LineWhenImageTable()) return;
    Post(FormatText("PageDataGet Blk:%d P:%d S:%d BBT-enabled? %X", static_cast<int>(blk), static_cast<int>(page),
                    static_cast<int>(m_page_sz_bytes), static_cast<unsigned>(m_bbt_enabled)));
    if (m_bbt_enabled != 0) return;  // the image's own page

    mode = DATA_MODE_SET;
    const bool mainCopy = blk == n - 1;
    const uint8_t* record = mainCopy ? FlashBBT::table1 : FlashBBT::table0;
    const uint8_t* known = mainCopy ? kEmptyMainParity : kEmptyMirrorParity;
    const uint32_t bytes = m_page_sz_bytes;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) std::memset(m_table_page[s], 0xFF, bytes);
    const uint16_t active = ActiveDUTMaskGet();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if ((active & (1u << s)) == 0) continue;  // an inactive socket keeps the image page
        uint8_t* p = m_table_page[s];
        std::memcpy(p + kRecordAt, record, 7);  // pattern, 0x01, 0xFF 0xFF
        std::memcpy(p + kParityAt, known, kParityBytes);

        // The parity routine against the empty table's known parity.
        uint8_t parity[kParityBytes];
        std::memset(parity, 0xFF, sizeof parity);
        TableParity(p, parity, 0);
        if (m_debug_level != 0)
            Post(FormatText("ecc-SanityChk %X %X %X %X %X %X %X %X %X", parity[0], parity[1], parity[2], parity[3],
                            parity[4], parity[5], parity[6], parity[7], parity[8]));
        for (uint32_t k = 0; k < kParityBytes; ++k) {
            if (parity[k] == p[kParityAt + k]) continue;
            Post(FormatText("BB-TABLE ECC Calculation Error! %X %X %X ", static_cast<unsigned>(k),
                            static_cast<unsigned>(p[kParityAt + k]), static_cast<unsigned>(parity[k])));
            m_flashapi_p->ErrorRaise(ALGERR_INCOMPATIBLE, __LINE__, __FILE__, "Bbt0 Signature has wrong ECC value.");
        }

        // The map: blocks 0..2047 in sector 0, 2048..4095 in sector 1.
        const BadBlkTable* list = m_bad_blk_list[s];
        const uint32_t count = list != nullptr ? m_bad_blk_count[s] : 0;
        for (uint32_t e = 0; e < count; ++e) {
            const uint32_t b = list[e].bad_blk_num;
            if (b >= 4096) continue;  // beyond the layout
            uint32_t loc = 0, mask = 0;
            FlashBBT::ParseBlockNum(b, loc, mask);
            if (b > 2047) loc += 16;
            p[loc] = static_cast<uint8_t>(p[loc] & mask);
            if (m_debug_level > 1)
                Post(FormatText("Dut: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x", 4 - s,
                                static_cast<unsigned>(n - blk), static_cast<int>(b), static_cast<unsigned>(loc),
                                static_cast<unsigned>(p[loc]), static_cast<unsigned>(b % 4)));
        }
        if (m_dev_word_bits == 16) SwapEndianBuff(p, bytes);
        for (uint32_t at = 0; at < 2 * kSector; at += kSector) {
            std::memset(parity, 0xFF, sizeof parity);
            TableParity(p, parity, at);
            std::memcpy(p + at + kParityAt, parity, kParityBytes);
            if (m_debug_level > (at == 0 ? 1u : 0u))
                Post(FormatText(
                    at == 0 ? "ecc-tbl0Check %X %X %X %X %X %X %X %X %X" : "ecc-tbl1Check %X %X %X %X %X %X %X %X %X",
                    parity[0], parity[1], parity[2], parity[3], parity[4], parity[5], parity[6], parity[7], parity[8]));
        }
        data_pp[s] = p;
    }
    if (m_debug_level != 0)
        Post(FormatText("Added BB-TABLE in image.bin %d %d %x %x", static_cast<int>(blk), static_cast<int>(page),
                        static_cast<unsigned>(data_pp[0][kRecordAt]),
                        static_cast<unsigned>(data_pp[0][kRecordAt + 1])));
}

uint32_t ImxBbtScheme::GetPreProgBlock(uint32_t idx, uint32_t* phys) {
    (void)idx;
    const uint32_t last = m_dev_blocks - 1;
    BlockNumTranslate(last, phys);
    Post(FormatText(m_texts.preProg, static_cast<int>(last)));
    return last;
}

// ---- Maps ----

int ImxBbtScheme::BadBlocksReadNotify() {
    const int r = BBMgr_Qualcomm::BadBlocksReadNotify();
    if (r != 0) return r;
    AllocMaps();
    const int stop = MapBlocks();
    if (!ListAfterMapping()) return stop;
    const uint16_t active = ActiveDUTMaskGet();
    for (int s = MAX_SOCKET_NUM - 1; s >= 0; --s)
        if ((active & (1u << s)) != 0)
            for (uint32_t j = 0; j < m_used_partitions; ++j) PrintPartitionTable(s, j);
    for (int s = MAX_SOCKET_NUM - 1; s >= 0; --s) PrintMappedBlocks(s);
    return stop;
}

int ImxBbtScheme::MapPartitions(bool lastApart, bool dataTop) {
    uint32_t* maps[MAX_SOCKET_NUM];
    MapPointers(maps);
    uint32_t* bad[MAX_SOCKET_NUM];
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) bad[s] = m_part_bad_count[s];
    qmp::PartitionView v = View();
    v.count = m_used_partitions;
    qmp::MapOptions o;
    o.identityMap = true;
    int stop = qmp::MapBlocks(*this, v, maps, bad, o);
    if (lastApart && m_used_partitions > 0)
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) stop |= PlaceLastPartition(s, m_used_partitions - 1, dataTop);
    return stop;
}

int ImxBbtScheme::PlaceLastPartition(int s, uint32_t j, bool dataTop) {
    uint32_t* map = m_block_map.As<uint32_t>(s);
    const uint32_t n = m_dev_blocks;
    const uint32_t start = m_part_start[j], end = m_part_end[j], length = m_part_length[j];
    // The forward walk of this partition is replaced: its blocks start on
    // themselves again (MapBlocks has checked end < n).
    for (uint32_t l = start; l <= end; ++l) map[l] = l;
    const uint32_t count = m_part_bad_count[s][j];
    auto fail = [&]() {
        return SocketFailPost(m_flashapi_p, s,
                              FormatText(kTooManyBad, static_cast<int>(count), static_cast<int>(j),
                                         static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1u))),
                              FailLine::EventLog, AlgorithmTypes::DEV_OP_READ, count, 0x4444);
    };
    if (static_cast<int32_t>(end) <= static_cast<int32_t>(start)) return fail();

    // The blocks to place, from the top: the main table, the mirror, then
    // the partition's other selected blocks in descending order.
    std::vector<uint32_t> order;
    order.push_back(n - 1);
    if (HasMirror()) order.push_back(n - 2);
    const uint32_t first = dataTop ? end - length + 1 : start;
    for (uint32_t k = length; k > 0; --k) {
        const uint32_t l = first + k - 1;
        if (l != n - 1 && !(HasMirror() && l == n - 2)) order.push_back(l);
    }
    bool shortOf = false;
    for (uint32_t k = 0; k < order.size(); ++k) {
        const uint32_t phys = shortOf ? kNoBlock : GoodBlockDown(s, end, k, start);
        if (phys == kNoBlock) shortOf = true;
        map[order[k]] = phys;
    }
    if (shortOf) return fail();
    if (map[n - 1] != n - 1)
        Post(FormatText("Mapped socket: %d  BB/PP-table blocks to: %d ", 4 - s, static_cast<int>(map[n - 1])));
    return 0;
}

void ImxBbtScheme::PrintPartitionTable(int s, uint32_t j) {
    if (j == 0) Post("Skt P StartB EndB Size BB");
    if (!IsPartitionUsed(j)) return;
    Post(FormatText("%3X %1X %4d %4d %4d %4d", static_cast<unsigned>(4 - s), static_cast<unsigned>(j),
                    static_cast<int>(m_part_start[j]), static_cast<int>(m_part_end[j]),
                    static_cast<int>(m_part_length[j]), static_cast<int>(m_part_bad_count[s][j])));
}

void ImxBbtScheme::PrintMappedBlocks(int s) {
    const BadBlkTable* list = m_bad_blk_list[s];
    const uint32_t* map = m_block_map.As<uint32_t>(s);
    if (list == nullptr || map == nullptr) return;
    for (uint32_t e = 0; e < m_bad_blk_count[s]; ++e) {
        const uint32_t b = list[e].bad_blk_num;
        if (b >= m_dev_blocks) continue;
        Post(FormatText("SKT:%d, Blocks mapped %d --> %d", 4 - s, static_cast<int>(b), static_cast<int>(map[b])));
    }
}

// ---- The table read-back ----

int ImxBbtScheme::BB_InitialHandleBBMark() {
    m_table_found_index = -1;
    if (!m_table_bad_info.Empty()) std::memset(m_table_bad_info.Data(), 0, m_table_bad_info.Size());
    // Every scan judges the chips now in the sockets afresh.
    for (uint32_t& b : m_table_block) b = 0;
    return 1;
}

int ImxBbtScheme::BB_TableQueryPage(int i, int& blk, int& page) {
    if (i < 0 || i >= 4 || m_dev_blocks < 4) return 0;
    blk = static_cast<int>(m_dev_blocks - 4 + static_cast<uint32_t>(i));
    page = 0;
    return 1;
}

int ImxBbtScheme::BB_TableAnalyzeResult(int i, uint16_t** bufs) {
    const uint32_t n = m_dev_blocks;
    if ((m_debug_level != 0 && i == 0) || (m_debug_level > 2 && i < 10))
        Post(FormatText(m_texts.search, i, static_cast<unsigned>(n - 4 + static_cast<uint32_t>(i)),
                        static_cast<unsigned>(m_page_size)));
    if (i < 0 || i >= 4 || n < 4 || bufs == nullptr) return 0;
    const uint16_t active = ActiveDUTMaskGet();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if ((active & (1u << s)) != 0) TakeTable(s, i, bufs[s], kRecordAt, true, 0);
    return 1;
}

bool ImxBbtScheme::TakeTable(int s, int i, uint16_t* words, uint32_t patternAt, bool gap, uint32_t foundLevel) {
    uint8_t* page = m_table_page[s];
    if (page == nullptr || m_table_bad_info.Empty()) return false;
    if (!FlashBBT::CopyBack(*this, words, page, m_table_page.Size())) return false;
    const uint32_t n = m_dev_blocks;
    const uint32_t from = n - 4 + static_cast<uint32_t>(i);
    if (m_texts.hello != nullptr && m_debug_level > 1)
        Post(FormatText(m_texts.hello, s, static_cast<unsigned>(from), i, static_cast<unsigned>(m_page_size),
                        static_cast<unsigned>(ActiveDUTMaskGet()), static_cast<unsigned>(s),
                        static_cast<unsigned>(page[kRecordAt]), static_cast<unsigned>(page[kRecordAt + 1])));
    FlashBBT::PageCheck check;
    check.patternOffset = patternAt;
    check.pattern = FlashBBT::table1;
    check.patternBytes = 6;  // "Bbt0" 01 FF
    check.codeMatches = [this](const uint8_t* p, uint32_t bytes) { return TableCodeMatches(p, bytes); };
    if (!FlashBBT::Matches(page, m_page_sz_bytes, check)) return false;
    if (m_debug_level > foundLevel)
        Post(FormatText("BB-Signature found in device: %d  block: %d  index: %d", 4 - s, static_cast<int>(from), i));
    uint8_t* info = m_table_bad_info.Data();
    for (uint32_t k = 0; k < m_mainarea_sz_bytes && 4 * k < n; ++k) {
        const uint32_t at = k + ((gap && 4 * k >= 2048) ? 16 : 0);
        if (at >= m_page_sz_bytes) break;
        const uint8_t v = page[at];
        if (v == 0xFF) continue;
        for (uint32_t f = 0; f < 4; ++f) {
            const uint32_t b = 4 * k + f;
            if (b >= n || FlashBBT::Bits(v, b) != 0) continue;
            if (b == from) OwnBlockListed(s, b, i);
            else info[b] = static_cast<uint8_t>(info[b] | (1u << s));
        }
    }
    m_table_block[s] = from;
    m_table_found_index = i;
    return true;
}

void ImxBbtScheme::OwnBlockListed(int s, uint32_t blk, int i) {
    if (m_debug_level == 0) return;
    Post(FormatText("BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block.", 4 - s,
                    static_cast<int>(blk), i));
    m_flashapi_p->SectorEnableSet(SECTOR_OP_ERASE, m_dev_blocks - 1, 1);
    m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, m_dev_blocks - 1, 1);
    m_flashapi_p->SectorEnableUpdate();
}

bool ImxBbtScheme::BB_GetBadBlockInfo(uint8_t* info) {
    if (info == nullptr || m_table_found_index == -1 || m_table_bad_info.Empty()) return false;
    const uint16_t active = ActiveDUTMaskGet();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if ((active & (1u << s)) == 0 || m_table_block[s] != 0) continue;
        SocketFailPost(
            m_flashapi_p, s,
            FormatText("Fresh and Reprogram devices are mixed %x", static_cast<unsigned>(m_table_found_index)),
            FailLine::EventLog, AlgorithmTypes::DEV_OP_READ, 0x4242, 1);
    }
    std::memcpy(info, m_table_bad_info.Data(), m_dev_blocks);
    return true;
}
