// The GBBM family's shared code: areas, reservoir allocation, translation,
// the page generator and the serving of control pages.
#include "bbm/gbbm/GbbmCore.h"

#include <cstring>

#include "bbm/SchemeHelpers.h"
#include "bbm/UBARBAAreaCheck.h"
#include "ecc/hamming.h"
#include "platform/ose.h"

namespace {
const char kFile[] = __FILE__;
const char kUnderDevelopment[] = "Under development.";
const char kNotDefinedSpare[] = "Not defined spare area.";
}  // namespace

using namespace gbbm;

// Keeps a reference to the Variant, not a copy, so the Variant must outlive this object. Every
// control block starts as kNoBlock until CalculateReplacementBlks assigns it, and the page buffers
// stay null until SetUpBuffers runs.
GbbmCore::GbbmCore(const Variant& v, BB_SCHEME_CTOR_PARAMS)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS), m_bus_width(dev_word_bits), m_v(v) {
    for (auto& socket : m_ctrl)
        for (uint32_t& b : socket) b = kNoBlock;
}

GbbmCore::~GbbmCore() = default;

const uint8_t* GbbmCore::KindBuffer(int kind, int socket) const {
    // Answered before the range checks because the shared empty map has no slot in m_kind; the
    // socket number plays no part here.
    if (kind == kULock2 && m_v.emptyMap) return m_empty;
    if (kind < 0 || kind >= m_v.kinds || socket < 0 || socket >= MAX_SOCKET_NUM) return nullptr;
    return m_kind[kind][socket];
}

// ---------------------------------------------------------------- Initialize

uint32_t GbbmCore::Required(const char* name, int line) {
    return SFValueGetRequired(name, 0, 0xFFFFFFFFu, static_cast<uint16_t>(line), kFile);
}

void GbbmCore::RefuseSmallRba(uint32_t rbaSize) {
    // An RBA of exactly K blocks passes; it holds the control blocks and leaves no block for
    // replacements.
    if (rbaSize < m_v.controlBlocks) {
        const std::string text =
            FormatText("RBA area too small: %u blocks, the control blocks need %u", rbaSize, m_v.controlBlocks);
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, text.c_str());
    }
}

void GbbmCore::PostAreaLines() {
    m_flashapi_p->EvtLogPost(
        FormatText("m_usRBAStartNo=%u, m_usRBABlkAmount=%u", m_usRBAStartNo, m_usRBABlkAmount).c_str());
    m_flashapi_p->EvtLogPost(FormatText("m_usUBAStartNo=%u", m_usUBAStartNo).c_str());
    m_flashapi_p->EvtLogPost(FormatText("m_UnlockedAreaStartBlk=%u", m_UnlockedAreaStartBlk).c_str());
}

void GbbmCore::CheckAreas() {
    // The block count set at the end of this method is the base for translation, sector selection
    // and page serving, so those need CheckAreas to have run first.
    const UbaRbaGbbmOption gbbm{m_UnlockedAreaStartBlk};
    UBARBAAreaCheck(m_flashapi_p, m_image_blocks, m_dev_blocks, m_usUBAStartNo, m_usRBAStartNo, m_usRBABlkAmount,
                    __LINE__, kFile, &gbbm);
    // The checks leave R > U; an image too short for U and S would make the
    // data-block count wrap.
    if (static_cast<uint64_t>(m_usUBAStartNo) + m_usRBABlkAmount > m_image_blocks)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "Image blks fewer than UBA start plus RBA blocks");
    // The image length counts the U blocks before the data and the S blocks of the RBA. With an
    // image of 1,024 blocks, S = 24 and U = 0, the data blocks are 0 to 999 and the control blocks
    // start at logical 1,000.
    m_data_blocks = m_image_blocks - m_usRBABlkAmount - m_usUBAStartNo;
}

void GbbmCore::SelectV20() {
    // Program and erase both use logical numbers here, unlike SelectV22, which erases by physical
    // number.
    for (uint32_t b = NumBlocksReadGet(); b < NumBlocksProgGet(); ++b) {
        m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, b, 1);
        m_flashapi_p->SectorEnableSet(SECTOR_OP_ERASE, b, 1);
    }
    m_flashapi_p->SectorEnableUpdate();
}

void GbbmCore::SelectV22() {
    // Programming walks logical blocks, erase physical ones: the control
    // blocks are logical N .. N + 5 and lie in R .. R + 5 and above.
    for (uint32_t k = 0; k < m_v.controlBlocks; ++k) {
        m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, m_data_blocks + k, 1);
        m_flashapi_p->SectorEnableSet(SECTOR_OP_ERASE, m_usRBAStartNo + k, 1);
    }
    m_flashapi_p->SectorEnableUpdate();
}

