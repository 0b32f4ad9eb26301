#include "bbm/ftl/IceraCore.h"

#include <cstring>

#include "bbm/ByteFields.h"
#include "bbm/SchemeHelpers.h"
#include "bbm/UBARBAAreaCheck.h"
#include "core/LM_Phapi.h"
#include "ecc/icera_ecc.h"
#include "platform/ose.h"

namespace {
const char kFile[] = __FILE__;

const char* const kPartStartNames[IceraCore::kParts] = {
    "ICERA: Filesystem Start Block",
    "ICERA: Filesystem 2nd Partition Start Block",
    "ICERA: Filesystem 3rd Partition Start Block",
    "ICERA: Filesystem 4th Partition Start Block",
    "ICERA: Filesystem 5th Partition Start Block",
};
const char* const kPartBlocksNames[IceraCore::kParts] = {
    "ICERA: Filesystem 1st Partition Blocks", "ICERA: Filesystem 2nd Partition Blocks",
    "ICERA: Filesystem 3rd Partition Blocks", "ICERA: Filesystem 4th Partition Blocks",
    "ICERA: Filesystem 5th Partition Blocks",
};

// The header fields end at byte 60; the boot-code copies it records.
constexpr uint32_t kHeaderBytes = 60;
constexpr uint32_t kRecordedBootCopies = 4;
// The code field of chunk k: spare bytes 8 + 16k on.
constexpr uint32_t kCodeOffset = 8;
constexpr uint32_t kCodeStride = 16;
constexpr uint32_t kLastChunkParityBytes = 520;
}  // namespace

IceraCore::IceraCore(BB_SCHEME_CTOR_PARAMS, Code code, const char* className)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS), m_code(code), m_class(className) {}

bool IceraCore::PartitionInUse(uint32_t i) const {
    return m_fs_part_start[i] < SkipBlockCount() && m_fs_part_blocks[i] != 0;
}

int IceraCore::FindFSPartition(uint32_t block) const {
    for (uint32_t i = 0; i < kParts; ++i)
        if (PartitionInUse(i) && m_fs_part_start[i] <= block &&
            uint64_t{block} < uint64_t{m_fs_part_start[i]} + m_fs_part_blocks[i])
            return static_cast<int>(i);
    return -1;
}

