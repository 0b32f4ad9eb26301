// The bad-block scheme contract: the abstract base every scheme derives from,
// the types the engine and the schemes share, and the scheme registry.
//
// The engine reaches a scheme only through the virtual operations below, in
// this slot order. Block numbers, block counts, socket arrays and page word
// counts are 32-bit quantities (fixed-width: `unsigned long` is 64 bits on the
// native build and 32 on the target).
//
// A scheme object lives in LM_Phapi's aligned-buffer stack: it is created with
// `new (BadBlockMgr::ALIGNED_BUF_GET) Scheme(...)` (normally through the
// class's static Construct) and destroyed only with DeleteObj().
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/AlgorithmTypes.h"
#include "core/ImagePageInfo.h"
#include "platform/FlashProgAPI.h"

// The engine's bad-block array: one byte per device block, bit s set when the
// block is bad on socket s (bits 0-3 only).
using BadBlockInfo = uint8_t;

// The power-up detection style a scheme may ask for (BB_QueryStyle).
enum BBMARK_STYLE_E {
    BBMARK_DEFAULT = 0,    // the engine reads the marks itself
    BBMARK_PAGECHECK = 1,  // mark pages examined page by page through the scheme
    BBMARK_TABLE = 2,      // a table stored in the device, read through the scheme
};

// What GetBlocksToMarkBad answers.
enum BLOCKS_TO_MARK_E {
    BLOCKS_TO_MARK_WRITE = 0,
    BLOCKS_TO_MARK_LIST_ONLY = 1,
    BLOCKS_TO_MARK_NONE = 2,
};

// One code per spare-area bus word, counted from the first spare word. An odd
// code ANDs that word's verdict into the block's verdict, an even code ORs it.
enum SPECIAL_BBMARK_E : uint16_t {
    SPECIAL_BBMARK_SKIP = 0,      // word not examined
    SPECIAL_BBMARK_WORD_AND = 1,  // whole 16-bit word
    SPECIAL_BBMARK_WORD_OR = 2,
    SPECIAL_BBMARK_LOW_AND = 3,  // bus bits 0-7 only
    SPECIAL_BBMARK_LOW_OR = 4,
    SPECIAL_BBMARK_HIGH_AND = 5,  // bus bits 8-15 only
    SPECIAL_BBMARK_HIGH_OR = 6,
    SPECIAL_BBMARK_END = 15,  // ends the table
};

// A scheme's special bad-block mark table: an array of 16-bit SPECIAL_BBMARK_E
// codes ended by SPECIAL_BBMARK_END. The scheme owns it.
using SpecialBBMarkTable = uint16_t*;

// The 14 constructor arguments every scheme class takes and passes up to
// BadBlockMgr unchanged:
//     BBMgr_X(BB_SCHEME_CTOR_PARAMS) : Base(BB_SCHEME_CTOR_ARGS) {}
#define BB_SCHEME_CTOR_PARAMS                                                                                     \
    uint32_t dev_blocks, uint32_t image_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max, uint32_t page_size, \
        uint32_t spare_sz_words, FlashProgAPI *flashapi_p, uint8_t dev_word_bits, uint32_t die_avail_start,       \
        uint32_t die_data_start, uint32_t die_avail_end, uint32_t die_data_end, uint32_t whole_avail_size,        \
        uint32_t bbmark_offset
#define BB_SCHEME_CTOR_ARGS                                                                                     \
    dev_blocks, image_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz_words, flashapi_p, dev_word_bits, \
        die_avail_start, die_data_start, die_avail_end, die_data_end, whole_avail_size, bbmark_offset

class BadBlockMgr {
public:
    // One entry of a per-socket bad-block list.
    struct BadBlkTable {
        uint32_t bad_blk_num;  // physical block reported bad
        uint32_t rep_blk_num;  // replacement block (0 from the base; replacement schemes only)
    };

    // What the engine hands the registry to build the job's scheme.
    struct BB_SCHEME_PARAMS {
        uint32_t dev_blocks;
        uint32_t image_blocks;
        uint32_t pages_per_blk;
        uint32_t blk_bad_max;
        uint32_t page_size;       // main-area bus words per page
        uint32_t spare_sz_words;  // spare-area bus words per page
        FlashProgAPI* flashapi_p;
        uint8_t dev_word_bits;  // bus width in bits: 8 or 16
        uint32_t die_avail_start;
        uint32_t die_data_start;
        uint32_t die_avail_end;
        uint32_t die_data_end;
        uint32_t whole_avail_size;
    };