void GbbmCore::SetUpBuffers(uint8_t* const (*kindsAt)[MAX_SOCKET_NUM]) {
    const size_t psz = m_page_sz_bytes;
    // This count must match the pages cut off below: one compose page per socket, the FF page, the
    // empty map if the variant has one, and the kind buffers unless the caller supplies them. A
    // buffer added below without a page here would run past the heap.
    const size_t pages = MAX_SOCKET_NUM + 1u + (m_v.emptyMap ? 1u : 0u) +
                         (kindsAt == nullptr ? static_cast<size_t>(m_v.kinds) * MAX_SOCKET_NUM : 0u);
    // All pointers set below point into this vector, so resizing it later would leave them
    // dangling.
    m_heap.assign(pages * psz, 0xFF);
    uint8_t* p = m_heap.data();
    for (uint8_t*& c : m_compose) {
        c = p;
        p += psz;
    }
    m_ff = p;
    p += psz;
    if (m_v.emptyMap) {
        m_empty = p;
        p += psz;
    }
    for (int k = 0; k < m_v.kinds; ++k) {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (kindsAt != nullptr) {
                m_kind[k][s] = kindsAt[k][s];
                // Buffers at given addresses lie outside m_heap, so the fill above does not reach
                // them. Each must have room for a whole page, main area and spare.
                std::memset(m_kind[k][s], 0xFF, psz);
            } else {
                m_kind[k][s] = p;
                p += psz;
            }
        }
    }
}

// ---------------------------------------------------------------- allocation

int GbbmCore::CalculateReplacementBlks() {
    // Example with K = 6, two lower blocks, R = 1000, D = 1024 and no bad RBA block: control
    // blocks 0 to 3 are 1000 to 1003, block 4 is 1023 and block 5 is 1022. The cursors then start
    // at up = 1004 and down = 1021, so the first bad locked block gets 1021 and the first bad
    // unlocked one 1004.
    const uint32_t D = m_dev_blocks, R = m_usRBAStartNo, L = m_UnlockedAreaStartBlk;
    const int K = m_v.controlBlocks, upper = K - m_v.lowerBlocks;
    auto overflow = [this] { m_flashapi_p->ErrorRaise(ALGERR_INCOMPATIBLE, __LINE__, kFile, "RBA table overflow"); };
    int result = 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint32_t* ctrl = m_ctrl[s];
        // Cleared first so that a socket skipped below does not keep control blocks from an
        // earlier power-up.
        for (int k = 0; k < K; ++k) ctrl[k] = kNoBlock;
        if (m_bad_blk_count[s] > m_blk_bad_max) {
            result |= FailSocketOnce(
                s, FormatText("Reserved block array too small, need:%u blocks on DUT%d \n", m_bad_blk_count[s], s + 1));
            continue;
        }
        // The lower control blocks from the device end down, the upper ones
        // from the RBA start up; the cursors start next to them.
        for (int i = 0; i < m_v.lowerBlocks; ++i)
            ctrl[upper + i] = GoodBlockDown(s, D - 1, static_cast<uint32_t>(i), R);
        for (int i = 0; i < upper; ++i) ctrl[i] = GoodBlockUp(s, R, static_cast<uint32_t>(i), D);
        for (int k = 0; k < K; ++k)
            if (ctrl[k] == kNoBlock) overflow();
        // The lower blocks are stored from the highest down, so the last of them is the lowest
        // block taken at the device end. The cursors are signed 64-bit so that stepping down past
        // block 0 gives a negative number instead of wrapping.
        int64_t down = static_cast<int64_t>(ctrl[K - 1]) - 1;
        int64_t up = static_cast<int64_t>(ctrl[upper - 1]) + 1;

        // Replacements are handed out in list order, and each one moves its cursor past the block
        // just taken, so no two bad blocks share a replacement.
        const uint32_t n = Listed(s);
        for (uint32_t i = 0; i < n; ++i) {
            BadBlkTable& e = m_bad_blk_list[s][i];
            const uint32_t b = e.bad_blk_num;
            if (b < m_v.mappedFrom) continue;  // the XSR boot area: no replacement
            if (b < L) {
                // The cursor is tested before the cast to unsigned, because it may already have
                // moved below the RBA.
                const uint32_t rep = down < R ? kNoBlock : GoodBlockDown(s, static_cast<uint32_t>(down), 0, R);
                if (rep == kNoBlock) overflow();
                e.rep_blk_num = rep;
                down = static_cast<int64_t>(rep) - 1;
            } else if (b < R) {
                const uint32_t rep = up >= D ? kNoBlock : GoodBlockUp(s, static_cast<uint32_t>(up), 0, D);
                if (rep == kNoBlock) overflow();
                e.rep_blk_num = rep;
                up = static_cast<int64_t>(rep) + 1;
            } else {
                // A bad block inside the RBA needs no replacement: the searches above pass over it
                // when they pick good blocks. Mapping it to itself gives the entry a defined
                // value.
                e.rep_blk_num = b;
            }
        }
        // The blocks handed out upwards must stay below those handed out
        // downwards.
        if (up - 1 >= down + 1) overflow();
        if (K == kMaxControl)
            dbgprintf(" m_first_UPCB_blk[%d] = %u m_first_LPCB_blk[%d] = %u\n", s, ctrl[2], s, ctrl[4]);
    }
    return result;
}

