// A cursor over received octets. Every read checks what is left and returns
// false instead of running past the end; a failed read moves nothing. Nothing
// is thrown: a short frame is a normal result on the receive path.
#pragma once

#include <cstdint>

class COctetReader {
public:
    COctetReader() = default;
    // A null pointer or a negative length reads as no octets.
    COctetReader(const uint8_t* pData, int iLength)
        : m_pData(pData), m_iLength(pData != nullptr && iLength > 0 ? iLength : 0) {}

    bool CanRead(int iOctets) const { return iOctets >= 0 && Remaining() >= iOctets; }
    int Remaining() const { return m_iLength - m_iPos; }
    int Position() const { return m_iPos; }
    bool AtEnd() const { return m_iPos >= m_iLength; }
    // The octets from the cursor on (Remaining() of them).
    const uint8_t* Here() const { return m_pData + m_iPos; }

    bool Skip(int iOctets) {
        if (!CanRead(iOctets)) {
            return false;
        }
        m_iPos += iOctets;
        return true;
    }
    bool PeekU8(uint8_t* pValue) const {
        if (!CanRead(1)) {
            return false;
        }
        *pValue = m_pData[m_iPos];
        return true;
    }
    bool ReadU8(uint8_t* pValue) {
        if (!PeekU8(pValue)) {
            return false;
        }
        m_iPos++;
        return true;
    }
    // iOctets (1 to 4) octets, most significant first.
    bool ReadBigEndian(int iOctets, uint32_t* pValue) {
        if (iOctets < 1 || iOctets > 4 || !CanRead(iOctets)) {
            return false;
        }
        uint32_t value = 0;
        for (int i = 0; i < iOctets; i++) {
            value = (value << 8) | m_pData[m_iPos++];
        }
        *pValue = value;
        return true;
    }
    bool ReadU16(uint16_t* pValue) {
        if (!CanRead(2)) {
            return false;
        }
        *pValue = static_cast<uint16_t>((m_pData[m_iPos] << 8) | m_pData[m_iPos + 1]);
        m_iPos += 2;
        return true;
    }
    bool ReadU32(uint32_t* pValue) { return ReadBigEndian(4, pValue); }

private:
    const uint8_t* m_pData = nullptr;
    int m_iLength = 0;
    int m_iPos = 0;
};