    enum DATA_MODE_E {
        DATA_MODE_GANG = 0,  // one buffer in data_pp[0] for every socket
        DATA_MODE_SET = 1,   // one buffer per socket in data_pp[0..3]
    };

    enum BB_SUPPORT_QUERY_E {
        BB_SUPPORT_QUERY_SCHEME_NAME = 0,
        BB_SUPPORT_QUERY_UNIQUE_ID = 1,
        BB_SUPPORT_QUERY_FILE_NAME = 2,
        BB_SUPPORT_QUERY_SCHEME_CTR = 3,
    };

    enum ALIGNED_BUF_E {
        ALIGNED_BUF_GET = 1,
    };

    // A scheme source's query function and a scheme class's static Construct.
    using BBQueryFunc = bool (*)(BB_SUPPORT_QUERY_E q, void** out);
    using BBSchemeCtr = BadBlockMgr* (*)(BB_SCHEME_PARAMS* params);

    static constexpr int kMaxSchemes = 256;

    BadBlockMgr(uint32_t dev_blocks, uint32_t image_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                uint32_t page_size, uint32_t spare_sz_words, FlashProgAPI* flashapi_p, uint8_t dev_word_bits,
                uint32_t die_avail_start, uint32_t die_data_start, uint32_t die_avail_end, uint32_t die_data_end,
                uint32_t whole_avail_size, uint32_t bbmark_offset);
    BadBlockMgr(const BadBlockMgr&) = delete;
    BadBlockMgr& operator=(const BadBlockMgr&) = delete;

