// "Multi bad block scheme multi partition style" (id 249): the "ALG_MBBS"
// partitions up to "ALG_MBBS: BBS 0 partition" hold a boot loader written in
// groups of blocks (each group needs one good block; bad blocks are left
// out), the later partitions skip bad blocks. Two good blocks counted down
// from "BB-Table location" carry a two-bit bad-block table (FlashBBT) with a
// version byte and a 4-bit BCH code per 512-byte sector, in a page whose
// sectors interleave 512 main and 8 code bytes.
//
// At power-up the candidates are read back; when every socket has a table
// whose pattern and codes match, the bad blocks come from the tables, and
// a programming pass writes the table back with its version raised by one.
#include <cstring>
#include <string>
#include <vector>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/FlashBBT.h"
#include "bbm/SchemeHelpers.h"
#include "bbm/SocketBlockMap.h"
#include "bbm/partition/MbbsPartitions.h"
#include "bbm/partition/QMPPartition.h"
#include "ecc/bch.h"
#include "platform/ose.h"

namespace {

constexpr uint32_t kMainBytes = 2048;
constexpr uint32_t kSectors = kMainBytes / 512;
constexpr uint32_t kCodeBytes = 8;   // per sector, logical spare 8i .. 8i + 7
constexpr uint32_t kPatternAt = 56;  // logical spare offset of the pattern
constexpr uint32_t kVersionAt = 60;  // logical spare offset of the version
const uint8_t kMagic[2][4] = {{'B', 'b', 't', '0'}, {'1', 't', 'b', 'B'}};

// The four sector codes of a logical page into its spare bytes 0 .. 31.
void CodesPut(uint8_t* logical) {
    for (uint32_t i = 0; i < kSectors; ++i)
        BCH_4bits_m13(logical + 512 * i, logical + kMainBytes + kCodeBytes * i, 512, static_cast<int>(kCodeBytes));
}

// The stored codes of a logical page match its main area.
bool CodesMatch(const uint8_t* logical) {
    for (uint32_t i = 0; i < kSectors; ++i) {
        uint8_t code[kCodeBytes];
        BCH_4bits_m13(logical + 512 * i, code, 512, static_cast<int>(kCodeBytes));
        if (std::memcmp(code, logical + kMainBytes + kCodeBytes * i, kCodeBytes) != 0) return false;
    }
    return true;
}

}  // namespace

class BBMgr_MBBS_MPF_BCH4 : public QMPMapScheme {
public:
    explicit BBMgr_MBBS_MPF_BCH4(BB_SCHEME_CTOR_PARAMS)
        : QMPMapScheme(BB_SCHEME_CTOR_ARGS), m_dwBBTLocation(m_dev_blocks - 1) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_MBBS_MPF_BCH4>(p); }

    int Initialize() override;
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override;
    int BBMDisturbBlankCheck() override { return 1; }
    BBMARK_STYLE_E BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int i, int& blk, int& page) override;
    int BB_TableAnalyzeResult(int i, uint16_t** bufs) override;
    int BB_TableGetNumPages() override { return static_cast<int>(m_dwBBTReservedBlocks); }
    bool BB_GetBadBlockInfo(uint8_t* info) override;
    ~BBMgr_MBBS_MPF_BCH4() override { dbgprintf("BBMgr_MBBS_MPF_BCH4: dtor\n"); }

    // The page converters: the logical page (main, then spare) and the
    // programmed one (sectors of 512 main and 8 code bytes, then the rest of
    // the spare). A null buffer raises 553.
    void ConvertLogicPageToPhysicalPage(const uint8_t* logical, uint8_t* physical);
    void ConvertPhysicalPageToLogicPage(const uint8_t* physical, uint8_t* logical);

    uint32_t m_dwMbbsStart[mbbs::kParts] = {};
    uint32_t m_dwMbbsEnd[mbbs::kParts] = {};
    uint32_t m_dwMbbsLength[mbbs::kParts] = {};
    uint32_t m_dwMbbsSize[mbbs::kParts] = {};
    uint32_t m_dwBBS0Partition = 0;
    SocketBuffers m_pBadInfo;  // per socket m_dev_blocks bytes, 1 = listed bad
    uint32_t m_dwBBTLocation;
    uint32_t m_dwBBTReservedBlocks = 4;
    uint32_t m_dwUBootGroup = 3;
    uint32_t m_dwBBTInitVersion = 0;
    uint8_t m_bBBTResetVersion = 0;
    SocketBuffers m_pLogicPage;
    SocketBuffers m_pPhysPage;
    uint8_t m_BBTExist = 0;  // bit s: table found on socket s, or socket s inactive
    uint32_t m_dwGapBefore[mbbs::kParts] = {};
    uint8_t m_active = 0x0F;  // the sockets active at the start of the scan

