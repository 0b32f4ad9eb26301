// "Motorola NAND": the layout of a Motorola target that keeps a block
// replacement map (BBM, one 16-bit entry per device block) and a two-bit
// bad-block table (BBT, 11 good, 00 bad) in five marked blocks at the top of
// the device. Data blocks 0 .. N - M - 6 keep their number, a bad one being
// replaced from the reserve N - M - 5 .. N - 1 counting upward; the last five
// logical blocks are the tables, in the five highest good blocks. Every table
// page carries a 3-byte Hamming code per 512 bytes at spare offset 40, and
// page 0 of each table block a 4-character marker at the end of its spare.
#include <cstring>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/ByteFields.h"
#include "bbm/FlashBBT.h"
#include "bbm/HostBuffer.h"
#include "bbm/SchemeHelpers.h"
#include "bbm/SpecialMarkTable.h"
#include "bbm/UBARBAAreaCheck.h"
#include "ecc/hamming.h"
#include "platform/ose.h"

namespace {
const char kFile[] = __FILE__;
constexpr uint32_t kTableBlocks = 5;
constexpr uint32_t kEccAt = 40;  // spare offset of sector 0's code
constexpr uint32_t kSector = 512;
}  // namespace

class BBMgr_Motorola_NAND : public BadBlockMgr {
public:
    explicit BBMgr_Motorola_NAND(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {
        m_last_logical_blk = m_dev_blocks - m_blk_bad_max - 1;
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_Motorola_NAND>(p); }
    ~BBMgr_Motorola_NAND() override { dbgprintf("BBMgr_Motorola_NAND: dtor\n"); }

    int Initialize() override;
    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override;
    uint32_t NumBlocksProgGet() override { return SkipBlockCount(); }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override;
    int BadBlocksReadNotify() override;
    int HasSpecialBBmark() override { return m_special_bbmark_p.Has(); }
    SpecialBBMarkTable GetSpecialBBmark() override { return m_special_bbmark_p.Get(); }

    static const char BBM1_MARKER[];
    static const char BBM0_MARKER[];
    static const char BBT1_MARKER[];
    static const char BBT0_MARKER[];
    static const char NFI_MARKER[];

private:
    // T: the logical block after the last table block.
    uint32_t TableEnd() const { return m_image_blocks - m_blk_bad_max; }
    uint32_t ReserveStart() const { return m_dev_blocks - m_blk_bad_max - kTableBlocks; }
    uint32_t W() const { return m_page_size * m_dev_word_size; }
    void MapTableGenerate();
    // The (index + 1)-th good reserve block counting upward: the list is
    // ascending, so the k-th bad data block takes the k-th good one.
    uint32_t FindReplacement(uint32_t block, uint32_t index, int socket) const {
        (void)block;
        return GoodBlockUp(socket, ReserveStart(), index, m_dev_blocks);
    }
    void UPDATE_BBT(uint32_t block, uint8_t* bbt);
    void UPDATE_BBM(uint32_t block, uint8_t* bbm, uint32_t replacement);
    void InsertTableMarker(uint32_t logical, uint8_t* page);
    void SectorCodes(uint8_t* page);

    HostBuffer m_blank_page_p;
    uint32_t m_bbt_pages = 0;
    uint32_t m_bbm_pages = 0;
    uint16_t m_marker_len = 4;
    uint32_t m_last_logical_blk = 0;
    SocketBuffers m_bbt_p;
    SocketBuffers m_bbm_p;
    // The table page handed out per socket: the BBM or BBT page with its
    // codes and, on page 0, the block's marker.
    SocketBuffers m_out_p;
    SpecialMarkTable m_special_bbmark_p;
};

const char BBMgr_Motorola_NAND::BBM1_MARKER[] = "m1Bb";
const char BBMgr_Motorola_NAND::BBM0_MARKER[] = "bB0m";
const char BBMgr_Motorola_NAND::BBT1_MARKER[] = "t1Bb";
const char BBMgr_Motorola_NAND::BBT0_MARKER[] = "bB0t";
const char BBMgr_Motorola_NAND::NFI_MARKER[] = "fN0i";

int BBMgr_Motorola_NAND::Initialize() {
    const int r = BadBlockMgr::Initialize();
    if (r != 0) return r;
    const uint32_t w = W();
    m_bbt_pages = (m_dev_blocks + 4 * w - 1) / (4 * w);
    m_bbm_pages = 2 * m_dev_blocks / w;
    if (m_bbm_pages < 1024 && m_page_size > 512) ++m_bbm_pages;
    m_blank_page_p.Alloc(m_flashapi_p, m_page_sz_bytes, __LINE__, kFile, "Unable to allocate Blank Page memory",
                         HostBuffer::Fill::FF);
    m_bbm_p.Alloc(m_flashapi_p, m_bbm_pages * m_page_sz_bytes, __LINE__, kFile, "Unable to allocate BBM table memory",
                  HostBuffer::Fill::FF);
    m_bbt_p.Alloc(m_flashapi_p, m_bbt_pages * m_page_sz_bytes, __LINE__, kFile, "Unable to allocate BBT table memory",
                  HostBuffer::Fill::FF);
    m_out_p.Alloc(m_flashapi_p, m_page_sz_bytes, __LINE__, kFile, "Unable to allocate BBM table memory",
                  HostBuffer::Fill::FF);
    if (m_image_blocks > m_dev_blocks)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, uba_rba::kImageExceedsDevice);
    SpecialMarkTable::Rule rule;
    rule.length = 64;
    m_special_bbmark_p.Build(*this, rule, __LINE__, kFile);
    return 0;
}

