// The Voicemate2 layouts' shared core: region table, groups, data regions,
// management page and table rewrite.
#include "bbm/ftl/Voicemate2Core.h"

#include <cstring>

#include "bbm/ByteFields.h"
#include "bbm/SchemeHelpers.h"
#include "ecc/voicemate2_ecc.h"

namespace {
const char kPageText[] = "Unable to allocate Voicemate2 management page memory";
const char kWorkspaceText[] = "Work Space not large enough, check Database !!!";
const char kShortText[] = "Not enough good blocks in region on DUT%d \n";
const char kMarker[] = "Voicemate2";
// Offsets in a data region of the six blocks the scheme patches, and which
// of them are tables (t) with their ECC blocks (e).
constexpr uint32_t kPatchedOffset[6] = {0, 1, 2, 3, vm2::kRegionHead, vm2::kRegionHead + 1};
constexpr uint32_t kTableOf[3][2] = {{0, 2}, {1, 3}, {4, 5}};
constexpr uint32_t kEmptyWord = 0xFFFFFFFFu;
// The page's fixed part: header, entries, region entries and both codes.
constexpr uint32_t kFixedBytes = 256;
}  // namespace

Voicemate2Core::Voicemate2Core(BB_SCHEME_CTOR_PARAMS, const char* file)
    : BBMgr_Skip(BB_SCHEME_CTOR_ARGS),
      m_src(file),
      m_mgmt_main_bytes(m_page_size * m_dev_word_size),
      m_mgmt_spare_bytes(m_spare_sz_words * m_dev_word_size),
      m_mgmt_page_bytes(m_mgmt_main_bytes + m_mgmt_spare_bytes) {}

uint32_t Voicemate2Core::tools_calculate_ecc(const uint8_t* data, uint32_t n) { return ::tools_calculate_ecc(data, n); }

// ---- Layout set-up. ----

void Voicemate2Core::AddRegion(uint32_t first, uint32_t last, vm2::Kind kind, uint32_t from, bool capped) {
    m_regions[m_nregions++] = vm2::Region{first, last, kind, from, capped};
}

void Voicemate2Core::AddPatched(uint32_t logical, uint32_t cell, uint32_t stride) {
    m_patched[m_npatched++] = Patched{logical, cell, stride};
}

void Voicemate2Core::SetDataRegions(uint32_t base, uint32_t count, uint32_t firstCell) {
    m_data_base = base;
    m_data_count = count;
    AddRegion(base, base + vm2::kRegionBlocks * count - 1, vm2::Kind::Data);
    for (uint32_t r = 0; r < count; ++r)
        for (uint32_t t = 0; t < 6; ++t)
            AddPatched(base + vm2::kRegionBlocks * r + kPatchedOffset[t], firstCell + 30 * r + t, 6);
}

void Voicemate2Core::AllocatePages() {
    // The layout is set up anew by the scheme's Initialize.
    m_nregions = m_groups = m_nentries = m_nmoved = m_npatched = 0;
    m_data_base = m_data_count = 0;
    // The page's fixed part must fit the main area of one page.
    if (m_mgmt_main_bytes < kFixedBytes || m_pages_per_blk == 0)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, m_src,
                                 "Voicemate2 management page needs pages of at least 256 bytes");
    if (!m_mgmt_page_p.Held())
        m_mgmt_page_p.Alloc(m_flashapi_p, m_mgmt_page_bytes, __LINE__, m_src, kPageText, HostBuffer::Fill::FF);
}

int Voicemate2Core::LoadAndInitialize() {
    void* ws = nullptr;
    const uint64_t size = m_flashapi_p->WorkspaceGet(&ws);
    // In 64 bits: the cells must fit the work space, which also keeps a block
    // (BlockBytes) inside 32 bits.
    const uint64_t block = static_cast<uint64_t>(m_mgmt_page_bytes) * m_pages_per_blk;
    if (ws == nullptr || block > size || size / block < m_cells)
        m_flashapi_p->ErrorRaise(ALGERR_WORKSPACE, __LINE__, m_src, kWorkspaceText);
    m_workspace_p = static_cast<uint8_t*>(ws);
    // Bytes the image does not deliver read as erased.
    for (uint32_t i = 0; i < m_npatched; ++i) {
        void* dst = Cell(m_patched[i].cell);
        std::memset(dst, 0xFF, BlockBytes());
        m_flashapi_p->ImageBufGet(static_cast<uint64_t>(BlockBytes()) * m_patched[i].logical, &dst, BlockBytes());
    }
    m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, vm2::kGroupStart, 1);
    m_flashapi_p->SectorEnableUpdate();
    return BadBlockMgr::Initialize();
}