protected:
    int MapBlocks() override;

private:
    qmp::PartitionView View() const {
        return qmp::PartitionView{mbbs::kParts, m_dwMbbsStart, m_dwMbbsEnd, m_dwMbbsLength, m_dwMbbsSize};
    }
    int MapBlocks_Branch1(int skt, uint32_t first, uint32_t last);
    int MapBlocks_BBT(int skt, uint32_t count);
    void CreateBBT();
};

void BBMgr_MBBS_MPF_BCH4::ConvertLogicPageToPhysicalPage(const uint8_t* logical, uint8_t* physical) {
    if (logical == nullptr || physical == nullptr)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__,
                                 "ConvertLogicPageToPhysicalPage() Parameter error");
    PageToSectors(logical, physical, m_mainarea_sz_bytes, kCodeBytes, m_page_sz_bytes);
}

void BBMgr_MBBS_MPF_BCH4::ConvertPhysicalPageToLogicPage(const uint8_t* physical, uint8_t* logical) {
    if (logical == nullptr || physical == nullptr)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__,
                                 "ConvertPhysicalPageToLogicPage() Parameter error");
    SectorsToPage(physical, logical, m_mainarea_sz_bytes, kCodeBytes, m_page_sz_bytes);
}

int BBMgr_MBBS_MPF_BCH4::Initialize() {
    BadBlockMgr::Initialize();
    FlashProgAPI* api = m_flashapi_p;
    // The logical page needs 64 spare bytes: codes, pattern and version.
    if (m_mainarea_sz_bytes != kMainBytes || m_spare_sz_bytes < 64)
        api->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "This BBM only support large page device.");
    if (4u * m_mainarea_sz_bytes < m_dev_blocks)
        api->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "BBTable format is wrong.");
    mbbs::ReadPartitions(*this, m_dwMbbsStart, m_dwMbbsEnd, m_dwMbbsLength, m_dwMbbsSize, false);
    const char* bbsName = "ALG_MBBS: BBS 0 partition";
    api->SFValueGet(bbsName, &m_dwBBS0Partition);
    if (m_dwBBS0Partition >= mbbs::kParts)
        api->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "Invalid setting for \"ALG_MBBS: BBS 0 partition\"");
    api->SectorEnableUpdate();
    api->SFValueGet("MBBS BCH4: Blocks Group for U-Boot", &m_dwUBootGroup);
    if (m_dwUBootGroup == 0)
        api->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__,
                        "Invalid setting for \"MBBS BCH4: Blocks Group for U-Boot\"");
    const uint32_t boot = m_dwBBS0Partition;
    if (m_dwMbbsStart[boot] != qmp::kUnused && m_dwMbbsLength[boot] % m_dwUBootGroup != 0)
        api->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "U-Boot Size must be multiple of Blocks Group.");
    uint32_t v = 0;
    if (api->SFValueGet("MBBS BCH4: BB-Table Init Version", &v) != 0 && v != 0) {
        m_dwBBTInitVersion = v;
        m_bBBTResetVersion = 1;
    }
    // Program flags: only the data blocks of the used partitions.
    qmp::CheckGapRuleTable(*this, View());
    qmp::GapRuleFlags(*this, View(), m_dwGapBefore, true, true);

    api->SFValueGet("BB-Table location", &m_dwBBTLocation);
    api->SFValueGet("BB-Table reserved block number", &m_dwBBTReservedBlocks);
    if (m_dwBBTLocation >= m_dev_blocks || m_dwBBTLocation + 1 < m_dwBBTReservedBlocks || m_dwBBTReservedBlocks < 2)
        api->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "BB-Table location or reserved block number error.");
    for (uint32_t k = 0; k < 2 && k < m_dev_blocks; ++k) {
        const uint32_t b = m_dev_blocks - 1 - k;
        if (api->SectorEnableGet(SECTOR_OP_PROGRAM, b) != 0) {
            const std::string line = FormatText(
                "Warning: BBT reserved block %d may be replaced with BBT information!\n", static_cast<int>(b));
            api->EvtLogPost(line.c_str());
        }
        api->SectorEnableSet(SECTOR_OP_PROGRAM, b, 1);
    }
    api->SectorEnableUpdate();

    AllocMaps();
    if (!m_pBadInfo.Held())
        m_pBadInfo.Alloc(api, m_dev_blocks, __LINE__, __FILE__, qmp::kNoMemoryText, HostBuffer::Fill::Zero);
    if (!m_pLogicPage.Held())
        m_pLogicPage.Alloc(api, m_page_sz_bytes, __LINE__, __FILE__, qmp::kNoMemoryText, HostBuffer::Fill::FF);
    if (!m_pPhysPage.Held())
        m_pPhysPage.Alloc(api, m_page_sz_bytes, __LINE__, __FILE__, qmp::kNoMemoryText, HostBuffer::Fill::FF);
    return 0;
}

