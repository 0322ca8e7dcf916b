/*
 * Checks MS/TP frame building and its two CRC helpers. BuildMSTPFrame is compared with fixed
 * expected frames and with the test peer's bit-by-bit encoder. CalcHeaderCRC and CalcDataCRC are
 * checked against the residues of intact frames and against bitwise references, and a last test
 * checks the largest data a frame takes. Build wraps BuildMSTPFrame, copying the frame from a
 * stack buffer of MSTP_FRAME_BUFFER octets into a vector of the returned size.
 */
#include "links/mstp_frame.h"

#include <gtest/gtest.h>

#include <vector>

#include "testsupport/mstp_peer.h"

using Octets = std::vector<uint8_t>;

// Empty data is passed as a null pointer with length 0.
static Octets Build(uint8_t type, uint8_t destination, uint8_t source, const Octets& data = {}) {
    uint8_t buffer[MSTP_FRAME_BUFFER];
    size_t size =
        BuildMSTPFrame(buffer, type, destination, source, data.empty() ? nullptr : data.data(),
                       static_cast<uint16_t>(data.size()));
    return Octets(buffer, buffer + size);
}

TEST(MSTPFrame, KnownFrames) {
    const Octets npdu = {0x01, 0x20, 0xFF, 0xFF, 0x00, 0xFF, 0x10, 0x08};
    Octets whoIs = {0x55, 0xFF, 0x06, 0xFF, 0x03, 0x00, 0x08, 0xB6};
    whoIs.insert(whoIs.end(), npdu.begin(), npdu.end());
    whoIs.insert(whoIs.end(), {0x15, 0xB6});
    struct Case {
        uint8_t type, destination, source;
        Octets data, expected;
    } cases[] = {
        {0, 0x05, 0x03, {}, {0x55, 0xFF, 0x00, 0x05, 0x03, 0x00, 0x00, 0xFA}},
        {0, 0x10, 0x05, {}, {0x55, 0xFF, 0x00, 0x10, 0x05, 0x00, 0x00, 0x8C}},
        {1, 0x04, 0x03, {}, {0x55, 0xFF, 0x01, 0x04, 0x03, 0x00, 0x00, 0xF5}},
        {6, 0xFF, 0x03, npdu, whoIs},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Build(c.type, c.destination, c.source, c.data), c.expected);
        // The test peer's bit-by-bit encoder agrees.
        EXPECT_EQ(peer::Encode(c.type, c.destination, c.source, c.data), c.expected);
    }
}

TEST(MSTPFrame, ChecksOverIntactFramesGiveTheirResidues) {
    Octets frame = Build(6, 0xFF, 0x03, {0x01, 0x20, 0xFF, 0xFF, 0x00, 0xFF, 0x10, 0x08});
    uint8_t crc8 = 0xFF;
    // Runs over header octets 2 to 7: type, destination, source, the two length octets and the
    // header CRC octet itself, which together leave a fixed residue.
    for (int i = 2; i < 8; i++) {
        crc8 = CalcHeaderCRC(frame[i], crc8);
    }
    EXPECT_EQ(crc8, 0x55);
    uint16_t crc16 = 0xFFFF;
    // The data CRC runs over the data and its two CRC octets, again ending on a fixed value.
    for (size_t i = 8; i < frame.size(); i++) {
        crc16 = CalcDataCRC(frame[i], crc16);
    }
    EXPECT_EQ(crc16, 0xF0B8);
}

TEST(MSTPFrame, ShiftCrcsMatchBitwiseCrcsForEveryOctetAndState) {
    // Every one of the 256 × 256 header states and octets.
    for (int crc = 0; crc < 256; crc++) {
        for (int octet = 0; octet < 256; octet++) {
            ASSERT_EQ(CalcHeaderCRC(octet, crc), peer::HeaderCrcBitwise(crc, octet));
        }
    }
    // The 16-bit state is too large to cover fully, so five values are checked against every
    // octet.
    for (int crc : {0x0000, 0xFFFF, 0x1234, 0xF0B8, 0x8001}) {
        for (int octet = 0; octet < 256; octet++) {
            ASSERT_EQ(CalcDataCRC(octet, crc), peer::DataCrcBitwise(crc, octet));
        }
    }
}

TEST(MSTPFrame, DataLengthLimits) {
    Octets data499(499, 0xA5), data500(500, 0xA5);
    Octets frame = Build(6, 7, 3, data499);
    // 8 header octets + 499 data + 2 data CRC; the length octets 0x01, 0xF3 are 499, high octet
    // first.
    EXPECT_EQ(frame.size(), 8u + 499 + 2);
    EXPECT_EQ(frame[5], 0x01);
    EXPECT_EQ(frame[6], 0xF3);
    // Longer data does not fit a frame of this node: a header without data.
    frame = Build(6, 7, 3, data500);
    // 500 octets give only the header, with length 0.
    EXPECT_EQ(frame.size(), 8u);
    EXPECT_EQ(frame[5], 0);
    EXPECT_EQ(frame[6], 0);
}