uint8_t* Voicemate2Core::Cell(uint32_t cell) const { return m_workspace_p + static_cast<size_t>(cell) * BlockBytes(); }

const Voicemate2Core::Patched* Voicemate2Core::FindPatched(uint32_t logical) const {
    for (uint32_t i = 0; i < m_npatched; ++i)
        if (m_patched[i].logical == logical) return &m_patched[i];
    return nullptr;
}

// ---- Named operations. ----

void Voicemate2Core::Store_Address_Into_Managment_Block(int s, uint32_t index, uint32_t block) {
    uint32_t off;
    if (index < 100) off = 10 + 4 * index;
    else if (index < 200) off = 128 + 4 * (index - 100);
    else if (index < 200 + vm2::kListMax) off = 256 + 4 * (index - 200);
    else return;
    uint8_t* page = m_mgmt_page_p[s];
    if (page == nullptr || off + 4 > m_mgmt_page_bytes) return;
    PutBE32(page, off, block * MainBlockBytes());
}

void Voicemate2Core::Store_ECC_Into_Managment_Block(int s, int which, uint32_t ecc) {
    uint8_t* page = m_mgmt_page_p[s];
    if (page != nullptr) PutBE32(page, which == 0 ? 124 : 252, ecc);
}

uint32_t Voicemate2Core::Search_Valid_Block(int s, uint32_t start, uint32_t end) const {
    return GoodBlockUp(s, start, 0, end);
}

uint32_t Voicemate2Core::Assign_Dynamic_Region(int s, uint32_t count, uint32_t start, uint32_t end) const {
    uint64_t b = start;
    while (b + count <= end) {
        uint64_t next = b;
        for (uint64_t k = b; k < b + count; ++k)
            if (IsListedBad(s, static_cast<uint32_t>(k))) next = k + 1;
        if (next == b) return static_cast<uint32_t>(b);
        b = next;
    }
    return kNoBlock;
}

// ---- Translation. ----

uint32_t Voicemate2Core::Place(int s, uint32_t l, bool engine) const {
    const uint32_t n = m_dev_blocks;
    for (uint32_t i = 0; i < m_nregions; ++i) {
        const vm2::Region& r = m_regions[i];
        if (l < r.first || l > r.last) continue;
        uint32_t phys[MAX_SOCKET_NUM];
        switch (r.kind) {
        case vm2::Kind::Skip: {
            SkipWalk(l, phys, r.from);
            const uint32_t b = phys[s];
            if (b >= n) return kNoBlock;
            if (b <= r.last) return b;
            if (engine) return kNoBlock;
            return r.capped ? r.last : b;
        }
        case vm2::Kind::Groups: {
            uint32_t first = vm2::kGroupStart;
            for (uint32_t g = 0; g < m_groups; first += m_group_count[g], ++g)
                if (l < first + m_group_count[g]) return m_dyn_blk[s][g] + (l - first);
            return kNoBlock;
        }
        case vm2::Kind::Fold:
            if (!engine) return r.last;
            return l == r.last && !IsListedBad(s, r.last) ? r.last : kNoBlock;
        case vm2::Kind::Data: {
            const uint32_t k = (l - m_data_base) / vm2::kRegionBlocks;
            const uint32_t c = (l - m_data_base) % vm2::kRegionBlocks;
            const uint32_t base = m_data_base + vm2::kRegionBlocks * k;
            const uint32_t* jk = m_region_pair_blk[s][k];
            if (c < 2) return jk[0] + c;
            if (c < 4) return jk[1] + c - 2;
            uint32_t limit;
            if (c < vm2::kRegionHead) {
                SkipWalk(jk[1] + 2 + (c - 4), phys, jk[1] + 2);
                limit = base + vm2::kRegionHead;
            } else {
                SkipWalk(base + c, phys, base + vm2::kRegionHead);
                limit = base + vm2::kRegionBlocks;
            }
            const uint32_t b = phys[s];
            if (b >= limit) return engine ? kNoBlock : limit - 1;
            return b;
        }
        }
    }
    return kNoBlock;
}

void Voicemate2Core::LayoutTranslate(uint32_t logical, uint32_t* phys) const {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = Place(s, logical, false);
}

