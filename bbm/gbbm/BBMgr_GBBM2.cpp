// "Samsung GBBM2": GBBM version 2.0 control blocks. Its control pages are
// served for 512- and 1,024-word pages; 2,048-word pages such as this
// device's are not served ("Under development.").
#include "bbm/BBSchemeRegistration.h"
#include "bbm/gbbm/GbbmV20.h"
#include "platform/ose.h"

using namespace gbbm;

const char* const GbbmV20::m_UnlockedAreaStartBlk_str = "Unlocked area: Start block";
const char* const GbbmV20::m_OS_startblk_str = "OS: Start block";
const char* const GbbmV20::m_OS_numblks_str = "OS: Number of blocks";

int GbbmV20::Initialize() {
    m_UnlockedAreaStartBlk = Required(m_UnlockedAreaStartBlk_str, __LINE__);
    m_usRBABlkAmount = Required(m_spec_func_RBA_size, __LINE__);
    m_usRBAStartNo = Required(m_spec_func_RBA_start, __LINE__);
    m_usRBABlkAmount = Required(m_spec_func_RBA_size, __LINE__);
    m_usUBAStartNo = Required(m_spec_func_UBA_start, __LINE__);
    Required(m_OS_startblk_str, __LINE__);  // asked for, not used
    Required(m_OS_numblks_str, __LINE__);
    RefuseSmallRba(m_usRBABlkAmount);
    m_blk_bad_max = m_usRBABlkAmount - 3;
    const int r = BadBlockMgr::Initialize();
    if (r != 0) return r;
    SetUpBuffers();
    PostAreaLines();
    InitializeMore();
    CheckAreas();
    SelectV20();
    return 0;
}

namespace {

// 512 main words, either bus: the generated buffers as they are; the LPCB's
// pages 2 and 3 are the image's.
const ServeRule kPages512[] = {
    Buf(0, 0, 1, S(kULock)), Buf(0, 2, 3, kFF), Buf(0, 4, kLastPage, S(kUbmp)), Buf(1, 0, kLastPage, kFF),
    Buf(2, 0, 1, S(kLock)),  Image(2, 2, 3),    Buf(2, 4, kLastPage, S(kLbmp)),
};

// 1,024 main words (16-bit bus): 2,112-byte pages of four sectors.
const ServeRule kPages1024[] = {
    Compose(0, 0, S(kULock), S(kULock), kFF, kFF, S(kULock), S(kULock), kFF, kFF),
    Compose(0, 1, S(kUbmp), S(kUbmp), S(kUbmp, kMarker), S(kUbmp, kMarker), S(kUbmp), S(kUbmp), S(kUbmp), S(kUbmp)),
    Buf(0, 2, kLastPage, kFF),
    Buf(1, 0, kLastPage, kFF),
    Compose(2, 0, S(kLock), S(kLock), Img(2), Img(3), S(kLock), S(kLock), Img(2), Img(3)),
    Compose(2, 1, S(kLbmp), S(kLbmp), S(kLbmp, kMarker), S(kLbmp, kMarker), S(kLbmp), S(kLbmp), S(kLbmp), S(kLbmp)),
    Buf(2, 2, kLastPage, kFF),
};

const Variant kGbbm2 = {
    3,
    1,
    5,
    1,
    0,
    {1, -1, 2, -1, -1, -1, -1},  // ULOCKPCH names UPCB#2, LOCKPCHD the LPCB itself
    false,
    0,
    false,
    Spare16::AllFF,
    LargeSpare::Plain,
    4,
    Table(kPages512),
    Table(kPages512),
    Table(kPages1024),
    ServeTable{nullptr, 0},
};

}  // namespace

BBMgr_GBBM2::BBMgr_GBBM2(BB_SCHEME_CTOR_PARAMS) : GbbmV20(kGbbm2, BB_SCHEME_CTOR_ARGS) {}

BBMgr_GBBM2::~BBMgr_GBBM2() { dbgprintf("BBMgr_GBBM2: dtor\n"); }

BB_REGISTER_SCHEME("Samsung GBBM2", 33, BBMgr_GBBM2);
