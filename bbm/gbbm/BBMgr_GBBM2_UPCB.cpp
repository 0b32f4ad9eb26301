// "Samsung GBBM2_UPCB": GBBM version 2.0 with the second half of each
// control block's first page from the image, both UPCBs carrying the
// ULOCKPCH page, 2,048-word pages served, and the control blocks read back.
#include <cstring>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/SchemeHelpers.h"
#include "bbm/gbbm/GbbmV20.h"
#include "platform/ose.h"

using namespace gbbm;

namespace {

const char kFile[] = __FILE__;

const ServeRule kPages512[] = {
    Buf(0, 0, 1, S(kULock)), Buf(0, 2, 3, kFF), Buf(0, 4, kLastPage, S(kUbmp)), Buf(1, 0, kLastPage, kFF),
    Buf(2, 0, 1, S(kLock)),  Image(2, 2, 3),    Buf(2, 4, kLastPage, S(kLbmp)),
};

// 1,024 and 2,048 main words: page 0 of each control block is the image's
// page with its header in sectors 0 and 1.
const ServeRule kPages2112[] = {
    Compose(0, 0, S(kULock), S(kULock), Img(2), Img(3), S(kULock), S(kULock), Img(2), Img(3)),
    Compose(1, 0, S(kULock), S(kULock), Img(2), Img(3), S(kULock), S(kULock), Img(2), Img(3)),
    Compose(0, 1, S(kUbmp), S(kUbmp), S(kUbmp, kMarker), S(kUbmp, kMarker), S(kUbmp), S(kUbmp), S(kUbmp), S(kUbmp)),
    Compose(1, 1, S(kUbmp), S(kUbmp), S(kUbmp, kMarker), S(kUbmp, kMarker), S(kUbmp), S(kUbmp), S(kUbmp), S(kUbmp)),
    FFGang(0, 2),
    FFGang(1, 2),
    Compose(2, 0, S(kLock), S(kLock), Img(2), Img(3), S(kLock), S(kLock), Img(2), Img(3)),
    Compose(2, 1, S(kLbmp), S(kLbmp), S(kLbmp, kMarker), S(kLbmp, kMarker), S(kLbmp), S(kLbmp), S(kLbmp), S(kLbmp)),
    FFGang(2, 2),
};

const Variant kGbbm2Upcb = {
    3,
    1,
    5,
    1,
    0,
    {1, -1, 2, -1, -1, -1, -1},
    false,
    0,
    false,
    Spare16::Small,
    LargeSpare::Plain,
    4,
    Table(kPages512),
    Table(kPages512),
    Table(kPages2112),
    Table(kPages2112),
};

}  // namespace

const char* const BBMgr_GBBM2_UPCB::m_LPCB_location_str = "LPCB location in image file";

BBMgr_GBBM2_UPCB::BBMgr_GBBM2_UPCB(BB_SCHEME_CTOR_PARAMS) : GbbmV20(kGbbm2Upcb, BB_SCHEME_CTOR_ARGS) {}

BBMgr_GBBM2_UPCB::~BBMgr_GBBM2_UPCB() { dbgprintf("BBMgr_GBBM2_UPCB: dtor\n"); }

void BBMgr_GBBM2_UPCB::InitializeMore() {
    m_LPCB_Location = Required(m_LPCB_location_str, __LINE__);
    switch (m_LPCB_Location) {
    case 0: m_flashapi_p->EvtLogPost("m_LPCB_Location=0, Next block after UPCB#2"); break;
    case 1: m_flashapi_p->EvtLogPost("m_LPCB_Location=1, Last block of device image"); break;
    case 2: m_flashapi_p->EvtLogPost("m_LPCB_Location=2, Last block of device image (DLL handle)"); break;
    default:
        m_flashapi_p->EvtLogPost(FormatText("Error: m_LPCB_Location = %u is larger than 2", m_LPCB_Location).c_str());
        m_LPCB_Location = 0;
    }
    m_extra.assign(m_page_sz_bytes, 0xFF);
}