int IceraCore::Initialize() {
    dbgprintf("%s::Initialize ()\n", m_class);
    dbgprintf("m_mainarea_sz_bytes = #%d, m_spare_sz_bytes = #%d, m_page_sz_bytes = #%d\n",
              static_cast<int>(m_mainarea_sz_bytes), static_cast<int>(m_spare_sz_bytes),
              static_cast<int>(m_page_sz_bytes));
    const int r = BadBlockMgr::Initialize();
    if (r != 0) return r;
    // The header fields and every chunk's code field must lie inside the page.
    const uint32_t chunks = m_page_sz_bytes / kChunk;
    if (m_mainarea_sz_bytes < kHeaderBytes ||
        (chunks != 0 && m_mainarea_sz_bytes + kCodeOffset + kCodeStride * (chunks - 1) + 8 > m_page_sz_bytes))
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "Page size not supported by the ICERA layout");

    m_dwNumHeaderCpy = 4;
    m_dwMaxBBallowedWithinHeaderArea = 0;
    m_dwBootCodeBlocks = 1;
    m_dwBootCodeCopies = 4;
    m_dwImageFSStartBlock = 16;
    m_flashapi_p->SFValueGet("ICERA: Header Copies", &m_dwNumHeaderCpy);
    m_flashapi_p->SFValueGet("ICERA: Boot Code Blocks", &m_dwBootCodeBlocks);
    m_flashapi_p->SFValueGet("ICERA: Boot Code Copies", &m_dwBootCodeCopies);
    m_flashapi_p->SFValueGet("ICERA: Filesystem Start Block", &m_dwImageFSStartBlock);
    m_flashapi_p->SFValueGet("ICERA: Max BB in Header Area", &m_dwMaxBBallowedWithinHeaderArea);

    // Without wrap: no header copies at all is refused too.
    if (uint64_t{m_dwMaxBBallowedWithinHeaderArea} + 1 >= m_dwNumHeaderCpy)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "Too many BB allowed in header area!");

    const uint32_t P = NumBlocksProgGet();
    m_fs_part_start[0] = m_dwImageFSStartBlock;
    for (uint32_t i = 0; i < kParts; ++i) {
        if (i > 0) {
            uint32_t v = 0;
            m_fs_part_start[i] = P;
            if (m_flashapi_p->SFValueGet(kPartStartNames[i], &v) && m_fs_part_start[i - 1] < v && v < P)
                m_fs_part_start[i] = v;
        }
        const uint32_t room = m_fs_part_start[i] < P ? P - m_fs_part_start[i] : 0;
        uint32_t v = 0;
        m_fs_part_blocks[i] = room;
        if (m_flashapi_p->SFValueGet(kPartBlocksNames[i], &v) && v != 0 && v < room) m_fs_part_blocks[i] = v;
    }
    for (uint32_t j = 0; j < kParts; ++j) {
        m_fs_part_bb_max[j] = m_blk_bad_max;
        if (!PartitionInUse(j)) continue;
        for (uint32_t k = 0; k < kParts; ++k) {
            if (!PartitionInUse(k) || m_fs_part_start[k] <= m_fs_part_start[j]) continue;
            // Signed: a next partition that starts inside this one's data.
            const int64_t room = int64_t{m_fs_part_start[k]} - (int64_t{m_fs_part_start[j]} + m_fs_part_blocks[j]);
            if (room < 0) {
                dbgprintf("ERROR, current FS partition[#%d], start blok = #%d, used data blocks = #%d, bb max = #%d\n",
                          static_cast<int>(j), static_cast<int>(m_fs_part_start[j]),
                          static_cast<int>(m_fs_part_blocks[j]), static_cast<int>(room));
                dbgprintf("ERROR, next FS partition[#%d], start blok = #%d\n", static_cast<int>(k),
                          static_cast<int>(m_fs_part_start[k]));
                m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "FS partition settings overlapped!");
            }
            m_fs_part_bb_max[j] = static_cast<uint32_t>(room);
            break;
        }
    }
    // H + boot blocks x copies <= file-system start < P, without overflow.
    const uint64_t bootEnd = uint64_t{m_dwNumHeaderCpy} + uint64_t{m_dwBootCodeBlocks} * m_dwBootCodeCopies;
    if (m_dwImageFSStartBlock < bootEnd || m_dwImageFSStartBlock >= P)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "Filesystem start block error");
    m_boot_spare_blocks = static_cast<uint32_t>(m_dwImageFSStartBlock - bootEnd);

    if (!m_hdr_page_buf.Held()) {
        m_hdr_page_buf.Alloc(m_flashapi_p, m_page_sz_bytes, __LINE__, kFile, "Unable to allocate ICERA page memory");
        m_bitmap_page_buf.Alloc(m_flashapi_p, m_page_sz_bytes, __LINE__, kFile, "Unable to allocate ICERA page memory");
        m_ecc_page_buf.Alloc(m_flashapi_p, m_page_sz_bytes, __LINE__, kFile, "Unable to allocate ICERA page memory");
    }

    for (uint32_t b = m_dwImageFSStartBlock - m_boot_spare_blocks; b < m_dwImageFSStartBlock; ++b)
        m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, b, 0);
    for (uint32_t b = m_dwImageFSStartBlock; b < P; ++b)
        if (FindFSPartition(b) < 0) m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, b, 0);

    for (int s = 0; s < MAX_SOCKET_NUM; ++s) m_bad_blk_count[s] = 0;
    m_RBA_start = m_dev_blocks - m_blk_bad_max;
    m_RBA_size = m_blk_bad_max;
    m_UBA_start = 0;
    UBARBAAreaCheck(m_flashapi_p, m_image_blocks, m_dev_blocks, m_UBA_start, m_RBA_start, m_RBA_size, __LINE__, kFile);
    m_flashapi_p->SectorEnableUpdate();

    if (m_BadBlockInfo_p.Empty() && m_BadBlockInfo_p.TryAlloc(m_flashapi_p, m_dev_blocks) == nullptr)
        m_flashapi_p->ErrorRaise(ALGERR_ASSERT, __LINE__, kFile, "assert failed: m_BadBlockInfo_p");

    dbgprintf("%s:\n", m_class);
    dbgprintf("m_dwNumHeaderCpy = #%d, m_dwMaxBBallowedWithinHeaderArea = #%d\n", static_cast<int>(m_dwNumHeaderCpy),
              static_cast<int>(m_dwMaxBBallowedWithinHeaderArea));
    dbgprintf("m_dwBootCodeBlocks = #%d, m_dwBootCodeCopies = #%d, m_dwImageFSStartBlock = #%d\n",
              static_cast<int>(m_dwBootCodeBlocks), static_cast<int>(m_dwBootCodeCopies),
              static_cast<int>(m_dwImageFSStartBlock));
    for (uint32_t i = 0; i < kParts; ++i)
        if (PartitionInUse(i))
            dbgprintf("FS partition[#%d], start blok = #%d, used data blocks = #%d, bb max = #%d\n",
                      static_cast<int>(i), static_cast<int>(m_fs_part_start[i]), static_cast<int>(m_fs_part_blocks[i]),
                      static_cast<int>(m_fs_part_bb_max[i]));
    return 0;
}