int BBMgr_Motorola_NAND::BadBlocksReadNotify() {
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r == 0) {
        const uint32_t t = TableEnd();
        if (t > 4)
            for (uint32_t b = t - kTableBlocks; b < t; ++b) m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, b, 1);
        for (uint32_t b = m_dev_blocks - m_blk_bad_max; b < m_dev_blocks; ++b) {
            m_flashapi_p->SectorEnableSet(SECTOR_OP_ERASE, b, 1);
            m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, b, 0);
        }
        MapTableGenerate();
    }
    m_flashapi_p->SectorEnableUpdate();
    return r;
}

void BBMgr_Motorola_NAND::MapTableGenerate() {
    if (m_dev_blocks > 8192)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "BBM table is larger than one block");
    const uint32_t lastData = ReserveStart() - 1;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* bbm = m_bbm_p[s];
        uint8_t* bbt = m_bbt_p[s];
        std::memset(bbm, 0xFF, m_bbm_p.Size());
        std::memset(bbt, 0xFF, m_bbt_p.Size());
        BadBlkTable* list = m_bad_blk_list[s];
        for (uint32_t j = 0; j < m_bad_blk_count[s]; ++j) {
            const uint32_t b = list[j].bad_blk_num;
            UPDATE_BBT(b, bbt);
            if (b > lastData) continue;
            const uint32_t r = FindReplacement(b, j, s);
            list[j].rep_blk_num = r;
            if (r != kNoBlock) UPDATE_BBM(b, bbm, r);
        }
    }
}

void BBMgr_Motorola_NAND::UPDATE_BBT(uint32_t block, uint8_t* bbt) {
    const uint32_t w = W();
    const uint32_t page = block / (4 * w);
    if (page >= m_bbt_pages) m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "Bad BBT table");
    uint8_t* main = bbt + page * m_page_sz_bytes;
    if (m_dev_word_size == 1) {
        FlashBBT::MarkBad(main, w, block - page * 4 * w);
        return;
    }
    // A 16-bit bus: bus word (byte offset rounded down to even) bits
    // 2 (b mod 8) and 2 (b mod 8) + 1; the word's bits 8-15 are its first byte.
    const uint32_t off = ((block / 4) % w) & ~1u;
    uint16_t word = static_cast<uint16_t>(GetBE16(main, off));
    word = static_cast<uint16_t>(word & ~(3u << (2 * (block % 8))));
    PutBE16(main, off, word);
}

