// "Voicemate2" (id 65): the layout with four or five language regions.
// Fixed regions: block 0; blocks 1..64 skipping bad blocks; S0, seven block
// pairs and two groups of four placed per socket from block 65 (logical
// 65..87); logical 88..128 folded onto block 128; skip regions 129..384,
// 385..448 and 449..R - 1; then L language regions of 398 blocks up to the
// device end (R = N - 398 L). The language regions' address tables and
// those of blocks 80 and 84 are rewritten per socket.
#include "bbm/BBSchemeRegistration.h"
#include "bbm/ftl/Voicemate2Core.h"
#include "platform/ose.h"

namespace {
const char kFile[] = __FILE__;
const char kRangeText[] = "Parameter out of range: Voicemate2 - language cnt ";
// The fixed regions end below block 449.
constexpr uint32_t kFixedEnd = 449;
}  // namespace

class BBMgr_Voicemate2_1 : public Voicemate2Core {
public:
    explicit BBMgr_Voicemate2_1(BB_SCHEME_CTOR_PARAMS) : Voicemate2Core(BB_SCHEME_CTOR_ARGS, kFile) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_Voicemate2_1>(p); }
    ~BBMgr_Voicemate2_1() override { dbgprintf("BBMgr_Voicemate2_1: dtor\n"); }

    int Initialize() override;

private:
    static constexpr const char* m_sLanguageCnt = "Voicemate2 - language cnt";
    uint32_t m_language_cnt = 0;
};

int BBMgr_Voicemate2_1::Initialize() {
    AllocatePages();
    const uint32_t n = m_dev_blocks;
    m_language_cnt = SFValueGetRequired(m_sLanguageCnt, 4, 5, __LINE__, kFile, kRangeText);
    // The language regions must leave the fixed regions whole.
    if (n < kFixedEnd + uint64_t{vm2::kRegionBlocks} * m_language_cnt)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, kRangeText);
    const uint32_t r = n - vm2::kRegionBlocks * m_language_cnt;
    using vm2::Kind;
    AddRegion(0, 0, Kind::Skip, 0, false);
    AddRegion(1, 64, Kind::Skip, 1, true);
    AddRegion(65, 87, Kind::Groups);
    AddRegion(88, 128, Kind::Fold);
    AddRegion(129, 384, Kind::Skip, 129, true);
    AddRegion(385, 448, Kind::Skip, 385, true);
    if (r > kFixedEnd) AddRegion(kFixedEnd, r - 1, Kind::Skip, kFixedEnd, true);
    // S0, P1 .. P7, Q1, Q2.
    AddGroup(1);
    for (int p = 0; p < 7; ++p) AddGroup(2);
    AddGroup(4);
    AddGroup(4);
    m_group_end = 128;
    AddEntry(0, 1, true);
    AddEntry(1, 65, false);
    AddEntry(22, 129, false);
    AddEntry(23, 129, true);
    AddEntry(24, 385, false);
    AddEntry(25, 385, true);
    AddEntry(26, kFixedEnd, false);
    // Block 80's addresses move into Q1 + 2, block 84's into Q2 + 2.
    AddMovedTable(80, 81, 8);
    AddMovedTable(84, 85, 9);
    AddPatched(80, 0, 2);
    AddPatched(81, 1, 2);
    AddPatched(84, 10, 2);
    AddPatched(85, 11, 2);
    SetDataRegions(r, m_language_cnt, 20);
    m_cells = 20 + 30 * m_language_cnt;
    return LoadAndInitialize();
}

BB_REGISTER_SCHEME("Voicemate2", 65, BBMgr_Voicemate2_1);