int Voicemate2Core::BlockNumTranslate(uint32_t logical, uint32_t* phys) {
    if (logical >= m_dev_blocks) m_flashapi_p->ErrorRaise(ALGERR_BLOCK_RANGE, __LINE__, m_src, nullptr);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_failed[s] ? kNoBlock : Place(s, logical, true);
    m_cache_blk = logical;
    std::memcpy(m_cache_phys, phys, sizeof m_cache_phys);
    return 0;
}

// ---- Pages. ----

void Voicemate2Core::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp,
                                 ImagePageInfo& ipi) {
    mode = DATA_MODE_GANG;
    const Patched* p = FindPatched(blk);
    if (page == 0 && (blk == 0 || blk == vm2::kGroupStart) && m_mgmt_page_p.Held()) {
        mode = DATA_MODE_SET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data_pp[s] = m_mgmt_page_p[s];
    } else if (p != nullptr && m_workspace_p != nullptr) {
        if (page >= m_pages_per_blk) m_flashapi_p->ErrorRaise(ALGERR_BLOCK_RANGE, __LINE__, m_src, nullptr);
        mode = DATA_MODE_SET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            data_pp[s] = Cell(p->cell + p->stride * (static_cast<uint32_t>(s) + 1)) + page * m_mgmt_page_bytes;
    } else {
        BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
    }
    // A socket without a block for this logical block: an erased page stays
    // unprogrammed there.
    if (blk != m_cache_blk) {
        uint32_t phys[MAX_SOCKET_NUM];
        BlockNumTranslate(blk, phys);
    }
    bool none = false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) none = none || m_cache_phys[s] >= m_dev_blocks;
    if (!none) return;
    if (mode == DATA_MODE_GANG)
        for (int s = 1; s < MAX_SOCKET_NUM; ++s) data_pp[s] = data_pp[0];
    mode = DATA_MODE_SET;
    uint32_t bytes = NumWordsProgPerPageGet(blk, page) * m_dev_word_size;
    if (bytes > m_mgmt_page_bytes) bytes = m_mgmt_page_bytes;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_cache_phys[s] < m_dev_blocks || data_pp[s] == nullptr) continue;
        const uint8_t* d = data_pp[s];
        bool blank = true;
        for (uint32_t i = 0; i < bytes && blank; ++i) blank = d[i] == 0xFF;
        if (blank) data_pp[s] = nullptr;
    }
}

void Voicemate2Core::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    m_cache_blk = kNoBlock;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_failed[s] = false;
        if (uint8_t* page = m_mgmt_page_p[s]) {
            std::memset(page, 0xFF, m_mgmt_page_bytes);
            std::memcpy(page, kMarker, sizeof kMarker - 1);
            for (uint32_t i = 0; i < m_nentries; ++i)
                if (!m_entries[i].search) Store_Address_Into_Managment_Block(s, m_entries[i].index, m_entries[i].block);
        }
        // Every power-up starts the socket's copies from the image again.
        if (m_workspace_p == nullptr) continue;
        for (uint32_t i = 0; i < m_npatched; ++i)
            std::memcpy(Cell(m_patched[i].cell + m_patched[i].stride * (static_cast<uint32_t>(s) + 1)),
                        Cell(m_patched[i].cell), BlockBytes());
    }
}

bool Voicemate2Core::BuildPage(int s) {
    const uint32_t n = m_dev_blocks;
    for (uint32_t i = 0; i < m_nentries; ++i) {
        if (!m_entries[i].search) continue;
        const uint32_t b = Search_Valid_Block(s, m_entries[i].block, n);
        if (b == kNoBlock) return false;
        Store_Address_Into_Managment_Block(s, m_entries[i].index, b);
    }
    uint32_t start = vm2::kGroupStart, index = 2;
    for (uint32_t g = 0; g < m_groups; ++g) {
        const uint32_t count = m_group_count[g];
        const uint32_t b = Assign_Dynamic_Region(s, count, start, m_group_end);
        if (b == kNoBlock) return false;
        m_dyn_blk[s][g] = b;
        Store_Address_Into_Managment_Block(s, index++, b);
        if (count > 1) Store_Address_Into_Managment_Block(s, index++, b + count);
        if (g + 1 == m_groups) Store_Address_Into_Managment_Block(s, index++, b + count);
        start = b + count;
    }
    uint8_t* page = m_mgmt_page_p[s];
    Store_ECC_Into_Managment_Block(s, 0, tools_calculate_ecc(page, 128));
    for (uint32_t r = 0; r < m_data_count; ++r) {
        const uint32_t base = m_data_base + vm2::kRegionBlocks * r;
        const uint32_t head = base + vm2::kRegionHead;
        const uint32_t j = Assign_Dynamic_Region(s, 2, base, head);
        const uint32_t k = j == kNoBlock ? kNoBlock : Assign_Dynamic_Region(s, 2, j + 2, head);
        const uint32_t g = Search_Valid_Block(s, head, n);
        const uint32_t g1 = g == kNoBlock ? kNoBlock : Search_Valid_Block(s, g + 1, n);
        if (k == kNoBlock || g1 == kNoBlock) return false;
        m_region_pair_blk[s][r][0] = j;
        m_region_pair_blk[s][r][1] = k;
        const uint32_t entries[6] = {j, k, head, g, g1, base + vm2::kRegionBlocks};
        for (uint32_t t = 0; t < 6; ++t) Store_Address_Into_Managment_Block(s, 100 + 6 * r + t, entries[t]);
    }
    Store_ECC_Into_Managment_Block(s, 1, tools_calculate_ecc(page + 128, 128));
    for (uint32_t k = 0; k < m_bad_blk_count[s] && k < ListEntries(); ++k)
        Store_Address_Into_Managment_Block(s, 200 + k, m_bad_blk_list[s][k].bad_blk_num);
    return true;
}

