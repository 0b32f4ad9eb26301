// "MTK WCT/SE2/CS5 Style V310": the IM file, the per-socket placements,
// the generated pages and the mark scan (see the header).
#include "bbm/mtk/BBMgr_MTK_WCT_V310.h"

#include <algorithm>
#include <cstring>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/ByteFields.h"
#include "bbm/SchemeHelpers.h"
#include "ecc/bch.h"
#include "platform/ose.h"

namespace {
// Places the partitions of an IM file on each socket's good blocks and builds the pages that
// describe the result. Initialize reads and checks the file's tables, then sizes the buffers. At
// power-up NewDevicesNotify clears the per-socket tables, and BadBlocksReadNotify marks bad blocks
// as used and places the remark block, boot images, code images and FS regions in that order. They
// all draw on one usage table, so no block is given out twice. PageDataGet turns the stored
// results into page data. The BB_ methods separately tell a chip that carries a remark block from
// a fresh one.
const char kFile[] = __FILE__;
constexpr uint32_t kFdm5 = 0x500;
constexpr uint32_t kEccVer = 3;
constexpr uint32_t kImexVer = 1;
constexpr uint32_t kMaxRemarkText = 512;  // the remark text must fit sector 0's data
constexpr uint32_t kMaxGroups = 8;        // group values fill the table's last 16 bytes
// The space page has slots for code images 1 to 20; a later image gets none.
constexpr uint32_t kSpaceSlots = 20;
const char kImFileError[] = "IM File Error.\n";
}  // namespace

// Before C++17 a static constexpr array that is used by address needs this definition outside the
// class.
constexpr char BBMgr_MTK_WCT_V310::kRemarkPattern[];

int BBMgr_MTK_WCT_V310::Initialize() {
    BBMgr_MTK_Common::Initialize();
    CommonInit(__LINE__, kFile);
    for (HostBuffer& m : m_checkMap)
        if (m.Data() == nullptr)
            m.Alloc(m_flashapi_p, m_dev_blocks, __LINE__, kFile, "Unable to allocate memory", HostBuffer::Fill::Zero);
    // Programming is switched off first, then back on for the FS regions (inside InitFSData), the
    // boot images and the code images. A block that no table claims therefore stays off.
    EnableBlocks(0, NumBlocksProgGet(), 0);
    ReadHeader();
    ReadTables();
    CheckImages();
    InitCodeData();
    m_regions.clear();
    m_tablePages = 0;
    if (FsDiskCount() != 0) InitFSData();

    const uint32_t n = m_dev_blocks;
    // Buffers last from one job to the next and are allocated again only when the size differs.
    // Old contents can thus remain until NewDevicesNotify resets the index and usage tables.
    const auto need = [&](SocketBuffers& b, uint32_t bytes, HostBuffer::Fill fill) {
        if (!b.Held() || b.Size() != bytes)
            b.Alloc(m_flashapi_p, bytes, __LINE__, kFile, "Unable to allocate memory", fill);
    };
    need(m_index, 4 * n, HostBuffer::Fill::FF);
    need(m_usage, n, HostBuffer::Fill::Zero);
    need(m_tableSize, 4 * n, HostBuffer::Fill::Zero);
    // m_tablePages is the sum that InitFSData makes over the regions, so this buffer can be sized
    // only after it has run.
    if (m_tablePages != 0) {
        const uint64_t bytes = static_cast<uint64_t>(m_tablePages) * m_page_sz_bytes;
        if (bytes > 0xFFFFFFFFull) ImFileError(__LINE__);
        need(m_tableBuf, static_cast<uint32_t>(bytes), HostBuffer::Fill::FF);
    }
    for (SocketRecords& r : m_rec) {
        r = SocketRecords();
        r.boot.assign(m_boot.size(), RemapRec());
        r.code.assign(m_codeCount != 0 ? m_codeCount : 1, RemapRec());
    }

    for (const Image& im : m_boot) EnableBlocks(im.startBlk, static_cast<uint64_t>(im.startBlk) + im.numBlks, 1);
    for (uint32_t i = 0; i < m_codeCount; ++i)
        EnableBlocks(m_images[i].startBlk, static_cast<uint64_t>(m_images[i].startBlk) + m_images[i].numBlks, 1);
    // Block 0 of the image is the remark block that PageDataGet generates, so no table may claim
    // it. The test has to come before block 0 is enabled below, or it would raise the error every
    // time.
    if (m_flashapi_p->SectorEnableGet(SECTOR_OP_PROGRAM, 0) != 0)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "DummyBlk shouldn't be programmed!");
    EnableBlocks(0, 1, 1);
    m_flashapi_p->SectorEnableUpdate();

    if (m_work.Empty())
        m_work.Alloc(m_flashapi_p, m_page_sz_bytes, __LINE__, kFile, "Unable to allocate memory", HostBuffer::Fill::FF);
    ReadRemarkSettings();
    return 0;
}

void BBMgr_MTK_WCT_V310::ImFileError(int line) { m_flashapi_p->ErrorRaise(ALGERR_GENERAL, line, kFile, kImFileError); }

// end has 64 bits so that startBlk + numBlks cannot wrap. Blocks past the device end are ignored.
void BBMgr_MTK_WCT_V310::EnableBlocks(uint32_t first, uint64_t end, int on) {
    for (uint64_t b = first; b < end && b < m_dev_blocks; ++b)
        m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, static_cast<uint32_t>(b), on);
}