int IceraCore::BlockNumTranslate(uint32_t logical, uint32_t* phys) {
    const uint32_t H = m_dwNumHeaderCpy;
    if (logical < H) {
        // Header copies are never moved.
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = logical;
        return 0;
    }
    if (logical < m_dwImageFSStartBlock) return BlockNumTranslate_Skip(logical, phys, H);
    const int part = FindFSPartition(logical);
    return BlockNumTranslate_Skip(logical, phys, part >= 0 ? m_fs_part_start[part] : m_dwImageFSStartBlock);
}

int IceraCore::FailSocket(int s, const std::string& text) {
    // These lines run past the event log's 85 characters: cut at the comma.
    std::string line = text;
    MgrLogMsg(&line[0], static_cast<int>(line.size()));
    return SocketFailPost(m_flashapi_p, s, "", FailLine::None);
}

int IceraCore::BadBlocksReadNotify() {
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r != 0) return r;
    const uint32_t H = m_dwNumHeaderCpy;
    int result = 0;
    for (int s = 0; s < MAX_SOCKET_NUM && result == 0; ++s) {
        uint32_t bh = 0, bb = 0;
        uint32_t bp[kParts] = {};
        for (uint32_t k = 0; k < m_bad_blk_count[s]; ++k) {
            const uint32_t b = m_bad_blk_list[s][k].bad_blk_num;
            if (b < H) ++bh;
            else if (b < m_dwImageFSStartBlock) ++bb;
            for (uint32_t i = 0; i < kParts; ++i)
                if (PartitionInUse(i) && b >= m_fs_part_start[i] &&
                    uint64_t{b} < uint64_t{m_fs_part_start[i]} + m_fs_part_blocks[i] + m_fs_part_bb_max[i])
                    ++bp[i];
        }
        const uint32_t dut = SocketNumChange(static_cast<uint32_t>(s) + 1);
        if (bh > m_dwMaxBBallowedWithinHeaderArea) {
            result = FailSocket(
                s,
                FormatText("There are too many bad blocks(%d) within header copy area on DUT%d, only #%d BB allowed\n",
                           static_cast<int>(bh), static_cast<int>(dut),
                           static_cast<int>(m_dwMaxBBallowedWithinHeaderArea)));
        } else if (bb > m_boot_spare_blocks) {
            result = FailSocket(
                s, FormatText(
                       "There are too many bad blocks(%d) within boot code copy area on DUT%d, only #%d BB allowed\n",
                       static_cast<int>(bb), static_cast<int>(dut), static_cast<int>(m_boot_spare_blocks)));
        } else {
            for (uint32_t i = 0; i < kParts && result == 0; ++i) {
                // Signed, as the target counts.
                if (!PartitionInUse(i) || static_cast<int32_t>(bp[i]) <= static_cast<int32_t>(m_fs_part_bb_max[i]))
                    continue;
                result = FailSocket(
                    s, FormatText(
                           "There are too many bad blocks(%d) within FS partition(%d) on DUT%d, only #%d BB allowed\n",
                           static_cast<int>(bp[i]), static_cast<int>(i), static_cast<int>(dut),
                           static_cast<int>(m_fs_part_bb_max[i])));
            }
        }
    }
    return result;
}

