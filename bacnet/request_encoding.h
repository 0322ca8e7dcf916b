// Octet layout of the requests the system sends, and the address and
// identifier helpers that the builders and the packet processing share.
#pragma once

#include <cstdint>

class CBACnetDevice;

constexpr int kWhoIsBufferSize = 1024;
constexpr int kRequestBufferSize = 5120;

// The global Who-Is: no device instance range.
constexpr uint8_t kWhoIsFrame[8] = {0x01, 0x20, 0xFF, 0xFF, 0x00, 0xFF, 0x10, 0x08};

constexpr uint8_t kServiceReadProperty = 12;
constexpr uint8_t kServiceReadPropertyMultiple = 14;
constexpr uint8_t kServiceWriteProperty = 15;

constexpr int32_t kObjectTypeDevice = 8;
constexpr int32_t kMaxObjectType = 1023;
constexpr int32_t kMaxInstance = 4194303;
// The highest instance also names "this device" in a device object identifier.
constexpr int32_t kWildcardInstance = kMaxInstance;

// Writes DLEN and DADR of a device behind a router: its SADR, or DLEN 4 and its
// instance when it has none. Returns the octets written, 0 when there is no
// device or buffer, the room is too small, or the SADR length is above 10 (a
// programming error, shown as a panic).
uint16_t EncodeDADR(const CBACnetDevice* pDevice, uint8_t* pBuffer, uint16_t iRoom);

// A big-endian network number: returns 2, or 0 without an output, a buffer or
// two octets.
int DecodeNetworkNumber(uint16_t* pNetwork, const uint8_t* pBuffer, int iLength);

// An object identifier tagged as context tag 0 (0x0C) or application tag 12
// (0xC4) with its 4 octets: returns 5, or 0.
int DecodeObjectIdentifier(int32_t* pObjectType, int32_t* pInstance, const uint8_t* pBuffer,
                           int iLength);

// The 32-bit object identifier; false when the type does not fit 10 bits or
// the instance 22 bits.
bool EncodeObjectIdentifier(int32_t iObjectType, int32_t iInstance, uint32_t* pIdentifier);