    // ---- The virtual operations, in slot order. ----
    // "Engine" names the caller and the moment; the answer follows.
    //
    // Engine: once, in its Initialize, after GetBadBlockMarkOffset. Base:
    // required-good area, spare-area setting, the per-socket lists; 0.
    // Schemes call the base first, then read their job parameters.
    virtual int Initialize();
    // Engine: per logical block of program, verify, blank check, erase
    // through the scheme (below NumBlocksProgGet) and read (below
    // NumBlocksReadGet). Fills phys[0..3] with the block's physical block on
    // each socket (0xFFFFFFFF or a block past the device: none there); the
    // answer is ignored.
    virtual int BlockNumTranslate(uint32_t logical, uint32_t* phys) = 0;
    // Engine: the range of every program, verify, blank-check and
    // scheme-driven erase loop. Answers the logical blocks they walk.
    virtual uint32_t NumBlocksProgGet() = 0;
    // Engine: the range of a read, and of verify and streaming when the
    // host's operation is read-verify. Answers the logical blocks read walks.
    virtual uint32_t NumBlocksReadGet() = 0;
    // Engine: per page before PageDataGet. Answers the bus words programmed
    // or verified: m_page_size, plus m_spare_sz_words once the base
    // Initialize set m_prog_spare_area.
    virtual uint32_t NumWordsProgPerPageGet(uint32_t blk, uint32_t page);
    // Engine: per page of a read. Base: NumWordsProgPerPageGet (virtually).
    virtual uint32_t NumWordsReadPerPageGet(uint32_t blk, uint32_t page);
    // Engine: per page of program and verify, page 0 of each block in blank
    // check when BBMDisturbBlankCheck is set, the free-page scan. Answers
    // the data of logical page (blk, page): mode and data_pp[0..3]; a null
    // buffer leaves the page unprogrammed. Base: linear mapping into the
    // window, DATA_MODE_GANG.
    virtual void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi);
    // Engine: per page of a read. Answers where the page read lands: always
    // the base linear mapping (never an override); null skips the page.
    virtual void PageDataGetRead(uint32_t blk, uint32_t page, uint8_t*& data_p, ImagePageInfo& ipi);
    // Engine: at power-up, once per block with a non-zero bad-block byte, in
    // ascending order, mask = that byte. Base: appends to the lists; 0.
    // Non-zero ends the power-up with 553 "Unknown error calling ReportBadBlock".
    virtual int ReportBadBlock(uint16_t dutMask, uint32_t blk);
    // Engine: at power-up, after the ReportBadBlock loop, with the whole
    // bad-block info. Answer ignored; base 0.
    virtual int ReportBackBadBlock(uint8_t* info) {
        (void)info;
        return 0;
    }
    // Engine: at power-up, before the first ReportBadBlock. Base: clears the
    // lists and counts.
    virtual void NewDevicesNotify();
    // Engine: the last step of a power-up's report. Base: limit and position
    // checks (socket-failure reports); answers 1 to stop, which ends the
    // power-up with 553 "unexpected number or position of bad blocks see
    // eventlog". Schemes build their maps and generated pages here.
    virtual int BadBlocksReadNotify();
    // Engine: at the end of its Initialize and after every successful read.
    // Base: nothing.
    virtual void NewImageDataNotify() {}
    // Engine: right after construction. Answers the bad-block-mark offset the
    // scheme imposes (its low byte replaces the engine's); 0 keeps the engine's.
    virtual uint32_t GetBadBlockMarkOffset() { return m_bbmark_offset; }
    // Engine: at power-up, after ReportBackBadBlock. Base: one event-log
    // report per socket.
    virtual void PostBadBlockInfo();
    // Engine: at power-up, before NewDevicesNotify. Answers what to do with
    // the blocks the scheme wants marked bad (counts/lists per socket, the
    // mark page and its page count): BLOCKS_TO_MARK_WRITE, _LIST_ONLY, or
    // _NONE (base).
    virtual int GetBlocksToMarkBad(int* counts, uint32_t** lists, uint8_t* markPage, int* markPages) {
        (void)counts;
        (void)lists;
        (void)markPage;
        (void)markPages;
        return BLOCKS_TO_MARK_NONE;
    }
    // Engine: at power-down, after the re-scan: the lists of
    // GetBlocksToMarkBad may be released. Base: nothing.
    virtual void CleanUpGetBlocksToMarkBad(int* counts, uint32_t** lists) {
        (void)counts;
        (void)lists;
    }
    // Engine: at the first program after power-up. 1 forces the zero fill of
    // the bad blocks; base 0.
    virtual int FillBadBlocksWithZeros() { return 0; }
    // Engine: in the zero fill. 1 erases each bad block first; base 0.
    virtual int EraseBadBlockBeforeFillWithZeros() { return 0; }
    // Engine: the mark scan and the check of marks in the image data.
    // Non-zero: the scheme has a checked SpecialBBMarkTable (GetSpecialBBmark);
    // base 0.
    virtual int HasSpecialBBmark() { return 0; }
    // Engine: with HasSpecialBBmark. Answers the scheme's table; base null.
    virtual SpecialBBMarkTable GetSpecialBBmark() { return nullptr; }
    // Engine: its Initialize, the first program after power-up, the end of
    // power-up. Answers the number of blocks the scheme pre-programs; base 0.
    virtual uint32_t GetNumBlocksPreProg() { return 0; }
    // Engine: per pre-programmed block idx. Fills phys[0..3] and answers its
    // logical block (past the image: a filler block of 0xFF); base all ones.
    virtual uint32_t GetPreProgBlock(uint32_t idx, uint32_t* phys) {
        (void)idx;
        (void)phys;
        return 0xFFFFFFFFu;
    }
    // Never called by the engine; schemes call it: the shared skip walk from
    // `lowest`, error 40 for an active socket whose block passes the device.
    virtual int BlockNumTranslate_Skip(uint32_t logical, uint32_t* phys, uint32_t lowest);
    // Never called by the engine; schemes call it: byte-order copy by units
    // of `width` bits.
    virtual void BBMgr_SwapEndian(uint8_t* src, uint32_t len, uint8_t* dst, uint8_t width);
    // Engine: blank check and its Initialize. Non-zero: the scheme writes
    // blocks of its own, so blank check asks PageDataGet(blk, 0) per block;
    // base 0.
    virtual int BBMDisturbBlankCheck() { return 0; }
    // Never called by the engine; schemes call it: a page read back as
    // 16-bit bus words (src: nWords uint16_t values in memory) into a byte
    // table.
    virtual void BBTable_Flexmemcpy(uint8_t* dst, uint8_t* src, uint32_t nWords, uint8_t width);
    // Engine: once in its Initialize, only when the job parameter "bad block
    // detection" is non-zero. Answers the scan style; base BBMARK_DEFAULT.
    virtual BBMARK_STYLE_E BB_QueryStyle() { return BBMARK_DEFAULT; }
    // Engine: at the start of every bad-block scan (power-up and power-down).
    // Answer ignored; base 1.
    virtual int BB_InitialHandleBBMark() { return 1; }
    // Engine, page-check scan: fills the page and, per word, the expected
    // value and compare mask of check j of block blk. Answer ignored; base 0.
    virtual int BB_MarkQueryPage(int j, int blk, int& page, uint16_t* data, uint16_t* mask) {
        (void)j;
        (void)blk;
        (void)page;
        (void)data;
        (void)mask;
        return 0;
    }
    // Engine, page-check scan: gets the per-word socket mismatch masks of
    // check j. Answers the sockets whose check failed in the high byte (an
    // active one stops the scan); base 0xFF00.
    virtual uint16_t BB_MarkAnalyzePageResult(int j, int blk, uint16_t* result) {
        (void)j;
        (void)blk;
        (void)result;
        return 0xFF00;
    }
    // Engine, page-check scan: answers the checks of block blk; base 0.
    virtual int BB_MarkGetNumPages(int blk) {
        (void)blk;
        return 0;
    }
    // Engine, table scan: fills block and page of table page i. Answer
    // ignored; base 0.
    virtual int BB_TableQueryPage(int i, int& blk, int& page) {
        (void)i;
        (void)blk;
        (void)page;
        return 0;
    }
    // Engine, table scan: gets table page i as read from each socket. 0 ends
    // the table reading; base 0.
    virtual int BB_TableAnalyzeResult(int i, uint16_t** bufs) {
        (void)i;
        (void)bufs;
        return 0;
    }
    // Engine, table scan: answers the table pages to read; base 0.
    virtual int BB_TableGetNumPages() { return 0; }
    // Engine: after a page-check or table scan. True: the scheme filled the
    // bad-block info itself; base false.
    virtual bool BB_GetBadBlockInfo(uint8_t* info) {
        (void)info;
        return false;
    }
    // Never called by the engine. Base 0.
    virtual int GetPIValue(uint32_t* value, uint32_t idx) {
        (void)value;
        (void)idx;
        return 0;
    }
    // Engine: its Initialize per selected block, and verify per block.
    // Non-zero: on-chip ECC rewrites the spare of blk; base 0.
    virtual int QueryExpOnChipECCState(int blk) {
        (void)blk;
        return 0;
    }
    // Engine: erase. Non-zero: erase the selected logical blocks through
    // BlockNumTranslate instead of the whole device; base 0.
    virtual int NeedBBMStyleErase() { return 0; }
    // Engine: verify. Answers the bit errors tolerated per page of blk (the
    // engine takes the minimum with the job's value); base all ones.
    virtual uint32_t ErrorBitsAllowedPerSector(int blk) {
        (void)blk;
        return 0xFFFFFFFFu;
    }
    // Engine: verify. Answers the per-socket bit-error budget of blk; base
    // all ones.
    virtual uint32_t TotallyErrorBitsAllowedInBlock(int blk) {
        (void)blk;
        return 0xFFFFFFFFu;
    }
    // Engine: through DeleteObj when it is destroyed. Prints "BadBlockMgr:
    // dtor\n" and frees the lists; a scheme's destructor frees what it holds
    // first.
    virtual ~BadBlockMgr();

    // ---- The registry. ----
    // Appends a scheme's query function; answers the new count, or -1 when full.
    static int AddBBScheme(BBQueryFunc query);
    // Builds the scheme that the job parameter `name` (default "Bad block
    // handling type") selects by unique id.
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params, const char* name = nullptr);
    // Debug listing of every registered scheme; answers their number.
    static int GetAllBBSchemes();
    // Services for schemes that build inner schemes through the registry.
    static bool GetBBSchemeCallBack(int id, BBQueryFunc* out);
    static bool BBSchemeGetName(BBQueryFunc q, const char** out);
    static bool BBSchemeContruct(BBQueryFunc q, BB_SCHEME_PARAMS* params, BadBlockMgr** out);
    // Registry entries in registration order (for listings and tests).
    static int RegisteredCount() { return iNumBBQEntries; }
    static BBQueryFunc RegisteredQuery(int index) {
        return (index >= 0 && index < iNumBBQEntries && index < kMaxSchemes) ? BBQ_Ptrs[index] : nullptr;
    }

    // ---- Services. ----
    // Socket index + 1 to the number shown in texts: 5 - n.
    static uint32_t SocketNumChange(uint32_t n) { return 5u - n; }
    // Destroys the scheme and pops the top buffer of the aligned-buffer stack.
    void DeleteObj();
    // Compares the host's image size with `limit` and the die values; answers the size.
    uint32_t UserDataSizeCheck(uint32_t limit);
    // Posts a text in event-log lines of at most 85 characters, cut at commas.
    void MgrLogMsg(char* text, int maxlen);
    // A mandatory job parameter: raises 553 "Missing parameter: %s" when absent.
    int SFValueGetPrivate(const char* name, uint32_t* value, uint16_t line, const char* file);
    // The bad blocks listed for `socket`; *out stays valid until the next call.
    uint32_t GetBadBlockTable(uint32_t socket, uint32_t** out);

    // ---- Helpers of the scheme families (not virtual). ----
    // "No physical block": what a map entry or a walk answers when no block
    // is left.
    static constexpr uint32_t kNoBlock = 0xFFFFFFFFu;
    // A mandatory job parameter inside [lo, hi]: read with SFValueGetPrivate
    // (absent: 553 "Missing parameter: %s" at line/file); outside the range:
    // 553 at line/file with `rangeText`, or "Invalid setting for \"<name>\""
    // when rangeText is null. Answers the value.
    uint32_t SFValueGetRequired(const char* name, uint32_t lo, uint32_t hi, uint16_t line, const char* file,
                                const char* rangeText = nullptr);
    // True when `blk` is in socket `socket`'s bad-block list (the entries
    // stored so far; false for a socket outside 0 .. 3).
    bool IsListedBad(int socket, uint32_t blk) const;
    // The walk to a good block on socket `socket`, judged by its bad-block
    // list: the good block that has `index` good blocks before it (index 0:
    // the first good one) walking upwards start, start + 1, ... below `end`,
    // or downwards start, start - 1, ... down to `lowest` (inclusive). Answers
    // kNoBlock when the walk runs out of blocks (also for start outside the
    // bounds). Bounded by the range: never loops, never wraps.
    uint32_t GoodBlockUp(int socket, uint32_t start, uint32_t index, uint32_t end) const;
    uint32_t GoodBlockDown(int socket, uint32_t start, uint32_t index, uint32_t lowest = 0) const;

    // The allocation operator of every scheme: a buffer of the aligned-buffer
    // stack. The matching placement delete pops it again when a constructor
    // raises, so a failed construction leaves the stack as it was.
    static void* operator new(std::size_t size, ALIGNED_BUF_E tag);
    static void operator delete(void* p, ALIGNED_BUF_E tag);
    // Only reached through a virtual destructor's deleting form; a scheme is
    // never deleted with `delete` (DeleteObj releases it).
    static void operator delete(void* p);

    // Builds scheme class T from the construction parameters (the body of
    // every scheme's static Construct).
    template <class T>
    static BadBlockMgr* ConstructScheme(BB_SCHEME_PARAMS* p, uint32_t bbmark_offset = 0) {
        if (p == nullptr) return nullptr;
        return new (ALIGNED_BUF_GET)
            T(p->dev_blocks, p->image_blocks, p->pages_per_blk, p->blk_bad_max, p->page_size, p->spare_sz_words,
              p->flashapi_p, p->dev_word_bits, p->die_avail_start, p->die_data_start, p->die_avail_end, p->die_data_end,
              p->whole_avail_size, bbmark_offset);
    }

    // ---- Members, in this order. ----
    uint32_t m_dev_blocks;
    uint32_t m_image_blocks;
    uint32_t m_die_avail_start;
    uint32_t m_die_data_start;
    uint32_t m_whole_avail_size;
    uint32_t m_die_avail_end;
    uint32_t m_die_data_end;
    uint32_t m_pages_per_blk;
    uint32_t m_page_size;
    uint32_t m_mainarea_sz_words;
    uint32_t m_spare_sz_words;
    uint32_t m_mainarea_sz_bytes;
    uint32_t m_spare_sz_bytes;
    uint32_t m_page_bytes;
    uint32_t m_page_sz_bytes;
    uint32_t m_dev_word_size;
    uint32_t m_dev_word_bits;
    uint32_t m_prog_spare_area;
    uint32_t m_blk_bad_max;
    uint32_t m_needed_good_blk_start;
    uint32_t m_needed_good_blk_size;
    bool m_initialized;
    FlashProgAPI* m_flashapi_p;
    BadBlkTable* m_bad_blk_list[MAX_SOCKET_NUM];
    uint32_t* m_bad_blk_numbers;
    uint32_t m_bad_blk_count[MAX_SOCKET_NUM];
    uint32_t m_bad_blk_found[MAX_SOCKET_NUM];
    uint32_t m_bbmark_offset;

    // Names of job parameters shared by the schemes.
    static const char* const m_spec_func_RBA_start;
    static const char* const m_spec_func_RBA_size;
    static const char* const m_spec_func_UBA_start;
    static const char* const m_spec_func_BB_type;
    static const char* const m_spec_func_spare_area_type;
    static const char* const m_spec_func_needed_good_blk_start;
    static const char* const m_spec_func_needed_good_blk_size;
    static const char* const ErrMsgQueryBBScheme;
    static const char* const ErrMsgConBBScheme;