void IceraCore::WriteChunkCodes(uint8_t* page) const {
    const uint32_t M = m_mainarea_sz_bytes;
    const uint32_t chunks = m_page_sz_bytes / kChunk;
    for (uint32_t k = 0; k < chunks; ++k) {
        const uint32_t field = M + kCodeOffset + kCodeStride * k;
        const uint8_t* chunk = page + kChunk * k;
        if (m_code == Code::Icera16) {
            // The field is 0 while its own chunk's code is computed.
            PutLE16(page, field, 0);
            PutLE16(page, field, mphalnand_ECCCalculate(chunk, kChunk));
        } else {
            // The last chunk leaves out its own field, the page's last 8 bytes.
            const uint64_t r = CalculateParity(chunk, k + 1 == chunks ? kLastChunkParityBytes : kChunk);
            PutLE32(page, field, static_cast<uint32_t>(r));
            PutLE32(page, field + 4, static_cast<uint32_t>(r >> 32));
        }
    }
}

void IceraCore::BuildBitmapPage(int s) {
    uint8_t* p = m_bitmap_page_buf[s];
    const uint32_t M = m_mainarea_sz_bytes;
    std::memset(p, 0, M);
    std::memset(p + M, 0xFF, m_page_sz_bytes - M);
    for (uint32_t k = 0; k < m_bad_blk_count[s]; ++k) {
        const uint32_t b = m_bad_blk_list[s][k].bad_blk_num;
        // The bitmap has room for blocks 0 .. 8M - 1 only.
        if (b / 8 < M) p[b / 8] = static_cast<uint8_t>(p[b / 8] | 1u << (b % 8));
    }
}

void IceraCore::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) {
    BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
    const uint32_t H = m_dwNumHeaderCpy;
    if (blk >= H) return;
    if (page < 2) {
        mode = DATA_MODE_SET;
        uint32_t boot[kRecordedBootCopies + 1][MAX_SOCKET_NUM] = {};
        const uint32_t fields = m_code == Code::Parity52 ? kRecordedBootCopies + 1 : kRecordedBootCopies;
        if (page == 0) {
            for (uint32_t k = 0; k < kRecordedBootCopies; ++k)
                BlockNumTranslate_Skip(H + k * m_dwBootCodeBlocks, boot[k], H);
            // The last block of the fourth boot-code copy.
            if (m_code == Code::Parity52)
                BlockNumTranslate_Skip(H + kRecordedBootCopies * m_dwBootCodeBlocks - 1, boot[kRecordedBootCopies], H);
        }
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            uint8_t* src;
            if (page == 0) {
                // The image's page in device order with the header fields.
                src = m_hdr_page_buf[s];
                BBMgr_SwapEndian(data_pp[s], m_page_sz_bytes, src, 0);
                PutLE32(src, 16, m_dev_blocks);
                src[20] = static_cast<uint8_t>(blk);
                src[21] = src[22] = src[23] = 0;
                for (uint32_t k = 0; k < fields; ++k) {
                    // The fifth field (4-bit ECC layout) sits at bytes 56..59.
                    const uint32_t at = k < kRecordedBootCopies ? 24 + 4 * k : 56;
                    PutLE32(src, at, boot[k][s]);
                }
                PutLE32(src, 0, CalculateChecksumI4(src + 4, kHeaderBytes - 4));
            } else {
                BuildBitmapPage(s);
                src = m_bitmap_page_buf[s];
            }
            uint8_t* out = m_ecc_page_buf[s];
            std::memcpy(out, src, m_page_sz_bytes);
            WriteChunkCodes(out);
            BBMgr_SwapEndian(out, m_page_sz_bytes, nullptr, 0);
            data_pp[s] = out;
        }
    }
    if (m_dwMaxBBallowedWithinHeaderArea != 0) {
        // A bad header copy is left out on its socket.
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (!IsListedBad(s, blk)) continue;
            mode = DATA_MODE_SET;
            data_pp[s] = nullptr;
        }
    }
}

