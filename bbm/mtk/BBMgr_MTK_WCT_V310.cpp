// "MTK WCT/SE2/CS5 Style V310": IM file header, mark scan, zero fill and the
// 528-byte sector conversion (see the header for what the class holds).
#include "bbm/mtk/BBMgr_MTK_WCT_V310.h"

#include <cstring>

#include "bbm/ByteFields.h"
#include "bbm/SchemeHelpers.h"
#include "platform/ose.h"

namespace {
const char kFile[] = __FILE__;
constexpr uint32_t kFdm5 = 0x500;
constexpr uint32_t kEccVer = 3;
constexpr uint32_t kImexVer = 1;
constexpr uint32_t kMaxRemarkText = 512;  // the remark text must fit sector 0's data
}  // namespace

constexpr char BBMgr_MTK_WCT_V310::kRemarkPattern[];

int BBMgr_MTK_WCT_V310::Initialize() {
    BBMgr_MTK_Common::Initialize();
    CommonInit(__LINE__, kFile);
    for (HostBuffer& m : m_checkMap)
        if (m.Data() == nullptr)
            m.Alloc(m_flashapi_p, m_dev_blocks, __LINE__, kFile, "Unable to allocate memory",
                    HostBuffer::Fill::Zero);
    ReadHeader();
    ReadRemarkSettings();
    return 0;
}

void BBMgr_MTK_WCT_V310::GetImageData(uint64_t offset, uint8_t* buffer, uint32_t bytes, bool mainOnly,
                                      bool swap16) {
    const uint64_t imageEnd = static_cast<uint64_t>(m_dev_blocks) * BlockBytes();
    if (offset >= imageEnd || buffer == nullptr || bytes == 0) {
        dbgprintf("offset %d pbuf 0x%X size %d\n", static_cast<int>(offset),
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(buffer)), static_cast<int>(bytes));
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "Invalid parameter for GetImageData.\n");
    }
    const auto take = [&](uint64_t at, uint8_t* dst, uint32_t n) {
        void* p = dst;
        if (m_flashapi_p->ImageBufGet(at, &p, n) != n)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "Size unmatch.\n");
    };
    if (!mainOnly) {
        take(offset, buffer, bytes);
    } else {
        const uint64_t pageBytes = m_page_sz_bytes;
        uint32_t done = 0;
        uint64_t at = offset;
        while (done < bytes) {
            const uint64_t inPage = at % pageBytes;
            if (inPage < MainBytes()) {
                const uint64_t room = MainBytes() - inPage;
                const uint32_t n = static_cast<uint32_t>(room < bytes - done ? room : bytes - done);
                take(at, buffer + done, n);
                done += n;
            }
            at += pageBytes - inPage;
        }
    }
    if (swap16 && m_dev_word_size == 2)
        for (uint32_t i = 0; i + 1 < bytes; i += 2) std::swap(buffer[i], buffer[i + 1]);
}

void BBMgr_MTK_WCT_V310::ReadHeader() {
    uint8_t h[kHeaderBytes];
    GetImageData(0, h, sizeof h, true, true);
    ImHeader& f = m_header;
    f.pageSize = GetLE16(h, 0);
    f.blockSize = GetLE16(h, 2);
    f.ioWidth = h[8];
    f.featureSet = GetLE24(h, 9);
    f.fdmVer = GetLE16(h, 12);
    f.eccVer = GetLE16(h, 14);
    f.imexVer = GetLE32(h, 16);
    f.bootOffset = GetLE32(h, 32);
    f.imageOffset = GetLE32(h, 36);
    f.ctrlOffset = GetLE32(h, 40);
    f.bootCount = GetLE16(h, 44);
    f.imageCount = GetLE16(h, 46);
    dbgprintf("BBMgr_MTK_WCT_V310::Initialize() pageSize %d fdmVer %d \n", static_cast<int>(f.pageSize),
              static_cast<int>(f.fdmVer));
    if (f.featureSet != 0 || f.fdmVer != kFdm5 || f.eccVer != kEccVer || f.imexVer != kImexVer) {
        dbgprintf("IM File is not supported. FeatureSet 0x%X FDMVer 0x%X ECCVer 0x%X IMEXVer 0x%X\n",
                  static_cast<unsigned>(f.featureSet), static_cast<unsigned>(f.fdmVer),
                  static_cast<unsigned>(f.eccVer), static_cast<unsigned>(f.imexVer));
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "IM File is not supported");
    }
    const uint32_t blockKiB = static_cast<uint32_t>((static_cast<uint64_t>(m_pages_per_blk) * MainBytes()) / 1024);
    if (f.blockSize != blockKiB || f.pageSize != MainBytes() || f.ioWidth != m_dev_word_bits) {
        dbgprintf("IM File is unmatch with device. blockSize 0x%X pageSize 0x%X ioWidth 0x%X\n",
                  static_cast<unsigned>(f.blockSize), static_cast<unsigned>(f.pageSize),
                  static_cast<unsigned>(f.ioWidth));
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "IM File is unmatch with device");
    }
}

