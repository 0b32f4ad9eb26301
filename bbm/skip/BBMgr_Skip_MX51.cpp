// "Skip_MX51": the i.MX51 boot structure and BADT page per socket.
#include "bbm/skip/BBMgr_Skip_MX51.h"

#include <cstring>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/ByteFields.h"
#include "bbm/SchemeHelpers.h"
#include "ecc/bch.h"
#include "platform/ose.h"

namespace {
constexpr uint32_t kSignature = 0x400DB1B1u;  // B1 B1 0D 40
const uint8_t kBadt[4] = {'B', 'A', 'D', 'T'};
}  // namespace

BBMgr_Skip_MX51::BBMgr_Skip_MX51(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip_BootArea(BB_SCHEME_CTOR_ARGS) {
    dbgprintf("page pattern: %d + %d\n", static_cast<int>(m_main_bytes), static_cast<int>(m_spare_bytes));
    uint32_t option = 0;
    if (m_flashapi_p == nullptr || m_flashapi_p->SFValueGet("Bad Block Marker Offset", &option) == 0) return;
    struct Choice {
        uint32_t value, offset;
        int line;
    };
    static const Choice kChoices[] = {{0, 0, 224}, {2, 96, 232}, {3, 183, 239}};
    for (const Choice& c : kChoices) {
        if (option != c.value) continue;
        if (m_page_size != 4096)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, c.line, __FILE__, "Invalid setting for \"BB Marker Offset\"");
        m_bbmark_offset = c.offset;
    }
}

bool BBMgr_Skip_MX51::CompareWordOutOfWorkspace(uint32_t value, uint32_t offset) const {
    return GetLE32(m_workspace_p, offset) == value;
}

void BBMgr_Skip_MX51::ChunkCodePut(uint8_t* chunk) {
    uint8_t code[16];  // the codec writes two zero bytes after the 14 kept
    ECC_Skip_MX51_14BYTE(chunk, code);
    std::memcpy(chunk + kChunkData, code, kCodeBytes);
}

int BBMgr_Skip_MX51::Initialize() {
    BadBlockMgr::Initialize();
    if (m_main_bytes != 4096 || m_spare_bytes != 224) {
        dbgprintf("BBM Skip_MX51 only support device with 4096 + 224 bytes page size.\n");
        m_flashapi_p->ErrorRaise(ALGERR_BLOCK_RANGE, 511, __FILE__, nullptr);
    }
    const uint32_t N = m_dev_blocks, M = m_blk_bad_max;
    if (N < M + 4 || m_pages_per_blk < kAreaPages)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "Skip_MX51: no room for the last four blocks");
    MapsAllocate(__LINE__, __FILE__);
    for (uint32_t i = N - M - 3; i + 5 <= N; ++i) m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, i, 0);
    for (uint32_t i = N - 3; i < N; ++i) m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, i, 1);
    m_flashapi_p->SectorEnableUpdate();

    BootAreaRead(kAreaPages * m_raw_page_bytes, kChunkBytes - 512,
                 static_cast<uint64_t>(m_raw_page_bytes) * m_pages_per_blk * (N - 4), __LINE__, __FILE__);
    if (!CompareWordOutOfWorkspace(kSignature, 0)) {
        m_flashapi_p->EvtLogPost("Wrong DPS Signature in data file");
        dbgprintf("Wrong DPS Signature.\n");
        m_flashapi_p->ErrorRaise(ALGERR_BLOCK_RANGE, 486, __FILE__, nullptr);
    }
    EntriesRead();
    m_badt_block = kNoBlock;
    for (uint32_t n = 1; n < BootTable::kEntries; ++n)
        if (m_boot_entries[n].block == 0 && m_boot_entries[n - 1].block != 0)
            m_badt_block = m_boot_entries[n - 1].block;

    SpecialMarkTable::Rule rule;
    rule.length = 200;
    rule.readMasks = false;
    rule.widthText = "device data width specified neither 16 nor 8!?";
    m_bbmark_table.Build(*this, rule, 662, __FILE__);
    if (!m_badt_page_p.Held())
        m_badt_page_p.Alloc(m_flashapi_p, m_raw_page_bytes, 672, __FILE__, "No Enough memory allocated\n");
    return 0;
}

int BBMgr_Skip_MX51::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify() != 0) return 1;
    bool stop = BlocksPlace(4);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        BootTable t = TableOf(s);
        t.Put(40, 0xCB000002u);
        t.Put(56, 1);
        t.Put(60, 1);
        TablePatch(s);
        ChunkCodePut(Copy(s));
        ChunkCodePut(Copy(s) + kChunkBytes);
        // The BADT page holds at most 129 blocks before its code.
        if (m_badt_block != kNoBlock && m_bad_blk_count[s] > kBadtListMax) {
            const std::string text = FormatText("Skt%u: too many bad blocks for the BADT page",
                                                static_cast<unsigned>(SocketNumChange(static_cast<uint32_t>(s) + 1)));
            if (SocketFailPost(m_flashapi_p, s, text) != 0) stop = true;
        }
    }
    return stop ? 1 : 0;
}

void BBMgr_Skip_MX51::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp,
                                  ImagePageInfo& ipi) {
    BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
    const uint32_t N = m_dev_blocks;
    if (blk >= N - 4 && page < kAreaPages) {
        mode = DATA_MODE_SET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data_pp[s] = Copy(s) + page * m_raw_page_bytes;
        return;
    }
    if (blk >= N - 4 || blk != m_badt_block || page != 0) return;
    mode = DATA_MODE_SET;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* p = m_badt_page_p[s];
        std::memcpy(p, data_pp[s], m_raw_page_bytes);
        const uint32_t n = m_bad_blk_count[s];
        if (n != 0) {
            for (int i = 0; i < 4; ++i) {
                if (p[i] == kBadt[i]) continue;
                const std::string text =
                    FormatText("BBT Signature is not correct in SKT%u",
                               static_cast<unsigned>(SocketNumChange(static_cast<uint32_t>(s) + 1)));
                // A stop ends the operation: the pages must not go out half made.
                if (SocketFailPost(m_flashapi_p, s, text) != 0)
                    m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, text.c_str());
            }
            PutLE32(p, 4, n);
            const uint32_t fit = n < kBadtListMax ? n : kBadtListMax;
            for (uint32_t i = 0; i < fit; ++i) PutLE32(p, 8 + 4 * i, m_bad_blk_list[s][i].bad_blk_num);
            ChunkCodePut(p);
        }
        data_pp[s] = p;
    }
}

BBMgr_Skip_MX51::~BBMgr_Skip_MX51() {
    dbgprintf("BBMgr_Skip_MX51: dtor\n");
    m_badt_page_p.Free();
    m_bbmark_table.Free();
}

BB_REGISTER_SCHEME("Skip_MX51", 177, BBMgr_Skip_MX51);
