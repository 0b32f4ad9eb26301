/*
 * Keeps, for each socket, a map from logical to physical blocks, reads little-endian fields out of
 * the image, and fills the pages that depend on where blocks landed. CommonInit must run first,
 * since it allocates the maps and the page buffer. Placement routines then write the maps through
 * MapSet, and the page builders read them back through MapAt or Location, with kNoBlock standing
 * for a block that has no place. Spare codes and checksums are computed from the page as it
 * stands, so a page's contents must be complete before its spare is built.
 */
#include "bbm/mtk/MtkCommon.h"

#include <cstring>

#include "bbm/ByteFields.h"
#include "bbm/SchemeHelpers.h"
#include "ecc/hamming.h"

namespace {
const char kFile[] = __FILE__;
}

// Answers 0 even when a socket has no block for this logical number; the caller sees that only as
// kNoBlock in phys.
int BBMgr_MTK_Common::BlockNumTranslate(uint32_t logical, uint32_t* phys) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = MapAt(s, logical);
    return 0;
}

uint32_t BBMgr_MTK_Common::NumBlocksProgGet() {
    // The comparison keeps the unsigned subtraction from wrapping when the bad-block allowance is
    // as large as the device.
    return m_blk_bad_max < m_dev_blocks ? m_dev_blocks - m_blk_bad_max : 0;
}

uint32_t BBMgr_MTK_Common::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_MTK_Common::CommonInit(int line, const char* file) {
    const uint32_t m = MainBytes();
    // A 2048-byte page needs 64 spare bytes because the layouts below put the fourth sector's code
    // at spare offset 56.
    if (m < 512 || m % 512 != 0 || m_spare_sz_bytes < 16 || (m == 2048 && m_spare_sz_bytes < 64))
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, line, file, "Not supported NAND GEOMETRY ");
    // A buffer already held is kept with its contents, so a second call does not reset the maps;
    // ClearMaps does that.
    if (!m_map.Held())
        m_map.Alloc(m_flashapi_p, 4 * m_dev_blocks, line, file, "Unable to allocate map memory", HostBuffer::Fill::FF);
    if (!m_pageBuf.Held())
        m_pageBuf.Alloc(m_flashapi_p, m_page_sz_bytes, line, file, "Unable to allocate page memory",
                        HostBuffer::Fill::FF);
}

uint32_t BBMgr_MTK_Common::MapAt(int s, uint32_t logical) const {
    const uint32_t* map = Map(s);
    return (map != nullptr && logical < m_dev_blocks) ? map[logical] : kNoBlock;
}

void BBMgr_MTK_Common::MapSet(int s, uint32_t logical, uint32_t phys) {
    uint32_t* map = Map(s);
    // A physical number outside the device is stored as kNoBlock, so readers need to test for that
    // one value only. A logical number outside the device is dropped.
    if (map != nullptr && logical < m_dev_blocks) map[logical] = phys < m_dev_blocks ? phys : kNoBlock;
}

void BBMgr_MTK_Common::ClearMaps() {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (m_map[s] != nullptr) std::memset(m_map[s], 0xFF, m_map.Size());
}

void BBMgr_MTK_Common::SkipMap(uint32_t logical, uint32_t position) {
    uint32_t phys[MAX_SOCKET_NUM];
    SkipWalk(position, phys, 0);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) MapSet(s, logical, phys[s]);
}

// Puts count logical blocks on successive good blocks and answers the position after the last one,
// so calls can be chained. From 10 with block 11 bad, three blocks go to 10, 12 and 13 and the
// answer is 14. On kNoBlock the entries placed so far stay in the map.
uint32_t BBMgr_MTK_Common::PlaceUpwards(int s, uint32_t first, uint32_t count, uint32_t from) {
    uint32_t pos = from;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t blk = GoodBlockUp(s, pos, 0, m_dev_blocks);
        if (blk == kNoBlock) return kNoBlock;
        MapSet(s, first + k, blk);
        pos = blk + 1;
    }
    return pos;
}

int64_t BBMgr_MTK_Common::HighestMapped(int s, uint32_t first, uint32_t end) const {
    // Signed, so that -1 for "nothing mapped" stays distinct from physical block 0.
    int64_t v = -1;
    for (uint32_t l = first; l < end && l < m_dev_blocks; ++l) {
        const uint32_t p = MapAt(s, l);
        if (p != kNoBlock && static_cast<int64_t>(p) > v) v = p;
    }
    return v;
}

