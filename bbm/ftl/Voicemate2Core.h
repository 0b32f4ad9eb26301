// What the two Voicemate2 layouts share. The device is cut into fixed
// regions of logical blocks (a region table each layout fills in): skip
// regions, a run of small groups of consecutive good blocks placed per socket
// after block 65, a folded rest of that fixed area, and data regions of 398
// blocks whose first two block pairs and table blocks are placed per socket.
// Per socket the scheme writes a management page (page 0 of logical blocks 0
// and 65) telling the target where every region and group landed, and
// rewrites the 32-bit block addresses of the image's address tables so that
// they point at that socket's physical blocks, each with its 3-byte Hamming
// code (ecc/voicemate2_ecc.h) in the table's ECC block.
//
// Notation: N = m_dev_blocks, PB = bytes of a page with its spare, MB = its
// main bytes, BB = PB x pages (one block as the image holds it), BM = MB x
// pages. An "address" is a block number b written as b x BM, big-endian.
//
// No physical block takes two logical blocks: where a fold or a region's cap
// would put a logical block on a block another one holds, or on a bad block,
// BlockNumTranslate answers kNoBlock on that socket. PageDataGet then leaves
// an all-0xFF page of such a block unprogrammed on that socket; a page with
// data reaches the engine, which fails the socket. The management page and
// the table rewrite keep the layout's own numbers (the fold and the caps).
#pragma once
#include <cstdint>

#include "bbm/BBMgr_Skip.h"
#include "bbm/HostBuffer.h"

namespace vm2 {

constexpr uint32_t kRegionBlocks = 398;  // blocks of a data region
constexpr uint32_t kRegionHead = 68;     // its pair-and-skip head: offsets 0 .. 67
constexpr uint32_t kGroupStart = 65;     // the first group's logical and search start
constexpr uint32_t kMaxRegions = 5;      // data regions (languages)
constexpr uint32_t kMaxGroups = 10;
constexpr uint32_t kMaxEntries = 12;  // fixed or searched page entries
constexpr uint32_t kMaxPatched = 4 + 6 * kMaxRegions;
constexpr uint32_t kListMax = 200;  // bad-block list entries of the page

enum class Kind {
    Skip,    // skip from `from`; a result above `last` is capped there when `capped`
    Groups,  // the groups, one after the other from kGroupStart
    Fold,    // every block translates to `last`
    Data,    // the data regions
};

struct Region {
    uint32_t first, last;
    Kind kind;
    uint32_t from;
    bool capped;
};

// A page entry: index (0 .. 99) and block; `search` stores the first good
// block at or above `block` instead.
struct Entry {
    uint32_t index;
    uint32_t block;
    bool search;
};

// A table whose every address moves into block (group start + 2) of the
// socket, with its ECC block.
struct MovedTable {
    uint32_t table, ecc, group;
};

}  // namespace vm2

class Voicemate2Core : public BBMgr_Skip {
public:
    // `file`: the scheme's own source, named in its error reports.
    Voicemate2Core(BB_SCHEME_CTOR_PARAMS, const char* file);

    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override;
    uint32_t NumBlocksProgGet() override { return m_dev_blocks; }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override;
    void NewDevicesNotify() override;
    int BadBlocksReadNotify() override;
    using BBMgr_Skip::BlockNumTranslate;

    // Block x BM big-endian into socket s's management page: index below 100
    // at 10 + 4 index, below 200 at 128 + 4 (index - 100), below 400 at
    // 256 + 4 (index - 200) (the bad-block list).
    void Store_Address_Into_Managment_Block(int s, uint32_t index, uint32_t block);
    // The code big-endian at 124 (which 0) or 252.
    void Store_ECC_Into_Managment_Block(int s, int which, uint32_t ecc);
    static uint32_t tools_calculate_ecc(const uint8_t* data, uint32_t n);
    // The first good block of socket s in start .. end - 1, or kNoBlock.
    uint32_t Search_Valid_Block(int s, uint32_t start, uint32_t end) const;
    // The first block b at or above start with b .. b + count - 1 all good
    // and b + count <= end, or kNoBlock.
    uint32_t Assign_Dynamic_Region(int s, uint32_t count, uint32_t start, uint32_t end) const;

