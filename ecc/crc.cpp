#include "ecc/crc.h"

namespace {

uint32_t Reflect(uint32_t v, unsigned bits) {
    uint32_t r = 0;
    for (unsigned i = 0; i < bits; ++i)
        if (v & (1u << i)) r |= 1u << (bits - 1 - i);
    return r;
}

}  // namespace

CrcEngine::CrcEngine(const CrcModel& model) : m_model(model) {
    if (m_model.width < 8 || m_model.width > 32) m_model.width = 32;
    const unsigned w = m_model.width;
    m_mask = w == 32 ? 0xFFFFFFFFu : ((1u << w) - 1u);
    m_model.poly &= m_mask;
    m_model.init &= m_mask;
    m_model.xorout &= m_mask;
    if (m_model.refin) {
        // Register shifted right; table of the reflected polynomial.
        const uint32_t rpoly = Reflect(m_model.poly, w);
        for (uint32_t v = 0; v < 256; ++v) {
            uint32_t r = v;
            for (int k = 0; k < 8; ++k) r = (r & 1u) ? (r >> 1) ^ rpoly : r >> 1;
            m_table[v] = r & m_mask;
        }
        m_start = Reflect(m_model.init, w);
    } else {
        // Register shifted left, its top byte selecting the entry.
        const uint32_t top = 1u << (w - 1);
        for (uint32_t v = 0; v < 256; ++v) {
            uint32_t r = v << (w - 8);
            for (int k = 0; k < 8; ++k) r = (r & top) ? ((r << 1) ^ m_model.poly) : (r << 1);
            m_table[v] = r & m_mask;
        }
        m_start = m_model.init;
    }
}

uint32_t CrcEngine::Update(uint32_t reg, const uint8_t* data, size_t len) const {
    const unsigned w = m_model.width;
    if (m_model.refin) {
        for (size_t i = 0; i < len; ++i) reg = (reg >> 8) ^ m_table[(reg ^ data[i]) & 0xFFu];
    } else {
        for (size_t i = 0; i < len; ++i) reg = ((reg << 8) ^ m_table[((reg >> (w - 8)) ^ data[i]) & 0xFFu]) & m_mask;
    }
    return reg & m_mask;
}

uint32_t CrcEngine::Finish(uint32_t reg) const {
    // The register is held reflected when the input is; the output wants it
    // reflected exactly when refout says so.
    if (m_model.refin != m_model.refout) reg = Reflect(reg, m_model.width);
    return (reg ^ m_model.xorout) & m_mask;
}

namespace crc {

const CrcEngine& Crc32() {
    static const CrcEngine e(CrcModel{32, 0x04C11DB7u, 0xFFFFFFFFu, true, true, 0xFFFFFFFFu});
    return e;
}

const CrcEngine& Crc32Bzip2() {
    static const CrcEngine e(CrcModel{32, 0x04C11DB7u, 0xFFFFFFFFu, false, false, 0xFFFFFFFFu});
    return e;
}

const CrcEngine& Crc16Btss() {
    static const CrcEngine e(CrcModel{16, 0x8005u, 0x4F4Eu, false, false, 0});
    return e;
}

const CrcEngine& Crc16Mcrf4xx() {
    static const CrcEngine e(CrcModel{16, 0x1021u, 0xFFFFu, true, true, 0});
    return e;
}

}  // namespace crc

uint32_t calc_crc(const uint8_t* data, uint32_t len) {
    if (len < 4) {
        uint32_t v = 0;
        for (uint32_t i = 0; i < len; ++i) v = (v << 8) | data[i];
        return v;
    }
    const CrcEngine& e = crc::Crc32Bzip2();
    const uint32_t* t = e.Table();
    uint32_t r = ~(static_cast<uint32_t>(data[0]) << 24 | static_cast<uint32_t>(data[1]) << 16 |
                   static_cast<uint32_t>(data[2]) << 8 | data[3]);
    for (uint32_t i = 4; i < len; ++i) r = ((r << 8) | data[i]) ^ t[r >> 24];
    return ~r;
}
