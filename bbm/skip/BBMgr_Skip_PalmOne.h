// "Skip PalmOne": the classic skip from block 0, with page 15 of logical
// block 0 replaced on each socket by a bad-block table page: the signature
// bytes CE FA AD BA, the count and the list of the socket's bad blocks as
// 32-bit little-endian numbers, the signature bytes AF DE FE CA, and the CRC
// of the main area in the spare area. A socket with more than two bad blocks
// among blocks 0 to 3 fails.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/HostBuffer.h"

class BBMgr_Skip_PalmOne : public BadBlockMgr {
public:
    explicit BBMgr_Skip_PalmOne(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_Skip_PalmOne>(p); }

    // The signatures, the four table pages, then the base Initialize.
    int Initialize() override;
    // The skip walk from block 0; error 40 for any socket past the device.
    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    // The table pages for page 15 of logical block 0, rebuilt at every
    // request; image pages otherwise.
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override;
    // The base checks, then MapBlocks whatever they answered.
    int BadBlocksReadNotify() override;
    ~BBMgr_Skip_PalmOne() override;

    // Per socket: the early-block check and the size of its table list; a
    // socket with more than two bad blocks below block 4, or with more than
    // its table page holds, fails. Answers 1 when the host chose to stop.
    int MapBlocks();

    // The table page's page of logical block 0.
    static constexpr uint32_t kTablePage = 15;

    // The signatures as the target reads them (little-endian): the page holds
    // CE FA AD BA and AF DE FE CA.
    uint32_t m_signature_head = 0;
    uint32_t m_signature_tail = 0;
    // Per socket, the table page: main area, then spare area.
    SocketBuffers m_table_page_p;
    // Per socket, the entries of its table list.
    uint32_t m_bad_count[MAX_SOCKET_NUM] = {0, 0, 0, 0};

private:
    void BuildTablePage(int s);
};