void BBMgr_Motorola_NAND::UPDATE_BBM(uint32_t block, uint8_t* bbm, uint32_t replacement) {
    const uint32_t w = W();
    const uint32_t page = 2 * block / w;
    if (page >= m_bbm_pages) m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "Bad BBM table");
    const uint32_t entry = replacement - ReserveStart();
    uint8_t* main = bbm + page * m_page_sz_bytes;
    if (m_dev_word_size == 1) PutLE16(main, (2 * block) % w, entry);
    else PutBE16(main, (2 * block) % w, entry);  // one bus word, bits 8-15 first
}

void BBMgr_Motorola_NAND::SectorCodes(uint8_t* page) {
    const uint32_t w = W();
    uint8_t* spare = page + m_mainarea_sz_bytes;
    const uint32_t spareBytes = m_page_sz_bytes - m_mainarea_sz_bytes;
    for (uint32_t k = 0; k < w / kSector; ++k) {
        uint8_t code[3];
        ECC_Hamming_3BYTE(page + k * kSector, code, static_cast<unsigned char>(m_dev_word_size));
        for (uint32_t i = 0; i < 3; ++i) {
            uint32_t at = kEccAt + 3 * k + i;
            // A 16-bit bus exchanges the bytes of each 16-bit unit of the
            // six code bytes of a sector pair.
            if (m_dev_word_size == 2) at ^= 1;
            if (at < spareBytes) spare[at] = code[i];
        }
    }
}

void BBMgr_Motorola_NAND::InsertTableMarker(uint32_t logical, uint8_t* page) {
    const uint32_t t = TableEnd();
    const char* marker = logical == t - 1   ? BBM1_MARKER
                         : logical == t - 2 ? BBM0_MARKER
                         : logical == t - 3 ? BBT1_MARKER
                         : logical == t - 4 ? BBT0_MARKER
                                            : NFI_MARKER;
    uint8_t* spare = page + m_mainarea_sz_bytes;
    const uint32_t spareBytes = m_page_sz_bytes - m_mainarea_sz_bytes;
    if (spareBytes > 1) spare[1] = 0x00;
    if (spareBytes >= m_marker_len) std::memcpy(spare + spareBytes - m_marker_len, marker, m_marker_len);
}

void BBMgr_Motorola_NAND::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp,
                                      ImagePageInfo& ipi) {
    const uint32_t t = TableEnd();
    if (t < kTableBlocks || blk < t - kTableBlocks || blk >= t) {
        BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
        return;
    }
    mode = DATA_MODE_SET;
    const bool bbm = blk >= t - 2;
    const uint32_t pages = bbm ? m_bbm_pages : m_bbt_pages;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (page >= pages) {
            data_pp[s] = m_blank_page_p.Data();
            continue;
        }
        uint8_t* out = m_out_p[s];
        std::memcpy(out, (bbm ? m_bbm_p[s] : m_bbt_p[s]) + page * m_page_sz_bytes, m_page_sz_bytes);
        SectorCodes(out);
        if (page == 0) InsertTableMarker(blk, out);
        data_pp[s] = out;
    }
}

int BBMgr_Motorola_NAND::BlockNumTranslate(uint32_t logical, uint32_t* phys) {
    const uint32_t t = TableEnd();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (logical >= t) {
            phys[s] = kNoBlock;
        } else if (t >= kTableBlocks && logical >= t - kTableBlocks) {
            phys[s] = GoodBlockDown(s, m_dev_blocks - 1, logical - (t - kTableBlocks));
        } else {
            phys[s] = logical;
            for (uint32_t k = 0; k < m_bad_blk_count[s]; ++k)
                if (m_bad_blk_list[s][k].bad_blk_num == logical) {
                    phys[s] = m_bad_blk_list[s][k].rep_blk_num;
                    break;
                }
        }
    }
    return 0;
}

BB_REGISTER_SCHEME("Motorola NAND", 174, BBMgr_Motorola_NAND);
