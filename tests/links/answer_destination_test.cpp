// The capture is promiscuous: an answer with the awaited invoke id from the
// awaited device is taken only when it was sent to this system. A real engine
// sends a ReadProperty over the links on side A; side B answers with raw frames
// addressed elsewhere, then to side A.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "bacnet/device_model.h"
#include "bacnet/invoke_table.h"
#include "links/link_frames.h"
#include "links_fixture.h"

namespace {

// The request stays outstanding with the wait state set, as during the real
// wait; the test polls the links itself.
class CAwaitingEngine : public COstrelEngine {
public:
    bool WaitForResponce(uint8_t cInvokeID) override {
        g_Options.bWaitingForResponse = true;
        g_Options.cAwaitedInvokeID = cInvokeID;
        iInvokeID = cInvokeID;
        return true;
    }
    // Records where each frame the links hand on was sent, then processes it.
    void ProcessAddressedPacket(NetworkType iNetworkType, const uint8_t* pNPDU, int iLength,
                                const uint8_t* pSourceIP, const uint8_t* pSourceMAC,
                                const FrameDestination* pDestination) override {
        if (pDestination != nullptr) {
            destinations.push_back(
                Cat({pDestination->pIP ? Bytes(pDestination->pIP, pDestination->pIP + 4) : Bytes(),
                     pDestination->pMAC ? Bytes(pDestination->pMAC, pDestination->pMAC + 6)
                                        : Bytes()}));
        }
        COstrelEngine::ProcessAddressedPacket(iNetworkType, pNPDU, iLength, pSourceIP, pSourceMAC,
                                              pDestination);
    }
    bool HandedOnTo(const Bytes& destination) const {
        for (const Bytes& d : destinations) {
            if (d.size() >= destination.size() &&
                std::equal(destination.begin(), destination.end(), d.begin())) {
                return true;
            }
        }
        return false;
    }

    int iInvokeID = -1;
    std::vector<Bytes> destinations;  // IP (BACnet/IP) then MAC of each frame handed on
};

struct ShownProperty {
    CBACnetDevice* pDevice;
    uint8_t cPropertyID;
    std::string sText;
};

class PropertyWindow : public RecordingWindow {
public:
    TreeItem AddProperty(CBACnetDevice* pDevice, CBACnetElement*, uint8_t cPropertyID,
                         const std::string& sValue) override {
        shown.push_back({pDevice, cPropertyID, sValue});
        return nullptr;
    }
    std::vector<ShownProperty> shown;
};

// Complex-ACK of ReadProperty: object-name of device 1234 is sName.
Bytes ObjectNameAck(uint8_t cInvokeID, const std::string& sName) {
    Bytes name(sName.begin(), sName.end());
    return Cat({{0x01, 0x00, 0x30, cInvokeID, 0x0C, 0x0C, 0x02, 0x00, 0x04, 0xD2, 0x19, 0x4D, 0x3E,
                 0x75, static_cast<uint8_t>(1 + name.size()), 0x00},
                name,
                {0x3F}});
}

}  // namespace

class AnswerDestination : public LinksNetnsTest {
protected:
    void SetUp() override {
        LinksNetnsTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        engine.reset();
        g_Options.lResponseTimeOut = 5000;
        g_Options.cAwaitedInvokeID = 0xFF;
        client = std::make_unique<CAwaitingEngine>();
        client->AttachWindow(&shownWindow);
    }
    void TearDown() override {
        client.reset();
        LinksNetnsTest::TearDown();
    }

