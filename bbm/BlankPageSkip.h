// The blank-page rule of the MLC schemes: while the host programs, a page
// whose data are all 0xFF over the whole page (main area and spare) is left
// unprogrammed, so the target finds it erased. Any other operation (verify,
// program with verify, read) gets the page unchanged, so a verify compares
// the erased device page with the all-0xFF image page.
#pragma once
#include <cstdint>

#include "bbm/BadBlockMgr.h"

// The scheme's blank-page pattern: m_page_sz_bytes bytes of 0xFF from the
// general heap, made at construction, released at destruction.
class BlankPage {
public:
    // Raises 553 `noMemoryText` at (line, file) through `api` when the heap
    // refuses the pattern.
    BlankPage(FlashProgAPI* api, uint32_t bytes, int line, const char* file, const char* noMemoryText);
    ~BlankPage() { delete[] m_page; }
    BlankPage(const BlankPage&) = delete;
    BlankPage& operator=(const BlankPage&) = delete;

    // The rule on a page the base PageDataGet has answered: mode set to
    // DATA_MODE_GANG; when the host's current operation is DEV_OP_PROGRAM and
    // data_pp[0] equals the pattern, all four pointers null and the debug
    // line "Page Skip on Blk = %d, Page = %d\n" (logical block, page).
    void Apply(FlashProgAPI* api, uint32_t blk, uint32_t page, BadBlockMgr::DATA_MODE_E& mode, uint8_t** data_pp) const;

    const uint8_t* Data() const { return m_page; }

private:
    uint8_t* m_page = nullptr;
    uint32_t m_bytes = 0;
};
