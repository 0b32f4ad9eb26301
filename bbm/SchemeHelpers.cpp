#include "bbm/SchemeHelpers.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/ose.h"

std::string FormatText(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    va_copy(ap2, ap);
    const int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string s;
    if (n > 0) {
        s.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(&s[0], s.size(), fmt, ap2);
        s.resize(static_cast<size_t>(n));
    }
    va_end(ap2);
    return s;
}

int SocketFailPost(FlashProgAPI* api, int socket, const char* text, FailLine where, int op, uint32_t address,
                   uint16_t expected) {
    if (api == nullptr || socket < 0 || socket >= MAX_SOCKET_NUM) return 0;
    if (text != nullptr) {
        if (where == FailLine::EventLog) api->EvtLogPost(text);
        else if (where == FailLine::DebugConsole) dbgprintf("%s", text);
    }
    return api->SocketFailReport(op, static_cast<uint8_t>(1u << socket), address, expected) == 0 ? 1 : 0;
}

void PageToSectors(const uint8_t* page, uint8_t* sectors, uint32_t mainBytes, uint32_t sectorSpare,
                   uint32_t pageBytes) {
    for (uint32_t i = 0; i < pageBytes; ++i) sectors[PageToSector(mainBytes, sectorSpare, i)] = page[i];
}

void SectorsToPage(const uint8_t* sectors, uint8_t* page, uint32_t mainBytes, uint32_t sectorSpare,
                   uint32_t pageBytes) {
    for (uint32_t i = 0; i < pageBytes; ++i) page[i] = sectors[PageToSector(mainBytes, sectorSpare, i)];
}

namespace {
// The sector map in runs: per sector its 512 main bytes and its 16 spare
// bytes, then the bytes past the last sector in place. Only for the
// documented preconditions; anything else goes byte by byte.
template <class Copy>
bool NfcRuns(uint32_t mainBytes, uint32_t pageBytes, Copy copy) {
    const uint32_t sectors = mainBytes / kNfcSectorMain;
    const uint32_t end = sectors * kNfcSectorBytes;
    if (mainBytes % kNfcSectorMain != 0 || pageBytes < end) return false;
    for (uint32_t k = 0; k < sectors; ++k) {
        copy(k * kNfcSectorBytes, k * kNfcSectorMain, kNfcSectorMain);
        copy(k * kNfcSectorBytes + kNfcSectorMain, mainBytes + k * kNfcSectorSpare, kNfcSectorSpare);
    }
    copy(end, end, pageBytes - end);
    return true;
}
}  // namespace

void NfcPageToSectors(const uint8_t* page, uint8_t* sectors, uint32_t mainBytes, uint32_t pageBytes) {
    if (NfcRuns(mainBytes, pageBytes,
                [&](uint32_t to, uint32_t from, uint32_t n) { std::memcpy(sectors + to, page + from, n); }))
        return;
    for (uint32_t i = 0; i < pageBytes; ++i) sectors[NfcPageToSector(mainBytes, i)] = page[i];
}

void NfcSectorsToPage(const uint8_t* sectors, uint8_t* page, uint32_t mainBytes, uint32_t pageBytes) {
    if (NfcRuns(mainBytes, pageBytes,
                [&](uint32_t to, uint32_t from, uint32_t n) { std::memcpy(page + from, sectors + to, n); }))
        return;
    for (uint32_t i = 0; i < pageBytes; ++i) page[i] = sectors[NfcPageToSector(mainBytes, i)];
}
