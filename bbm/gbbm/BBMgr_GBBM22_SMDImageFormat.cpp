// "GBBM v2.2 for SMD Image Format": GBBM version 2.2 control blocks with
// "XSRPARTI" and "EPIA" pages, the page buffers in the host's work space.
#include <cstring>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/SchemeHelpers.h"
#include "bbm/gbbm/GbbmV22.h"
#include "platform/ose.h"

using namespace gbbm;

namespace {

const char kFile[] = __FILE__;

const ServeRule kPages512x8[] = {
    FFGang(0),
    FFGang(1),
    Buf(2, 0, 1, S(kULock)),
    Buf(2, 2, 3, kFF),
    Buf(2, 4, kLastPage, S(kUbmp)),
    Buf(3, 0, kLastPage, kFF),
    Buf(5, 0, kLastPage, kFF),
    Buf(4, 0, 1, S(kLock)),
    Buf(4, 2, 3, S(kPart)),
    Buf(4, 4, kLastPage, S(kLbmp)),
};

// 16-bit bus: each buffer with its first 512 bytes repeated.
const ServeRule kPages512x16[] = {
    FFGang(0),
    FFGang(1),
    Mirror(2, 0, 0, S(kULock)),
    Buf(2, 1, 1, kFF),
    Mirror(2, 2, 3, S(kUbmp)),
    FFGang(2, 4),
    Buf(3, 0, kLastPage, kFF),
    Buf(5, 0, kLastPage, kFF),
    Mirror(4, 0, 0, S(kLock)),
    Mirror(4, 1, 1, S(kPart)),
    Mirror(4, 2, 3, S(kLbmp)),
    FFGang(4, 4),
};

const ServeRule kPages1024[] = {
    FFGang(0),
    FFGang(1),
    Coded(2, 0, S(kULock), S(kULock), kFF, kFF),
    Coded(2, 1, S(kUbmp, 0), S(kUbmp, 0), S(kUbmp, 1), S(kUbmp, 1)),
    Buf(2, 2, kLastPage, kFF),
    Buf(3, 0, kLastPage, kFF),
    Buf(5, 0, kLastPage, kFF),
    Coded(4, 0, S(kLock), S(kLock), S(kPart), S(kPart)),
    Coded(4, 1, S(kLbmp, 0), S(kLbmp, 0), S(kLbmp, 1), S(kLbmp, 1)),
    Buf(4, 2, kLastPage, kFF),
};

const ServeRule kPages2048[] = {
    FFGang(0),
    FFGang(1),
    Coded(2, 0, S(kULock), S(kULock), S(kEpia), S(kEpia)),
    Coded(2, 1, S(kUbmp, 0), S(kUbmp, 0), S(kUbmp, 1), S(kUbmp, 1)),
    Buf(2, 2, kLastPage, kFF),
    Coded(3, 0, S(kULock2), S(kULock2), S(kEpia), S(kEpia)),
    Coded(3, 1, S(kUbmp, 0), S(kUbmp, 0), S(kUbmp, 1), S(kUbmp, 1)),
    Buf(3, 2, kLastPage, kFF),
    Coded(4, 0, S(kLock), S(kLock), S(kPart), S(kPart)),
    Coded(4, 1, S(kLbmp, 0), S(kLbmp, 0), S(kLbmp, 1), S(kLbmp, 1)),
    Buf(4, 2, kLastPage, kFF),
    Buf(5, 0, kLastPage, kFF),
};

const Variant kGbbm22 = {
    6,
    2,
    7,
    4,
    0,
    {3, -1, 5, -1, -1, 2, -1},  // ULOCKPCH copies name the other UPCB, LOCKPCHD names LPCB#2
    true,
    0x11000,
    false,
    Spare16::FE,
    LargeSpare::Plain,
    6,
    Table(kPages512x8),
    Table(kPages512x16),
    Table(kPages1024),
    Table(kPages2048),
};

// Work-space position of each kind: kinds 0, 1, 3, 4, 2, 6, 5.
const uint32_t kWorkspacePosition[kMaxKinds] = {0, 1, 4, 2, 3, 6, 5};

}  // namespace

const char* const GbbmV22::m_UnlockedAreaStartBlk_str = "Unlocked area: Start block";

