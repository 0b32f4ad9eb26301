// "HYUNDAI": 20 reserve blocks per 1,024 blocks directly below the last two
// blocks of the device. Bad data blocks are replaced from the top of that
// reserve downward, and the last two logical blocks carry one map page with
// the replacement list, protected by an inverted 3-byte Hamming code in its
// spare area.
#include <cstring>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/ByteFields.h"
#include "bbm/HostBuffer.h"
#include "bbm/SchemeHelpers.h"
#include "bbm/SocketBlockMap.h"
#include "bbm/UBARBAAreaCheck.h"
#include "ecc/hamming.h"
#include "platform/ose.h"

namespace {
const char kFile[] = __FILE__;
const char kNoMemory[] = "Unable to allocate memory for bad block map";
constexpr uint32_t kHeader = 0x817E;
constexpr uint32_t kCodeAt = 6;       // spare bytes 6..8: the code of main bytes 0..511
constexpr uint32_t kSpareBlock = 64;  // the spare block the code is set in
}  // namespace

class BBMgrHYUNDAI : public BadBlockMgr {
public:
    explicit BBMgrHYUNDAI(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgrHYUNDAI>(p); }
    ~BBMgrHYUNDAI() override { dbgprintf("BBMgrHYUNDAI: dtor\n"); }

    int Initialize() override;
    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override {
        m_block_map_p.Lookup(logical, phys);
        return 0;
    }
    uint32_t NumBlocksProgGet() override { return m_dev_blocks; }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override;
    int BadBlocksReadNotify() override;

private:
    // Per socket: replacements, header count and block map; answers the
    // host's stop to a socket-failure report.
    int MapBlocks(int s);
    void BMPBufferGenerate(int s);
    // The first physical map block.
    uint32_t MapBlockA() const { return m_dev_blocks == 2048 ? 2046u : 1022u; }

    uint32_t m_usRBAStartNo = 0;
    uint32_t m_usRBABlkAmount = 0;
    uint32_t m_usUBAStartNo = 0;
    uint32_t m_map_logical_1 = 0;
    uint32_t m_map_logical_2 = 0;
    uint32_t m_count[MAX_SOCKET_NUM] = {};
    SocketBlockMap m_block_map_p;
    SocketBuffers m_map_page_p;
};

int BBMgrHYUNDAI::Initialize() {
    m_usRBABlkAmount = 20 * (m_dev_blocks / 1024);
    m_usUBAStartNo = 0;
    m_usRBAStartNo = m_dev_blocks - m_usRBABlkAmount - 2;
    m_map_logical_1 = m_dev_blocks - 2;
    m_map_logical_2 = m_dev_blocks - 1;
    m_flashapi_p->EvtLogPost(FormatText("Device Total Blocks=%d, Reserved Area Blocks = %d",
                                        static_cast<int>(m_dev_blocks), static_cast<int>(m_usRBABlkAmount))
                                 .c_str());
    m_flashapi_p->EvtLogPost(FormatText("User Block Start=%d", static_cast<int>(m_usUBAStartNo)).c_str());
    UBARBAAreaCheck(m_flashapi_p, m_image_blocks, m_dev_blocks, m_usUBAStartNo, m_usRBAStartNo, m_usRBABlkAmount,
                    __LINE__, kFile);
    // The map page's code covers 512 main bytes and lies in spare bytes 6..8.
    if (m_mainarea_sz_bytes < 512 || m_spare_sz_bytes < kCodeAt + 3)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "Page size not supported for the bad block map page");
    if (m_blk_bad_max > m_usRBABlkAmount) m_blk_bad_max = m_usRBABlkAmount;
    const int r = BadBlockMgr::Initialize();
    if (r != 0) return r;
    if (!m_block_map_p.Allocated()) m_block_map_p.Allocate(m_flashapi_p, m_dev_blocks, __LINE__, kFile, kNoMemory);
    if (!m_map_page_p.Held())
        m_map_page_p.Alloc(m_flashapi_p, m_dev_word_size * (m_page_size + m_spare_sz_words), __LINE__, kFile, kNoMemory,
                           HostBuffer::Fill::FF);
    m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, m_map_logical_1, 1);
    m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, m_map_logical_2, 1);
    m_flashapi_p->SectorEnableUpdate();
    for (uint32_t b = m_usRBAStartNo; b < m_dev_blocks - 2; ++b) m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, b, 0);
    m_flashapi_p->SectorEnableUpdate();
    return 0;
}