// Control blocks come from the per-socket table. Data blocks are moved up by U, moved past the RBA
// if they reach it, and then replaced per socket. Needs the results of CheckAreas and
// CalculateReplacementBlks.
int GbbmCore::BlockNumTranslate(uint32_t logical, uint32_t* phys) {
    if (logical > NumBlocksProgGet()) m_flashapi_p->ErrorRaise(ALGERR_BLOCK_RANGE, __LINE__, kFile, nullptr);
    if (logical >= m_data_blocks) {
        const uint32_t k = logical - m_data_blocks;
        if (k >= m_v.controlBlocks) m_flashapi_p->ErrorRaise(ALGERR_BLOCK_RANGE, __LINE__, kFile, nullptr);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_ctrl[s][k];
        return 0;
    }
    uint64_t p = static_cast<uint64_t>(logical) + m_usUBAStartNo;
    // With U = 0, R = 1000 and S = 20, logical block 999 stays 999 while 1000 becomes 1020. If the
    // RBA ends at the device end, the jump lands beyond the device and the next check raises the
    // error.
    if (m_usUBAStartNo <= m_usRBAStartNo && m_usRBAStartNo <= p) p += m_usRBABlkAmount;
    if (p >= m_dev_blocks)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "effective block number exceeds device size");
    // The replacement comes after the range check, since the bad-block list holds physical
    // numbers.
    TranslateData(static_cast<uint32_t>(p), phys);
    return 0;
}

// If socket 1 lists block 37 with replacement 1021, that socket gets 1021 and a socket without the
// entry keeps 37. The first matching entry decides.
void GbbmCore::TranslateData(uint32_t block, uint32_t* phys) const {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        phys[s] = block;
        const uint32_t n = Listed(s);
        for (uint32_t i = 0; i < n; ++i) {
            if (m_bad_blk_list[s][i].bad_blk_num == block) {
                phys[s] = m_bad_blk_list[s][i].rep_blk_num;
                break;
            }
        }
    }
}

uint32_t GbbmCore::NumWordsProgPerPageGet(uint32_t blk, uint32_t page) {
    (void)page;
    // Control pages keep their spare even when spare programming is off, because FinishPage puts
    // markers and codes there.
    if (m_prog_spare_area == 0 && blk < m_data_blocks) return m_page_size;
    return m_page_size + m_spare_sz_words;
}

uint32_t GbbmCore::NumWordsReadPerPageGet(uint32_t blk, uint32_t page) {
    (void)blk, (void)page;
    // The block number does not matter here: NumBlocksReadGet ends reading at the data blocks, so
    // control pages are outside the read range.
    return m_page_size + (m_prog_spare_area != 0 ? m_spare_sz_words : 0u);
}

// ---------------------------------------------------------------- generator

int GbbmCore::FailSocket(int socket, const std::string& text) {
    // Through MgrLogMsg: a line longer than the event log's 85 characters
    // goes on in a second line.
    std::vector<char> line(text.begin(), text.end());
    // The size passed on includes this terminating zero.
    line.push_back('\0');
    MgrLogMsg(line.data(), static_cast<int>(line.size()));
    return SocketFailPost(m_flashapi_p, socket, "", FailLine::None);
}