    // Polls the links until done(), at most 20 s.
    bool PollUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            client->ReceivePackets();
            usleep(1000);
        }
        return done();
    }

    // The invoke id of the ReadProperty request that reached side B, or -1.
    int RequestInvokeID(bool bIP) {
        for (const Bytes& f : far.ReceiveAll(300)) {
            if (bIP && IsBACnetIPFrame(f) && f.size() > 51 && f[46] == 0x01 &&
                (f[48] & 0xF0) == 0 && f[51] == 0x0C) {
                return f[50];
            }
            if (!bIP && IsLLCFrame(f) && f.size() > 22 && f[17] == 0x01 && (f[19] & 0xF0) == 0 &&
                f[22] == 0x0C) {
                return f[21];
            }
        }
        return -1;
    }

    Bytes IPAck(const uint8_t cToIP[4], uint16_t iToPort, uint8_t cInvokeID,
                const std::string& sName, const uint8_t* pFromIP = nullptr) {
        Bytes npdu = ObjectNameAck(cInvokeID, sName);
        Bytes datagram = Cat({{0x81, 0x0A, 0x00, static_cast<uint8_t>(4 + npdu.size())}, npdu});
        return BuildUDPFrame(rig.A().cMACAddress, rig.B().cMACAddress,
                             pFromIP ? pFromIP : rig.B().cIPAddress, cToIP, 47808, iToPort,
                             datagram);
    }
    // Runs the ip tool on the interface of a side: "addr add 198.51.100.129/25" and so on.
    bool IPAddr(const CNetnsRig::Side& side, const std::string& csVerb,
                const std::string& csAddress) {
        return RunInNamespace(side.csNamespace,
                              {"ip", "addr", csVerb, csAddress, "dev", side.csInterface});
    }
    // A ReadProperty of object-name to a BACnet/IP device at cDeviceIP; its invoke id.
    int RequestObjectName(const uint8_t cDeviceIP[4], CBACnetDevice*& pDevice) {
        pDevice = client->m_DeviceList.AddDevice(1234, 0, NetworkType::kIP, cDeviceIP,
                                                 rig.B().cMACAddress, nullptr, 0);
        if (pDevice == nullptr ||
            !client->SendReadProperty(pDevice, nullptr, kPropertyObjectName, false)) {
            return -1;
        }
        return RequestInvokeID(true);
    }
    Bytes EthernetAck(const uint8_t cToMAC[6], uint8_t cInvokeID, const std::string& sName) {
        Bytes npdu = ObjectNameAck(cInvokeID, sName);
        Bytes frame(kMinEthFrame + npdu.size(), 0);
        int n = BuildEthernetFrame(cToMAC, rig.B().cMACAddress, npdu.data(),
                                   static_cast<int>(npdu.size()), frame.data());
        frame.resize(static_cast<size_t>(n));
        return frame;
    }

    // The request is outstanding, and nothing was taken.
    void ExpectStillAwaited(uint8_t cInvokeID) {
        EXPECT_TRUE(g_Options.bWaitingForResponse);
        EXPECT_EQ(g_Options.cAwaitedInvokeID, cInvokeID);
        EXPECT_TRUE(client->m_InvokeTable.IsOutstanding(cInvokeID));
        EXPECT_TRUE(shownWindow.shown.empty());
    }
    // The answer ended the wait, freed the invoke id and its value was stored.
    void ExpectTaken(uint8_t cInvokeID, CBACnetDevice* pDevice) {
        EXPECT_TRUE(PollUntil([] { return !g_Options.bWaitingForResponse; }));
        EXPECT_FALSE(client->m_InvokeTable.IsOutstanding(cInvokeID));
        ASSERT_EQ(shownWindow.shown.size(), 1u);
        EXPECT_EQ(shownWindow.shown[0].pDevice, pDevice);
        EXPECT_EQ(shownWindow.shown[0].cPropertyID, kPropertyObjectName);
        EXPECT_EQ(shownWindow.shown[0].sText, "AHU-7");
    }

    PropertyWindow shownWindow;
    std::unique_ptr<CAwaitingEngine> client;
};

TEST_F(AnswerDestination, BACnetIPAnswerToAnotherAddressOrPortIsIgnored) {
    client->OpenBACnetIP();
    ASSERT_NE(client->m_pCapture, nullptr);
    const uint8_t* ownIP = rig.A().cIPAddress;
    ASSERT_EQ(Bytes(g_Options.cOwnIPAddress, g_Options.cOwnIPAddress + 4), Bytes(ownIP, ownIP + 4));
    CBACnetDevice* pDevice = client->m_DeviceList.AddDevice(
        1234, 0, NetworkType::kIP, rig.B().cIPAddress, rig.B().cMACAddress, nullptr, 0);
    ASSERT_NE(pDevice, nullptr);
    ASSERT_TRUE(client->SendReadProperty(pDevice, nullptr, kPropertyObjectName, false));
    int id = RequestInvokeID(true);
    ASSERT_GE(id, 0);
    ASSERT_EQ(id, client->iInvokeID);
    const uint8_t cInvokeID = static_cast<uint8_t>(id);

    // The awaited device's answer with the awaited invoke id, sent to another
    // port of this system and to another address. The link drops the first; the
    // second, handed on after it, shows that both were read.
    const uint8_t otherIP[4] = {198, 51, 100, 99};
    ASSERT_TRUE(far.Send(IPAck(ownIP, 47809, cInvokeID, "WRONG")));
    ASSERT_TRUE(far.Send(IPAck(otherIP, 47808, cInvokeID, "WRONG")));
    ASSERT_TRUE(PollUntil([&] { return client->HandedOnTo(Bytes(otherIP, otherIP + 4)); }));
    ExpectStillAwaited(cInvokeID);

    ASSERT_TRUE(far.Send(IPAck(ownIP, 47808, cInvokeID, "AHU-7")));
    ExpectTaken(cInvokeID, pDevice);
}