int IceraCore::BB_InitialHandleBBMark() {
    m_last_table_page = -1;
    if (!m_BadBlockInfo_p.Empty()) std::memset(m_BadBlockInfo_p.Data(), 0, m_dev_blocks);
    return 1;
}

int IceraCore::BB_TableQueryPage(int i, int& blk, int& page) {
    if (i < 0 || static_cast<uint32_t>(i) >= m_dwNumHeaderCpy) return 0;
    blk = i;
    page = 1;
    return 1;
}

bool IceraCore::CheckTablePage(int s, const uint16_t* words, uint8_t* scratch) {
    const uint32_t M = m_mainarea_sz_bytes;
    uint8_t* p = m_ecc_page_buf[s];
    std::memset(p, 0xFF, m_page_sz_bytes);
    BBTable_Flexmemcpy(p, reinterpret_cast<uint8_t*>(const_cast<uint16_t*>(words)), m_page_size + m_spare_sz_words, 0);
    BBMgr_SwapEndian(p, m_page_sz_bytes, nullptr, 0);
    const uint32_t chunks = m_page_sz_bytes / kChunk;
    if (m_code == Code::Icera16) {
        for (uint32_t k = 0; k < chunks; ++k) {
            const uint32_t field = M + kCodeOffset + kCodeStride * k;
            const uint32_t stored = GetLE16(p, field);
            PutLE16(p, field, 0);
            const uint32_t real = mphalnand_ECCCalculate(p + kChunk * k, kChunk);
            if (real != stored) {
                dbgprintf("BBMgr_ICERA::BB_TableAnalyzeResult pageindex = #%d\n",
                          static_cast<int>(m_last_table_page + 1));
                dbgprintf("dut#%d ecc mismatch while  fragment = 0x%X, ecclocation = #%d offset = #%d\n", s,
                          static_cast<unsigned>(k), static_cast<int>(field), static_cast<int>(kChunk * k));
                dbgprintf("ecc = 0x%X, realecc = 0x%X\n", static_cast<unsigned>(stored), static_cast<unsigned>(real));
                return false;
            }
            PutLE16(p, field, stored);
        }
    } else {
        // The whole spare area must read as the codes recomputed over it.
        std::memcpy(scratch, p + M, m_spare_sz_bytes);
        WriteChunkCodes(p);
        if (std::memcmp(scratch, p + M, m_spare_sz_bytes) != 0) return false;
    }
    uint8_t* info = m_BadBlockInfo_p.Data();
    for (uint32_t j = 0; j < M && uint64_t{8} * j < m_dev_blocks; ++j)
        for (uint32_t k = 0; k < 8; ++k)
            if ((p[j] & (1u << k)) != 0 && 8 * j + k < m_dev_blocks)
                info[8 * j + k] = static_cast<uint8_t>(info[8 * j + k] | 1u << s);
    return true;
}

int IceraCore::BB_TableAnalyzeResult(int i, uint16_t** bufs) {
    if (i < 0 || static_cast<uint32_t>(i) >= m_dwNumHeaderCpy || m_BadBlockInfo_p.Empty() || !m_ecc_page_buf.Held())
        return 0;
    HostBuffer scratch;
    if (m_code == Code::Parity52 && scratch.TryAlloc(m_flashapi_p, m_spare_sz_bytes) == nullptr) return 0;
    const uint16_t active = ::ActiveDUTMaskGet();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if ((active & (1u << s)) == 0) continue;
        if (!CheckTablePage(s, bufs[s], scratch.Data())) {
            m_flashapi_p->EvtLogPost("BB_TableAnalyzeResult ECC mismatch!\n");
            return 0;
        }
    }
    m_last_table_page = i;
    return 1;
}

bool IceraCore::BB_GetBadBlockInfo(uint8_t* info) {
    if (info == nullptr || m_BadBlockInfo_p.Empty() || m_dwNumHeaderCpy == 0 ||
        m_last_table_page != static_cast<int32_t>(m_dwNumHeaderCpy - 1))
        return false;
    std::memcpy(info, m_BadBlockInfo_p.Data(), m_dev_blocks);
    return true;
}
