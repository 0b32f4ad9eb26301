// "Samsung PocketMory Filesystem": the layout of the Samsung PocketMory file
// system. The device holds one, two or four banks, each with the same seven
// partitions (job parameters "PocketMory N Start/End/Length/Option"). Per
// socket the scheme maps every logical block: identity, the first good
// block for the TOC (partition 2), good block pairs for partition 3, and
// replacements from the reserved partition 6 for the bad blocks of
// partitions 4 and 7. Per socket and bank it writes a 2,012-byte VFL context
// into page 0 of the context block (in partition 5) and the candidates'
// status into page 126 of the bank's first block, both protected by the
// 7-byte BCH code enc_reg per 512 bytes. Image pages of all 0xFF are not
// programmed.
#include <cstring>
#include <string>
#include <vector>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/ByteFields.h"
#include "bbm/HostBuffer.h"
#include "bbm/SchemeHelpers.h"
#include "ecc/bch.h"
#include "platform/ose.h"

namespace {
const char kFile[] = __FILE__;
constexpr uint32_t kParts = 7;
constexpr uint32_t kMaxBanks = 4;

// The VFL context, as written into the device (little-endian fields).
constexpr uint32_t kCxtBytes = 2012;
constexpr uint32_t kCxtBank = 0;
constexpr uint32_t kCxtS7Values = 4;  // 65 16-bit values
constexpr uint32_t kCxtZero134 = 134;
constexpr uint32_t kCxtAllOnes = 136;
constexpr uint32_t kCxtSelector = 140;
constexpr uint32_t kCxtCount = 144;
constexpr uint32_t kCxtZero146 = 146;
constexpr uint32_t kCxtZero148 = 148;
constexpr uint32_t kCxtCountPlanes = 150;
constexpr uint32_t kCxtList = 152;  // 800 16-bit entries
constexpr uint32_t kListEntries = 800;
constexpr uint32_t kCxtBitmap = 1752;  // 256 bytes
constexpr uint32_t kBitmapBytes = 256;
constexpr uint32_t kCxtStatus = 2008;  // 4 bytes
constexpr uint32_t kStatusBytes = 4;
// The page of a bank's first block that carries the status bytes.
constexpr uint32_t kStatusPage = 126;
constexpr uint16_t kBadEntry = 0xFFFF;

const char kRoomText[] = "Not enough blocks in VFS reserved area on DUT%d \n";
}  // namespace