int GbbmCore::FailSocketOnce(int socket, const std::string& text) {
    // Socket 2 uses bit 0x04. The bit also outlives the report: PCBBufferGenerate reads it to
    // leave that socket's pages erased, even when the host's answer lets the run go on. A repeated
    // call returns 0 and so adds no failure to the caller's result.
    const uint8_t bit = static_cast<uint8_t>(1u << socket);
    if ((m_reported & bit) != 0) return 0;
    m_reported |= bit;
    return FailSocket(socket, text);
}

int GbbmCore::BadBlocksReadNotify() {
    int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0) return result;
    // The marks are cleared only here, so BeforeBuild and the generator share one set per
    // power-up. Calling PCBBufferGenerate on its own keeps the marks of the last power-up.
    m_reported = 0;
    result = BeforeBuild();
    if (result != 0) return result;
    return PCBBufferGenerate();
}

bool GbbmCore::Swap16() { return m_dev_word_size == 2 && m_flashapi_p->InfoValueGet(INFO_NATIVE_BYTE_ORDER) == 0; }

uint32_t GbbmCore::MapSectorsHeld() const {
    // A 512-word page keeps sector 0 alone (its 16-bit form serves bytes
    // 0-511 twice); larger pages as many as the main area and the variant
    // allow.
    if (m_page_size <= 512) return 1;
    const uint32_t fit = m_mainarea_sz_bytes / kSector;
    return fit < m_v.mapSectors ? fit : m_v.mapSectors;
}

uint32_t GbbmCore::MapCapacity() const {
    // At most two sectors take entries, even where four carry the marker. The caller compares this
    // with the socket's whole bad-block count, although the entries are split between the locked
    // and the unlocked map.
    const uint32_t sectors = MapSectorsHeld();
    return kMapEntries * (sectors < 2 ? sectors : 2u);
}

int GbbmCore::PCBBufferGenerate() {
    // The order matters: the partition page needs the entries prepared here, the headers name
    // control blocks, and the maps hold replacement numbers, so both steps must come before any
    // page is built.
    PrepareBuild();
    int result = CalculateReplacementBlks();
    if (result != 0) return result;
    const bool swap16 = Swap16();
    if (m_v.emptyMap) {
        std::memset(m_empty, 0xFF, m_page_sz_bytes);
        // A count of 0 writes just the marker into the first sector and leaves the rest 0xFF. No
        // list is read, so the null pointer is not used.
        PutMap(m_empty, 1, nullptr, 0, 0, 0, 0);
        FinishPage(kULock2, m_empty, swap16);
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        // Every build starts from erased buffers: each power-up gives the
        // same pages.
        for (int k = 0; k < m_v.kinds; ++k) std::memset(m_kind[k][s], 0xFF, m_page_sz_bytes);
        // A socket that failed during allocation has no control blocks, so headers built for it
        // would name kNoBlock. Its pages stay all 0xFF instead.
        if ((m_reported & (1u << s)) != 0) continue;
        if (m_bad_blk_count[s] > MapCapacity()) {
            result |= FailSocketOnce(
                s, FormatText("Map table is too small for %u blocks on DUT%d \n", m_bad_blk_count[s], s + 1));
            continue;
        }
        BuildSocket(s, swap16);
    }
    return result;
}

void GbbmCore::BuildSocket(int socket, bool swap16) {
    for (int k = 0; k < m_v.kinds; ++k) {
        // The content must be complete before FinishPage, which computes the spare codes from it.
        KindContent(k, socket, m_kind[k][socket]);
        FinishPage(k, m_kind[k][socket], swap16);
    }
}

// Writes into a buffer already filled with 0xFF; a kind without content here stays blank in its
// main area. The two maps split the list at L: the unlocked map takes L up to R, the locked map
// takes mappedFrom up to L, and bad blocks inside the RBA appear in neither.
void GbbmCore::KindContent(int kind, int socket, uint8_t* buf) {
    const uint32_t* ctrl = m_ctrl[socket];
    const uint32_t n = Listed(socket);
    const BadBlkTable* list = m_bad_blk_list[socket];
    switch (kind) {
    case kULock:
    case kULock2: PutHeader(buf, "ULOCKPCH", ctrl[m_v.partner[kind]]); break;
    case kLock: PutHeader(buf, "LOCKPCHD", ctrl[m_v.partner[kind]]); break;
    case kPart:
        if (m_v.partitionPage) PutPartitionPage(buf, m_v.partitionVersion, m_part_entries, m_part_table);
        break;
    case kUbmp: PutMap(buf, MapSectorsHeld(), list, n, m_UnlockedAreaStartBlk, m_usRBAStartNo, m_usRBAStartNo); break;
    case kLbmp: PutMap(buf, MapSectorsHeld(), list, n, m_v.mappedFrom, m_UnlockedAreaStartBlk, m_usRBAStartNo); break;
    default: break;
    }
}