int BBMgrHYUNDAI::MapBlocks(int s) {
    const uint32_t R = m_usRBAStartNo;
    const uint32_t listed = m_bad_blk_count[s];
    BadBlkTable* list = m_bad_blk_list[s];
    for (uint32_t k = 0; k < listed; ++k) list[k].rep_blk_num = kNoBlock;
    uint32_t c = m_dev_blocks - 3, n = 0, k = 0;
    bool shortOfBlocks = false;
    while (k < listed) {
        const uint32_t b = list[k].bad_blk_num;
        if (b > R) break;  // the rest lie in the reserve
        while (c > R && IsListedBad(s, c)) {
            --c;
            ++n;
        }
        if (c <= R) {
            shortOfBlocks = true;
            break;
        }
        list[k].rep_blk_num = c;
        --c;
        ++n;
        ++k;
    }
    m_count[s] = n;
    int stop = 0;
    if (shortOfBlocks)
        stop |= SocketFailPost(m_flashapi_p, s,
                               FormatText("Not enough reserved blocks for bad block replacement on DUT%d \n",
                                          static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1))));
    for (uint32_t u = 0; u < m_dev_blocks; ++u) m_block_map_p.Set(s, u, u);
    // A bad block without a replacement has no physical block.
    for (uint32_t j = 0; j < listed; ++j) m_block_map_p.Set(s, list[j].bad_blk_num, list[j].rep_blk_num);
    const uint32_t A = MapBlockA();
    for (uint32_t i = 0; i < 2; ++i) {
        if (IsListedBad(s, A + i))
            stop |= SocketFailPost(
                m_flashapi_p, s,
                FormatText("Not enough blocks for bad block table area %d on DUT%d \n", static_cast<int>(A + i),
                           static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1))));
        m_block_map_p.Set(s, m_dev_blocks - 2 + i, A + i);
    }
    return stop;
}

void BBMgrHYUNDAI::BMPBufferGenerate(int s) {
    uint8_t* p = m_map_page_p[s];
    std::memset(p, 0xFF, m_map_page_p.Size());
    PutBE16(p, 0, kHeader);
    PutLE16(p, 2, m_count[s]);
    // The entries of the listed blocks below the map blocks, as many as the
    // 512 bytes the code covers hold.
    uint32_t at = 4;
    for (uint32_t k = 0; k < m_bad_blk_count[s] && at + 4 <= 512; ++k) {
        const BadBlkTable& e = m_bad_blk_list[s][k];
        if (e.bad_blk_num >= m_dev_blocks - 2) continue;
        PutLE16(p, at, e.bad_blk_num);
        PutLE16(p, at + 2, e.rep_blk_num == kNoBlock ? 0 : e.rep_blk_num);
        at += 4;
    }
    uint8_t spare[kSpareBlock];
    std::memset(spare, 0xFF, sizeof spare);
    EccGen3(p, true, spare + kCodeAt);
    const uint32_t room = m_spare_sz_bytes < kSpareBlock ? m_spare_sz_bytes : kSpareBlock;
    std::memcpy(p + m_mainarea_sz_bytes, spare, room);
}

int BBMgrHYUNDAI::BadBlocksReadNotify() {
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r != 0) return r;
    int stop = 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        stop |= MapBlocks(s);
        BMPBufferGenerate(s);
    }
    return stop;
}

void BBMgrHYUNDAI::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) {
    mode = DATA_MODE_GANG;
    if (page == 0 && (blk == m_map_logical_1 || blk == m_map_logical_2) && m_map_page_p.Held()) {
        mode = DATA_MODE_SET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data_pp[s] = m_map_page_p[s];
        return;
    }
    BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
}

BB_REGISTER_SCHEME("HYUNDAI", 218, BBMgrHYUNDAI);