class BBMgr_SAMSUNG_Pocketmory : public BadBlockMgr {
public:
    explicit BBMgr_SAMSUNG_Pocketmory(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {
        dbgprintf("BBMgr_SAMSUNG_Pocketmory: ctor\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_SAMSUNG_Pocketmory>(p); }
    ~BBMgr_SAMSUNG_Pocketmory() override { dbgprintf("BBMgr_SAMSUNG_Pocketmory: dtor\n"); }

    int Initialize() override;
    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override;
    uint32_t NumBlocksProgGet() override { return m_image_blocks; }
    uint32_t NumBlocksReadGet() override { return m_image_blocks; }
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override;
    int BadBlocksReadNotify() override;

private:
    // Partition i = 1 .. 7.
    uint32_t S(int i) const { return m_part_start[i - 1]; }
    uint32_t E(int i) const { return m_part_end[i - 1]; }
    uint32_t L(int i) const { return m_part_length[i - 1]; }
    uint32_t Planes() const { return (m_part_option[0] & 0x000F0000u) != 0 ? 2 : 1; }
    void CheckLayout();
    void SelectSectors();
    // Builds every context of every socket; answers 1 when the host asked to stop.
    int MakeVFLCxtLs();
    int MapBlocks();
    int MapSocket(int s);
    // Partitions 4 and 7: bad blocks take the replacement their context names.
    void MapReplaced(int s, uint32_t b, int part);
    void MakeSpareData(const uint8_t* main, uint8_t* spare, int kind) const;
    // 0 when the block is in the socket's bad-block list, else 1.
    int CheckInitialBad(uint32_t block, int socket) const { return IsListedBad(socket, block) ? 0 : 1; }
    uint8_t* Context(int s, uint32_t b) const { return m_vfl_cxt_p[s][b].Data(); }

    uint32_t m_part_start[kParts] = {};
    uint32_t m_part_end[kParts] = {};
    uint32_t m_part_length[kParts] = {};
    uint32_t m_part_option[kParts] = {};
    uint32_t m_dwTotBankNum = 1;
    uint32_t m_bank_phys_start[kMaxBanks] = {};
    uint32_t m_bank_log_start[kMaxBanks] = {};
    uint32_t m_dwPad[kParts] = {};
    SocketBuffers m_block_map_p;
    HostBuffer m_vfl_cxt_p[MAX_SOCKET_NUM][kMaxBanks];
    std::vector<uint8_t> m_page_buf_p[MAX_SOCKET_NUM];
    std::vector<uint8_t> m_ff_page_p;
};

int BBMgr_SAMSUNG_Pocketmory::Initialize() {
    dbgprintf("BBMgr_SAMSUNG_Pocketmory: Initialize\n");
    const int r = BadBlockMgr::Initialize();
    if (r != 0) return r;
    for (uint32_t i = 0; i < kParts; ++i) {
        const std::string n = "PocketMory " + std::to_string(i + 1);
        SFValueGetPrivate((n + " Start").c_str(), &m_part_start[i], __LINE__, kFile);
        SFValueGetPrivate((n + " End").c_str(), &m_part_end[i], __LINE__, kFile);
        // An End past the device: the bank maps could not hold it.
        if (m_part_end[i] >= m_dev_blocks)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "Partition End Address exceeds device size.");
        SFValueGetPrivate((n + " Length").c_str(), &m_part_length[i], __LINE__, kFile);
        SFValueGetPrivate((n + " Option").c_str(), &m_part_option[i], __LINE__, kFile);
    }
    const uint32_t opt = m_part_option[0];
    m_dwTotBankNum = ((opt & 0x0F000000u) != 0 ? 2 : 1) * ((opt & 0xF0000000u) != 0 ? 2 : 1);
    dbgprintf("m_dwTotBankNum = %d\n", static_cast<int>(m_dwTotBankNum));
    CheckLayout();
    for (uint32_t b = 0; b < m_dwTotBankNum; ++b) {
        m_bank_log_start[b] = b * (E(7) + 1);
        m_bank_phys_start[b] = b * (m_dev_blocks / m_dwTotBankNum);
    }
    SelectSectors();
    const char* memText = "Unable to allocate PocketMory map memory";
    if (!m_block_map_p.Held())
        m_block_map_p.Alloc(m_flashapi_p, 4 * m_dev_blocks, __LINE__, kFile, memText, HostBuffer::Fill::FF);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_page_buf_p[s].assign(m_page_sz_bytes, 0xFF);
        for (uint32_t b = 0; b < m_dwTotBankNum; ++b)
            if (m_vfl_cxt_p[s][b].Empty())
                m_vfl_cxt_p[s][b].Alloc(m_flashapi_p, kCxtBytes, __LINE__, kFile, memText, HostBuffer::Fill::FF);
    }
    m_ff_page_p.assign(m_page_sz_bytes, 0xFF);
    return 0;
}

void BBMgr_SAMSUNG_Pocketmory::CheckLayout() {
    auto refuse = [this](int line, const std::string& text) {
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, line, kFile, text.c_str());
    };
    // The partitions in ascending order without overlap, each holding its
    // image data: otherwise a pad would be negative.
    for (int i = 1; i <= static_cast<int>(kParts); ++i) {
        if (S(i) > E(i) || L(i) > E(i) - S(i) + 1)
            refuse(__LINE__, FormatText("PocketMory partition %d: Start, End and Length do not fit.", i));
        if (i > 1 && S(i) <= E(i - 1))
            refuse(__LINE__, FormatText("PocketMory partition %d overlaps partition %d.", i, i - 1));
    }
    // Every logical block of a bank lies inside the bank's map.
    if (E(7) + 1 != m_dev_blocks / m_dwTotBankNum)
        refuse(__LINE__, FormatText("PocketMory partition 7 must end at block %u, the last block of a bank.",
                                    m_dev_blocks / m_dwTotBankNum - 1));
    // The context's list names one partition-6 block (up to partition 7) per
    // entry; its four status bytes cover eight partition-5 blocks; its
    // bitmap covers 16,384 blocks.
    if (S(7) - S(6) > kListEntries) refuse(__LINE__, "PocketMory partition 6 holds more than 800 blocks.");
    if (S(6) - S(5) > 2 * kStatusBytes) refuse(__LINE__, "PocketMory partition 5 holds more than 8 blocks.");
    if (m_dev_blocks > 8 * kBitmapBytes * 8) refuse(__LINE__, "PocketMory bad-block bitmap does not cover the device.");
    if (m_mainarea_sz_bytes < kCxtBytes) refuse(__LINE__, "PocketMory context does not fit into one page.");
}

