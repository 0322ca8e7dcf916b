// The machine's facts as the start-up sequence logs and checks them.
#include "platform/system_facts.h"

#include <gtest/gtest.h>

namespace {

TEST(SystemFacts, ProcessorSpeedIsTheFirstWholeMHz) {
    struct Case {
        const char* pszCpuinfo;
        const char* pszExpected;
    } cases[] = {
        {"processor\t: 0\ncpu MHz\t\t: 2893.204\ncpu MHz\t\t: 1200.000\n", "2893"},
        {"cpu MHz\t\t: 800\n", "800"},
        {"processor\t: 0\nmodel name\t: ARM\n", "N/A"},  // no such line
        {"cpu MHz\t\t: \ncpu MHz\t: unknown\n", "N/A"},  // no number in it
        {"", "N/A"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProcSpeedFromCpuinfo(c.pszCpuinfo), c.pszExpected) << c.pszCpuinfo;
    }
}

// The version is read from the text, not at a fixed offset: "1.10.3" is 1.10,
// which is not older than 1.10 (a float read of " 1.10" would be 1.1).
TEST(SystemFacts, CaptureLibraryVersionComparedAsMajorAndMinor) {
    struct Case {
        const char* pszVersion;
        bool bParsed;
        int iMajor;
        int iMinor;
        bool bTooOld;
    } cases[] = {
        {"libpcap version 1.10.3 (with TPACKET_V3)", true, 1, 10, false},
        {"libpcap version 1.10.0", true, 1, 10, false},
        {"libpcap version 2.0.1", true, 2, 0, false},
        {"libpcap version 1.9.1", true, 1, 9, true},
        {"libpcap version 1.11", true, 1, 11, false},
        {"libpcap version unknown", false, 0, 0, true},
        {"libpcap version 1", false, 0, 0, true},
        {"", false, 0, 0, true},
        {"libpcap version 99999999999999999999.1", false, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszVersion);
        int iMajor = 0;
        int iMinor = 0;
        EXPECT_EQ(ParsePcapVersion(c.pszVersion, &iMajor, &iMinor), c.bParsed);
        if (c.bParsed) {
            EXPECT_EQ(iMajor, c.iMajor);
            EXPECT_EQ(iMinor, c.iMinor);
        }
        EXPECT_EQ(IsPcapVersionTooOld(c.pszVersion), c.bTooOld);
    }
}

TEST(SystemFacts, FreeDiskBytesOfAFolderOrNone) {
    uint64_t iFree = 0;
    EXPECT_TRUE(FreeDiskBytes(".", &iFree));
    EXPECT_GT(iFree, 0u);
    EXPECT_FALSE(FreeDiskBytes("/no/such/folder/here", &iFree));
}

}  // namespace