protected:
    // The skip walk of BlockNumTranslate_Skip without its range check: per
    // socket, `logical` advanced past every listed bad block from `lowest` on.
    // A result that does not fit 32 bits is stored as 0xFFFFFFFF.
    void SkipWalk(uint32_t logical, uint32_t* phys, uint32_t lowest) const;
    // The skip walk with error 40 (no text, the given line and file) for every
    // socket, active or not, whose block reaches m_dev_blocks: the translation
    // of BBMgr_Skip and of the skip-style schemes that repeat it.
    void SkipWalkAllSockets(uint32_t logical, uint32_t* phys, uint32_t lowest, int line, const char* file) const;
    // Entries allocated per list (m_blk_bad_max + 1, bounded by the device).
    uint32_t ListEntries() const { return m_list_entries; }
    // The power-up checks of the base BadBlocksReadNotify, for each socket:
    // more than m_blk_bad_max bad blocks ("To many bad blocks on Skt%d,
    // need:%d blocks", the list cut back to m_blk_bad_max), else the first
    // listed block that is block 0 ("Block 0 is bad on Skt%d"; with
    // `block0Rule` false block 0 passes) or lies in the required-good area
    // ("Bad block in Required good block area on Skt%d") fails the socket
    // with the usual report. Answers 1 when the host declined to go on.
    int BadBlocksLimitAndAreaCheck(bool block0Rule);
    // The skip family's block count: min(m_image_blocks, m_dev_blocks -
    // m_blk_bad_max), compared unsigned.
    uint32_t SkipBlockCount() const {
        const uint32_t usable = m_dev_blocks - m_blk_bad_max;
        return m_image_blocks < usable ? m_image_blocks : usable;
    }
    // The per-socket limit on bad blocks: for each socket s = 0 .. 3 whose
    // count exceeds `limit`, the event-log line "Found too many bad blocks:
    // %d, on DUT%d, max allowed is %d \n" (count, SocketNumChange(s + 1),
    // limit) and SocketFailReport(DEV_OP_READ, 1 << s, 0, 1). `counts` (four
    // entries) defaults to m_bad_blk_count; `format` replaces the text and
    // takes the same three numbers in the same order. Answers 1 when the host
    // answered 0 for a socket (stop), else 0.
    int BadBlockLimitCheck(uint32_t limit, const uint32_t* counts = nullptr, const char* format = nullptr);

private:
    static BBQueryFunc BBQ_Ptrs[kMaxSchemes];
    static int iNumBBQEntries;
    static char s_BBTypeName[100];

    uint32_t m_list_entries;
};