void BBMgr_SAMSUNG_Pocketmory::SelectSectors() {
    m_dwPad[6] = E(7) - (S(7) + L(7)) + 1;
    for (int i = 2; i <= 6; ++i) m_dwPad[i - 1] = S(i) - (S(i - 1) + L(i - 1));
    m_dwPad[0] = S(1);
    for (int i = static_cast<int>(kParts); i >= 1; --i) {
        for (uint32_t b = 0; b < m_dwTotBankNum; ++b) {
            const uint32_t o = m_bank_log_start[b];
            const uint32_t first = i == 1 ? 0 : S(i - 1) + L(i - 1);
            const uint32_t start = i == 7 ? S(7) + L(7) : first;
            dbgprintf("dwBankCnt = %d, dwStart = %d, m_dwPad[%d] = %d\n", static_cast<int>(b),
                      static_cast<int>(o + start), i - 1, static_cast<int>(m_dwPad[i - 1]));
            for (uint32_t k = 0; k < m_dwPad[i - 1]; ++k)
                m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, o + start + k, 0);
            m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, o + S(5), 1);
        }
        m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, 0, 1);
    }
    m_flashapi_p->SectorEnableUpdate();
}

int BBMgr_SAMSUNG_Pocketmory::MakeVFLCxtLs() {
    int result = 0;
    const uint32_t planes = Planes();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        bool overflow = false;
        for (uint32_t b = 0; b < m_dwTotBankNum; ++b) {
            uint8_t* c = Context(s, b);
            const uint32_t q = m_bank_phys_start[b];
            auto bad = [&](uint32_t u) { return CheckInitialBad(q + u, s) == 0; };
            PutLE32(c, kCxtBank, b);
            for (uint32_t k = 0; k < 65; ++k) PutLE16(c, kCxtS7Values + 2 * k, k < 10 ? S(7) / planes + k : 0xFFFF);
            PutLE16(c, kCxtZero134, 0);
            PutLE32(c, kCxtAllOnes, 0xFFFFFFFFu);
            PutLE32(c, kCxtSelector, 3);
            PutLE16(c, kCxtZero146, 0);
            PutLE16(c, kCxtZero148, 0);
            std::memset(c + kCxtBitmap, 0xFF, kBitmapBytes);
            std::memset(c + kCxtList, 0, 2 * kListEntries);
            uint32_t count = 0;
            // The reserved partition: a bad block's entry is marked and never
            // serves as a replacement.
            for (uint32_t u = S(6); u < S(7); ++u)
                if (bad(u)) {
                    PutLE16(c, kCxtList + 2 * (u - S(6)), kBadEntry);
                    ++count;
                }
            // Bad blocks of partitions 4 and 7 take the free entries of the
            // good reserved blocks, in ascending order.
            uint32_t k = 0;
            const uint32_t room = E(6) - S(6) + 1;
            auto take = [&](uint32_t u) {
                if (!bad(u)) return;
                ++count;
                c[kCxtBitmap + (u >> 6)] =
                    static_cast<uint8_t>(c[kCxtBitmap + (u >> 6)] & ~(1u << (7 - ((u >> 3) & 7))));
                while (k < room && GetLE16(c, kCxtList + 2 * k) == kBadEntry) ++k;
                if (k < room) PutLE16(c, kCxtList + 2 * k++, u);
                else overflow = true;
            };
            for (uint32_t u = S(4); u < S(5); ++u) take(u);
            for (uint32_t u = S(7); u < m_dev_blocks; ++u) take(u);
            for (uint32_t u = S(5); u < S(6); u += planes) {
                const bool isBad = bad(u);
                c[kCxtStatus + ((u - S(5)) >> 1)] = isBad ? 1 : 0;
                if (isBad) ++count;
            }
            PutLE16(c, kCxtCount, count);
            PutLE16(c, kCxtCountPlanes, planes == 2 ? count - count / 2 : count);
        }
        // More bad blocks in partitions 4 and 7 than the list can name.
        if (overflow &&
            SocketFailPost(m_flashapi_p, s, FormatText(kRoomText, static_cast<int>(SocketNumChange(s + 1)))) != 0)
            result = 1;
    }
    return result;
}