// ---- Spare layouts ----

void BBMgr_MTK_Common::SpareAreaV1(uint8_t* page, bool region, uint32_t value, const SpareStyle& st) const {
    const uint32_t m = MainBytes();
    uint8_t* spare = page + m;
    const bool big = st.fourSectorsByMainBytes ? m == 2048 : m_page_size == 2048;
    if (!region) {
        // Sector codes go to spare offsets 44, 48, 52 and 56, or to 8 on a small page. They must
        // be in place before the checksum, which sums them too.
        if (big)
            for (uint32_t i = 0; i < 4; ++i) GetECCVal(page + 512 * i, spare + 44 + 4 * i);
        else GetECCVal(page, spare + 8);
        // The spare checksum: LE16 sum of every spare unit but the last.
        const uint32_t units = m_spare_sz_bytes / 2;
        // With 64 spare bytes, units 0 to 30 are summed and the low 16 bits go to byte 62; with 16
        // bytes, units 0 to 6 go to byte 14.
        uint32_t sum = 0;
        for (uint32_t k = 0; k + 1 < units; ++k) sum += GetLE16(spare, 2 * k);
        PutLE16(spare, 2 * (units - 1), sum & 0xFFFFu);
        return;
    }
    // Region pages get no checksum. Their codes start at spare offsets 8 and 24 (also 40 and 56
    // with all sectors), which leaves bytes 4 to 7 for the value.
    if (big) {
        const uint32_t sectors = st.v1RegionAllSectors ? 4 : 2;
        for (uint32_t i = 0; i < sectors; ++i) GetECCVal(page + 512 * i, spare + 8 + 16 * i);
        if (st.v1RegionValue) PutLE32(spare, 4, value);
    } else {
        GetECCVal(page, spare);
        if (st.v1RegionValue) PutLE32(spare, 12, value);
    }
}

void BBMgr_MTK_Common::SpareAreaV2(uint8_t* page, bool region, const SpareStyle& st) const {
    const uint32_t m = MainBytes();
    uint8_t* spare = page + m;
    const bool big = st.fourSectorsByMainBytes ? m == 2048 : m_page_size == 2048;
    // A region page has codes for its first 1024 bytes only, unless the style asks for all four
    // sectors.
    const uint32_t sectors = !big ? 1 : (region && !st.v2RegionAllSectors) ? 2 : 4;
    for (uint32_t i = 0; i < sectors; ++i) {
        // Each 512-byte sector has two codes, one per 256-byte half: sector 1 uses spare offsets
        // 24 and 27. On region pages a third at 30 covers the spare bytes from 16, so those must
        // be final before this call.
        const uint32_t base = big ? 16 * i + 8 : 8;
        make_ecc_256_ECC2(spare + base, page + 512 * i);
        make_ecc_256_ECC2(spare + base + 3, page + 512 * i + 256);
        if (region) make_ecc_8_ECC2(spare + base + 6, spare + base - 8);
    }
}

// ---- Image access ----

uint64_t BBMgr_MTK_Common::ImageBytes() const {
    // The size arrives as decimal text; parsing stops at the first non-digit. No text gives 0,
    // which makes every ImageRead answer 0 bytes.
    const char* text = m_flashapi_p->InfoStrGet(INFO_IMAGE_SIZE);
    uint64_t size = 0;
    if (text == nullptr) return 0;
    while (*text == ' ') ++text;
    for (; *text >= '0' && *text <= '9'; ++text) {
        size = size * 10 + static_cast<uint64_t>(*text - '0');
        if (size > 0xFFFFFFFFFFull) size = 0xFFFFFFFFFFull;  // beyond any device; never wraps
    }
    return size;
}

uint32_t BBMgr_MTK_Common::ImageRead(uint64_t offset, uint8_t* dst, uint32_t n) const {
    const uint64_t size = ImageBytes();
    if (offset >= size || n == 0) return 0;
    // Cuts the request at the image's end: with 1000 bytes, 8 bytes from offset 996 become 4.
    // Callers learn of a short read only from the returned count.
    const uint32_t want = size - offset < n ? static_cast<uint32_t>(size - offset) : n;
    void* p = dst;
    const uint32_t got = m_flashapi_p->ImageBufGet(offset, &p, want);
    return got < want ? got : want;
}