int BBMgr_MBBS_MPF_BCH4::BB_InitialHandleBBMark() {
    m_BBTExist = 0xF0;
    m_active = 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_flashapi_p->SocketStateGet(4 - s) != SOCKET_STATE_ACTIVE)
            m_BBTExist = static_cast<uint8_t>(m_BBTExist | (1u << s));
        else m_active = static_cast<uint8_t>(m_active | (1u << s));
        if (m_pLogicPage.Held()) std::memset(m_pLogicPage[s], 0xFF, m_page_sz_bytes);
        if (m_pPhysPage.Held()) std::memset(m_pPhysPage[s], 0xFF, m_page_sz_bytes);
    }
    return 1;
}

int BBMgr_MBBS_MPF_BCH4::BB_TableQueryPage(int i, int& blk, int& page) {
    blk = static_cast<int>(m_dwBBTLocation) - i;
    page = 0;
    dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_TableQueryPage pageindex %d\n", i);
    return 1;
}

int BBMgr_MBBS_MPF_BCH4::BB_TableAnalyzeResult(int i, uint16_t** bufs) {
    (void)i;
    if (bufs == nullptr || !m_pLogicPage.Held() || !m_pPhysPage.Held()) return 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if ((m_BBTExist & (1u << s)) != 0 || bufs[s] == nullptr) continue;
        // The page in device byte order, then its logical layout; the copy
        // counts only with a pattern and matching codes.
        uint8_t* phys = m_pPhysPage[s];
        if (!FlashBBT::CopyBack(*this, bufs[s], phys, m_page_sz_bytes)) continue;
        std::vector<uint8_t> logical(m_page_sz_bytes);
        ConvertPhysicalPageToLogicPage(phys, logical.data());
        for (const uint8_t* magic : kMagic) {
            FlashBBT::PageCheck check;
            check.patternOffset = m_mainarea_sz_bytes + kPatternAt;
            check.pattern = magic;
            check.patternBytes = 4;
            check.codeMatches = [](const uint8_t* page, uint32_t) { return CodesMatch(page); };
            if (!FlashBBT::Matches(logical.data(), m_page_sz_bytes, check)) continue;
            m_BBTExist = static_cast<uint8_t>(m_BBTExist | (1u << s));
            dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_TableAnalyzeResult dut %d BB-Table found\n", s);
            std::memcpy(m_pLogicPage[s], logical.data(), m_page_sz_bytes);
            break;
        }
    }
    return m_BBTExist != 0xFF ? 1 : 0;
}

bool BBMgr_MBBS_MPF_BCH4::BB_GetBadBlockInfo(uint8_t* info) {
    if (info == nullptr || m_BBTExist != 0xFF || !m_pLogicPage.Held()) return false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if ((m_active & (1u << s)) == 0) continue;
        for (uint32_t b = 0; b < m_dev_blocks; ++b)
            if (FlashBBT::IsBad(m_pLogicPage[s], m_mainarea_sz_bytes, b))
                info[b] = static_cast<uint8_t>(info[b] | (1u << s));
    }
    return true;
}

int BBMgr_MBBS_MPF_BCH4::MapBlocks_Branch1(int skt, uint32_t first, uint32_t last) {
    uint32_t* map = m_block_map.As<uint32_t>(skt);
    const uint8_t* bad = m_pBadInfo[skt];
    const uint32_t G = m_dwUBootGroup;
    for (uint32_t i = first; i <= last && i < mbbs::kParts; ++i) {
        if (m_dwMbbsStart[i] == qmp::kUnused) continue;
        const uint32_t end = m_dwMbbsEnd[i];
        for (uint32_t st = m_dwMbbsStart[i]; st <= end; st += G) {
            bool any = false;
            for (uint32_t b = st; b < st + G && b <= end; ++b) {
                if (bad[b] != 0) continue;
                map[b] = b;
                any = true;
            }
            if (!any) {
                const std::string text = FormatText(qmp::kShortTextSkt, static_cast<int>(i),
                                                    static_cast<int>(SocketNumChange(static_cast<uint32_t>(skt) + 1)));
                return SocketFailPost(m_flashapi_p, skt, text);  // the group style ends for this socket
            }
            if (end - st < G) break;  // the last group stops at End
        }
    }
    return 0;
}