int BBMgr_SAMSUNG_Pocketmory::BadBlocksReadNotify() {
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r != 0) return r;
    int result = 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        for (uint32_t b = 0; b < m_dwTotBankNum; ++b) {
            const uint32_t first = m_bank_phys_start[b];
            if (!IsListedBad(s, first)) continue;
            const std::string text = FormatText("System block is bad, %d bad block in socket %d \n",
                                                static_cast<int>(first), static_cast<int>(SocketNumChange(s + 1)));
            if (SocketFailPost(m_flashapi_p, s, text) != 0) result = 1;
        }
    if (result == 0) result = MapBlocks();
    return result;
}

int BBMgr_SAMSUNG_Pocketmory::MapBlocks() {
    int result = MakeVFLCxtLs();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (MapSocket(s) != 0) result = 1;
    return result;
}

void BBMgr_SAMSUNG_Pocketmory::MapReplaced(int s, uint32_t b, int part) {
    uint32_t* map = m_block_map_p.As<uint32_t>(s);
    const uint32_t q = m_bank_phys_start[b];
    const uint8_t* c = Context(s, b);
    // Pairs from the partition's start while m <= S + L, inside the partition.
    for (uint32_t m = S(part); m <= S(part) + L(part); m += 2)
        for (uint32_t x = m; x <= m + 1 && x <= E(part); ++x) {
            uint32_t y = q + x;
            if (IsListedBad(s, y)) {
                // The list names the bank-relative bad block.
                for (uint32_t k = 0; k < kListEntries; ++k)
                    if (GetLE16(c, kCxtList + 2 * k) == x) {
                        y = S(6) + q + k;
                        break;
                    }
            }
            map[m_bank_log_start[b] + x] = y;
        }
}

int BBMgr_SAMSUNG_Pocketmory::MapSocket(int s) {
    int result = 0;
    uint32_t* map = m_block_map_p.As<uint32_t>(s);
    const uint32_t bankBlocks = m_dev_blocks / m_dwTotBankNum;
    for (uint32_t l = 0; l < m_dev_blocks; ++l) map[l] = kNoBlock;
    for (uint32_t b = 0; b < m_dwTotBankNum; ++b)
        for (uint32_t u = 0; u < bankBlocks; ++u) map[m_bank_log_start[b] + u] = m_bank_phys_start[b] + u;
    const std::string dut = FormatText("%d", static_cast<int>(SocketNumChange(s + 1)));
    uint32_t n = 0;
    for (uint32_t u = S(2); u <= E(2); ++u) n += IsListedBad(s, u) ? 1 : 0;
    if (n > E(2) - S(2) - L(2) + 1 &&
        SocketFailPost(m_flashapi_p, s, "Not enough blocks in TOC on DUT" + dut + " \n") != 0)
        result = 1;
    for (uint32_t b = 0; b < m_dwTotBankNum; ++b) {
        const uint32_t q = m_bank_phys_start[b];
        n = 0;
        for (uint32_t u = S(4); u <= E(4); ++u) n += IsListedBad(s, q + u) ? 1 : 0;
        for (uint32_t u = S(7); u <= E(7); ++u) n += IsListedBad(s, q + u) ? 1 : 0;
        if (n > E(6) - S(6) &&
            SocketFailPost(m_flashapi_p, s, FormatText(kRoomText, static_cast<int>(SocketNumChange(s + 1)))) != 0)
            result = 1;
    }
    // The TOC: the first good block of partition 2 (bank 0).
    uint32_t toc = E(2);
    for (uint32_t u = S(2); u < E(2); ++u)
        if (!IsListedBad(s, u)) {
            toc = u;
            break;
        }
    map[S(2)] = toc;
    // Partition 3 (bank 0): good pairs, packed from its start.
    uint32_t l = S(3);
    for (uint32_t m = S(3); m <= S(3) + L(3) && m + 1 <= E(3); m += 2)
        if (!IsListedBad(s, m) && !IsListedBad(s, m + 1)) {
            map[l] = m;
            map[l + 1] = m + 1;
            l += 2;
        }
    // Blocks the pairs ran out for: their own blocks are bad or serve a pair.
    for (; l < S(3) + L(3); ++l) map[l] = kNoBlock;
    for (uint32_t b = 0; b < m_dwTotBankNum; ++b) MapReplaced(s, b, 4);
    for (uint32_t b = 0; b < m_dwTotBankNum; ++b) {
        uint8_t* c = Context(s, b);
        for (uint32_t a = 0; a < kStatusBytes; ++a)
            if (c[kCxtStatus + a] == 0) {
                PutLE32(c, kCxtSelector, (a + 3) & 3);
                map[S(5)] = S(5) + a;
                break;
            }
    }
    for (uint32_t b = 0; b < m_dwTotBankNum; ++b) MapReplaced(s, b, 7);
    // A logical block still on a bad block has no block on this socket.
    for (uint32_t k = 0; k < m_dev_blocks; ++k)
        if (map[k] != kNoBlock && IsListedBad(s, map[k])) map[k] = kNoBlock;
    return result;
}