    // The layout's own translation (fold and caps kept): what the management
    // page and the table rewrite use. kNoBlock where a walk passes the device.
    void LayoutTranslate(uint32_t logical, uint32_t* phys) const;

protected:
    // Initialize, first step: the four management pages.
    void AllocatePages();
    // Initialize, last steps, once the layout is set: the work space (at
    // least `m_cells` cells of BB bytes, else 545) and the image blocks the
    // scheme patches, block 65 selected for programming, the base Initialize.
    int LoadAndInitialize();
    // The layout, filled in by each scheme before LoadAndInitialize.
    void AddRegion(uint32_t first, uint32_t last, vm2::Kind kind, uint32_t from = 0, bool capped = false);
    void AddGroup(uint32_t count) { m_group_count[m_groups++] = count; }
    void AddEntry(uint32_t index, uint32_t block, bool search) { m_entries[m_nentries++] = {index, block, search}; }
    void AddMovedTable(uint32_t table, uint32_t ecc, uint32_t group) { m_moved[m_nmoved++] = {table, ecc, group}; }
    // An image block copied into work-space cell `cell`, socket s's copy in
    // cell + stride x (s + 1).
    void AddPatched(uint32_t logical, uint32_t cell, uint32_t stride);
    // The data regions: `count` regions of 398 blocks from `base`; their
    // six patched blocks t (offsets 0, 1, 2, 3, 68, 69) in cells
    // firstCell + 30 r + t with copies at stride 6.
    void SetDataRegions(uint32_t base, uint32_t count, uint32_t firstCell);

    const char* m_src;
    uint32_t m_cells = 0;        // work-space cells the layout needs
    uint32_t m_group_end = 0;    // the groups end below this block
    uint32_t m_mgmt_main_bytes;  // MB
    uint32_t m_mgmt_spare_bytes;
    uint32_t m_mgmt_page_bytes;  // PB
    uint32_t m_dyn_blk[MAX_SOCKET_NUM][vm2::kMaxGroups] = {};
    uint32_t m_region_pair_blk[MAX_SOCKET_NUM][vm2::kMaxRegions][2] = {};

private:
    struct Patched {
        uint32_t logical, cell, stride;
    };
    uint8_t* Cell(uint32_t cell) const;
    const Patched* FindPatched(uint32_t logical) const;
    // The block of logical on socket s; `engine`: kNoBlock where the layout
    // would fold or cap it onto a block another one holds or a bad block.
    uint32_t Place(int s, uint32_t logical, bool engine) const;
    // Socket s's management page; false when a group or pair has no room.
    bool BuildPage(int s);
    void RewriteTables();
    void WriteWord(const Patched* table, const Patched* ecc, int s, uint32_t off, uint32_t w);
    uint32_t BlockBytes() const { return m_mgmt_page_bytes * m_pages_per_blk; }
    uint32_t MainBlockBytes() const { return m_mgmt_main_bytes * m_pages_per_blk; }

    SocketBuffers m_mgmt_page_p;
    uint8_t* m_workspace_p = nullptr;
    vm2::Region m_regions[12] = {};
    uint32_t m_nregions = 0;
    uint32_t m_group_count[vm2::kMaxGroups] = {};
    uint32_t m_groups = 0;
    vm2::Entry m_entries[vm2::kMaxEntries] = {};
    uint32_t m_nentries = 0;
    vm2::MovedTable m_moved[2] = {};
    uint32_t m_nmoved = 0;
    Patched m_patched[vm2::kMaxPatched] = {};
    uint32_t m_npatched = 0;
    uint32_t m_data_base = 0, m_data_count = 0;
    bool m_failed[MAX_SOCKET_NUM] = {};
    // The last block BlockNumTranslate answered for (PageDataGet asks per page).
    uint32_t m_cache_blk = kNoBlock;
    uint32_t m_cache_phys[MAX_SOCKET_NUM] = {};
};
