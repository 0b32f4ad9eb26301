#include "bbm/SchemeHelpers.h"

#include <cstdarg>
#include <cstdio>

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
        if (where == FailLine::EventLog)
            api->EvtLogPost(text);
        else if (where == FailLine::DebugConsole)
            dbgprintf("%s", text);
    }
    return api->SocketFailReport(op, static_cast<uint8_t>(1u << socket), address, expected) == 0 ? 1 : 0;
}

void PageToSectors(const uint8_t* page, uint8_t* sectors, uint32_t mainBytes, uint32_t sectorSpare, uint32_t pageBytes) {
    for (uint32_t i = 0; i < pageBytes; ++i) sectors[PageToSector(mainBytes, sectorSpare, i)] = page[i];
}

void SectorsToPage(const uint8_t* sectors, uint8_t* page, uint32_t mainBytes, uint32_t sectorSpare, uint32_t pageBytes) {
    for (uint32_t i = 0; i < pageBytes; ++i) page[i] = sectors[PageToSector(mainBytes, sectorSpare, i)];
}

void NfcPageToSectors(const uint8_t* page, uint8_t* sectors, uint32_t mainBytes, uint32_t pageBytes) {
    PageToSectors(page, sectors, mainBytes, kNfcSectorSpare, pageBytes);
}

void NfcSectorsToPage(const uint8_t* sectors, uint8_t* page, uint32_t mainBytes, uint32_t pageBytes) {
    SectorsToPage(sectors, page, mainBytes, kNfcSectorSpare, pageBytes);
}
