// The i.MX NAND flash controller partition schemes with a two-bit bad-block
// table in the device ("Generic MPF NFC BBT ECC" and the schemes built from
// it): the 16 QMP partitions skipped per socket, the table block of the last
// partition placed top-down, the table page generated in the controller's
// sector layout, and the read-back of the last four blocks at power-up, by
// which a chip that already carries a main table is judged.
//
// The generated table page (m_page_sz_bytes, at least two 528-byte NFC
// sectors of 512 main and 16 spare bytes):
//   0..511      two-bit map of blocks 0..2047 (FlashBBT)
//   512..518    "Bbt0" (logical block N-1) or "1tbB" (N-2), 0x01, 0xFF 0xFF
//   519..527    parity of sector 0 (bytes 0..518)
//   528..1039   two-bit map of blocks 2048..4095
//   1040..1046  0xFF
//   1047..1055  parity of sector 1 (bytes 528..1046)
//   the rest    0xFF
// On a 16-bit bus the page is byte-swapped in 16-bit units after the map is
// written and before the parity is computed.
//
// The last used partition with "BBT Enabled" 0: the main table (logical
// N-1) takes the highest good block at or below its End, the mirror
// (logical N-2, where the scheme has one) the next good one below, and the
// partition's other selected blocks, from the top, the good blocks below
// those; no two share a block and none lands on a bad block. Too few good
// blocks fail the socket.
#pragma once
#include <cstdint>
#include <string>

#include "bbm/HostBuffer.h"
#include "bbm/partition/QMPPartition.h"

class ImxBbtScheme : public QMPPartitionScheme {
public:
    // The texts that differ between the schemes of the family.
    struct Texts {
        const char* built;    // first line of Initialize (date, time[, bbt, debug])
        const char* search;   // table read-back: the page searched
        const char* hello;    // table read-back: the page read on a socket
        const char* preProg;  // GetPreProgBlock
    };
    // The NFC sector: 512 main bytes, 16 spare bytes; the parity (nine bytes)
    // sits at bytes 519..527 of the sector.
    static constexpr uint32_t kSector = 528;
    static constexpr uint32_t kParityAt = 519;
    static constexpr uint32_t kParityBytes = 9;
    // The table-page record at byte 512: pattern, version 1, 0xFF 0xFF.
    static constexpr uint32_t kRecordAt = 512;

    ImxBbtScheme(BB_SCHEME_CTOR_PARAMS, const Texts& texts) : QMPPartitionScheme(BB_SCHEME_CTOR_ARGS), m_texts(texts) {}
    ~ImxBbtScheme() override = default;  // the host buffers free themselves

    int Initialize() override;
    // logical > N - 1: 552 "Wrong Block # Passed In"; else the maps.
    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override;
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override;
    int BadBlocksReadNotify() override;
    uint32_t GetNumBlocksPreProg() override { return 1; }
    uint32_t GetPreProgBlock(uint32_t idx, uint32_t* phys) override;
    BBMARK_STYLE_E BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int i, int& blk, int& page) override;
    int BB_TableAnalyzeResult(int i, uint16_t** bufs) override;
    int BB_TableGetNumPages() override { return 4; }
    bool BB_GetBadBlockInfo(uint8_t* info) override;

    // The controller's Reed-Solomon parity of the NFC sector at byte `offset`
    // of the page: nine bytes of bytes offset .. offset + 518 into parity.
    static void ComputeNFC_ECC_IMX35(const uint8_t* page, uint8_t* parity, uint32_t offset);
    // The two bytes of every 16-bit unit of the first `bytes` bytes exchanged.
    static void SwapEndianBuff(uint8_t* buffer, uint32_t bytes);

    uint32_t m_used_partitions = 0;
    uint32_t m_bbt_enabled = 0;
    uint32_t m_debug_level = 1;
    SocketBuffers m_table_page;   // per socket m_page_sz_bytes
    HostBuffer m_table_bad_info;  // N bytes, bit s = listed bad by socket s's table
    int m_table_found_index = -1;
    uint32_t m_table_block[MAX_SOCKET_NUM] = {};  // 0: no main table found on the socket this scan

protected:
    // The scheme's parity routine for the table page (the self-check and the
    // two sector slots).
    virtual void TableParity(const uint8_t* page, uint8_t* parity, uint32_t offset) const {
        ComputeNFC_ECC_IMX35(page, parity, offset);
    }
    // The code check of a table read back (the byte page in the order the
    // read-back gives): true when the stored code matches the recomputed one.
    virtual bool TableCodeMatches(const uint8_t* page, uint32_t bytes) const;
    // The page-0 line of PageDataGet is posted also when "BBT Enabled" is set.
    virtual bool LineWhenImageTable() const { return true; }
    // The scheme keeps a mirror table in logical block N - 2.
    virtual bool HasMirror() const { return true; }
    // After the maps are built: answers whether the listings are posted.
    virtual bool ListAfterMapping() { return true; }
    // A table that lists the block it was read from (b = N - 4 + i).
    virtual void OwnBlockListed(int socket, uint32_t blk, int i);

    // Posts a line: up to 85 characters at once, a longer one through MgrLogMsg.
    void Post(const std::string& line);
    // The partition table and its checks, entry by entry, for an End that
    // is not all ones: End >= N, End < Start, size < Length, Start <= the
    // previous End. Unused partitions therefore need End all ones too, and
    // the used ones are 1 .. P without gaps.
    void ReadPartitions();
    // P: 1 + the highest partition in use; none in use is refused (553).
    void CountUsedPartitions();
    // The page buffers and the table-info array (553 "Malloc is not
    // successful."), and the page-size check of the table layout.
    void AllocTableBuffers(uint32_t minPageBytes);
    // The 64-entry special mark table.
    void BuildMarkTable();
    // The skip of partitions 0 .. P - 1 from an identity map; with
    // lastApart, the last one placed top-down instead (dataTop: its selected
    // blocks are the top Length ones, else its first Length ones). Answers 1
    // on a stop answer.
    int MapPartitions(bool lastApart, bool dataTop);
    // The map: the last partition apart when the scheme generates the table.
    int MapBlocks() override { return MapPartitions(m_bbt_enabled == 0, true); }
    // The event-log listings after mapping.
    void PrintPartitionTable(int socket, uint32_t j);
    void PrintMappedBlocks(int socket);
    // One socket's page of the read-back: copied, checked (pattern at
    // patternAt, the code), and its map taken (gap: blocks from 2048 on in
    // sector 1). `foundLevel`: the debug level above which the found line is
    // posted. Answers true when a main table was found.
    bool TakeTable(int socket, int i, uint16_t* words, uint32_t patternAt, bool gap, uint32_t foundLevel);

    const Texts& m_texts;

private:
    int PlaceLastPartition(int socket, uint32_t j, bool dataTop);
};