int Voicemate2Core::BadBlocksReadNotify() {
    int r = BadBlockMgr::BadBlocksReadNotify();
    if (r != 0) return r;
    m_cache_blk = kNoBlock;
    // The list has its place up to the page's end, 200 entries at most.
    uint32_t room = (m_mgmt_page_bytes - kFixedBytes) / 4;
    if (room > vm2::kListMax) room = vm2::kListMax;
    if (BadBlockLimitCheck(room) != 0) return 1;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_bad_blk_count[s] > room) {
            m_failed[s] = true;
            continue;
        }
        if (BuildPage(s)) continue;
        m_failed[s] = true;
        if (SocketFailPost(m_flashapi_p, s, FormatText(kShortText, static_cast<int>(SocketNumChange(s + 1)))) != 0)
            return 1;
    }
    RewriteTables();
    return 0;
}

void Voicemate2Core::WriteWord(const Patched* table, const Patched* ecc, int s, uint32_t off, uint32_t w) {
    const uint32_t copy = static_cast<uint32_t>(s) + 1;
    PutBE32(Cell(table->cell + table->stride * copy), off, w);
    uint8_t bytes[4];
    PutBE32(bytes, 0, w);
    PutBE32(Cell(ecc->cell + ecc->stride * copy), off, tools_calculate_ecc(bytes, 4));
}

void Voicemate2Core::RewriteTables() {
    if (m_workspace_p == nullptr) return;
    const uint32_t bm = MainBlockBytes();
    const uint32_t words = BlockBytes() / 4;
    // Every decision is made on the image's word, for every socket.
    for (uint32_t r = 0; r < m_data_count; ++r) {
        for (const auto& te : kTableOf) {
            const uint32_t base = m_data_base + vm2::kRegionBlocks * r;
            const Patched* table = FindPatched(base + kPatchedOffset[te[0]]);
            const Patched* ecc = FindPatched(base + kPatchedOffset[te[1]]);
            const uint8_t* image = Cell(table->cell);
            for (uint32_t o = 0; o < words; ++o) {
                const uint32_t w = GetBE32(image, 4 * o);
                const uint32_t b = w / bm;
                // An empty word, or one addressing no block, keeps its value.
                if (w == kEmptyWord || b >= m_dev_blocks) continue;
                uint32_t phys[MAX_SOCKET_NUM];
                LayoutTranslate(b, phys);
                for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
                    if (m_failed[s] || phys[s] == kNoBlock || phys[s] == b) continue;
                    WriteWord(table, ecc, s, 4 * o, phys[s] * bm + (w - b * bm));
                }
            }
        }
    }
    for (uint32_t i = 0; i < m_nmoved; ++i) {
        const Patched* table = FindPatched(m_moved[i].table);
        const Patched* ecc = FindPatched(m_moved[i].ecc);
        const uint8_t* image = Cell(table->cell);
        for (uint32_t o = 0; o < words; ++o) {
            const uint32_t w = GetBE32(image, 4 * o);
            if (w == kEmptyWord) continue;
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
                const uint32_t to = m_dyn_blk[s][m_moved[i].group] + 2;
                if (m_failed[s] || to == w / bm) continue;
                WriteWord(table, ecc, s, 4 * o, to * bm + w % bm);
            }
        }
    }
}
