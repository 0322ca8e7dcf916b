/*
 * Checks IsAnswerToRequestOf over a table of cases: a slot device, the source an answer came from,
 * an optional frame destination, and whether the answer is taken. OwnAddresses sets this system's
 * IP, MAC, port and MS/TP station in g_Options to fixed values for the test and puts the old ones
 * back afterwards, so destination checks compare against known addresses. Four devices cover IP,
 * Ethernet, MS/TP and a device routed behind an IP router, and each rejected case differs from a
 * taken one in a single field.
 */
#include "bacnet/answer_match.h"

#include <gtest/gtest.h>

#include <cstring>

#include "bacnet/device_model.h"
#include "bacnet/engine.h"
#include "core/options.h"

namespace {

// Each other address differs from the device's in its last octet only.
const uint8_t kDeviceIP[4] = {198, 51, 100, 7};
const uint8_t kOtherIP[4] = {198, 51, 100, 8};
const uint8_t kDeviceMAC[6] = {0x02, 0, 0, 0, 0, 0x07};
const uint8_t kOtherMAC[6] = {0x02, 0, 0, 0, 0, 0x08};
// Only the first octet is set: an MS/TP station is one octet.
const uint8_t kStation[6] = {0x21};
const uint8_t kOtherStation[6] = {0x22};
const uint8_t kSADR[2] = {0x10, 0x20};
const uint8_t kOtherSADR[2] = {0x10, 0x21};

// The addresses OwnAddresses places in g_Options as this system's own.
const uint8_t kOwnIP[4] = {198, 51, 100, 1};
const uint8_t kOwnMAC[6] = {0x02, 0, 0, 0, 0, 0x01};
const uint8_t kOwnStation[6] = {0x05};

// This system's own addresses in g_Options for the test's time.
class OwnAddresses {
public:
    // The old values are saved before they are overwritten, so the destructor can put them back.
    OwnAddresses() {
        std::memcpy(m_IP, g_Options.cOwnIPAddress, 4);
        std::memcpy(m_MAC, g_Options.cOwnMACAddress, 6);
        m_iPort = g_Options.bacnet_port;
        m_cStation = g_Options.MSTP_mac_address;
        std::memcpy(g_Options.cOwnIPAddress, kOwnIP, 4);
        std::memcpy(g_Options.cOwnMACAddress, kOwnMAC, 6);
        g_Options.bacnet_port = 47808;
        g_Options.MSTP_mac_address = kOwnStation[0];
    }
    // Runs when the test ends, even when expectations fail, so later tests see g_Options as it
    // was.
    ~OwnAddresses() {
        std::memcpy(g_Options.cOwnIPAddress, m_IP, 4);
        std::memcpy(g_Options.cOwnMACAddress, m_MAC, 6);
        g_Options.bacnet_port = m_iPort;
        g_Options.MSTP_mac_address = m_cStation;
    }

private:
    uint8_t m_IP[4];
    uint8_t m_MAC[6];
    int32_t m_iPort;
    uint8_t m_cStation;
};

}  // namespace

