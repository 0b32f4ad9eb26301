// "Voicemate2" (id 51): the three-region layout. Fixed regions: block 0;
// blocks 1..64 skipping bad blocks; seven block pairs and a block triple
// placed per socket from block 65 (logical 65..81); logical 82..192 folded
// onto block 192; skip regions 193..448, 449..512 and 513..N - 1525; three
// data regions of 398 blocks; a skip region over the last 330 blocks. The
// address tables of the data regions and of block 79 are rewritten per
// socket.
#include "bbm/BBSchemeRegistration.h"
#include "bbm/ftl/Voicemate2Core.h"
#include "platform/ose.h"

namespace {
const char kFile[] = __FILE__;
// 513 .. N - 1525 must not be a negative region.
constexpr uint32_t kMinBlocks = 2037;
}  // namespace

class BBMgr_Voicemate2 : public Voicemate2Core {
public:
    explicit BBMgr_Voicemate2(BB_SCHEME_CTOR_PARAMS) : Voicemate2Core(BB_SCHEME_CTOR_ARGS, kFile) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_Voicemate2>(p); }
    ~BBMgr_Voicemate2() override { dbgprintf("BBMgr_Voicemate2: dtor\n"); }

    int Initialize() override;
};

int BBMgr_Voicemate2::Initialize() {
    const uint32_t n = m_dev_blocks;
    if (n < kMinBlocks)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile,
                                 "Voicemate2 layout needs a device of at least 2037 blocks");
    AllocatePages();
    using vm2::Kind;
    AddRegion(0, 0, Kind::Skip, 0, false);
    AddRegion(1, 64, Kind::Skip, 1, true);
    AddRegion(65, 81, Kind::Groups);
    AddRegion(82, 192, Kind::Fold);
    AddRegion(193, 448, Kind::Skip, 193, true);
    AddRegion(449, 512, Kind::Skip, 449, true);
    AddRegion(513, n - 1525, Kind::Skip, 513, true);
    SetDataRegions(n - 1524, 3, 0);
    AddRegion(n - 330, n - 1, Kind::Skip, n - 330, false);
    // P0 .. P6, then T.
    for (int p = 0; p < 7; ++p) AddGroup(2);
    AddGroup(3);
    m_group_end = 192;
    AddEntry(0, 1, true);
    AddEntry(1, 65, false);
    AddEntry(19, 193, false);
    AddEntry(20, 193, true);
    AddEntry(21, 449, false);
    AddEntry(22, 449, true);
    AddEntry(23, 513, false);
    AddEntry(24, n - 330, false);
    AddEntry(25, n, false);
    // Block 79's addresses move into T + 2, their codes into block 80.
    AddMovedTable(79, 80, 7);
    AddPatched(79, 90, 2);
    AddPatched(80, 91, 2);
    m_cells = 100;
    return LoadAndInitialize();
}

BB_REGISTER_SCHEME("Voicemate2", 51, BBMgr_Voicemate2);