// A main-only read of `bytes` bytes from image offset `mainOffset` must end
// inside the image.
void BBMgr_MTK_WCT_V310::CheckInImage(uint64_t mainOffset, uint64_t bytes) {
    if (bytes == 0) return;
    const uint64_t pageBytes = m_page_sz_bytes, m = MainBytes();
    uint64_t at = mainOffset;
    // An offset inside the spare bytes moves on to the next page, just as GetImageData skips it.
    if (at % pageBytes >= m) at += pageBytes - at % pageBytes;
    const uint64_t inPage = at % pageBytes;
    uint64_t end = 0;
    if (bytes <= m - inPage) {
        end = at + bytes;
    } else {
        // With 2048 main bytes in a 2112-byte page, 100 bytes from offset 2000 take 48 bytes here
        // and 52 from the next page, so end is 2112 + 52 = 2164. The - 1 below keeps a read that
        // exactly fills a page from counting one page more.
        const uint64_t left = bytes - (m - inPage);
        const uint64_t pages = (left - 1) / m;
        end = at - inPage + (1 + pages) * pageBytes + (left - pages * m);
    }
    if (end > ImageBytes()) ImFileError(__LINE__);
}

void BBMgr_MTK_WCT_V310::ReadImages(uint32_t offset, uint32_t count, std::vector<Image>& out) {
    // Each record is four little-endian words. A count of zero passes CheckInImage but makes
    // GetImageData raise an error, so an empty table is refused.
    const uint64_t bytes = 16ull * count;
    CheckInImage(offset, bytes);
    std::vector<uint8_t> raw(static_cast<size_t>(bytes));
    GetImageData(offset, raw.data(), static_cast<uint32_t>(bytes), true, true);
    out.assign(count, Image());
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = raw.data() + 16 * i;
        out[i] = Image{GetLE32(e, 0), GetLE32(e, 4), GetLE32(e, 8), GetLE32(e, 12)};
    }
}

void BBMgr_MTK_WCT_V310::ReadTables() {
    const ImHeader& h = m_header;
    // With 2048 main bytes the limit is 2012 / 20 + 2 = 102 boot images; the last record then ends
    // at byte 32 + 20 * 100 + 3 = 2035.
    const uint32_t m = MainBytes();
    // Boot layout records run to byte 32 + 20(count - 2) + 3 of their page.
    if (h.bootCount > (m - 36) / 20 + 2 || h.imageCount > m_dev_blocks) ImFileError(__LINE__);
    ReadImages(h.bootOffset, h.bootCount, m_boot);
    ReadImages(h.imageOffset, h.imageCount, m_images);
    // Code images are those before the first one with the FS disk attribute. Everything from that
    // one on is handled as a disk, whatever its own attribute says, so the order in the file
    // matters.
    m_codeCount = 0;
    while (m_codeCount < m_images.size() && (m_images[m_codeCount].attr & kAttrFsDisk) == 0) ++m_codeCount;
    dbgprintf("BBMgr_MTK_WCT_V310::Initialize() m_codeImageCnt %d m_fsImageCnt %d \n", static_cast<int>(m_codeCount),
              static_cast<int>(FsDiskCount()));

    uint8_t sz[4];
    CheckInImage(h.ctrlOffset, 4);
    GetImageData(h.ctrlOffset, sz, 4, true, true);
    // The control table is a count followed by that many block numbers. A position in m_ctrl is
    // the logical place and the entry there is the physical block; the placement code works with
    // both kinds of number, so keep them apart.
    const uint32_t size = GetLE32(sz, 0);
    dbgprintf("BBMgr_MTK_WCT_V310::Initialize() m_ctrlInfo.size %d \n", static_cast<int>(size));
    if (size > m_dev_blocks) ImFileError(__LINE__);
    CheckInImage(static_cast<uint64_t>(h.ctrlOffset) + 4, 4ull * size);
    std::vector<uint8_t> raw(4ull * size);
    GetImageData(static_cast<uint64_t>(h.ctrlOffset) + 4, raw.data(), 4 * size, true, true);
    m_ctrl.assign(size, 0);
    // Entries index the usage table later without another check, so each must be below the
    // device's block count.
    for (uint32_t k = 0; k < size; ++k) {
        m_ctrl[k] = GetLE32(raw.data(), 4 * k);
        if (m_ctrl[k] >= m_dev_blocks) ImFileError(__LINE__);
    }
}

void BBMgr_MTK_WCT_V310::CheckImages() {
    // The sum is taken in 64 bits, so a huge startBlk cannot wrap around and pass.
    const auto inDevice = [&](const Image& im) {
        return static_cast<uint64_t>(im.startBlk) + im.numBlks <= m_dev_blocks && im.reserveBlks <= m_dev_blocks;
    };
    for (const Image& im : m_boot)
        if (!inDevice(im)) ImFileError(__LINE__);
    for (const Image& im : m_images)
        if (!inDevice(im)) ImFileError(__LINE__);
    // List page records run to byte 40 + 16(n - 1) + 3 of their page.
    if (m_codeCount > (MainBytes() - 44) / 16 + 1) ImFileError(__LINE__);
}

void BBMgr_MTK_WCT_V310::InitCodeData() {
    // Reset first, since an earlier IM file may have had a U-Image and this one none.
    m_uImage = -1;
    for (uint32_t i = 0; i < m_codeCount; ++i) {
        const uint32_t attr = m_images[i].attr;
        if ((attr & kAttrBImage) != 0 && i + 1 != m_codeCount)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "B-Image is not the last code image");
        // The U-Image may stand anywhere before the closing B-Image, and of several the last one
        // wins. The last image is tested too, so a U-Image at the very end passes only if it also
        // has the B-Image attribute.
        if ((attr & kAttrUImage) != 0) {
            if ((m_images[m_codeCount - 1].attr & kAttrBImage) == 0)
                m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "U-Image is not the last code image");
            m_uImage = static_cast<int>(i);
        }
    }
}

