// MS/TP frame layout, frame types and the two check sequences.
#pragma once

#include <cstddef>
#include <cstdint>

enum MSTPFrameType : uint8_t {
    FRAME_TYPE_TOKEN = 0,
    FRAME_TYPE_POLL_FOR_MASTER = 1,
    FRAME_TYPE_REPLY_TO_POLL_FOR_MASTER = 2,
    FRAME_TYPE_TEST_REQUEST = 3,
    FRAME_TYPE_TEST_RESPONSE = 4,
    FRAME_TYPE_BACNET_DATA_EXPECTING_REPLY = 5,
    FRAME_TYPE_BACNET_DATA_NOT_EXPECTING_REPLY = 6,
    FRAME_TYPE_REPLY_POSTPONED = 7,
};

constexpr uint8_t MSTP_BROADCAST_ADDRESS = 255;
constexpr int MSTP_HEADER_SIZE = 8;           // preamble, five header octets, header CRC
constexpr uint16_t MSTP_MAX_SEND_DATA = 499;  // largest NPDU this node sends in one frame
constexpr uint16_t MSTP_MAX_RECEIVE_DATA = 510;
constexpr size_t MSTP_FRAME_BUFFER = 512;

// CRC-8, X^8 + X^7 + 1, starting at 0xFF; an intact header with its CRC octet gives 0x55.
uint8_t CalcHeaderCRC(uint8_t cDataValue, uint8_t cCrcValue);
// CRC-16, X^16 + X^12 + X^5 + 1, starting at 0xFFFF; intact data with its CRC gives 0xF0B8.
uint16_t CalcDataCRC(uint8_t cDataValue, uint16_t iCrcValue);

// Builds one frame into buffer (MSTP_FRAME_BUFFER octets). Data of 1 to 499
// octets is carried; other lengths give a frame without data. Returns the size.
size_t BuildMSTPFrame(uint8_t* buffer, uint8_t cFrameType, uint8_t cDestination, uint8_t cSource,
                      const uint8_t* data, uint16_t iLength);
