// What the GBBM and XSR schemes share: the device divided into a locked
// area [U, L), an unlocked area [L, R) and a reserved block area (RBA)
// [R, R + S) at the device end; K control blocks per socket taken from the
// RBA (the upper ones from R up, the lower ones from the device end down);
// every bad block of the data area replaced by a good RBA block (locked
// area from the top down, unlocked area from the bottom up); the control
// pages built at every power-up; and the pages served for the control
// blocks, which follow the data as logical blocks N .. N + K - 1.
//
// A scheme class describes itself with a Variant (its control blocks, page
// kinds, partner rules, spare layouts) and, per page geometry, a serving
// table: which buffer, sectors and spare chunks each page of each control
// block takes. The scheme sources state only their parameters, their
// Initialize order and the few operations that differ.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "bbm/gbbm/GbbmPages.h"

namespace gbbm {

// Page kinds of the generated pages, in build order.
enum Kind : uint8_t {
    kULock = 0,   // "ULOCKPCH" header (first copy)
    kPart = 1,    // version 2.0: blank page; version 2.2: "XSRPARTI" partition page
    kLock = 2,    // "LOCKPCHD" header
    kUbmp = 3,    // block map of the unlocked area
    kLbmp = 4,    // block map of the locked area
    kULock2 = 5,  // version 2.2: second "ULOCKPCH"; XSR: the empty map page, one for all sockets
    kEpia = 6,    // version 2.2: "EPIA" page
};
constexpr int kMaxKinds = 7;
constexpr int kMaxControl = 6;

// Where a served page, sector or spare chunk comes from.
enum Src : uint8_t {
    // 0 .. 6: the socket's generated buffer of that kind
    kSrcEmpty = 7,  // the shared empty map page (kind 5 of XSR)
    kSrcFF = 8,     // the shared page of all 0xFF bytes
    kSrcImage = 9,  // the image page of logical block N + k, same page
};
// part of a sector piece: the source's sector 0 .. 3, or its first four
// bytes (a map's marker) followed by 0xFF.
constexpr uint8_t kMarker = 0xFE;
// part of a chunk piece: the image page's chunk 0 .. 3; a buffer gives its
// spare bytes 2,048 .. 2,063.
struct Piece {
    uint8_t src;
    uint8_t part;
};
constexpr Piece kFF{kSrcFF, 0};
constexpr Piece kEmpty{kSrcEmpty, 0};
constexpr Piece S(uint8_t kind, uint8_t part = 0) { return Piece{kind, part}; }
constexpr Piece Img(uint8_t part) { return Piece{kSrcImage, part}; }

enum class How : uint8_t {
    Buffer,   // the source buffer as it is (or the FF page)
    Mirror,   // a copy of the whole buffer whose bytes 512 .. 1,023 repeat bytes 0 .. 511
    Image,    // the image page of logical block N + k (the base PageDataGet)
    Compose,  // a 2,112-byte page of four sectors and four spare chunks
};

struct ServeRule {
    uint8_t ctrl;   // control block k
    uint8_t first;  // pages first .. last
    uint8_t last;
    How how;
    BadBlockMgr::DATA_MODE_E mode;  // Buffer
    Piece sector[4];                // Buffer, Mirror: sector[0] names the buffer
    Piece chunk[4];
    bool code;  // chunk bytes 8-10 = the inverted EccGen3 of its sector as served (generated sectors only)
};
constexpr uint8_t kLastPage = 0xFF;

constexpr ServeRule Buf(uint8_t k, uint8_t first, uint8_t last, Piece src,
                        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET) {
    return ServeRule{k, first, last, How::Buffer, mode, {src, kFF, kFF, kFF}, {kFF, kFF, kFF, kFF}, false};
}
constexpr ServeRule FFGang(uint8_t k, uint8_t first = 0, uint8_t last = kLastPage) {
    return Buf(k, first, last, kFF, BadBlockMgr::DATA_MODE_GANG);
}
constexpr ServeRule Mirror(uint8_t k, uint8_t first, uint8_t last, Piece src) {
    return ServeRule{
        k, first, last, How::Mirror, BadBlockMgr::DATA_MODE_SET, {src, kFF, kFF, kFF}, {kFF, kFF, kFF, kFF}, false};
}
constexpr ServeRule Image(uint8_t k, uint8_t first, uint8_t last) {
    return ServeRule{
        k, first, last, How::Image, BadBlockMgr::DATA_MODE_GANG, {kFF, kFF, kFF, kFF}, {kFF, kFF, kFF, kFF}, false};
}
// Sectors and chunks named one by one.
constexpr ServeRule Compose(uint8_t k, uint8_t page, Piece s0, Piece s1, Piece s2, Piece s3, Piece c0, Piece c1,
                            Piece c2, Piece c3) {
    return ServeRule{k,    page, page, How::Compose, BadBlockMgr::DATA_MODE_SET, {s0, s1, s2, s3}, {c0, c1, c2, c3},
                     false};
}
// Version 2.2: every chunk is its sector's buffer spare with the sector's
// code (all 0xFF for an FF sector).
constexpr ServeRule Coded(uint8_t k, uint8_t page, Piece s0, Piece s1, Piece s2, Piece s3) {
    return ServeRule{k,
                     page,
                     page,
                     How::Compose,
                     BadBlockMgr::DATA_MODE_SET,
                     {s0, s1, s2, s3},
                     {S(s0.src), S(s1.src), S(s2.src), S(s3.src)},
                     true};
}

struct ServeTable {
    const ServeRule* rules;  // nullptr: the geometry is "Under development."
    uint32_t count;
};
template <uint32_t N>
constexpr ServeTable Table(const ServeRule (&rules)[N]) {
    return ServeTable{rules, N};
}

// The 16-bit rule of 512-word pages.
enum class Spare16 : uint8_t {
    AllFF,  // nothing written
    Small,  // the small-page spare in bytes 0-15
    FE,     // 0xFE at bytes 5 and 21
};

struct Variant {
    uint8_t controlBlocks;      // K
    uint8_t lowerBlocks;        // the last of them, taken from the device end down
    uint8_t kinds;              // kinds built per socket (0 .. kinds - 1)
    uint8_t mapSectors;         // sectors a map may use: 1, or 4 (two of them filled at most)
    uint8_t mappedFrom;         // bad blocks below this block are not mapped or replaced (the XSR boot area)
    int8_t partner[kMaxKinds];  // per header kind: the control block its partner field names (-1: none)
    bool partitionPage;         // kind 1 is the "XSRPARTI" page (else a blank page)
    uint32_t partitionVersion;
    bool emptyMap;  // kind 5 is the shared empty map page (built, not per socket)
    Spare16 spare16;
    LargeSpare large;
    uint8_t lastSpecialKind;  // the large spare refuses later kinds ("Not a special block."); 0xFF: no check
    ServeTable w512x8, w512x16, w1024, w2048;
};

}  // namespace gbbm