void BBMgr_MTK_WCT_V310::InitFSData() {
    dbgprintf("BBMgr_MTK_WCT_V310::InitFSData() Start\n");
    const bool swap16 = m_dev_word_size == 2;
    std::vector<Fmd5Region> found;
    for (uint32_t d = m_codeCount; d < m_images.size(); ++d) {
        const Image& disk = m_images[d];
        const size_t first = found.size();
        ReadFmd5Regions(disk.startBlk, disk.numBlks, d, true, swap16, found, __LINE__, kFile, kImFileError);
        const uint64_t end = static_cast<uint64_t>(disk.startBlk) + disk.numBlks;
        for (size_t r = first; r < found.size(); ++r) {
            // The mapping table ends with 16 bytes for eight group values of two bytes each, and
            // the data entries must fit before them. A table of 2048 bytes thus has room for 1016
            // data blocks.
            const Fmd5Region& rg = found[r];
            // Every patched value lies in the mapping table.
            if (rg.block + static_cast<uint64_t>(rg.Span()) > end || rg.groupNum > kMaxGroups ||
                rg.mappingTableSize < 16 || 2ull * rg.dataBlkNum > rg.mappingTableSize - 16ull)
                ImFileError(__LINE__);
            EnableBlocks(rg.TableBlock(), static_cast<uint64_t>(rg.block) + rg.Span(), 1);
        }
    }
    for (const Fmd5Region& rg : found) {
        Region r;
        r.rg = rg;
        dbgprintf("BBMgr_MTK_WCT_V310::InitFSData() debug 3 region %d offsetFSMAP 0x%X\n",
                  static_cast<int>(m_regions.size()), static_cast<unsigned>(rg.block * BlockBytes() + 48));
        r.entries.resize(rg.physicalBlkNum);
        // An entry holds the group in its low byte and the block number above it: 0x1203 is block
        // 0x12 in group 3. For data blocks the group must be in range because it indexes the
        // reserve cursors in MakeFSRemapTable.
        for (uint32_t x = 0; x < rg.physicalBlkNum; ++x) {
            if (!Fmd5Entry(rg, x, swap16, &r.entries[x]) || (r.entries[x] >> 8) >= m_dev_blocks) ImFileError(__LINE__);
            if (x < rg.dataBlkNum && (r.entries[x] & 0xFF) >= rg.groupNum) ImFileError(__LINE__);
        }
        // All regions share one buffer per socket, and each starts at the page where the previous
        // one ended.
        r.bufPage = m_tablePages;
        m_tablePages += r.TablePages(MainBytes());
        m_regions.push_back(std::move(r));
    }
}

// The result is a control table position, except in boot image 0, where Take stored the physical
// block. An image block past the device end, or a missing table, gives kNoBlock.
uint32_t BBMgr_MTK_WCT_V310::ReMapIndex(int s, uint32_t blk) const {
    const uint32_t* idx = Index(s);
    return (idx != nullptr && blk < m_dev_blocks) ? idx[blk] : kNoBlock;
}

uint32_t BBMgr_MTK_WCT_V310::FsTableSize(int s, uint32_t blk) const {
    const uint32_t* t = m_tableSize.As<uint32_t>(s);
    return (t != nullptr && blk < m_dev_blocks) ? t[blk] : 0;
}

// ---- Power-up placements ----

void BBMgr_MTK_WCT_V310::NewDevicesNotify() {
    BBMgr_MTK_Common::NewDevicesNotify();
    // Placements of the previous chip must not carry over: a usage entry left at 1 would make a
    // good block of the next chip look taken.
    ClearMaps();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_index[s] != nullptr) std::memset(m_index[s], 0xFF, m_index.Size());
        if (PageBuf(s) != nullptr) std::memset(PageBuf(s), 0xFF, m_page_sz_bytes);
        if (m_usage[s] != nullptr) std::memset(m_usage[s], 0, m_usage.Size());
    }
}

int BBMgr_MTK_WCT_V310::BadBlocksReadNotify() {
    const int r = BBMgr_MTK_Common::BadBlocksReadNotify();
    if (r != 0) return r;
    // Before the buffers exist there is nothing to place, and that counts as success.
    if (!m_usage.Held() || !m_index.Held()) return 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* u = Usage(s);
        const BadBlkTable* list = m_bad_blk_list[s];
        const uint32_t n = std::min(m_bad_blk_count[s], ListEntries());
        // In the usage table 1 means bad or already given out; the placement code does not tell
        // the two apart.
        for (uint32_t i = 0; list != nullptr && i < n; ++i)
            if (list[i].bad_blk_num < m_dev_blocks) u[list[i].bad_blk_num] = 1;
        // The order sets the priority. The last good block is reserved first, or an image could
        // take it; the end of the boot area gives the code images their start; the FS regions come
        // last. The first nonzero result returns 1 and leaves the remaining sockets unplaced.
        if (MakeLastGoodBlockTable(s) != 0 || MakeBootRemapTable(s) != 0 || MakeCodeRemapTable(s) != 0 ||
            MakeFSRemapTable(s) != 0)
            return 1;
    }
    return 0;
}

int BBMgr_MTK_WCT_V310::NotEnough(int s) {
    return SocketFailPost(
        m_flashapi_p, s,
        FormatText("Not enough blocks on SKT %d \n", static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1))));
}

// Keeps three tables in step: the map names the physical block, the index holds the place to
// report, and usage stops the block from being given out again.
void BBMgr_MTK_WCT_V310::Take(int s, uint32_t imageBlk, uint32_t phys, uint32_t index) {
    MapSet(s, imageBlk, phys);
    if (imageBlk < m_dev_blocks) Index(s)[imageBlk] = index;
    if (phys < m_dev_blocks) Usage(s)[phys] = 1;
}

// Searches control table positions, not block numbers. The result is kNoBlock when nothing is free
// below both limit and the end of the table.
uint32_t BBMgr_MTK_WCT_V310::NextFreePosition(int s, uint32_t pos, uint64_t limit) const {
    const uint64_t end = std::min<uint64_t>(limit, m_ctrl.size());
    for (uint64_t x = pos; x < end; ++x)
        if (Usage(s)[m_ctrl[x]] == 0) return static_cast<uint32_t>(x);
    return kNoBlock;
}

