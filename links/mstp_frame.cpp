#include "links/mstp_frame.h"

uint8_t CalcHeaderCRC(uint8_t cDataValue, uint8_t cCrcValue) {
    uint16_t crc = cCrcValue ^ cDataValue;
    // Exclusive OR of the shifted copies of crc that the polynomial's terms give.
    crc = crc ^ (crc << 1) ^ (crc << 2) ^ (crc << 3) ^ (crc << 4) ^ (crc << 5) ^ (crc << 6) ^
          (crc << 7);
    return static_cast<uint8_t>((crc & 0xFE) ^ ((crc >> 8) & 1));
}

uint16_t CalcDataCRC(uint8_t cDataValue, uint16_t iCrcValue) {
    uint16_t crcLow = (iCrcValue & 0xFF) ^ cDataValue;
    return static_cast<uint16_t>((iCrcValue >> 8) ^ (crcLow << 8) ^ (crcLow << 3) ^ (crcLow << 12) ^
                                 (crcLow >> 4) ^ (crcLow & 0x0F) ^ ((crcLow & 0x0F) << 7));
}

size_t BuildMSTPFrame(uint8_t* buffer, uint8_t cFrameType, uint8_t cDestination, uint8_t cSource,
                      const uint8_t* data, uint16_t iLength) {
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
        buffer[size++] = static_cast<uint8_t>(crc16 & 0xFF);
        buffer[size++] = static_cast<uint8_t>(crc16 >> 8);
    }
    return size;
}