const uint8_t* BBMgr_GBBM2_UPCB::ComposeImage(uint32_t k, uint32_t page, ImagePageInfo& ipi) {
    if (k != 2 || m_LPCB_Location == 0) return GbbmV20::ComposeImage(k, page, ipi);
    DATA_MODE_E mode = DATA_MODE_GANG;
    uint8_t* data[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    PageDataGetExtra(m_dev_blocks - 1, 0, mode, data, ipi);
    return data[0];
}

void BBMgr_GBBM2_UPCB::ComposedFixup(uint32_t k, uint32_t page, int socket, uint8_t* buf) {
    // UPCB#2's ULOCKPCH copy names UPCB#1.
    if (k != 1 || page != 0) return;
    uint8_t field[2] = {static_cast<uint8_t>(m_ctrl[socket][0]), static_cast<uint8_t>(m_ctrl[socket][0] >> 8)};
    if (Swap16()) std::swap(field[0], field[1]);
    std::memcpy(buf + 10, field, 2);
    std::memcpy(buf + kSector + 10, field, 2);
}

uint8_t* BBMgr_GBBM2_UPCB::WindowPage(uint64_t offset, const ImagePageInfo& ipi) const {
    const uint64_t psz = m_page_sz_bytes;
    const bool haveWindow = ipi.beg_data_p != nullptr && ipi.end_data_p != nullptr && ipi.end_data_p >= ipi.beg_data_p;
    const uint64_t windowLen = haveWindow ? static_cast<uint64_t>(ipi.end_data_p - ipi.beg_data_p) + 1 : 0;
    const uint64_t start = (static_cast<uint64_t>(ipi.data_offset_hi) << 32) | ipi.data_offset;
    if (offset < start || offset - start + psz > windowLen) return nullptr;
    return ipi.beg_data_p + (offset - start);
}

uint64_t BBMgr_GBBM2_UPCB::ImageOffset(uint32_t blk, uint32_t page) const {
    return (static_cast<uint64_t>(blk) * m_pages_per_blk + page) * m_page_sz_bytes;
}

void BBMgr_GBBM2_UPCB::PageDataGetExtra(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp,
                                        ImagePageInfo& ipi) {
    mode = DATA_MODE_GANG;
    const uint64_t offset = ImageOffset(blk, page);
    if (page >= m_pages_per_blk || offset >= ImageOffset(m_image_blocks, 0))
        m_flashapi_p->ErrorRaise(ALGERR_BLOCK_RANGE, __LINE__, kFile, nullptr);
    uint8_t* p = WindowPage(offset, ipi);
    if (p == nullptr) {
        // Outside the window: fetched from the host into the scheme's page;
        // a short delivery leaves no page to serve.
        void* dst = m_extra.data();
        if (m_flashapi_p->ImageBufGet(offset, &dst, m_page_sz_bytes) < m_page_sz_bytes)
            m_flashapi_p->ErrorRaise(ALGERR_BLOCK_RANGE, __LINE__, kFile, nullptr);
        p = m_extra.data();
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data_pp[s] = p;
}

void BBMgr_GBBM2_UPCB::PageDataGetRead(uint32_t blk, uint32_t page, uint8_t*& data_p, ImagePageInfo& ipi) {
    // Location 1 reads the LPCB back into the image's last device block when
    // the window holds it; otherwise, as with locations 0 and 2, after UPCB#2.
    if (m_LPCB_Location == 1 && blk == m_data_blocks + 2 && page < m_pages_per_blk &&
        m_dev_blocks - 1 < m_image_blocks) {
        uint8_t* p = WindowPage(ImageOffset(m_dev_blocks - 1, page), ipi);
        if (p != nullptr) {
            data_p = p;
            return;
        }
    }
    BadBlockMgr::PageDataGetRead(blk, page, data_p, ipi);
}

BB_REGISTER_SCHEME("Samsung GBBM2_UPCB", 28, BBMgr_GBBM2_UPCB);