// Walks down from the top: with 1024 blocks and 1023 bad, image block 0 goes to 1022.
// BB_GetBadBlockInfo searches in the same direction, so on its way to the remark block it meets
// only blocks that were unusable here.
int BBMgr_MTK_WCT_V310::MakeLastGoodBlockTable(int s) {
    for (uint32_t b = m_dev_blocks; b-- > 0;)
        if (Usage(s)[b] == 0) {
            Usage(s)[b] = 1;
            MapSet(s, 0, b);
            return 0;
        }
    return SocketFailPost(m_flashapi_p, s, nullptr, FailLine::None);
}

// Despite the name, true means that the image may be placed. Blocks in the image's own range that
// are already given out count like bad ones; with a reserve of 2 the third one fails. A reserve of
// 0 means no limit.
bool BBMgr_MTK_WCT_V310::BadBlockOverNum(int s, const Image& im) {
    if (im.reserveBlks == 0) return true;
    uint32_t bad = 0;
    for (uint64_t b = im.startBlk; b < static_cast<uint64_t>(im.startBlk) + im.numBlks && b < m_dev_blocks; ++b)
        if (Usage(s)[b] != 0 && ++bad > im.reserveBlks) {
            m_flashapi_p->EvtLogPost(FormatText("Not enough blocks on SKT %d \n",
                                                static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1)))
                                         .c_str());
            return false;
        }
    return true;
}

int BBMgr_MTK_WCT_V310::MakeBootRemapTable(int s) {
    SocketRecords& rec = m_rec[s];
    const uint64_t ppb = m_pages_per_blk;
    // x changes its meaning: it counts physical blocks while image 0 is placed and control table
    // positions afterwards.
    uint64_t x = 0;
    for (size_t i = 0; i < m_boot.size(); ++i) {
        const Image& im = m_boot[i];
        if (!BadBlockOverNum(s, im)) return SocketFailPost(m_flashapi_p, s, nullptr, FailLine::None);
        RemapRec& r = rec.boot[i];
        if (i == 0) {
            // Physical blocks from block 0 on, within the image's area.
            const uint64_t area =
                im.reserveBlks != 0 ? static_cast<uint64_t>(im.startBlk) + im.reserveBlks : m_dev_blocks;
            for (uint32_t k = 0; k < im.numBlks; ++k) {
                while (x < m_dev_blocks && Usage(s)[x] != 0) ++x;
                if (x >= std::min<uint64_t>(area, m_dev_blocks)) return NotEnough(s);
                Take(s, im.startBlk + k, static_cast<uint32_t>(x), static_cast<uint32_t>(x));
                ++x;
            }
            // Converts x from a physical block to the position after the one that lists the
            // image's last block, where the next image continues. If the control table does not
            // list that block, x keeps its physical value.
            if (im.numBlks != 0) {
                const uint32_t last = MapAt(s, im.startBlk + im.numBlks - 1);
                const auto it = std::find(m_ctrl.begin(), m_ctrl.end(), last);
                if (it != m_ctrl.end()) x = 1 + static_cast<uint64_t>(it - m_ctrl.begin());
            }
            r.startPage = static_cast<uint32_t>(im.startBlk * ppb);
        } else {
            uint64_t limit = m_ctrl.size();
            for (uint32_t k = 0; k < im.numBlks; ++k) {
                const uint32_t pos = NextFreePosition(s, static_cast<uint32_t>(std::min<uint64_t>(x, kNoBlock)), limit);
                if (pos == kNoBlock) return NotEnough(s);
                // The reserve counts from where the first block really landed, so bad blocks
                // skipped ahead of it do not use it up.
                if (k == 0 && im.reserveBlks != 0) limit = static_cast<uint64_t>(pos) + im.reserveBlks;
                Take(s, im.startBlk + k, m_ctrl[pos], pos);
                x = static_cast<uint64_t>(pos) + 1;
            }
            r.startPage = static_cast<uint32_t>((im.numBlks != 0 ? Index(s)[im.startBlk] : x) * ppb);
        }
        // In boot records areaPage is the first page after the area, and the next image starts
        // there even if blocks stay unused. With 64 pages per block, a one-block image that lands
        // on position 5 with a reserve of 3 gets startPage 320, lastPage 383 and areaPage 512, and
        // x becomes 8.
        r.lastPage = static_cast<uint32_t>(x * ppb - 1);
        r.areaPage = static_cast<uint32_t>(im.reserveBlks == 0 ? x * ppb : r.startPage + im.reserveBlks * ppb);
        x = r.areaPage / ppb;
    }
    // With a single boot image, the boot end page is where a second one
    // would begin.
    rec.boot1StartPage = rec.boot.size() > 1 ? rec.boot[1].startPage : rec.boot[0].areaPage;
    rec.bootEndPage = rec.boot.back().areaPage;
    return 0;
}