// The slot's device must have sent the answer (link, address, network, SADR),
// and to this system where the link tells the destination.
TEST(AnswerMatch, SourceAndDestinationMustBeTheSlotsAndOurs) {
    // Created before the cases are checked and kept until the test ends.
    OwnAddresses own;
    CBACnetDevice ip, ethernet, mstp, routed;
    std::memcpy(ip.cIPAddress, kDeviceIP, 4);
    ethernet.iNetworkType = NetworkType::kEthernet;
    std::memcpy(ethernet.cMACAddress, kDeviceMAC, 6);
    mstp.iNetworkType = NetworkType::kMSTP;
    mstp.cMACAddress[0] = kStation[0];
    // routed shares ip's address but has network 5 and a two-octet SADR, so the two differ only in
    // network and SADR.
    std::memcpy(routed.cIPAddress, kDeviceIP, 4);  // behind the router at kDeviceIP
    routed.iNetwork = 5;
    std::memcpy(routed.cSADR, kSADR, 2);
    routed.cSADRLength = 2;

    // Positional fields as the cases use them: link type, IP address, MAC or station, network,
    // SADR and its length.
    const AnswerSource fromIP{NetworkType::kIP, kDeviceIP, nullptr, 0, nullptr, 0};
    const AnswerSource fromEthernet{NetworkType::kEthernet, nullptr, kDeviceMAC, 0, nullptr, 0};
    const AnswerSource fromMSTP{NetworkType::kMSTP, nullptr, kStation, 0, nullptr, 0};
    const AnswerSource fromRouted{NetworkType::kIP, kDeviceIP, nullptr, 5, kSADR, 2};
    // Positional fields: IP address, a flag, port and MAC or station. toFoundIP is taken although
    // its IP is not ours because its flag is set; a port of -1 or a missing IP or MAC does not
    // reject.
    const FrameDestination toOwnIP{kOwnIP, false, 47808, nullptr};
    const FrameDestination toFoundIP{kOtherIP, true, 47808, nullptr};
    const FrameDestination toIPPortUnknown{kOwnIP, false, -1, nullptr};
    const FrameDestination toNoIP{nullptr, false, 47808, nullptr};
    const FrameDestination toOtherIP{kOtherIP, false, 47808, nullptr};
    const FrameDestination toOtherPort{kOwnIP, false, 47809, nullptr};
    const FrameDestination toOwnMAC{nullptr, false, -1, kOwnMAC};
    const FrameDestination toOtherMAC{nullptr, false, -1, kOtherMAC};
    const FrameDestination toOwnStation{nullptr, false, -1, kOwnStation};
    const FrameDestination toOtherStation{nullptr, false, -1, kOtherStation};
    const FrameDestination toNoMAC{};

    struct Case {
        const char* name;
        const CBACnetDevice* device;
        AnswerSource source;
        const FrameDestination* destination;
        bool taken;
    };
    // Cases that give only the first fields leave the rest zero or null, e.g. "IP without a
    // source" has no IP address at all.
    const Case cases[] = {
        {"no slot device", nullptr, fromIP, nullptr, false},
        {"IP", &ip, fromIP, nullptr, true},
        {"IP from another address", &ip, {NetworkType::kIP, kOtherIP}, nullptr, false},
        {"IP without a source", &ip, {NetworkType::kIP}, nullptr, false},
        {"IP answer on Ethernet", &ip, fromEthernet, nullptr, false},
        {"IP to our address", &ip, fromIP, &toOwnIP, true},
        {"IP to an address the link found", &ip, fromIP, &toFoundIP, true},
        {"IP to our address, port unknown", &ip, fromIP, &toIPPortUnknown, true},
        {"IP, no destination address", &ip, fromIP, &toNoIP, true},
        {"IP to another address", &ip, fromIP, &toOtherIP, false},
        {"IP to another port", &ip, fromIP, &toOtherPort, false},
        {"Ethernet", &ethernet, fromEthernet, nullptr, true},
        {"Ethernet from another MAC",
         &ethernet,
         {NetworkType::kEthernet, nullptr, kOtherMAC},
         nullptr,
         false},
        {"Ethernet without a source", &ethernet, {NetworkType::kEthernet}, nullptr, false},
        {"Ethernet to our MAC", &ethernet, fromEthernet, &toOwnMAC, true},
        {"Ethernet, no destination MAC", &ethernet, fromEthernet, &toNoMAC, true},
        {"Ethernet to another MAC", &ethernet, fromEthernet, &toOtherMAC, false},
        {"MS/TP", &mstp, fromMSTP, nullptr, true},
        {"MS/TP from another station",
         &mstp,
         {NetworkType::kMSTP, nullptr, kOtherStation},
         nullptr,
         false},
        {"MS/TP without a source", &mstp, {NetworkType::kMSTP}, nullptr, false},
        {"MS/TP to our station", &mstp, fromMSTP, &toOwnStation, true},
        {"MS/TP to another station", &mstp, fromMSTP, &toOtherStation, false},
        {"local device answering with SNET", &ip, fromRouted, nullptr, false},
        {"routed", &routed, fromRouted, nullptr, true},
        {"routed, no SNET", &routed, fromIP, nullptr, false},
        {"routed, other SNET",
         &routed,
         {NetworkType::kIP, kDeviceIP, nullptr, 6, kSADR, 2},
         nullptr,
         false},
        {"routed, other SADR",
         &routed,
         {NetworkType::kIP, kDeviceIP, nullptr, 5, kOtherSADR, 2},
         nullptr,
         false},
        {"routed, shorter SADR",
         &routed,
         {NetworkType::kIP, kDeviceIP, nullptr, 5, kSADR, 1},
         nullptr,
         false},
        {"routed, SADR missing",
         &routed,
         {NetworkType::kIP, kDeviceIP, nullptr, 5, nullptr, 2},
         nullptr,
         false},
        {"routed to our address", &routed, fromRouted, &toOwnIP, true},
        {"routed to another address", &routed, fromRouted, &toOtherIP, false},
    };
    // On a failure the case's name is printed with it.
    for (const Case& c : cases) {
        EXPECT_EQ(IsAnswerToRequestOf(c.device, c.source, c.destination), c.taken) << c.name;
    }
}