void BBMgr_MTK_WCT_V310::ReadRemarkSettings() {
    // Each job starts from the defaults: a setting of an earlier job never
    // carries over.
    m_goodBI[1] = kRemarkBI;
    m_remarkText = kRemarkPattern;
    char* text = nullptr;
    if (m_flashapi_p->SFStringGet("MTK: Rmark pattern", &text) != 0 && text != nullptr) {
        if (std::strlen(text) >= kMaxRemarkText)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "MTK: Rmark pattern is too long");
        dbgprintf("MTK: Rmark pattern: %s\n", text);
        m_remarkText = text;
    }
    uint32_t bi = 0;
    if (m_flashapi_p->SFValueGet("MTK: Rmark pattern BI", &bi) != 0) {
        m_goodBI[1] = static_cast<uint16_t>(bi & 0xFFFF);
        dbgprintf("MTK: Rmark pattern BI: 0x%X\n", static_cast<unsigned>(m_goodBI[1]));
    }
}

int BBMgr_MTK_WCT_V310::BB_InitialHandleBBMark() {
    for (HostBuffer& m : m_checkMap)
        if (m.Data() != nullptr) std::memset(m.Data(), 0, m_dev_blocks);
    return 1;
}

int BBMgr_MTK_WCT_V310::BB_MarkQueryPage(int j, int blk, int& page, uint16_t* data, uint16_t* mask) {
    (void)blk;
    const int k = j % 2;
    page = j / 2;
    const uint32_t w = kBIOffset / m_dev_word_size;
    if (m_dev_word_size == 1) {
        data[w] = m_goodBI[k] & 0xFF;
        data[w + 1] = m_goodBI[k] >> 8;
        mask[w] = mask[w + 1] = 0xFF00;
    } else if (m_dev_word_size == 2) {
        data[w] = m_goodBI[k];
        mask[w] = 0;
    } else {
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "Unsupported data width");
    }
    return 0;
}

uint16_t BBMgr_MTK_WCT_V310::BB_MarkAnalyzePageResult(int j, int blk, uint16_t* result) {
    if (blk < 0 || static_cast<uint32_t>(blk) >= m_dev_blocks || j < 0)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "Parament Error");
    const uint32_t w = kBIOffset / m_dev_word_size;
    uint16_t m = 0;
    if (m_dev_word_size == 1) {
        // Both indicator bytes must differ for the check to count as failed.
        m = static_cast<uint16_t>(result[w] & result[w + 1]);
    } else if (m_dev_word_size == 2) {
        m = result[w];
    } else {
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "Unsupported data width");
    }
    HostBuffer& map = m_checkMap[j % 2];
    // Only socket bits 0-3 are kept; the map exists once Initialize ran.
    if (map.Data() != nullptr) map.Data()[blk] = static_cast<uint8_t>(m & 0x0F);
    return m;
}

bool BBMgr_MTK_WCT_V310::BB_GetBadBlockInfo(uint8_t* info) {
    if (m_checkMap[0].Data() == nullptr || m_checkMap[1].Data() == nullptr || info == nullptr) return false;
    uint8_t* blank = m_checkMap[0].Data();
    const uint8_t* remark = m_checkMap[1].Data();
    uint8_t active = 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const int shown = static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1));
        if (m_flashapi_p->SocketStateGet(shown) != SOCKET_STATE_ACTIVE) {
            dbgprintf("Socket %d is not active !\n", shown);
            continue;
        }
        active |= static_cast<uint8_t>(1u << s);
        bool decided = false;
        for (uint32_t b = m_dev_blocks; b-- > 0;) {
            const uint8_t bit = static_cast<uint8_t>(1u << s);
            if ((blank[b] & bit) == 0) return false;  // an unprogrammed top block: a fresh chip
            if ((remark[b] & bit) == 0) {
                blank[b] = static_cast<uint8_t>(blank[b] & ~bit);  // the remark block is good
                decided = true;
                break;
            }
        }
        if (!decided) {
            m_flashapi_p->EvtLogPost(
                FormatText("BBMgr_MTK_WCT_V310::BB_GetBadBlockInfo BI != 0xFFFF && BI != 0x1234 on socket %d\n", shown)
                    .c_str());
            return false;
        }
    }
    // Only the active sockets' bits are answered.
    for (uint32_t b = 0; b < m_dev_blocks; ++b) info[b] = static_cast<uint8_t>((info[b] & ~active) | (blank[b] & active));
    return true;
}

void BBMgr_MTK_WCT_V310::ConvertFormat(uint8_t* dst, const uint8_t* src) const {
    NfcPageToSectors(src, dst, MainBytes(), m_page_sz_bytes);
}