int BBMgr_MTK_WCT_V310::MakeCodeRemapTable(int s) {
    SocketRecords& rec = m_rec[s];
    const uint64_t ppb = m_pages_per_blk;
    // bootEndPage is an exclusive end, so the division gives the first position after the boot
    // area.
    const uint64_t u = rec.bootEndPage / ppb;
    rec.lastBootBlk = static_cast<uint32_t>(u - 1);
    rec.codeStartBlk = static_cast<uint32_t>(u);
    uint64_t x = u;
    uint32_t* map = Map(s);
    uint32_t* idx = Index(s);
    for (uint32_t i = 0; i < m_codeCount; ++i) {
        const Image& im = m_images[i];
        if (!BadBlockOverNum(s, im)) return SocketFailPost(m_flashapi_p, s, nullptr, FailLine::None);
        const uint64_t start = i == 0 ? u : x;
        const uint64_t limit = im.reserveBlks != 0 ? start + im.reserveBlks : m_ctrl.size();
        if (i == 0) {
            // The natural position u + k, or a replacement after the image.
            uint64_t c = u + im.numBlks;
            for (uint32_t k = 0; k < im.numBlks; ++k) {
                const uint64_t pos = u + k;
                if (pos >= std::min<uint64_t>(limit, m_ctrl.size())) return NotEnough(s);
                uint32_t phys = m_ctrl[pos];
                if (Usage(s)[phys] != 0) {
                    const uint32_t rp =
                        NextFreePosition(s, static_cast<uint32_t>(std::min<uint64_t>(c, kNoBlock)), limit);
                    if (rp == kNoBlock) return NotEnough(s);
                    phys = m_ctrl[rp];
                    c = static_cast<uint64_t>(rp) + 1;
                }
                // The index keeps the natural position even when the block was replaced, so only
                // the map shows the replacement. For later images the index names the position
                // really taken.
                Take(s, im.startBlk + k, phys, static_cast<uint32_t>(pos));
                if ((im.attr & kAttrRotate) != 0 && k > 0) {
                    // Entries 10, 11, 12 taken in this order end up as 12, 10, 11.
                    // MakeMappingTablePage begins with the second block of the image, so its first
                    // two entries then read 10 and 11. Map and index have to swap together.
                    std::swap(map[im.startBlk], map[im.startBlk + k]);
                    std::swap(idx[im.startBlk], idx[im.startBlk + k]);
                }
            }
            x = c;
        } else {
            for (uint32_t k = 0; k < im.numBlks; ++k) {
                const uint32_t pos = NextFreePosition(s, static_cast<uint32_t>(std::min<uint64_t>(x, kNoBlock)), limit);
                if (pos == kNoBlock) return NotEnough(s);
                Take(s, im.startBlk + k, m_ctrl[pos], pos);
                x = static_cast<uint64_t>(pos) + 1;
                // Rotation by one towards the end: the first block ends up
                // with the entry taken last.
                if ((im.attr & kAttrRotate) != 0 && k > 0) {
                    std::swap(map[im.startBlk], map[im.startBlk + k]);
                    std::swap(idx[im.startBlk], idx[im.startBlk + k]);
                }
            }
        }
        RemapRec& r = rec.code[i];
        // In code records areaPage is the last page of the area, unlike in boot records, hence the
        // + 1 for the next start. With 64 pages per block, u = 10, four blocks, a reserve of 6 and
        // one replacement at position 14, x is 15: startPage is 640, lastPage 959 and areaPage
        // 1023, and the next image starts at position 16.
        r.startPage = static_cast<uint32_t>(i == 0 ? u * ppb : rec.code[i - 1].areaPage + 1ull);
        r.lastPage = static_cast<uint32_t>(x * ppb - 1);
        r.areaPage = static_cast<uint32_t>(im.reserveBlks == 0 ? x * ppb - 1 : r.startPage + im.reserveBlks * ppb - 1);
        x = (static_cast<uint64_t>(r.areaPage) + 1) / ppb;
    }
    // This is the last block of the area in both cases; with u = 10 and a reserve of 6 it is 15.
    if (m_codeCount != 0)
        rec.code0EndBlk = static_cast<uint32_t>(m_images[0].reserveBlks == 0 ? rec.code[0].areaPage / ppb
                                                                             : u + m_images[0].reserveBlks - 1);
    return 0;
}

int BBMgr_MTK_WCT_V310::MakeFSRemapTable(int s) {
    dbgprintf("BBMgr_MTK_WCT_V310::MakeFSRemapTable() dut %d Start...\n", s);
    const uint32_t m = MainBytes();
    const uint64_t blockMain = static_cast<uint64_t>(m) * m_pages_per_blk;
    uint8_t* u8 = Usage(s);
    for (const Region& region : m_regions) {
        const Fmd5Region& rg = region.rg;
        uint8_t* buf = m_tableBuf[s] + static_cast<size_t>(region.bufPage) * m_page_sz_bytes;
        const uint32_t pages = region.TablePages(m);
        // The table is loaded from the image again on each run, so entries patched for an earlier
        // chip disappear. Whole pages are read, spare bytes included.
        std::memset(buf, 0xFF, static_cast<size_t>(pages) * m_page_sz_bytes);
        ImageRead(rg.TableBlock() * BlockBytes(), buf, pages * m_page_sz_bytes);
        // t counts main bytes of the table, so the spare bytes have to be stepped over: with 2048
        // main bytes in a 2112-byte page, t = 2050 lands at byte 2114 of the buffer.
        const auto put16 = [&](uint64_t t, uint32_t v) {
            uint8_t* at = buf + (t / m) * m_page_sz_bytes + t % m;
            if (m_dev_word_size == 1) {
                PutLE16(at, 0, v);
            } else if (m_dev_word_size == 2) {
                PutBE16(at, 0, v);  // the bus word as the page buffer holds it
            } else {
                m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "Unsupported data width.\n");
            }
        };
        // One cursor per group into the entry list. A cursor only moves forward, so entries it has
        // passed are not tried again.
        uint32_t rvd[kMaxGroups];
        for (uint32_t& c : rvd) c = rg.rvdBlkStartAddr;
        bool replaced = false;
        for (uint32_t d = 0; d < rg.dataBlkNum; ++d) {
            const uint32_t e = region.entries[d], g = e & 0xFF, b = e >> 8;
            // A usable block keeps the entry it has in the table, so nothing is patched for it.
            if (u8[b] == 0) {
                MapSet(s, rg.DataBlock(d), b);
                u8[b] = 1;
                continue;
            }
            uint32_t k = rvd[g];
            while (k < rg.physicalBlkNum && ((region.entries[k] & 0xFF) != g || u8[region.entries[k] >> 8] != 0)) ++k;
            if (k >= rg.physicalBlkNum) return NotEnough(s);
            MapSet(s, rg.DataBlock(d), region.entries[k] >> 8);
            u8[region.entries[k] >> 8] = 1;
            // The table stores the number of the reserve block within its group, not its index in
            // the list. With 4 groups, k = 1021 is written as 255, and the group's value at the
            // end of the table becomes 256, where the next search begins.
            put16(2ull * d, k / rg.groupNum);
            put16(rg.mappingTableSize - 16ull + 2ull * g, k / rg.groupNum + 1);
            rvd[g] = k + 1;
            replaced = true;
        }
        // A size above zero makes FsTablePage serve these blocks from the buffer. For a table of
        // 150000 bytes and 131072 main bytes per block, the two table blocks get 131072 and 18928.
        if (replaced)
            for (uint32_t k = 0; k < rg.tableBlocks; ++k) {
                const uint64_t left = rg.mappingTableSize - k * blockMain;
                m_tableSize.As<uint32_t>(s)[rg.TableBlock() + k] = static_cast<uint32_t>(std::min(left, blockMain));
            }
        // Table blocks from the top of the group-0 entries downwards, never
        // below the group-0 reserve cursor.
        int64_t x = static_cast<int64_t>(rg.physicalBlkNum) - 1;
        for (uint32_t k = 0; k < rg.tableBlocks; ++k) {
            while (x >= static_cast<int64_t>(rvd[0]) &&
                   ((region.entries[x] & 0xFF) != 0 || u8[region.entries[x] >> 8] != 0))
                --x;
            if (x < static_cast<int64_t>(rvd[0])) return NotEnough(s);
            MapSet(s, rg.TableBlock() + k, region.entries[x] >> 8);
            u8[region.entries[x] >> 8] = 1;
            --x;
        }
    }
    return 0;
}

