// "Skip HCC EFFS": the bad-block page of each socket in its first good block.
#include "bbm/skip/BBMgr_Skip_HCC_EFFS.h"

#include <cstring>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/ByteFields.h"
#include "bbm/SchemeHelpers.h"
#include "ecc/crc_hcc.h"
#include "ecc/spare_check.h"
#include "platform/ose.h"

namespace {
constexpr uint32_t kMain = 2048;
constexpr uint32_t kSpareUsed = 12;
const uint8_t kMagic[4] = {0x42, 0x23, 0x1A, 0xBB};
const uint8_t kTrailer[4] = {0x53, 0x74, 0x98, 0x78};
}  // namespace

int BBMgr_Skip_HCC_EFFS::Initialize() {
    BadBlockMgr::Initialize();
    // The fields lie at fixed offsets of a 2,048-byte main area and its spare.
    if (m_mainarea_sz_bytes < kMain || m_hcc_page_bytes < kMain + kSpareUsed)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__,
                                 "Skip HCC EFFS needs pages of 2048 bytes and 12 spare bytes or more");
    if (!m_hcc_page_p.Held())
        m_hcc_page_p.Alloc(m_flashapi_p, m_hcc_page_bytes, __LINE__, __FILE__, "No memory for the bad-block pages",
                           HostBuffer::Fill::FF);
    return 0;
}

void BBMgr_Skip_HCC_EFFS::PageBuild(int s) {
    uint8_t* p = m_hcc_page_p[s];
    std::memset(p, 0xFF, m_hcc_page_bytes);
    std::memcpy(p, kMagic, 4);
    std::memcpy(p + kMain + 8, kTrailer, 4);
    const uint32_t n = m_bad_blk_count[s] < kListMax ? m_bad_blk_count[s] : kListMax;
    PutLE16(p, 8, m_bad_blk_count[s]);
    for (uint32_t i = 0; i < n; ++i) PutLE16(p, 10 + 2 * i, m_bad_blk_list[s][i].bad_blk_num);
    PutLE32(p, 4, crc::CrcHccEffs().Compute(p + 8, kMain - 8));
    CalculateECC_SpareArea(p + kMain + 4, p, kMain);
}

int BBMgr_Skip_HCC_EFFS::BadBlocksReadNotify() {
    int result = BadBlockMgr::BadBlocksReadNotify();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        PageBuild(s);
        if (m_bad_blk_count[s] <= kListMax) continue;
        const std::string text = FormatText("Skt%u: too many bad blocks for the bad-block page",
                                            static_cast<unsigned>(SocketNumChange(static_cast<uint32_t>(s) + 1)));
        if (SocketFailPost(m_flashapi_p, s, text) != 0) result = 1;
    }
    return result;
}

void BBMgr_Skip_HCC_EFFS::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp,
                                      ImagePageInfo& ipi) {
    if (blk != 0 || page + 1 != m_pages_per_blk) {
        BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
        return;
    }
    mode = DATA_MODE_SET;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data_pp[s] = m_hcc_page_p[s];
}

void BBMgr_Skip_HCC_EFFS::CalculateECC_SpareArea(uint8_t* out, const uint8_t* data, uint32_t len) {
    ::CalculateECC_SpareArea(out, data, len);
}

uint32_t BBMgr_Skip_HCC_EFFS::CRC32Helper(uint32_t crc, uint8_t byte) {
    return crc::CrcHccEffs().Update(crc, &byte, 1);
}

void BBMgr_Skip_HCC_EFFS::CalculateECC_Page63_CRC32(uint8_t* out, const uint8_t* data, uint32_t len) {
    const CrcEngine& e = crc::CrcHccEffs();
    PutLE32(out, 0, data == nullptr || len == 0 ? e.Begin() : e.Compute(data, len));
}

BBMgr_Skip_HCC_EFFS::~BBMgr_Skip_HCC_EFFS() {
    m_hcc_page_p.Free();
    dbgprintf("BBMgr_Skip_HCC_EFFS: dtor\n");
}

BB_REGISTER_SCHEME("Skip HCC EFFS", 166, BBMgr_Skip_HCC_EFFS);