class GbbmCore : public BadBlockMgr {
public:
    GbbmCore(const gbbm::Variant& v, BB_SCHEME_CTOR_PARAMS);
    ~GbbmCore() override;

    // Control blocks N .. N + K - 1, then the data translated past the UBA
    // start and replaced per socket.
    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override;
    uint32_t NumBlocksProgGet() override { return m_data_blocks + m_v.controlBlocks; }
    uint32_t NumBlocksReadGet() override { return m_data_blocks; }
    // Control pages always with their spare.
    uint32_t NumWordsProgPerPageGet(uint32_t blk, uint32_t page) override;
    uint32_t NumWordsReadPerPageGet(uint32_t blk, uint32_t page) override;
    // The image for data blocks, the serving table for control blocks.
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override;
    // The base checks, then the control pages.
    int BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}

    // Builds every socket's page buffers; 0, or 1 when the host answered 0
    // to a failure report.
    virtual int PCBBufferGenerate();
    // Control blocks and replacement blocks of every socket; 0, or 1 when
    // the host answered 0 to a failure report.
    virtual int CalculateReplacementBlks();

    // Per socket: the physical block of control block k (kNoBlock before
    // the first power-up).
    uint32_t ControlBlock(int socket, int k) const { return m_ctrl[socket][k]; }
    uint32_t DataBlocks() const { return m_data_blocks; }
    // Socket s's generated buffer of `kind` (the shared empty map for XSR's
    // kind 5); nullptr before Initialize.
    const uint8_t* KindBuffer(int kind, int socket) const;