// ---- Pages ----

void BBMgr_MTK_WCT_V310::MakeBRLYTPage(uint8_t* page, int s) const {
    const SocketRecords& r = m_rec[s];
    PutLE32(page, 12, r.boot1StartPage);
    PutLE32(page, 16, r.bootEndPage);
    // Only these fields change; the other bytes stay as the image has them. The values are page
    // numbers, and image 2 lands at bytes 48 and 52.
    for (size_t i = 1; i < r.boot.size(); ++i) {
        PutLE32(page, 28 + 20 * (i - 1), r.boot[i].startPage);
        PutLE32(page, 32 + 20 * (i - 1), r.boot[i].areaPage);
    }
}

void BBMgr_MTK_WCT_V310::MakeCBRPage(uint8_t* page, int s) const { PutLE32(page, 64, m_rec[s].codeStartBlk); }

// The place of a record follows from i, so image 1 goes to bytes 52 and 56, and an image that is
// passed over leaves its place with the bytes from the image file instead of moving the others up.
void BBMgr_MTK_WCT_V310::MakeListPage(uint8_t* page, int s) const {
    const SocketRecords& r = m_rec[s];
    PutLE32(page, 20, r.lastBootBlk);
    PutLE32(page, 24, r.codeStartBlk);
    PutLE32(page, 28, r.code0EndBlk);
    uint32_t n = m_codeCount;
    if (n != 0 && (m_images[n - 1].attr & kAttrBImage) != 0) --n;
    for (uint32_t i = 1; i < n; ++i) {
        if (static_cast<int>(i) == m_uImage) continue;
        PutLE32(page, 36 + 16 * i, r.code[i].startPage);
        PutLE32(page, 40 + 16 * i, r.code[i].areaPage);
    }
}

void BBMgr_MTK_WCT_V310::MakeSpacePage(uint8_t* page, int s) const {
    const SocketRecords& r = m_rec[s];
    const uint32_t ppb = m_pages_per_blk;
    // These 16 bytes hold the first and last block of the U-Image and then of the B-Image; an
    // absent one stays 0xFF. The code records hold pages, so they are divided down to block
    // positions here.
    std::memset(page + 128, 0xFF, 16);
    if (m_uImage >= 0 && static_cast<uint32_t>(m_uImage) < m_codeCount) {
        PutLE32(page, 128, r.code[m_uImage].startPage / ppb);
        PutLE32(page, 132, r.code[m_uImage].lastPage / ppb);
    }
    const bool bImage = m_codeCount != 0 && (m_images[m_codeCount - 1].attr & kAttrBImage) != 0;
    if (bImage) {
        PutLE32(page, 136, r.code[m_codeCount - 1].startPage / ppb);
        PutLE32(page, 140, r.code[m_codeCount - 1].lastPage / ppb);
    }
    for (uint32_t k = 0; k < kSpaceSlots; ++k) {
        const uint32_t i = k + 1;
        if (i >= m_codeCount || static_cast<int>(i) == m_uImage || (bImage && i + 1 == m_codeCount)) continue;
        // Slot 9 starts at byte 116 and slot 10 at byte 144, which steps over the 16 bytes of the
        // U-Image and B-Image.
        const uint32_t at = k < 10 ? 8 + 12 * k : 24 + 12 * k;
        const uint32_t first = r.code[i].startPage / ppb, last = r.code[i].lastPage / ppb;
        PutLE32(page, at, first);
        PutLE32(page, at + 4, last);
        PutLE32(page, at + 8, m_images[i].reserveBlks != 0 ? first + m_images[i].reserveBlks - 1 : last);
    }
    // The sum covers bytes 0 to 267 and wraps at 32 bits. It has to come after all other writes to
    // the page, or it would not match them.
    uint32_t sum = 0;
    for (uint32_t w = 0; w < 67; ++w) sum += GetLE32(page, 4 * w);
    PutLE32(page, 268, sum);
}

