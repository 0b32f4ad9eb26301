// Small services the scheme families share: text formatting, the report of
// a failed socket, and the controller's 528-byte sector layout of a page.
//
// Related helpers live with what they serve:
//   bbm/ByteFields.h        little-/big-endian 16/24/32-bit fields by byte offset
//   bbm/HostBuffer.h        self-freeing host buffers, one or one per socket
//   bbm/SpecialMarkTable.h  the special bad-block mark table and its build rule
//   ecc/crc.h               the CRC engine and its instances
//   bbm/BadBlockMgr.h       SFValueGetRequired, BadBlockLimitCheck, SkipBlockCount,
//                           GoodBlockUp / GoodBlockDown, IsListedBad
#pragma once
#include <cstdint>
#include <string>

#include "core/AlgorithmTypes.h"
#include "platform/FlashProgAPI.h"

// printf into a std::string.
std::string FormatText(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Where the line of a socket-failure report goes.
enum class FailLine {
    EventLog,      // FlashProgAPI::EvtLogPost (the usual place)
    DebugConsole,  // dbgprintf, where a scheme reports there instead
    None,          // no line
};

// The report of a socket the scheme cannot serve (too many bad blocks, no
// room for a table): `text` posted on `where`, then
// api->SocketFailReport(op, 1 << socket, address, expected). The defaults are
// the usual report SocketFailReport(DEV_OP_READ, 1 << s, 0, 1).
// Answers 1 when the host answered 0 (stop: the caller's result becomes
// non-zero), else 0. `socket` is the index 0 .. MAX_SOCKET_NUM - 1; the text
// is posted as given (the caller formats it, for instance with FormatText;
// an event-log line holds at most 85 characters).
int SocketFailPost(FlashProgAPI* api, int socket, const char* text, FailLine where = FailLine::EventLog,
                   int op = AlgorithmTypes::DEV_OP_READ, uint32_t address = 0, uint16_t expected = 1);
inline int SocketFailPost(FlashProgAPI* api, int socket, const std::string& text, FailLine where = FailLine::EventLog,
                          int op = AlgorithmTypes::DEV_OP_READ, uint32_t address = 0, uint16_t expected = 1) {
    return SocketFailPost(api, socket, text.c_str(), where, op, address, expected);
}

// The controller's sector layout of a page with `mainBytes` main bytes (a
// multiple of 512) followed by its spare bytes: sector j (j below
// mainBytes / 512) is main bytes 512j .. 512j + 511, then spare bytes
// mainBytes + 16j .. mainBytes + 16j + 15, 528 bytes in all. Bytes past the
// last sector (the rest of the spare) keep their place.
constexpr uint32_t kNfcSectorMain = 512;
constexpr uint32_t kNfcSectorSpare = 16;
constexpr uint32_t kNfcSectorBytes = kNfcSectorMain + kNfcSectorSpare;

// The same layout with `sectorSpare` spare bytes per sector (a sector of
// 512 + sectorSpare bytes; the rest of the spare keeps its place after the
// last sector): the page offset of byte `i` of the sectored form ...
inline uint32_t SectorToPage(uint32_t mainBytes, uint32_t sectorSpare, uint32_t i) {
    const uint32_t sectors = mainBytes / kNfcSectorMain, sectorBytes = kNfcSectorMain + sectorSpare;
    if (i >= sectors * sectorBytes) return i;
    const uint32_t j = i / sectorBytes, r = i % sectorBytes;
    return r < kNfcSectorMain ? kNfcSectorMain * j + r : mainBytes + sectorSpare * j + (r - kNfcSectorMain);
}
// ... and the offset in the sectored form of page byte `i` (the inverse map).
inline uint32_t PageToSector(uint32_t mainBytes, uint32_t sectorSpare, uint32_t i) {
    const uint32_t sectors = mainBytes / kNfcSectorMain, sectorBytes = kNfcSectorMain + sectorSpare;
    if (i < sectors * kNfcSectorMain) return (i / kNfcSectorMain) * sectorBytes + i % kNfcSectorMain;
    const uint32_t s = i - mainBytes;  // spare offset
    if (i >= mainBytes && s < sectors * sectorSpare)
        return (s / sectorSpare) * sectorBytes + kNfcSectorMain + s % sectorSpare;
    return i;
}
// The page offset of byte `i` of the 528-byte sectored form.
inline uint32_t NfcSectorToPage(uint32_t mainBytes, uint32_t i) { return SectorToPage(mainBytes, kNfcSectorSpare, i); }
// The offset in the 528-byte sectored form of page byte `i`.
inline uint32_t NfcPageToSector(uint32_t mainBytes, uint32_t i) { return PageToSector(mainBytes, kNfcSectorSpare, i); }
// The whole page rearranged into sectors of 512 + sectorSpare bytes:
// sectors[PageToSector(i)] = page[i] for i < pageBytes, and back.
// Preconditions as below, with sectorSpare in place of 16.
void PageToSectors(const uint8_t* page, uint8_t* sectors, uint32_t mainBytes, uint32_t sectorSpare, uint32_t pageBytes);
void SectorsToPage(const uint8_t* sectors, uint8_t* page, uint32_t mainBytes, uint32_t sectorSpare, uint32_t pageBytes);
void NfcPageToSectors(const uint8_t* page, uint8_t* sectors, uint32_t mainBytes, uint32_t pageBytes);
void NfcSectorsToPage(const uint8_t* sectors, uint8_t* page, uint32_t mainBytes, uint32_t pageBytes);
