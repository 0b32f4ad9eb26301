// "Techsonic Mode4 style" and "Techsonic Mode5 style": the classic skip
// shifted by one good block, with a bad-block table block in the first good
// block of every socket. Every page of that block carries the socket's table
// page: a text signature and the list of its bad blocks. The job parameter
// "device blocks offset" shifts the image further and drops the table.
//
// Mode5 differs in its signature, a 16-bit count, its block count (the table
// takes the last image block's place when the image is small) and the
// program and erase selection of the table block; the body below serves both.
#pragma once
#include "bbm/BBMgr_Skip.h"
#include "bbm/HostBuffer.h"

class BBMgr_MODE4 : public BBMgr_Skip {
public:
    explicit BBMgr_MODE4(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_MODE4>(p); }

    // The base Initialize, the four table pages, the offset (refused when
    // no block would be left for the image).
    int Initialize() override;
    // The table block to the first good block, image block n to the good
    // block n + 1 + offset; a socket without such a block gets 0xFFFFFFFF.
    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override;
    using BBMgr_Skip::BlockNumTranslate;
    uint32_t NumBlocksProgGet() override;
    // min(m_image_blocks, m_dev_blocks - offset - m_blk_bad_max).
    uint32_t NumBlocksReadGet() override;
    // The table pages for every page of the table block; image pages otherwise.
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override;
    // The base checks, then the table pages from the final lists; a socket
    // whose list does not fit its page fails.
    int BadBlocksReadNotify() override;
    ~BBMgr_MODE4() override;

    // The job parameter's name, "device blocks offset" (both schemes).
    static const char* const m_spec_func_offset;

    // Per socket, one page with its spare area: the table page.
    SocketBuffers m_table_page_p;
    // "device blocks offset"; 0 when absent.
    uint32_t m_dev_blk_offset;

    // What the two schemes differ in.
    struct Variant {
        const char* signature;           // 13 characters, no terminator on the page
        bool wide_count;                 // 16-bit count at 16 (else one byte), list from 20 (else 19)
        bool table_in_last_image_block;  // a small image gives its last block to the table
        bool select_table_block;         // Initialize selects the table block for program and erase
        int page_line;                   // a page request outside the programmed range
        const char* file;
        const char* dtor_text;
    };

protected:
    BBMgr_MODE4(BB_SCHEME_CTOR_PARAMS, const Variant& v);
    // True when `blk` is the table block.
    bool IsTableBlock(uint32_t blk);

private:
    // Blocks left for the image: m_dev_blocks - offset - m_blk_bad_max (0 at least).
    uint32_t Usable() const;
    Variant m_variant;
};

class BBMgr_MODE5 : public BBMgr_MODE4 {
public:
    explicit BBMgr_MODE5(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_MODE5>(p); }
};