void GbbmCore::RaiseNoLayout(int line) {
    if (m_page_size == 256) m_flashapi_p->ErrorRaise(ALGERR_INCOMPATIBLE, line, kFile, kUnderDevelopment);
    dbgprintf("m_page_size = %u\n", m_page_size);
    m_flashapi_p->ErrorRaise(ALGERR_INCOMPATIBLE, line, kFile, kNotDefinedSpare);
}

void GbbmCore::FinishPage(int kind, uint8_t* buf, bool swap16) {
    uint8_t* spare = buf + m_mainarea_sz_bytes;
    auto notDefined = [this] { RaiseNoLayout(__LINE__); };
    // Every layout writes into the first 16 spare bytes (22 for the 16-bit
    // FE rule); a smaller spare has no layout.
    const uint32_t need = (m_page_size == 512 && m_dev_word_size == 2 && m_v.spare16 == Spare16::FE) ? 22u : 16u;
    switch (m_page_size) {
    case 512:
        if (m_spare_sz_bytes < need) notDefined();
        // Pages of 8-bit devices take the small spare whatever spare16 says; that setting only
        // chooses among the 16-bit forms. With AllFF the spare stays erased.
        if (m_dev_word_size == 1 || m_v.spare16 == Spare16::Small) {
            PutSmallSpare(buf, spare, kind, m_usRBAStartNo, m_dev_blocks, m_pages_per_blk);
        } else if (m_v.spare16 == Spare16::FE) {
            spare[5] = 0xFE;
            spare[21] = 0xFE;
        }
        break;
    case 1024:
    case 2048:
        if (m_spare_sz_bytes < need) notDefined();
        if (m_v.lastSpecialKind != 0xFF && kind > m_v.lastSpecialKind) {
            dbgprintf("special_block = %d\n", kind);
            m_flashapi_p->ErrorRaise(ALGERR_INCOMPATIBLE, __LINE__, kFile, "Not a special block.");
        }
        PutLargeSpare(buf, spare, m_v.large, m_dev_word_size);
        break;
    default: notDefined();
    }
    // The exchange comes last and covers main area and spare together, so the codes are computed
    // over the bytes in their original order. Running it twice on one buffer would undo it.
    if (swap16) BBMgr_SwapEndian(buf, m_page_sz_bytes, nullptr, 16);
}

// ---------------------------------------------------------------- serving

ServeTable GbbmCore::TableForGeometry() {
    auto notDefined = [this] { RaiseNoLayout(__LINE__); };
    ServeTable t{nullptr, 0};
    switch (m_page_size) {
    case 512: t = m_dev_word_size == 2 ? m_v.w512x16 : m_v.w512x8; break;
    case 1024: t = m_v.w1024; break;
    case 2048: t = m_v.w2048; break;
    default: notDefined();
    }
    if (t.rules == nullptr) m_flashapi_p->ErrorRaise(ALGERR_INCOMPATIBLE, __LINE__, kFile, kUnderDevelopment);
    // Composed pages are four 512-byte sectors and four 16-byte chunks.
    if (m_page_size != 512 && (m_mainarea_sz_bytes != 4 * kSector || m_page_sz_bytes < 4 * (kSector + 16)))
        notDefined();
    return t;
}

// The image source is not resolved here and would yield the FF page, so callers must handle
// kSrcImage before calling.
uint8_t* GbbmCore::Source(uint8_t src, int socket) const {
    if (src < kMaxKinds) return m_kind[src][socket];
    return src == kSrcEmpty ? m_empty : m_ff;
}