bool BBMgr_MTK_WCT_V310::MakeMappingTablePage(uint8_t* page, int s, uint32_t image, uint32_t pageNo) const {
    const Image& im = m_images[image];
    const uint64_t e = MainBytes() / 4;
    // q is the page within the table. With 2048 main bytes a page has 512 entries, so an image of
    // 600 blocks fills page 0, puts 88 entries in page 1 and returns false for page 2, which
    // leaves the image's own page in use. PageDataGet keeps page 0 away from a table that starts
    // at page 1, as the subtraction would wrap.
    const uint64_t q = (im.attr & kAttrMapFromPage1) != 0 ? pageNo - 1ull : pageNo;
    if (q * e >= im.numBlks) return false;
    const uint64_t end = std::min<uint64_t>(q * e + e, im.numBlks);
    // Entry j names block startBlk + 1 + j: the last one names the block
    // after the image (none past the device end).
    for (uint64_t j = q * e; j < end; ++j)
        PutLE32(page, static_cast<size_t>(4 * (j - q * e)),
                ReMapIndex(s, static_cast<uint32_t>(std::min<uint64_t>(im.startBlk + 1 + j, kNoBlock))));
    return true;
}

// A null result means that the page chosen so far stands. The size is rounded up to whole pages:
// 18928 bytes at 2048 per page make 10.
uint8_t* BBMgr_MTK_WCT_V310::FsTablePage(int s, uint32_t blk, uint32_t page) {
    const uint32_t size = FsTableSize(s, blk);
    if (size == 0 || page >= (size + MainBytes() - 1) / MainBytes()) return nullptr;
    for (size_t k = 0; k < m_regions.size(); ++k) {
        const Fmd5Region& rg = m_regions[k].rg;
        if (blk < rg.TableBlock() || blk >= static_cast<uint64_t>(rg.TableBlock()) + rg.tableBlocks) continue;
        dbgprintf("PageDataGet disk %d region %d\n", static_cast<int>(rg.disk), static_cast<int>(k));
        if (m_tableBuf[s] == nullptr) m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "Algo logic error!.\n");
        // The buffer holds the table's pages without a break between blocks, so page 3 of the
        // second table block is page 67 when a block has 64 pages.
        const uint64_t p = static_cast<uint64_t>(blk - rg.TableBlock()) * m_pages_per_blk + page;
        if (p >= m_regions[k].TablePages(MainBytes())) return nullptr;
        return m_tableBuf[s] + (m_regions[k].bufPage + p) * m_page_sz_bytes;
    }
    m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "Algo logic error!.\n");
    return nullptr;
}

void BBMgr_MTK_WCT_V310::AddParity(uint8_t* page) const {
    // On a 16-bit bus the two bytes of each word are swapped for the parity calculation and
    // swapped back afterwards. The loop steps through the page in sector units, so the page must
    // already be in sector layout.
    const bool swap = m_dev_word_size == 2;
    if (swap) SwapPage16(page);
    for (uint32_t k = 0; k + kSectorBytes <= m_page_sz_bytes; k += kSectorBytes) make_ecc_512_4bit_v31(page + k);
    if (swap) SwapPage16(page);
}

void BBMgr_MTK_WCT_V310::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp,
                                     ImagePageInfo& ipi) {
    BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
    mode = DATA_MODE_GANG;
    if (blk == 0) {
        // The remark block: erased pages, page 0 with the remark text and
        // the remark indicator at byte 512.
        uint8_t* buf = PageBuf(0);
        std::memset(buf, 0xFF, m_page_sz_bytes);
        if (page == 0) {
            // The text is cut at kBIOffset so that it cannot run into the indicator. All sockets
            // get this same buffer, which is why the mode stays gang.
            const size_t n = std::min<size_t>(std::strlen(m_remarkText), kBIOffset);
            std::memcpy(buf, m_remarkText, n);
            PutLE16(buf, kBIOffset, m_goodBI[1]);
            if (m_dev_word_size == 2) SwapPage16(buf);
        }
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data_pp[s] = buf;
        return;
    }
    // The pointers are saved before data_pp is overwritten, because a socket without a generated
    // page still needs its image page in the last loop.
    const uint8_t* image[MAX_SOCKET_NUM];
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) image[s] = data_pp[s];
    // Generated pages sit in fixed places: page 1 of the first boot block and pages 0, 2 and 3 of
    // the first code block. Map pages lie in the first block of a later code image that has a map
    // or rotate attribute.
    const bool boot0 = !m_boot.empty() && m_boot[0].numBlks != 0 && blk == m_boot[0].startBlk && page == 1;
    const bool code0 = m_codeCount != 0 && m_images[0].numBlks != 0 && blk == m_images[0].startBlk &&
                       (page == 0 || page == 2 || page == 3);
    bool mapImage = false;
    for (uint32_t i = 1; i < m_codeCount; ++i)
        mapImage = mapImage || ((m_images[i].attr & (kAttrMapPages | kAttrRotate)) != 0 && m_images[i].startBlk == blk);
    const bool swap = m_dev_word_size == 2;
    bool any = false;
    bool gen[MAX_SOCKET_NUM] = {false, false, false, false};
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        // Each socket decides its own page.
        const uint8_t* src = image[s];
        if (boot0 || code0 || mapImage) {
            // One work page serves all sockets in turn, since ConvertFormat moves its contents to
            // the socket's own buffer before the next turn. On a 16-bit bus it is swapped for the
            // little-endian writes and swapped back when they are done.
            uint8_t* w = m_work.Data();
            if (image[s] != nullptr) std::memcpy(w, image[s], m_page_sz_bytes);
            else std::memset(w, 0xFF, m_page_sz_bytes);
            if (swap) SwapPage16(w);
            if (boot0) {
                MakeBRLYTPage(w, s);
                gen[s] = true;
            } else if (code0) {
                if (page == 0) MakeCBRPage(w, s);
                if (page == 2) MakeListPage(w, s);
                if (page == 3) MakeSpacePage(w, s);
                gen[s] = true;
            }
            for (uint32_t i = 1; i < m_codeCount; ++i) {
                const Image& im = m_images[i];
                if ((im.attr & (kAttrMapPages | kAttrRotate)) == 0 || im.startBlk != blk) continue;
                gen[s] = !((im.attr & kAttrMapFromPage1) != 0 && page == 0) && MakeMappingTablePage(w, s, i, page);
            }
            if (swap) SwapPage16(w);
            src = w;
        }
        // A patched FS table page replaces whatever was chosen before. It still has the layout of
        // the image, so it goes through the same conversion and parity steps.
        if (uint8_t* t = FsTablePage(s, blk, page)) {
            src = t;
            gen[s] = true;
        }
        if (gen[s]) {
            // Conversion comes first because AddParity works on the sector layout. Pages taken
            // unchanged from the image are converted too but get no new parity.
            ConvertFormat(PageBuf(s), src);
            AddParity(PageBuf(s));
            data_pp[s] = PageBuf(s);
            any = true;
        }
    }
    // One generated page is enough to leave gang mode. Each socket then needs its own data, so the
    // others get a converted copy of their image page.
    if (any) {
        mode = DATA_MODE_SET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            if (!gen[s]) {
                ConvertFormat(PageBuf(s), image[s]);
                data_pp[s] = PageBuf(s);
            }
        return;
    }
    // No socket differs, so the page of socket 0 is converted once and shared by all.
    ConvertFormat(PageBuf(0), image[0]);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data_pp[s] = PageBuf(0);
}