uint32_t BBMgr_MTK_Common::ImageLE32(uint64_t offset, bool swap16) const {
    // Zeroed first, so bytes past the image's end read as 0 instead of stack contents.
    uint8_t b[4] = {0, 0, 0, 0};
    ImageRead(offset, b, 4);
    // Exchanges the bytes within each 16-bit half, not the halves: 12 34 56 78 becomes 34 12 78
    // 56, read as 0x56781234.
    if (swap16) {
        std::swap(b[0], b[1]);
        std::swap(b[2], b[3]);
    }
    return GetLE32(b, 0);
}

// Turns a position counted in main bytes into an image offset by adding one spare area per full
// page before it. With 2048 + 64 byte pages, 5000 lies in page 2 and becomes 5128.
uint64_t BBMgr_MTK_Common::MainDataOffset(uint64_t q) const { return q + (q / MainBytes()) * m_spare_sz_bytes; }

uint32_t BBMgr_MTK_Common::MainDataLE32(uint64_t q, bool swap16) const {
    uint8_t b[4] = {0, 0, 0, 0};
    // Read bytewise because a value may straddle two pages: on 2048 + 64 byte pages, position 2046
    // takes offsets 2046, 2047, 2112 and 2113.
    for (uint32_t k = 0; k < 4; ++k) ImageRead(MainDataOffset(q + k), b + k, 1);
    if (swap16) {
        std::swap(b[0], b[1]);
        std::swap(b[2], b[3]);
    }
    return GetLE32(b, 0);
}

// ---- FMD 4 regions ----

void BBMgr_MTK_Common::CheckFsRegions(const FsRegions& fs, int line, const char* file) const {
    // The sums below are done in 64 bits, so large image values cannot wrap and pass as small
    // ones.
    const uint64_t dev = m_dev_blocks;
    if (static_cast<uint64_t>(fs.physStart) + 256ull * fs.regions > dev)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, line, file, "FS area exceeds device size.");
    // The extra fs.regions counts the map entries MapFsRegions adds after the logical blocks, one
    // pattern block per region.
    if (static_cast<uint64_t>(fs.logStart) + fs.logicalBlocks + fs.regions > dev)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, line, file, "FS logical blocks exceed device size.");
    if (fs.logicalBlocks > 244ull * fs.regions)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, line, file, "Too many FS logical blocks for the FS regions.");
}

uint32_t BBMgr_MTK_Common::BadBlocksIn(int s, uint64_t first, uint64_t end) const {
    const BadBlkTable* list = m_bad_blk_list[s];
    if (list == nullptr) return 0;
    const uint32_t n = m_bad_blk_count[s] < ListEntries() ? m_bad_blk_count[s] : ListEntries();
    uint32_t c = 0;
    // The range is half-open: a bad block at end belongs to the next range.
    for (uint32_t i = 0; i < n; ++i)
        if (first <= list[i].bad_blk_num && list[i].bad_blk_num < end) ++c;
    return c;
}

// Works in two passes: the first counts each region's bad blocks and maps its pattern block, the
// second places each logical block in the region its image value falls in. The bad counts stay in
// m_regionBad for RegionValue, so that buffer must already hold an entry per region.
int BBMgr_MTK_Common::MapFsRegions(int s, const FsRegions& fs, uint64_t valuesOffset, bool swap16) {
    uint32_t* bad = m_regionBad.As<uint32_t>(s);
    std::vector<int64_t> upTo(fs.regions);  // U(r)
    std::vector<uint32_t> placed(fs.regions, 0);
    int64_t sum = 0;
    for (uint32_t r = 0; r < fs.regions; ++r) {
        const uint32_t first = fs.physStart + 256u * r;
        bad[r] = BadBlocksIn(s, first, static_cast<uint64_t>(first) + 256);
        // Every bad block lowers the region's share of 244, and upTo holds the running total. With
        // 2 and 0 bad blocks the totals are 242 and 486, so value 241 belongs to region 0 and 242
        // to region 1.
        sum += 244 - static_cast<int64_t>(bad[r]);
        upTo[r] = sum;
        MapSet(s, fs.logStart + fs.logicalBlocks + r, GoodBlockUp(s, first, 0, first + 256));
    }
    const int shown = static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1));
    for (uint32_t l = 0; l < fs.logicalBlocks; ++l) {
        const uint32_t v = ImageLE32(valuesOffset + 4ull * l, swap16);
        uint32_t j = 0;
        while (j < fs.regions && upTo[j] <= static_cast<int64_t>(v)) ++j;
        if (j >= fs.regions)
            return SocketFailPost(
                m_flashapi_p, s,
                FormatText("FS map value %u of FS block %u is past the FS area on DUT%d \n", v, l, shown));
        // Each region counts the blocks placed in it: the c-th one goes to
        // the c-th good block after the pattern block, whatever the order of
        // the values.
        const uint32_t first = fs.physStart + 256u * j;
        // The count is raised before use because good block 0 of the region is its pattern block.
        // Repeated values still get different blocks.
        const uint32_t blk = GoodBlockUp(s, first, ++placed[j], first + 256);
        if (blk == kNoBlock)
            return SocketFailPost(m_flashapi_p, s,
                                  FormatText("Not enough good blocks in FS region %u on DUT%d \n", j, shown));
        MapSet(s, fs.logStart + l, blk);
    }
    return 0;
}