void BBMgr_SAMSUNG_Pocketmory::MakeSpareData(const uint8_t* main, uint8_t* spare, int kind) const {
    const uint32_t sectors = m_mainarea_sz_bytes / 512;
    const uint32_t spareBytes = m_page_sz_bytes - m_mainarea_sz_bytes;
    static const uint8_t kHead[4] = {0xFF, 0x00, 0xFF, 0xFF};
    std::memcpy(spare, kHead, spareBytes < 4 ? spareBytes : 4);
    if (sectors != 4 && sectors != 8) return;
    // Bytes 4 .. the copy of the code: 60 or 100 spare bytes.
    if (spareBytes < 4 + 8 * sectors + (sectors == 4 ? 12 : 20) + 16) return;
    // H: the spare bytes from 4 on, then the code over all of H.
    uint8_t h[512];
    std::memset(h, 0xFF, sizeof h);
    h[4] = kind == 0 ? 0xFF : 0x00;
    const uint32_t first = sectors == 4 ? 12 : 20;
    for (uint32_t k = 0; k < sectors; ++k) {
        enc_reg(512, main + 512 * k, h + first + 8 * k);
        h[first + 8 * k + 7] = 0;
    }
    const uint32_t used = first + 8 * sectors;  // 44 or 84 bytes of H
    std::memcpy(spare + 4, h, used);
    uint8_t* code = spare + 4 + used;
    enc_reg(512, h, code);
    code[7] = 0;
    std::memcpy(code + 8, code, 8);
}

void BBMgr_SAMSUNG_Pocketmory::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp,
                                           ImagePageInfo& ipi) {
    mode = DATA_MODE_GANG;
    BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
    for (uint32_t b = 0; b < m_dwTotBankNum; ++b) {
        const bool status = blk == m_bank_log_start[b] && page == kStatusPage;
        const bool context = blk == m_bank_log_start[b] + S(5) && page == 0;
        if (!status && !context) continue;
        mode = DATA_MODE_SET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            uint8_t* p = m_page_buf_p[s].data();
            std::memset(p, 0xFF, m_page_sz_bytes);
            const uint8_t* c = Context(s, b);
            if (status) {
                std::memcpy(p, c + kCxtStatus, kStatusBytes);
            } else {
                std::memset(p, 0x00, m_mainarea_sz_bytes);
                std::memcpy(p, c, kCxtBytes);
            }
            MakeSpareData(p, p + m_mainarea_sz_bytes, status ? 0 : 1);
            data_pp[s] = p;
        }
        return;
    }
    if (std::memcmp(data_pp[0], m_ff_page_p.data(), m_page_sz_bytes) == 0) data_pp[0] = nullptr;
}

int BBMgr_SAMSUNG_Pocketmory::BlockNumTranslate(uint32_t logical, uint32_t* phys) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = logical < m_dev_blocks && m_block_map_p.Held() ? m_block_map_p.As<uint32_t>(s)[logical] : kNoBlock;
    return 0;
}

BB_REGISTER_SCHEME("Samsung PocketMory Filesystem", 111, BBMgr_SAMSUNG_Pocketmory);
