#include "bbm/BlankPageSkip.h"

#include <cstring>
#include <new>

#include "platform/ose.h"

BlankPage::BlankPage(FlashProgAPI* api, uint32_t bytes, int line, const char* file, const char* noMemoryText)
    : m_page(new (std::nothrow) uint8_t[bytes == 0 ? 1 : bytes]), m_bytes(bytes) {
    if (m_page == nullptr) api->ErrorRaise(ALGERR_GENERAL, line, file, noMemoryText);
    std::memset(m_page, 0xFF, bytes);
}

void BlankPage::Apply(FlashProgAPI* api, uint32_t blk, uint32_t page, BadBlockMgr::DATA_MODE_E& mode,
                      uint8_t** data_pp) const {
    mode = BadBlockMgr::DATA_MODE_GANG;
    const AlgorithmTypes::DEV_OP_E* op = api->CurDevOpGet();
    if (op == nullptr || *op != AlgorithmTypes::DEV_OP_PROGRAM || data_pp[0] == nullptr) return;
    if (std::memcmp(data_pp[0], m_page, m_bytes) != 0) return;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data_pp[s] = nullptr;
    dbgprintf("Page Skip on Blk = %d, Page = %d\n", static_cast<int>(blk), static_cast<int>(page));
}