TEST_F(AnswerDestination, EthernetAnswerToAnotherMACIsIgnored) {
    g_Options.bEnabledBACnetIP = false;
    client->OpenBACnetEthernet();
    ASSERT_NE(client->m_pCapture, nullptr);
    const uint8_t* ownMAC = rig.A().cMACAddress;
    ASSERT_EQ(Bytes(g_Options.cOwnMACAddress, g_Options.cOwnMACAddress + 6),
              Bytes(ownMAC, ownMAC + 6));
    CBACnetDevice* pDevice = client->m_DeviceList.AddDevice(
        1234, 0, NetworkType::kEthernet, nullptr, rig.B().cMACAddress, nullptr, 0);
    ASSERT_NE(pDevice, nullptr);
    ASSERT_TRUE(client->SendReadProperty(pDevice, nullptr, kPropertyObjectName, false));
    int id = RequestInvokeID(false);
    ASSERT_GE(id, 0);
    ASSERT_EQ(id, client->iInvokeID);
    const uint8_t cInvokeID = static_cast<uint8_t>(id);

    // The awaited device's answer with the awaited invoke id, sent to another station.
    const uint8_t otherMAC[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x99};
    ASSERT_TRUE(far.Send(EthernetAck(otherMAC, cInvokeID, "WRONG")));
    ASSERT_TRUE(PollUntil([&] { return client->HandedOnTo(Bytes(otherMAC, otherMAC + 6)); }));
    ExpectStillAwaited(cInvokeID);

    ASSERT_TRUE(far.Send(EthernetAck(ownMAC, cInvokeID, "AHU-7")));
    ExpectTaken(cInvokeID, pDevice);
}

// An engineer adds a second address to reach a controller subnet: the answer of
// a device there is sent to that address, not to the adapter's first one.
TEST_F(AnswerDestination, AnswerToTheAdaptersSecondAddressIsTaken) {
    ASSERT_TRUE(IPAddr(rig.A(), "add", "198.51.100.129/25"));
    ASSERT_TRUE(IPAddr(rig.B(), "add", "198.51.100.130/25"));
    client->OpenBACnetIP();
    ASSERT_NE(client->m_pCapture, nullptr);
    const uint8_t deviceIP[4] = {198, 51, 100, 130};
    const uint8_t secondIP[4] = {198, 51, 100, 129};
    CBACnetDevice* pDevice = nullptr;
    int id = RequestObjectName(deviceIP, pDevice);
    ASSERT_GE(id, 0);
    ASSERT_TRUE(far.Send(IPAck(secondIP, 47808, static_cast<uint8_t>(id), "AHU-7", deviceIP)));
    ExpectTaken(static_cast<uint8_t>(id), pDevice);
}

// The adapter's address changes after the links opened (DHCP): answers to the new
// address are taken.
TEST_F(AnswerDestination, AnswerToAnAddressChangedAfterOpeningIsTaken) {
    client->OpenBACnetIP();
    ASSERT_NE(client->m_pCapture, nullptr);
    const uint8_t newIP[4] = {198, 51, 100, 5};
    ASSERT_TRUE(IPAddr(rig.A(), "del", "198.51.100.1/24"));
    ASSERT_TRUE(IPAddr(rig.A(), "add", "198.51.100.5/24"));
    // The addresses are read again at most once a second.
    usleep(static_cast<useconds_t>(COwnIPv4Addresses::kRereadMs * 1000 + 100000));
    CBACnetDevice* pDevice = nullptr;
    int id = RequestObjectName(rig.B().cIPAddress, pDevice);
    ASSERT_GE(id, 0);
    const uint8_t cInvokeID = static_cast<uint8_t>(id);
    ASSERT_TRUE(far.Send(IPAck(newIP, 47808, cInvokeID, "AHU-7")));
    ExpectTaken(cInvokeID, pDevice);
}
