// An independent decoder: every request the builders produce, in BVLC, UDP,
// IPv4 and Ethernet, must decode in tshark without a malformed packet or an
// error-level expert item, with the fields the request meant.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bacnet/enum_texts.h"
#include "capture_engine.h"

namespace {

using Octets = std::vector<uint8_t>;

// Appends the value as two octets, high octet first, which is the order of every header built
// here.
void Put16(Octets& octets, uint16_t value) {
    octets.push_back(static_cast<uint8_t>(value >> 8));
    octets.push_back(static_cast<uint8_t>(value));
}

// pcap headers are written little-endian, and the magic 0xA1B2C3D4 written this way tells readers
// the byte order of the rest.
void Put32LittleEndian(std::ofstream& file, uint32_t value) {
    for (int i = 0; i < 4; i++) {
        file.put(static_cast<char>(value >> (8 * i)));
    }
}

// The NPDU in BVLC (broadcast or unicast), UDP 47808, IPv4 and Ethernet.
Octets Frame(const Octets& npdu, bool broadcast) {
    // Fixed source and destination for every frame; a broadcast replaces the destination with all
    // ones.
    const uint8_t to[4] = {198, 51, 100, 2};
    const uint8_t from[4] = {198, 51, 100, 1};
    // 0x0B is the broadcast BVLC function and 0x0A the unicast one.
    Octets bvlc = {0x81, static_cast<uint8_t>(broadcast ? 0x0B : 0x0A)};
    // The BVLC length counts its own four-octet header, so a 10-octet NPDU gives 14.
    Put16(bvlc, static_cast<uint16_t>(npdu.size() + 4));
    bvlc.insert(bvlc.end(), npdu.begin(), npdu.end());

    Octets udp;
    Put16(udp, 47808);
    Put16(udp, 47808);
    // The UDP length adds the 8-octet UDP header to the BVLC.
    Put16(udp, static_cast<uint16_t>(bvlc.size() + 8));
    Put16(udp, 0);  // no checksum
    udp.insert(udp.end(), bvlc.begin(), bvlc.end());

    // 0x45 is IPv4 with a 20-octet header, which is why 20 is added to the total length.
    Octets ip = {0x45, 0x00};
    Put16(ip, static_cast<uint16_t>(udp.size() + 20));
    Put16(ip, 1);
    Put16(ip, 0);
    // TTL 64, protocol 17 (UDP), then a zero checksum placeholder at octets 10 and 11 that is
    // filled in below.
    ip.insert(ip.end(), {64, 17, 0, 0});
    ip.insert(ip.end(), from, from + 4);
    if (broadcast) {
        ip.insert(ip.end(), {255, 255, 255, 255});
    } else {
        ip.insert(ip.end(), to, to + 4);
    }
    // The header checksum is the ones' complement of the ones' complement sum of the 16-bit words.
    // It runs while ip holds only the 20 header octets, with the placeholder still zero.
    uint32_t sum = 0;
    for (size_t i = 0; i < ip.size(); i += 2) {
        sum += (ip[i] << 8) | ip[i + 1];
    }
    // Carries are folded back in until the sum fits 16 bits; for example, 0x1ABCD becomes 0xABCD +
    // 0x1 = 0xABCE.
    while (sum >> 16) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    ip[10] = static_cast<uint8_t>(~sum >> 8);
    ip[11] = static_cast<uint8_t>(~sum);
    ip.insert(ip.end(), udp.begin(), udp.end());

    Octets ethernet;
    if (broadcast) {
        ethernet.insert(ethernet.end(), 6, 0xFF);
    } else {
        ethernet.insert(ethernet.end(), {0x02, 0x00, 0x00, 0x00, 0x00, 0x02});
    }
    // The source hardware octets follow the destination, then EtherType 0x0800 for IPv4.
    ethernet.insert(ethernet.end(), {0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x08, 0x00});
    ethernet.insert(ethernet.end(), ip.begin(), ip.end());
    return ethernet;
}

// Writes a pcap file: a global header, then for each frame a record header with its time, its
// captured length and its original length, followed by the frame itself. The two lengths are equal
// because nothing is cut.
void WritePcap(const std::string& path, const std::vector<Octets>& frames) {
    std::ofstream file(path, std::ios::binary);
    Put32LittleEndian(file, 0xA1B2C3D4);
    Put32LittleEndian(file, 2 | (4 << 16));  // version 2.4
    Put32LittleEndian(file, 0);
    Put32LittleEndian(file, 0);
    // The snapshot length of 65535 bounds the frame size that readers accept.
    Put32LittleEndian(file, 65535);
    Put32LittleEndian(file, 1);  // Ethernet
    // Each frame is one second after the last, counting from a fixed start, so the file is the
    // same on every run.
    uint32_t second = 1700000000;
    for (const Octets& frame : frames) {
        Put32LittleEndian(file, second++);
        Put32LittleEndian(file, 0);
        Put32LittleEndian(file, frame.size());
        Put32LittleEndian(file, frame.size());
        file.write(reinterpret_cast<const char*>(frame.data()), frame.size());
    }
}

// Runs the command in a shell and returns everything it writes to standard output. A failed popen
// returns an empty string, which the comparisons below then report as a mismatch.
std::string RunCommand(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    std::array<char, 4096> chunk;
    size_t read = 0;
    while ((read = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) {
        output.append(chunk.data(), read);
    }
    pclose(pipe);
    return output;
}

// True when tshark runs and exits with status 0.
bool HaveTshark() {
    return system("tshark --version >/dev/null 2>&1") == 0;
}

TEST(Tshark, EveryRequestDecodes) {
    // Without tshark the test is skipped locally, but it fails when CI is set to true, so a build
    // machine without tshark cannot pass unnoticed.
    if (!HaveTshark()) {
        const char* ci = getenv("CI");
        if (ci != nullptr && std::string(ci) == "true") {
            FAIL() << "tshark is required in CI";
        }
        GTEST_SKIP() << "tshark is not installed";
    }
    CaptureEngine engine;
    const uint8_t ip[4] = {198, 51, 100, 2};
    const uint8_t sadr[2] = {0x21, 0x22};
    const uint8_t station[6] = {0x11};
    // local is created with 0 as the second argument, and its requests carry control 0x04. routed
    // and routedNoSADR, made with 5 and 300, carry 0x24, where the 0x20 bit adds a destination
    // specifier. The first has a two-octet SADR and the second has none.
    CBACnetDevice* local =
        engine.m_DeviceList.AddDevice(1234, 0, NetworkType::kIP, ip, nullptr, nullptr, 0);
    CBACnetDevice* routed =
        engine.m_DeviceList.AddDevice(77, 5, NetworkType::kIP, ip, nullptr, sadr, 2);
    CBACnetDevice* routedNoSADR = engine.m_DeviceList.AddDevice(4194303, 300, NetworkType::kMSTP,
                                                                nullptr, station, nullptr, 0);
    CBACnetElement* analog = CBACnetDeviceList::AddElement(local, 2, 1);
    CBACnetElement* binary = CBACnetDeviceList::AddElement(local, 4, 3);
    CBACnetElement* multiState = CBACnetDeviceList::AddElement(routed, 19, 4194303);
    // SetElementAttribute takes the property by name; tshark reports the same property as 85
    // below.
    const std::string pv = GetPropertyName(85);

    // Each request with the fields tshark must read from it: control octet,
    // APDU type, service, object type, instance and property identifier.
    struct Request {
        // send must leave exactly one packet in engine.sent. fields is the tab-separated line
        // tshark must print for it, with empty fields for Who-Is, which has no confirmed service,
        // object or property. Service 12 is ReadProperty, 14 ReadPropertyMultiple and 15
        // WriteProperty; a true last argument to SendReadProperty turns 12 into 14.
        std::function<void()> send;
        const char* fields;
    } requests[] = {
        {[&] { engine.SendWhoIs(); }, "0x20\t1\t\t\t\t"},
        {[&] { engine.SendReadProperty(local, nullptr, 77, false); }, "0x04\t0\t12\t8\t1234\t77"},
        {[&] { engine.SendReadProperty(routed, nullptr, 77, false); }, "0x24\t0\t12\t8\t77\t77"},
        {[&] { engine.SendReadProperty(routedNoSADR, nullptr, 28, false); },
         "0x24\t0\t12\t8\t4194303\t28"},
        {[&] { engine.SendReadProperty(local, analog, 85, true); }, "0x04\t0\t14\t2\t1\t85"},
        {[&] { engine.SendReadAllProperties(routed, multiState); }, "0x24\t0\t14\t19\t4194303\t8"},
        {[&] { engine.SendReadProperty(local, nullptr, 8, true); }, "0x04\t0\t14\t8\t1234\t8"},
        {[&] { engine.GetDevicesObjects(local, 0); }, "0x04\t0\t12\t8\t1234\t76"},
        {[&] { engine.GetDevicesObjects(routed, 300); }, "0x24\t0\t12\t8\t77\t76"},
        {[&] { engine.SetElementAttribute(local, analog, pv, 21.5f, 8); }, "0x04\t0\t15\t2\t1\t85"},
        {[&] { engine.SetElementAttribute(local, binary, pv, 1.0f, 16); }, "0x04\t0\t15\t4\t3\t85"},
        {[&] { engine.SetElementAttribute(routed, multiState, pv, 3.7f, 1); },
         "0x24\t0\t15\t19\t4194303\t85"},
    };
    std::vector<Octets> frames;
    for (const Request& request : requests) {
        // Cleared before each send so that sent[0] and sentTo[0] belong to this request.
        engine.sent.clear();
        request.send();
        ASSERT_EQ(engine.sent.size(), 1u);
        // A null sentTo marks a broadcast, which Frame wraps with broadcast BVLC, IP and Ethernet
        // destinations.
        frames.push_back(Frame(engine.sent[0], engine.sentTo[0] == nullptr));
    }
    const std::string path = "requests.pcap";
    WritePcap(path, frames);

    // -E occurrence=f keeps the first occurrence of each field, so every packet prints one line of
    // six tab-separated fields, in request order.
    std::string fields =
        RunCommand("tshark -r " + path +
                   " -T fields -E occurrence=f -e bacnet.control -e bacapp.type"
                   " -e bacapp.confirmed_service -e bacapp.objectType"
                   " -e bacapp.instance_number -e bacapp.property_identifier 2>/dev/null");
    std::string expected;
    for (const Request& request : requests) {
        expected += std::string(request.fields) + "\n";
    }
    EXPECT_EQ(fields, expected);

    // The full dissection must contain no Malformed marker and must show the values written: 3.7
    // sent to the multi-state object appears as unsigned 3, the array indexes are 0 and 300 from
    // GetDevicesObjects, the priority is 16, and the hop count is 255.
    std::string verbose = RunCommand("tshark -r " + path + " -V 2>/dev/null");
    EXPECT_EQ(verbose.find("Malformed"), std::string::npos) << verbose;
    for (const char* line :
         {"Present Value (real): 21.5", "Present Value (enum index): 1", "Present Value (uint): 3",
          "property Array Index (Unsigned) 0", "property Array Index (Unsigned) 300",
          "Priority: (Unsigned) 16", "Hop Count: 255"}) {
        EXPECT_NE(verbose.find(line), std::string::npos) << line;
    }

    // The expert summary lists errors under an "Errors (" heading, so its absence means tshark
    // raised no error-level item.
    std::string expert = RunCommand("tshark -r " + path + " -q -z expert,error 2>/dev/null");
    EXPECT_EQ(expert.find("Errors ("), std::string::npos) << expert;
    EXPECT_EQ(expert.find("Malformed"), std::string::npos) << expert;
}

}  // namespace