GbbmV22::GbbmV22(BB_SCHEME_CTOR_PARAMS) : GbbmCore(kGbbm22, BB_SCHEME_CTOR_ARGS) {
    std::memset(m_epia_text, 0xFF, sizeof m_epia_text);
}

void GbbmV22::InitializePartInfo() {
    // A partition page holds 31 entries.
    m_num_part = SFValueGetRequired("NumOfPartEntry", 0, kPartitions, __LINE__, kFile,
                                    "NumOfPartEntry above 31 partition entries");
    static const char* const kField[4] = {"ID", "Attribute", "Start", "Length"};
    for (uint32_t i = 0; i < m_num_part; ++i)
        for (int w = 0; w < 4; ++w)
            m_part_value[i][w] = Required(FormatText("Partition %u %s", i + 1, kField[w]).c_str(), __LINE__);
}

int GbbmV22::Initialize() {
    InitializePartInfo();
    m_UnlockedAreaStartBlk = Required(m_UnlockedAreaStartBlk_str, __LINE__);
    m_usRBABlkAmount = Required(m_spec_func_RBA_size, __LINE__);
    RefuseSmallRba(m_usRBABlkAmount);
    m_blk_bad_max = m_usRBABlkAmount - 6;
    const int r = BadBlockMgr::Initialize();
    if (r != 0) return r;

    void* ws = nullptr;
    const uint32_t size = m_flashapi_p->WorkspaceGet(&ws);
    if (ws == nullptr || static_cast<uint64_t>(size) < static_cast<uint64_t>(kWorkspacePages) * m_page_sz_bytes)
        m_flashapi_p->ErrorRaise(ALGERR_WORKSPACE, __LINE__, kFile, "Work Space not large enough, check Database !!!");
    uint8_t* kindsAt[kMaxKinds][MAX_SOCKET_NUM];
    for (int k = 0; k < kMaxKinds; ++k)
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            kindsAt[k][s] = static_cast<uint8_t*>(ws) + (4u * kWorkspacePosition[k] + s) * m_page_sz_bytes;
    SetUpBuffers(kindsAt);

    m_usRBAStartNo = Required(m_spec_func_RBA_start, __LINE__);
    m_usRBABlkAmount = Required(m_spec_func_RBA_size, __LINE__);
    m_usUBAStartNo = Required(m_spec_func_UBA_start, __LINE__);
    PostAreaLines();

    m_epia_id = Required("EPIAID", __LINE__);
    m_epia_size = Required("EPIASize", __LINE__);
    std::memset(m_epia_text, 0xFF, sizeof m_epia_text);
    const char* const kText[2] = {"EPIAInf1", "EPIAInf2"};
    for (int h = 0; h < 2; ++h) {
        // The text up to its own end, then 0x00: a terminated string for the
        // target whenever it is shorter than its half.
        uint8_t* half = m_epia_text + kEpiaText * h;
        std::memset(half, 0x00, kEpiaText);
        char* text = nullptr;
        if (m_flashapi_p->SFStringGet(kText[h], &text) != 0 && text != nullptr)
            std::memcpy(half, text, strnlen(text, kEpiaText));
    }

    CheckAreas();
    SelectV22();
    return 0;
}

void GbbmV22::PrepareBuild() {
    m_part_entries = m_num_part;
    std::memcpy(m_part_table, m_part_value, sizeof m_part_table);
}

void GbbmV22::KindContent(int kind, int socket, uint8_t* buf) {
    if (kind == kEpia) PutEpiaPage(buf, m_epia_id, m_epia_size, m_epia_text);
    else GbbmCore::KindContent(kind, socket, buf);
}

BBMgr_GBBM22_SMDImageFormat::BBMgr_GBBM22_SMDImageFormat(BB_SCHEME_CTOR_PARAMS) : GbbmV22(BB_SCHEME_CTOR_ARGS) {
    dbgprintf("BBMgr_GBBM22_SMDImageFormat::ctor\n");
}

BBMgr_GBBM22_SMDImageFormat::~BBMgr_GBBM22_SMDImageFormat() { dbgprintf("BBMgr_GBBM22_SMDImageFormat: dtor\n"); }

BB_REGISTER_SCHEME("GBBM v2.2 for SMD Image Format", 95, BBMgr_GBBM22_SMDImageFormat);