const uint8_t* GbbmCore::ComposeImage(uint32_t k, uint32_t page, ImagePageInfo& ipi) {
    // A local mode and pointer array keep the base call from changing what the caller will report
    // for the composed page. Only ipi passes through, and the one page returned serves all
    // sockets.
    DATA_MODE_E mode = DATA_MODE_GANG;
    uint8_t* data[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    BadBlockMgr::PageDataGet(m_data_blocks + k, page, mode, data, ipi);
    return data[0];
}

void GbbmCore::Compose(const ServeRule& r, int socket, const uint8_t* image, uint8_t* out) {
    // The image pointer must be valid whenever a piece names kSrcImage; PageDataGet fetches it in
    // that case.
    const uint32_t main = m_mainarea_sz_bytes;
    for (uint32_t j = 0; j < 4; ++j) {
        uint8_t* sector = out + kSector * j;
        const Piece& sp = r.sector[j];
        if (sp.src == kSrcImage) {
            std::memcpy(sector, image + kSector * sp.part, kSector);
        } else if (sp.part == kMarker) {
            // Keeps the map's marker but drops its entries, which gives a sector that reads as a
            // map without entries.
            std::memcpy(sector, Source(sp.src, socket), 4);
            std::memset(sector + 4, 0xFF, kSector - 4);
        } else {
            std::memcpy(sector, Source(sp.src, socket) + kSector * sp.part, kSector);
        }
        uint8_t* chunk = out + main + 16 * j;
        const Piece& cp = r.chunk[j];
        std::memcpy(chunk, cp.src == kSrcImage ? image + main + 16 * cp.part : Source(cp.src, socket) + main, 16);
        // The code is computed again from the sector as it now stands, because a sector moved from
        // another position or cut down to its marker no longer fits the code in its buffer's
        // spare. With a main area of 2,048 bytes, the code of sector 1 lands at bytes 2,072 to
        // 2,074. FF sectors keep the chunk as copied.
        if (r.code && sp.src != kSrcFF) {
            uint8_t code[3];
            EccGen3(sector, true, code);
            std::memcpy(chunk + 8, code, sizeof code);
        }
    }
    // The compose buffers are reused from page to page, so spare bytes after the four chunks must
    // be reset or they would keep old content.
    if (m_page_sz_bytes > main + 64) std::memset(out + main + 64, 0xFF, m_page_sz_bytes - main - 64);
}

// The pointers handed out refer to buffers this object owns. Those to a compose buffer hold their
// content only until the next mirrored or composed page is served.
void GbbmCore::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) {
    if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk)
        m_flashapi_p->ErrorRaise(ALGERR_BLOCK_RANGE, __LINE__, kFile, nullptr);
    // Runs for data and control blocks alike, before any buffer is picked, so a variant can still
    // change its state for this page.
    BeforeServe(blk, page);
    if (blk < m_data_blocks) {
        BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
        return;
    }
    const uint32_t k = blk - m_data_blocks;
    if (m_v.controlBlocks == kMaxControl && blk == 511) dbgprintf("block_num = 511, blk_num = %u\n", k);
    const ServeTable t = TableForGeometry();
    const ServeRule* rule = nullptr;
    // The first matching rule wins, so a rule for a single page must stand before a wider one that
    // also covers it. The rule's last page is a byte, so pages from 256 up match no rule and get
    // the FF page.
    for (uint32_t i = 0; i < t.count && rule == nullptr; ++i) {
        const ServeRule& r = t.rules[i];
        if (r.ctrl == k && r.first <= page && page <= r.last) rule = &r;
    }
    if (rule == nullptr) {  // pages no rule names: the FF page
        mode = DATA_MODE_GANG;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data_pp[s] = m_ff;
        return;
    }
    switch (rule->how) {
    case How::Buffer:
        mode = rule->mode;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data_pp[s] = Source(rule->sector[0].src, s);
        return;
    case How::Image: BadBlockMgr::PageDataGet(m_data_blocks + k, page, mode, data_pp, ipi); return;
    case How::Mirror:
        mode = DATA_MODE_SET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            // Mirroring works on a copy, so the generated buffer stays as built for later pages.
            // The whole page is copied first to bring the spare along.
            std::memcpy(m_compose[s], Source(rule->sector[0].src, s), m_page_sz_bytes);
            std::memcpy(m_compose[s] + kSector, m_compose[s], kSector);
            data_pp[s] = m_compose[s];
        }
        return;
    case How::Compose: {
        bool needsImage = false;
        // Chunks are checked as well as sectors, since a rule may take only spare bytes from the
        // image. Without an image piece, nothing is fetched and ipi is left alone.
        for (int j = 0; j < 4; ++j)
            needsImage = needsImage || rule->sector[j].src == kSrcImage || rule->chunk[j].src == kSrcImage;
        const uint8_t* image = needsImage ? ComposeImage(k, page, ipi) : nullptr;
        mode = DATA_MODE_SET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            Compose(*rule, s, image, m_compose[s]);
            // Runs after the codes are written, so a fixup that alters a coded sector must also
            // renew its code.
            ComposedFixup(k, page, s, m_compose[s]);
            data_pp[s] = m_compose[s];
        }
        return;
    }
    }
}
