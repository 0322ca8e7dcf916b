/*
 * Computes the MS/TP check sequences one octet at a time, decodes COBS data of extended frames,
 * and builds ordinary frames. Each CRC function takes one octet and the running value and returns
 * the next, so callers fold it over a buffer from its starting value. DecodeExtendedFrameData
 * checks the CRC-32K before decoding the data. BuildMSTPFrame writes the header with its CRC-8,
 * then any data with its CRC-16.
 */
#include "links/mstp_frame.h"

uint8_t CalcHeaderCRC(uint8_t cDataValue, uint8_t cCrcValue) {
    uint16_t crc = cCrcValue ^ cDataValue;
    // Exclusive OR of the shifted copies of crc that the polynomial's terms give.
    crc = crc ^ (crc << 1) ^ (crc << 2) ^ (crc << 3) ^ (crc << 4) ^ (crc << 5) ^ (crc << 6) ^
          (crc << 7);
    // The shifts push bits above bit 7; bit 8 is folded back into bit 0 and the rest is dropped.
    return static_cast<uint8_t>((crc & 0xFE) ^ ((crc >> 8) & 1));
}

uint16_t CalcDataCRC(uint8_t cDataValue, uint16_t iCrcValue) {
    uint16_t crcLow = (iCrcValue & 0xFF) ^ cDataValue;
    return static_cast<uint16_t>((iCrcValue >> 8) ^ (crcLow << 8) ^ (crcLow << 3) ^ (crcLow << 12) ^
                                 (crcLow >> 4) ^ (crcLow & 0x0F) ^ ((crcLow & 0x0F) << 7));
}

uint32_t CalcCRC32K(uint8_t cDataValue, uint32_t iCrcValue) {
    uint32_t crc = iCrcValue ^ cDataValue;
    for (int bit = 0; bit < 8; bit++) {
        // Reflected form: one shift per bit, XORing the polynomial when the low bit was set.
        crc = (crc & 1) ? (crc >> 1) ^ 0xEB31D82Eu : crc >> 1;
    }
    return crc;
}

int COBSDecode(const uint8_t* pEncoded, int iLength, uint8_t* pOut, int iMax) {
    constexpr uint8_t kMask = 0x55;
    int read = 0;
    int written = 0;
    while (read < iLength) {
        const int code = pEncoded[read] ^ kMask;
        // A code of 0 cannot occur in COBS, and a block reaching past iLength is truncated input.
        if (code == 0 || read + code > iLength) {
            return -1;
        }
        read++;
        // A code of n is followed by n-1 data octets. Unmasked example: 03 11 22 02 33 decodes to
        // 11 22 00 33, four octets.
        for (int i = 1; i < code; i++) {
            if (written >= iMax) {
                return -1;
            }
            pOut[written++] = pEncoded[read++] ^ kMask;
        }
        // Each block ends in the zero it stands for, except a full block of 254
        // octets and the last block.
        if (code != 0xFF && read < iLength) {
            if (written >= iMax) {
                return -1;
            }
            pOut[written++] = 0;
        }
    }
    return written;
}

int DecodeExtendedFrameData(const uint8_t* pEncoded, int iLength, uint8_t* pOut, int iMax) {
    constexpr int kEncodedCRC = 5;
    if (pEncoded == nullptr || iLength <= kEncodedCRC) {
        return -1;
    }
    const int iData = iLength - kEncodedCRC;
    // The CRC covers the encoded data as it crossed the line.
    uint32_t crc = 0xFFFFFFFFu;
    // The CRC covers the encoded octets, still XORed with 0x55, not the decoded NPDU.
    for (int i = 0; i < iData; i++) {
        crc = CalcCRC32K(pEncoded[i], crc);
    }
    uint8_t cCRC[kEncodedCRC];
    // The last 5 octets must decode to exactly the 4 CRC octets; any other count means a broken
    // encoding.
    if (COBSDecode(pEncoded + iData, kEncodedCRC, cCRC, sizeof cCRC) != 4) {
        return -1;
    }
    for (int i = 0; i < 4; i++) {
        crc = CalcCRC32K(cCRC[i], crc);
    }
    if (crc != MSTP_CRC32K_RESIDUE) {
        return -1;
    }
    return COBSDecode(pEncoded, iData, pOut, iMax);
}

size_t BuildMSTPFrame(uint8_t* buffer, uint8_t cFrameType, uint8_t cDestination, uint8_t cSource,
                      const uint8_t* data, uint16_t iLength) {
    // A null pointer or a length outside 1 to 499 gives a header-only frame with length 0. The
    // largest frame is 8+499+2 = 509 octets, inside the 512-octet buffer.
    const bool bWithData = data != nullptr && iLength >= 1 && iLength <= MSTP_MAX_SEND_DATA;
    const uint16_t iCarried = bWithData ? iLength : 0;
    buffer[0] = 0x55;
    buffer[1] = 0xFF;
    buffer[2] = cFrameType;
    buffer[3] = cDestination;
    buffer[4] = cSource;
    buffer[5] = static_cast<uint8_t>(iCarried >> 8);
    buffer[6] = static_cast<uint8_t>(iCarried & 0xFF);
    uint8_t crc8 = 0xFF;
    // The header CRC covers frame type, addresses and length, not the two preamble octets.
    for (int i = 2; i < 7; i++) {
        crc8 = CalcHeaderCRC(buffer[i], crc8);
    }
    buffer[7] = static_cast<uint8_t>(~crc8);
    size_t size = MSTP_HEADER_SIZE;
    if (bWithData) {
        uint16_t crc16 = 0xFFFF;
        for (uint16_t i = 0; i < iLength; i++) {
            buffer[size++] = data[i];
            crc16 = CalcDataCRC(data[i], crc16);
        }
        crc16 = static_cast<uint16_t>(~crc16);
        // The complemented CRC-16 is sent low octet first. Example: 10 data octets give 8+10+2 =
        // 20 octets.
        buffer[size++] = static_cast<uint8_t>(crc16 & 0xFF);
        buffer[size++] = static_cast<uint8_t>(crc16 >> 8);
    }
    return size;
}