// offset counts raw image bytes, spare included, while bytes counts what is delivered. Reading 16
// main bytes from offset 2040, with 2048 main bytes in a 2112-byte page, takes 2040 to 2047 and
// then 2112 to 2119. Only the start is compared with the image end here, so the table readers call
// CheckInImage first.
void BBMgr_MTK_WCT_V310::GetImageData(uint64_t offset, uint8_t* buffer, uint32_t bytes, bool mainOnly, bool swap16) {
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
    // The swap runs over the collected bytes and pairs them from the start of the buffer; an odd
    // last byte stays as it is.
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
    // All four values must match; a single difference raises the error before Initialize goes on
    // to the tables.
    if (f.featureSet != 0 || f.fdmVer != kFdm5 || f.eccVer != kEccVer || f.imexVer != kImexVer) {
        dbgprintf("IM File is not supported. FeatureSet 0x%X FDMVer 0x%X ECCVer 0x%X IMEXVer 0x%X\n",
                  static_cast<unsigned>(f.featureSet), static_cast<unsigned>(f.fdmVer), static_cast<unsigned>(f.eccVer),
                  static_cast<unsigned>(f.imexVer));
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "IM File is not supported");
    }
    // The header gives the block size in KiB of main bytes: 64 pages of 2048 bytes make 128.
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
        // The longest text accepted has 511 characters.
        if (std::strlen(text) >= kMaxRemarkText)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "MTK: Rmark pattern is too long");
        dbgprintf("MTK: Rmark pattern: %s\n", text);
        m_remarkText = text;
    }
    uint32_t bi = 0;
    if (m_flashapi_p->SFValueGet("MTK: Rmark pattern BI", &bi) != 0) {
        // Only the low 16 bits count: 0x11234 becomes 0x1234.
        m_goodBI[1] = static_cast<uint16_t>(bi & 0xFFFF);
        dbgprintf("MTK: Rmark pattern BI: 0x%X\n", static_cast<unsigned>(m_goodBI[1]));
    }
}

int BBMgr_MTK_WCT_V310::BB_InitialHandleBBMark() {
    // The maps last from one scan to the next, so old results are wiped before new ones arrive.
    for (HostBuffer& m : m_checkMap)
        if (m.Data() != nullptr) std::memset(m.Data(), 0, m_dev_blocks);
    return 1;
}

int BBMgr_MTK_WCT_V310::BB_MarkQueryPage(int j, int blk, int& page, uint16_t* data, uint16_t* mask) {
    (void)blk;
    // Even checks compare with m_goodBI[0], odd ones with the remark indicator, and each pair
    // shares a page: j = 3 is the remark check on page 1.
    const int k = j % 2;
    page = j / 2;
    const uint32_t w = kBIOffset / m_dev_word_size;
    // An 8-bit bus carries the indicator in two columns, low byte first. Mask 0xFF00 leaves the
    // unused upper half of each word out of the comparison, while a 16-bit bus compares the full
    // word.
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
    // A set bit means that the block on that socket differs from the pattern. A later check of the
    // same kind overwrites the earlier result for the block.
    HostBuffer& map = m_checkMap[j % 2];
    // Only socket bits 0-3 are kept; the map exists once Initialize ran.
    if (map.Data() != nullptr) map.Data()[blk] = static_cast<uint8_t>(m & 0x0F);
    return m;
}

// info is written only at the end, so a false result leaves it as it was. One active socket
// without a remark block is enough to give up on all of them.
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
        // Goes down from the top, where MakeLastGoodBlockTable put the remark block. A block that
        // matches neither pattern is passed and stays bad: if 1023 is such a block and 1022 has
        // the remark indicator, the socket is decided at 1022. The blocks below are then judged by
        // the first map alone.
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
    for (uint32_t b = 0; b < m_dev_blocks; ++b)
        info[b] = static_cast<uint8_t>((info[b] & ~active) | (blank[b] & active));
    return true;
}

void BBMgr_MTK_WCT_V310::ConvertFormat(uint8_t* dst, const uint8_t* src) const {
    if (src == nullptr) {
        // A missing image page is treated as an erased one.
        std::memset(dst, 0xFF, m_page_sz_bytes);
        return;
    }
    NfcPageToSectors(src, dst, MainBytes(), m_page_sz_bytes);
}

BB_REGISTER_SCHEME("MTK WCT/SE2/CS5 Style V310", 232, BBMgr_MTK_WCT_V310);