protected:
    // ---- Parameters and areas (Initialize). ----
    // A mandatory job parameter: 553 "Missing parameter: %s" when absent.
    uint32_t Required(const char* name, int line);
    // Refused before the lists are sized: an RBA smaller than the control
    // blocks (m_blk_bad_max = S - K would wrap).
    void RefuseSmallRba(uint32_t rbaSize);
    // The three event-log lines of the areas.
    void PostAreaLines();
    // The GBBM area checks, an image too short for U + S refused, then
    // N = image - S - U.
    void CheckAreas();
    // Selections closed by SectorEnableUpdate: version 2.0 every logical
    // block from NumBlocksReadGet up to the last control block; version 2.2
    // the control blocks by their logical numbers (program) and R .. R + 5
    // (erase).
    void SelectV20();
    void SelectV22();

    // ---- Buffers. ----
    // The kind buffers from the heap (or, with `kindsAt`, at the given
    // addresses: kindsAt[kind][socket]), the compose buffers, the FF page
    // and (XSR) the empty map page, all filled with 0xFF.
    void SetUpBuffers(uint8_t* const (*kindsAt)[MAX_SOCKET_NUM] = nullptr);

    // ---- Hooks of the variants. ----
    // Step 1 of the generator (partition entries); may read parameters.
    virtual void PrepareBuild() {}
    // Between the base checks and the generator at power-up; 1 = stop.
    virtual int BeforeBuild() { return 0; }
    // Before a page is served (after the range checks).
    virtual void BeforeServe(uint32_t blk, uint32_t page) { (void)blk, (void)page; }
    // The main-area content of one kind (kinds the core does not know).
    virtual void KindContent(int kind, int socket, uint8_t* buf);
    // The image page a composed page of control block k takes its image
    // sectors and chunks from.
    virtual const uint8_t* ComposeImage(uint32_t k, uint32_t page, ImagePageInfo& ipi);
    // A composed page after composition.
    virtual void ComposedFixup(uint32_t k, uint32_t page, int socket, uint8_t* buf) {
        (void)k, (void)page, (void)socket, (void)buf;
    }

    // True when the generated 16-bit pages are exchanged (16-bit bus, host
    // byte order 0).
    bool Swap16();
    // A page built from its main content: spare, then the 16-bit exchange.
    void FinishPage(int kind, uint8_t* buf, bool swap16);
    // A socket-failure report: the line on the event log, then
    // SocketFailReport(DEV_OP_READ, 1 << socket, 0, 1); 1 when the host
    // answered 0. The Once form reports a socket once per power-up.
    int FailSocket(int socket, const std::string& text);
    int FailSocketOnce(int socket, const std::string& text);
    // The entries of socket s's bad-block list.
    uint32_t Listed(int s) const { return m_bad_blk_count[s] < ListEntries() ? m_bad_blk_count[s] : ListEntries(); }
    // Per socket: `block`, or the replacement of a listed bad block.
    void TranslateData(uint32_t block, uint32_t* phys) const;

    // Partition entries of the "XSRPARTI" page (PrepareBuild fills them).
    uint32_t m_part_entries = 0;
    uint32_t m_part_table[gbbm::kPartitions][4] = {};

    // Areas (block numbers) and the data blocks.
    uint32_t m_usRBAStartNo = 0;
    uint32_t m_usRBABlkAmount = 0;
    uint32_t m_usUBAStartNo = 0;
    uint32_t m_data_blocks = 0;
    uint32_t m_UnlockedAreaStartBlk = 0;
    uint8_t m_bus_width;

    const gbbm::Variant& m_v;
    uint32_t m_ctrl[MAX_SOCKET_NUM][gbbm::kMaxControl];

private:
    // A page geometry without a layout: 552 "Under development." for 256
    // words, else "Not defined spare area." (the size on the debug console).
    void RaiseNoLayout(int line);
    gbbm::ServeTable TableForGeometry();
    uint8_t* Source(uint8_t src, int socket) const;
    void Compose(const gbbm::ServeRule& r, int socket, const uint8_t* image, uint8_t* out);
    void BuildSocket(int socket, bool swap16);
    // Sectors a map buffer holds, and the bad blocks its maps take.
    uint32_t MapSectorsHeld() const;
    uint32_t MapCapacity() const;

    std::vector<uint8_t> m_heap;
    uint8_t* m_kind[gbbm::kMaxKinds][MAX_SOCKET_NUM] = {};
    uint8_t* m_compose[MAX_SOCKET_NUM] = {};
    uint8_t* m_ff = nullptr;
    uint8_t* m_empty = nullptr;
    uint8_t m_reported = 0;  // sockets failed by this power-up's builds
};
