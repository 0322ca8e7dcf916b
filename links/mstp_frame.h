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
    // Extended frames: data COBS-encoded with a CRC-32K, for NPDUs above 501 octets.
    FRAME_TYPE_BACNET_EXTENDED_DATA_EXPECTING_REPLY = 32,
    FRAME_TYPE_BACNET_EXTENDED_DATA_NOT_EXPECTING_REPLY = 33,
};

constexpr uint8_t MSTP_BROADCAST_ADDRESS = 255;
constexpr int MSTP_HEADER_SIZE = 8;           // preamble, five header octets, header CRC
constexpr uint16_t MSTP_MAX_SEND_DATA = 499;  // largest NPDU this node sends in one frame
constexpr uint16_t MSTP_MAX_RECEIVE_DATA = 510;
constexpr size_t MSTP_FRAME_BUFFER = 512;
// The largest NPDU of an extended frame: the 1476-octet APDU our requests advertise.
constexpr uint16_t MSTP_MAX_EXTENDED_DATA = 1476;
// Its encoded size on the line: one code octet per 254 octets and one more, and
// the five octets of the encoded CRC-32K. The header's length field carries the
// encoded size less 2, so that a node without extended frames skips it whole.
constexpr uint16_t MSTP_MAX_COBS_ENCODED =
    MSTP_MAX_EXTENDED_DATA + MSTP_MAX_EXTENDED_DATA / 254 + 1 + 5;
// Frame types 32 to 127 carry COBS-encoded data.
constexpr bool IsCOBSFrameType(uint8_t cFrameType) {
    return cFrameType >= 32 && cFrameType <= 127;
}

// CRC-8, X^8 + X^7 + 1, starting at 0xFF; an intact header with its CRC octet gives 0x55.
uint8_t CalcHeaderCRC(uint8_t cDataValue, uint8_t cCrcValue);
// CRC-16, X^16 + X^12 + X^5 + 1, starting at 0xFFFF; intact data with its CRC gives 0xF0B8.
uint16_t CalcDataCRC(uint8_t cDataValue, uint16_t iCrcValue);

// CRC-32K (Koopman, reflected polynomial 0xEB31D82E), starting at 0xFFFFFFFF;
// data followed by the ones' complement of its CRC, least significant octet
// first, gives 0x0843323B.
uint32_t CalcCRC32K(uint8_t cDataValue, uint32_t iCrcValue);
constexpr uint32_t MSTP_CRC32K_RESIDUE = 0x0843323B;

// COBS decoding of octets that were XORed with 0x55 on the line. Returns the
// decoded length, or -1 when the encoding is broken or the result does not fit
// iMax octets.
int COBSDecode(const uint8_t* pEncoded, int iLength, uint8_t* pOut, int iMax);

// The data of an extended frame: iLength encoded octets (the header's length
// field plus 2), the encoded data followed by the 5-octet encoded CRC-32K.
// Returns the NPDU length written to pOut, or -1 when the check or the encoding
// fails or the NPDU does not fit iMax octets.
int DecodeExtendedFrameData(const uint8_t* pEncoded, int iLength, uint8_t* pOut, int iMax);

// Builds one frame into buffer (MSTP_FRAME_BUFFER octets). Data of 1 to 499
// octets is carried; other lengths give a frame without data. Returns the size.
size_t BuildMSTPFrame(uint8_t* buffer, uint8_t cFrameType, uint8_t cDestination, uint8_t cSource,
                      const uint8_t* data, uint16_t iLength);