uint32_t BBMgr_MTK_Common::RegionValue(int s, uint32_t r) const {
    const uint32_t* bad = m_regionBad.As<uint32_t>(s);
    // 12 is 256 - 244, so the result is the number of the region's blocks outside its share: 3 bad
    // blocks give 15. Without a recorded count the answer is 12.
    return (bad != nullptr && r < m_regionBad.Size() / 4 ? bad[r] : 0) + 12;
}

// ---- FMD 5 regions ----

void BBMgr_MTK_Common::ReadFmd5Regions(uint32_t start, uint32_t length, uint32_t disk, bool tableBlocksBySize,
                                       bool swap16, std::vector<Fmd5Region>& out, int line, const char* file,
                                       const char* errorText) const {
    const auto fail = [&](const char* text) {
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, line, file, errorText != nullptr ? errorText : text);
    };
    const uint64_t blockMain = static_cast<uint64_t>(MainBytes()) * m_pages_per_blk;
    uint64_t offset = 0;
    // Regions lie back to back, and each header tells where the next one starts.
    while (offset < length) {
        // out is appended to, so the limit covers the regions of all disks read into the same
        // vector.
        if (out.size() >= 255) fail("Too many FS regions (256 or more).");
        Fmd5Region rg;
        const uint64_t r = start + offset;
        if (r >= m_dev_blocks) fail("FS region exceeds device size.");
        rg.block = static_cast<uint32_t>(r);
        rg.disk = disk;
        const uint64_t h = r * BlockBytes();
        rg.mapBlkOffset = ImageLE32(h + 0, swap16);
        rg.groupNum = ImageLE32(h + 4, swap16);
        rg.physicalBlkNum = ImageLE32(h + 8, swap16);
        rg.dataBlkNum = ImageLE32(h + 12, swap16);
        rg.rvdBlkStartAddr = ImageLE32(h + 20, swap16);
        rg.mappingTableSize = ImageLE32(h + 28, swap16);
        if (tableBlocksBySize) {
            // Rounds up to whole blocks: with 131072 main bytes per block, a table of 131073 bytes
            // takes 2.
            const uint64_t t = (rg.mappingTableSize + blockMain - 1) / blockMain;
            rg.tableBlocks = static_cast<uint32_t>(t > 0xFFFFu ? 0xFFFFu : t);
        }
        // Refusing zero table blocks also keeps span at 1 or more, without which the loop could
        // stay on one region.
        if (rg.groupNum == 0 || rg.groupNum > 256 || rg.dataBlkNum > rg.physicalBlkNum ||
            rg.rvdBlkStartAddr > rg.physicalBlkNum || rg.tableBlocks == 0)
            fail("FS region header is invalid.");
        const uint64_t span = static_cast<uint64_t>(rg.mapBlkOffset) + rg.tableBlocks + rg.dataBlkNum;
        if (r + span > m_dev_blocks) fail("FS region exceeds device size.");
        out.push_back(rg);
        offset += span;
    }
}

bool BBMgr_MTK_Common::Fmd5Entry(const Fmd5Region& rg, uint32_t x, bool swap16, uint32_t* entry) const {
    // On false, *entry is left untouched, whether x is past the region's blocks or the image ends
    // too early.
    if (x >= rg.physicalBlkNum) return false;
    const uint64_t off = static_cast<uint64_t>(rg.block) * BlockBytes() + 48 + 4ull * x;
    if (!ImageHolds(off, 4)) return false;
    *entry = ImageLE32(off, swap16);
    return true;
}

