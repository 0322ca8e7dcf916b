/*
 * Checks COctetReader, a bounds-checked cursor over a byte range. Its big-endian reads of 1, 2 or
 * 4 octets, ReadBigEndian of a chosen width, and Skip either succeed and advance the cursor, or
 * fail and leave both the position and the output untouched. Readers built with no pointer, with a
 * negative length or by default behave as empty.
 */
#include "bacnet/octet_reader.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Each read against the five octets 01 02 03 04 05 from position 1: what it
// yields, and where the cursor stands afterwards (a refused read moves nothing).
TEST(OctetReader, ReadsStayInsideAndRefusalsMoveNothing) {
    const uint8_t octets[] = {0x01, 0x02, 0x03, 0x04, 0x05};
    // position is where the cursor stands after the read. Every case skips one octet first, so a
    // refused read leaves it at 1.
    struct Case {
        const char* name;
        std::function<bool(COctetReader&, uint32_t*)> read;
        bool ok;
        uint32_t value;
        int position;
    } cases[] = {
        {"u8",
         [](COctetReader& r, uint32_t* v) {
             uint8_t c = 0;
             bool b = r.ReadU8(&c);
             *v = c;
             return b;
         },
         true, 0x02, 2},
        {"u16",
         [](COctetReader& r, uint32_t* v) {
             uint16_t w = 0;
             bool b = r.ReadU16(&w);
             *v = w;
             return b;
         },
         true, 0x0203, 3},
        {"u32", [](COctetReader& r, uint32_t* v) { return r.ReadU32(v); }, true, 0x02030405, 5},
        {"three octets", [](COctetReader& r, uint32_t* v) { return r.ReadBigEndian(3, v); }, true,
         0x020304, 4},
        {"five octets", [](COctetReader& r, uint32_t* v) { return r.ReadBigEndian(5, v); }, false,
         0, 1},
        {"skip to the end", [](COctetReader& r, uint32_t*) { return r.Skip(4); }, true, 0, 5},
        {"skip past the end", [](COctetReader& r, uint32_t*) { return r.Skip(5); }, false, 0, 1},
        {"skip backwards", [](COctetReader& r, uint32_t*) { return r.Skip(-1); }, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh reader per case, so positions do not carry over between cases.
        COctetReader reader(octets, sizeof octets);
        ASSERT_TRUE(reader.Skip(1));
        uint32_t value = 0;
        EXPECT_EQ(c.read(reader, &value), c.ok);
        // value starts at 0 and must still be 0 after a refusal, which shows that a failed read
        // writes nothing.
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(reader.Position(), c.position);
        // Remaining is the length less the position: 5 - 3 = 2 after the u16 read.
        EXPECT_EQ(reader.Remaining(), 5 - c.position);
    }
    // A u32 one octet short of every length from 0 to 3.
    for (int length = 0; length < 4; length++) {
        // Each length from 0 to 3 is one short or more for four octets, so ReadU32 must fail
        // without moving.
        COctetReader reader(octets, length);
        uint32_t value = 0;
        EXPECT_FALSE(reader.ReadU32(&value));
        EXPECT_EQ(reader.Position(), 0);
    }
}

TEST(OctetReader, NoPointerOrNegativeLengthIsEmpty) {
    const uint8_t octet = 0x7F;
    for (COctetReader reader :
         {COctetReader(nullptr, 4), COctetReader(&octet, -1), COctetReader()}) {
        uint8_t value = 0;
        EXPECT_TRUE(reader.AtEnd());
        EXPECT_FALSE(reader.CanRead(1));
        EXPECT_FALSE(reader.ReadU8(&value));
        // A skip of zero octets succeeds even on an empty reader.
        EXPECT_TRUE(reader.Skip(0));
    }
}

}  // namespace
