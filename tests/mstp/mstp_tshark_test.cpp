// The frames the node writes, decoded by tshark as an independent reader of
// MS/TP: every check sequence correct, types, stations and lengths as meant.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "links/mstp_frame.h"
#include "testsupport/fake_line.h"
#include "testsupport/mstp_peer.h"

using Octets = std::vector<uint8_t>;

namespace {

// A pcap file of link type 165, BACnet MS/TP with the preamble.
void WriteMSTPPcap(const std::string& path, const std::vector<Octets>& frames) {
    std::ofstream out(path, std::ios::binary);
    auto put32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    put32(0xA1B2C3D4);
    put16(2);
    put16(4);
    put32(0);
    put32(0);
    put32(65535);
    put32(165);
    uint32_t second = 0;
    for (const Octets& frame : frames) {
        put32(second++);
        put32(0);
        put32(static_cast<uint32_t>(frame.size()));
        put32(static_cast<uint32_t>(frame.size()));
        out.write(reinterpret_cast<const char*>(frame.data()),
                  static_cast<std::streamsize>(frame.size()));
    }
}

std::string RunCommand(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            output.append(buffer, n);
        }
        pclose(pipe);
    }
    return output;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        count++;
    }
    return count;
}

}  // namespace

TEST(MSTPTshark, FramesTheNodeWritesDecodeWithCorrectChecks) {
    // The test fails outright when tshark is missing and the environment variable CI is exactly
    // "true"; anywhere else it is only skipped, so a developer machine without tshark still
    // passes.
    if (system("command -v tshark >/dev/null 2>&1") != 0) {
        const char* ci = getenv("CI");
        ASSERT_FALSE(ci && std::string(ci) == "true") << "tshark is missing";
        GTEST_SKIP() << "tshark is not installed";
    }
    // Make the node write each kind of frame it sends.
    FakeNode f(5);
    // With NS set to 9, every token the node passes goes to station 9, which is why each token
    // line in the expected fields reads "0,9,5,0".
    f.node.NS = 9;
    f.node.TokenCount = 0;
    const Octets whoIs = {0x01, 0x20, 0xFF, 0xFF, 0x00, 0xFF, 0x10, 0x08};
    const Octets binary = {0x00, 0x03, 0x0A, 0x0D, 0x11, 0x13, 0x7F, 0xFF};
    Octets longest(499);
    for (size_t i = 0; i < longest.size(); i++) {
        longest[i] = static_cast<uint8_t>(i);
    }
    ASSERT_TRUE(f.node.SendPacket(255, whoIs.data(), 8));
    ASSERT_TRUE(f.node.SendPacket(7, binary.data(), 8));
    ASSERT_TRUE(f.node.SendPacket(12, longest.data(), 499));
    // Three rounds send the three queued NPDUs in queue order (255, then 7, then 12), each
    // followed by a token to 9; that makes six frames.
    for (int i = 0; i < 3; i++) {
        f.Receive(peer::Encode(FRAME_TYPE_TOKEN, 5, 9));   // data frame, then the token
        f.Receive(peer::Encode(FRAME_TYPE_TOKEN, 10, 9));  // the successor uses the token
    }
    // The poll brings a reply to the poll (type 2), and the data request brings a type 7 frame
    // with no data, for eight frames in all.
    f.Receive(peer::Encode(FRAME_TYPE_POLL_FOR_MASTER, 5, 2));
    f.Receive(peer::Encode(FRAME_TYPE_BACNET_DATA_EXPECTING_REPLY, 5, 2, {0x01, 0x04}));
    f.node.RunPass();
    std::vector<Octets> frames;
    for (const auto& entry : f.line.written) {
        frames.push_back(entry.second);
    }
    ASSERT_EQ(frames.size(), 8u);

    const std::string path = "mstp_frames.pcap";
    WriteMSTPPcap(path, frames);
    const std::string verbose =
        RunCommand("tshark -r " + path + " -V --disable-protocol bacnet 2>/dev/null");
    // Each of the 8 frames has a header CRC, and only the 3 data frames carry a data CRC, so
    // "[correct]" must appear 8 + 3 = 11 times.
    EXPECT_EQ(Count(verbose, "Header CRC: "), frames.size());
    EXPECT_EQ(Count(verbose, "[correct]"), frames.size() + 3);  // and 3 data CRCs
    EXPECT_EQ(Count(verbose, "incorrect"), 0u);
    // With BACnet decoding disabled, only the MS/TP layer is dissected, so any expert info points
    // at the framing itself; the whole dump is printed on failure.
    EXPECT_EQ(Count(verbose, "Expert Info"), 0u) << verbose;

    const std::string fields = RunCommand(
        "tshark -r " + path +
        " -T fields -E separator=, -e mstp.frame_type -e mstp.dst -e mstp.src -e mstp.len"
        " 2>/dev/null");
    // The columns are frame type, destination, source and data length, one line per frame in the
    // order written; the 499-octet NPDU is the largest the send queue accepts.
    EXPECT_EQ(fields,
              "6,255,5,8\n"
              "0,9,5,0\n"
              "6,7,5,8\n"
              "0,9,5,0\n"
              "6,12,5,499\n"
              "0,9,5,0\n"
              "2,2,5,0\n"
              "7,2,5,0\n");
    unlink(path.c_str());
}