// ---- Generated pages ----

uint8_t* BBMgr_MTK_Common::PageCopy(int s, const uint8_t* image) {
    // Each socket has one buffer, so the next call for that socket overwrites the page returned
    // here. A null image gives an all-FF page.
    uint8_t* buf = m_pageBuf[s];
    std::memset(buf, 0xFF, m_page_sz_bytes);
    if (image != nullptr) std::memcpy(buf, image, m_page_sz_bytes);
    return buf;
}

void BBMgr_MTK_Common::BootHeaderRecords(uint8_t* page, int s, uint32_t first, uint32_t limit) const {
    // The same six block numbers are repeated in eight 64-byte records, filling bytes 50 to 61 of
    // each. With first 0 and limit 4, logical blocks 1 to 3 are written, followed by three zeros.
    for (uint32_t rec = 0; rec < 8; ++rec)
        for (uint32_t k = 0; k < 6; ++k) {
            const uint64_t l = static_cast<uint64_t>(first) + 1 + k;
            const uint32_t v = l < limit ? MapAt(s, static_cast<uint32_t>(l)) : 0;
            PutLE16(page, 64 * rec + 50 + 2 * k, v);
        }
}

void BBMgr_MTK_Common::PartitionMapPage(uint8_t* page, int s, uint32_t start, uint32_t size, uint32_t q) const {
    const uint32_t e = MainBytes() / 4;
    const uint64_t first = static_cast<uint64_t>(q) * e;
    // Keeps size - first from wrapping for pages past the table, which are left as they are.
    if (first > size) return;
    const uint64_t n = size - first < e ? size - first : e;
    for (uint64_t j = 0; j < n; ++j)
        PutLE32(page, static_cast<size_t>(4 * j), Location(s, static_cast<uint32_t>(start + 1 + first + j)));
}

void BBMgr_MTK_Common::RegionHeaderValue(uint8_t* page, uint32_t v) {
    PutLE32(page, 64, v);
    PutLE32(page, 320, v);
}

void BBMgr_MTK_Common::PartitionSlot(uint8_t* slot, uint32_t locStart, uint32_t locLast, uint32_t maxBlocks) {
    PutLE32(slot, 0, locStart);
    PutLE32(slot, 4, locLast);
    // With a block limit the third word is the last location allowed: start 100 and limit 40 give
    // 139. Without one it repeats the last used location.
    PutLE32(slot, 8, maxBlocks != 0 ? locStart + maxBlocks - 1 : locLast);
}

void BBMgr_MTK_Common::SpacePage(uint8_t* page, int s, const Partitions& p, uint32_t first, uint32_t end,
                                 uint32_t limit, uint32_t count, const uint8_t* uSlot, int64_t zeroSlot) const {
    PutLE32(page, 4, count);
    uint32_t o = 8;
    for (uint32_t i = first; i < end && o + 12 <= 192; ++i) {
        // Ten 12-byte slots end at byte 128, where the 16-byte slot goes in; four more fit from
        // 144 to 192. The 16-byte slot appears only if the range reaches an eleventh entry.
        if (i == first + 10) {
            std::memcpy(page + o, uSlot, 16);
            o += 16;
        }
        // A negative zeroSlot blanks no entry, as i is never negative.
        if (i < limit && i < 16 && static_cast<int64_t>(i) != zeroSlot) {
            const uint32_t last = p.start[i] + p.size[i] - 1;
            PartitionSlot(page + o, Location(s, p.start[i]), Location(s, last), p.maxBlocks[i]);
        } else {
            std::memset(page + o, 0, 12);
        }
        o += 12;
    }
    std::memset(page + 192, 0, 76);
    uint32_t sum = 0;
    // Sums words 0 to 66, that is bytes 0 to 267, modulo 2^32. Word 0 and any slot bytes not
    // filled above are taken as the caller left them, so they must be set before this call.
    for (uint32_t w = 0; w < 67; ++w) sum += GetLE32(page, 4 * w);
    PutLE32(page, 268, sum);
}

void BBMgr_MTK_Common::SwapPage16(uint8_t* page) const {
    // Covers main and spare bytes alike; a second call restores the page.
    for (uint32_t i = 0; i + 1 < m_page_sz_bytes; i += 2) std::swap(page[i], page[i + 1]);
}