int BBMgr_MBBS_MPF_BCH4::MapBlocks_BBT(int skt, uint32_t count) {
    uint32_t* map = m_block_map.As<uint32_t>(skt);
    const uint32_t lowest = m_dwBBTLocation + 1 - count;
    const uint32_t main = GoodBlockDown(skt, m_dwBBTLocation, 0, lowest);
    const uint32_t mirror = GoodBlockDown(skt, m_dwBBTLocation, 1, lowest);
    if (m_dev_blocks >= 2) {
        map[m_dev_blocks - 1] = main;
        map[m_dev_blocks - 2] = mirror;
    }
    if (main != kNoBlock) return 0;
    const std::string text = FormatText("Not enough blocks to store BBTable on SKT %d \n",
                                        static_cast<int>(SocketNumChange(static_cast<uint32_t>(skt) + 1)));
    return SocketFailPost(m_flashapi_p, skt, text);
}

int BBMgr_MBBS_MPF_BCH4::MapBlocks() {
    ListedBadFlags(m_pBadInfo);
    // The skip style over its partitions alone (which also presets every map
    // entry to none), then the group style and the table blocks per socket.
    uint32_t* maps[MAX_SOCKET_NUM];
    MapPointers(maps);
    int stop =
        mbbs::MapSkipEntries(*this, m_dwMbbsStart, m_dwMbbsEnd, m_dwMbbsLength, m_dwMbbsSize, m_dwBBS0Partition, maps);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        stop |= MapBlocks_Branch1(s, 0, m_dwBBS0Partition);
        stop |= MapBlocks_BBT(s, m_dwBBTReservedBlocks);
    }
    // No physical block carries a data block and a table.
    if (m_dev_blocks >= 2 &&
        GuardMapCollisions(*this, maps, m_dev_blocks, m_dev_blocks - 2, m_dev_blocks - 2, m_dev_blocks - 1))
        stop = 1;
    CreateBBT();
    return stop != 0 ? 1 : 0;
}

void BBMgr_MBBS_MPF_BCH4::CreateBBT() {
    // The version grows once per programming pass. Before any other
    // operation (a verify, a read, an erase in a power-up of its own) a table
    // found on the chip keeps its version, so that it verifies against the
    // chip; a fresh one starts at 0.
    const AlgorithmTypes::DEV_OP_E* op = m_flashapi_p->CurDevOpGet();
    const bool programming =
        op != nullptr && (*op == AlgorithmTypes::DEV_OP_PROGRAM || *op == AlgorithmTypes::DEV_OP_PROG_VERIFY);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* logical = m_pLogicPage[s];
        uint8_t& version = logical[m_mainarea_sz_bytes + kVersionAt];
        const bool found = (m_BBTExist & (1u << s)) != 0;
        if (programming || !found) version = static_cast<uint8_t>(version + 1);  // a page still at 0xFF starts at 0
        // Every listed bad block, also on a table read from the chip.
        for (uint32_t k = 0; k < m_bad_blk_count[s] && k < ListEntries(); ++k)
            FlashBBT::MarkBad(logical, m_mainarea_sz_bytes, m_bad_blk_list[s][k].bad_blk_num);
        if (m_bBBTResetVersion != 0) version = static_cast<uint8_t>(m_dwBBTInitVersion);
    }
}

void BBMgr_MBBS_MPF_BCH4::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp,
                                      ImagePageInfo& ipi) {
    const uint32_t N = m_dev_blocks;
    if (N >= 2 && (blk == N - 1 || blk == N - 2)) {
        // The table blocks carry page 0 alone.
        mode = DATA_MODE_GANG;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data_pp[s] = nullptr;
        if (page != 0) return;
        const uint8_t* magic = kMagic[blk == N - 1 ? 0 : 1];
        mode = DATA_MODE_SET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            uint8_t* logical = m_pLogicPage[s];
            std::memcpy(logical + m_mainarea_sz_bytes + kPatternAt, magic, 4);
            CodesPut(logical);
            ConvertLogicPageToPhysicalPage(logical, m_pPhysPage[s]);
            BBMgr_SwapEndian(m_pPhysPage[s], m_page_sz_bytes, nullptr, 0);
            data_pp[s] = m_pPhysPage[s];
        }
        return;
    }
    mode = DATA_MODE_GANG;
    BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
    UnmappedSocketsOff(blk, mode, data_pp);
}

BB_REGISTER_SCHEME("Multi bad block scheme multi partition style", 249, BBMgr_MBBS_MPF_BCH4);
