// A scheme's special bad-block mark table (SpecialBBMarkTable): the owner of
// the table in host memory, and SpecialBBMarkTableBuild, the rule that fills
// it from the job parameters "Special BB Mark Valid", "Bad Block Marker
// Offset" and "Bad Block Mark Masks".
//
// A scheme keeps one SpecialMarkTable member, builds it in its Initialize
// (after the base Initialize) and answers the two mark queries from it:
//
//     int HasSpecialBBmark() override { return m_marks.Has(); }
//     SpecialBBMarkTable GetSpecialBBmark() override { return m_marks.Get(); }
//
// The table is handed back to the host when the scheme is destroyed. Has()
// answers 1 only for a table that passed the check of Valid(): the engine
// reads a table whenever HasSpecialBBmark answers 1. A build or Adopt that
// raises keeps nothing, so the queries then answer 0 and nullptr.
#pragma once
#include <cstdint>

#include "bbm/BadBlockMgr.h"
#include "bbm/HostBuffer.h"

class SpecialMarkTable {
public:
    // Which of the fixed positions 0 and 5 the rule marks.
    enum class FixedMarks {
        ByForm,              // gated form: entry 0, and entry 5 too on a 512-byte main area;
                             // ungated form: entries 0 and 5 on every page size
        FiveInsteadOnSmall,  // as the gated form, but on x8 devices with a 512-byte
                             // main area entry 5 in place of entry 0
        ZeroOnly,            // entry 0 alone, whatever the page size
    };

    // The parameters of the rule, as each scheme states them.
    struct Rule {
        uint32_t length = 32;  // N: entries, the last one the end code (N >= 2)
        bool gated = true;     // gated form: the marker entry only when "Special BB Mark Valid"
                               // is non-zero, offset optional; ungated: marker entry always,
                               // "Bad Block Marker Offset" mandatory (553 "Missing parameter: %s")
        FixedMarks fixed = FixedMarks::ByForm;
        bool readMasks = true;  // false: "Bad Block Mark Masks" not read, x16 devices get code 1
        // The text of the bus-width error (the scheme's own wording).
        const char* widthText = "device data width specified niether 16 nor 8!?";
        // The text raised (553) when the host cannot supply the table's memory.
        const char* memoryText = "No enough memory for the special bad block mark table";
    };

    SpecialMarkTable() = default;
    ~SpecialMarkTable() = default;  // the host buffer frees itself
    SpecialMarkTable(const SpecialMarkTable&) = delete;
    SpecialMarkTable& operator=(const SpecialMarkTable&) = delete;

    // SpecialBBMarkTableBuild for scheme `mgr` (its host, bus width and page
    // size); errors are raised at (`line`, `file`), the scheme's own source.
    // A table already held stays as it is and no parameter is read (the table
    // is built once per scheme object). Codes by bus: x8 SPECIAL_BBMARK_LOW_AND
    // (3); x16 SPECIAL_BBMARK_WORD_AND (1), or with the masks value 1 / 2 the
    // LOW_AND (3) / HIGH_AND (5) code (gated form: masks used only when the
    // gate is set, other masks values keep 1).
    // Raises ALGERR_GENERAL (553):
    //  - bus neither 8 nor 16 bits: rule.widthText;
    //  - ungated form without "Bad Block Marker Offset": "Missing parameter: %s";
    //  - a marker offset that is used and lies outside 0 .. N - 2:
    //    "Invalid setting for \"Bad Block Marker Offset\"";
    //  - ungated form, 16-bit bus, masks value above 2 (a table that would mark
    //    nothing): "Invalid setting for \"Bad Block Mark Masks\"";
    //  - length below 2 or host memory refused: rule.memoryText.
    // A built table that fails Valid() raises ALGERR_ASSERT (32) "assert
    // failed: special bad block mark table" (it cannot, by the rule).
    void Build(BadBlockMgr& mgr, const Rule& rule, int line, const char* file);

    // A fixed table of `n` entries (a scheme whose table does not come from
    // the parameters): copied into host memory of the scheme's host once
    // Valid() accepts it. A table already held stays as it is. Raises at
    // (`line`, `file`): ALGERR_ASSERT (32) "assert failed: special bad block
    // mark table" for a table Valid() refuses, ALGERR_GENERAL (553)
    // `memoryText` when the host refuses the memory.
    void Adopt(FlashProgAPI* api, const uint16_t* entries, uint32_t n, int line, const char* file,
               const char* memoryText = "No enough memory for the special bad block mark table");

    // The form for a scheme that goes on without its table: as Adopt, but a
    // refused memory request or a table Valid() refuses leaves nothing held
    // and raises nothing. Answers true when a table is held afterwards.
    bool TryAdopt(FlashProgAPI* api, const uint16_t* entries, uint32_t n);

    // 1 when a checked table is held, else 0 (HasSpecialBBmark's answer).
    int Has() const { return m_buf.Empty() ? 0 : 1; }
    // The table, or nullptr (GetSpecialBBmark's answer).
    SpecialBBMarkTable Get() const { return m_buf.Empty() ? nullptr : m_buf.As<uint16_t>(); }
    // Entries held (0 when none).
    uint32_t Length() const { return m_length; }
    // Hands the table back to the host now.
    void Free() {
        m_buf.Free();
        m_length = 0;
    }

    // The check every table passes before it is kept: an end code
    // (SPECIAL_BBMARK_END) within the n entries, every entry before it a code
    // 0 .. 6, and at least one of them a check code (1 .. 6).
    static bool Valid(const uint16_t* entries, uint32_t n);

private:
    HostBuffer m_buf;
    uint32_t m_length = 0;
};
