// Applying the sheet with the real link openers, and the real adapter list,
// inside the namespaces of the test rig.
#include <algorithm>

#include "tests/engine_e2e/sim_fixture.h"
#include "testsupport/raw_port.h"
#include "ui/settings_sheet.h"

namespace {

// Forwards to the engine as the main window does.
class CEngineSettingsHost : public ISettingsHost {
public:
    explicit CEngineSettingsHost(COstrelEngine& engine) : m_Engine(engine) {}
    void OpenMSTP(const MSTPLinkValues& values) override { m_Engine.OpenMSTP(values); }
    void OpenBACnetEthernet(const EthernetLinkValues& values) override {
        m_Engine.OpenBACnetEthernet(values);
    }
    void OpenBACnetIP(const IPLinkValues& values) override { m_Engine.OpenBACnetIP(values); }
    void CloseEthernetLinks() override { m_Engine.CloseEthernetLinks(); }
    void SetUpdateTimer(int32_t) override {}
    void SetDebugLogEnabled(bool) override {}
    void UpdateGlobalFYINotes() override {}
    int ShowFYIBox(const FYIBoxRequest&) override { return 0; }

private:
    COstrelEngine& m_Engine;
};

class SettingsE2E : public SimTest {
protected:
    // Applies the changed values as OK on the sheet does.
    void Apply(const std::function<void(SettingsValues&)>& change) {
        SettingsValues values = CopySettingsIn(g_Options);
        change(values);
        CEngineSettingsHost host(*engine);
        ApplySettings(values, g_Options, host);
    }
    // A second adapter of side A that leads nowhere (a veth pair within side A).
    void AddDeadEndAdapter() {
        const std::string& ns = rig.A().csNamespace;
        ASSERT_TRUE(RunInNamespace(
            ns, {"ip", "link", "add", "ostrel9", "type", "veth", "peer", "name", "ostrel8"}));
        ASSERT_TRUE(RunInNamespace(ns, {"ip", "addr", "add", "203.0.113.1/24", "dev", "ostrel9"}));
        ASSERT_TRUE(RunInNamespace(ns, {"ip", "link", "set", "ostrel9", "up"}));
        ASSERT_TRUE(RunInNamespace(ns, {"ip", "link", "set", "ostrel8", "up"}));
    }
};

// With both Ethernet-based links on, a new adapter is taken: the refresh finds
// the device behind it.
TEST_F(SettingsE2E, ChangedAdapterIsTakenWithBothEthernetLinksOn) {
    AddDeadEndAdapter();
    StartSim(R"([{"instance": 7, "name": "D7", "address": "198.51.100.2", "objects": []}])");
    g_Options.bEnabledBACnetEth = true;
    g_Options.csSelectedDeviceName = "rpcap://ostrel9";
    OpenLinks();
    Apply([&](SettingsValues& v) {
        v.network.csDeviceName = "rpcap://" + rig.A().csInterface;
        v.network.csOwnAddress = rig.A().csAddress;
    });
    engine->RefreshData();
    EXPECT_NE(engine->m_DeviceList.FindDevice(7, 0, NetworkType::kIP), nullptr);
    EXPECT_EQ(engine->m_pUDPSocket->GetPort(), 47808);
}

// UDP source and destination ports of a captured IPv4/UDP frame.
std::pair<int, int> UDPPorts(const std::vector<uint8_t>& frame) {
    if (frame.size() < 42 || frame[12] != 0x08 || frame[13] != 0x00 || frame[23] != 17) {
        return {-1, -1};
    }
    size_t ip = 14, udp = ip + (frame[ip] & 0x0F) * 4u;
    return {frame[udp] << 8 | frame[udp + 1], frame[udp + 2] << 8 | frame[udp + 3]};
}

// A new BACnet/IP port takes effect: the next Who-Is leaves from it.
TEST_F(SettingsE2E, ChangedPortIsTakenWithBothEthernetLinksOn) {
    CRawPort farSide;
    {
        CNetnsScope inB(rig.B().csNamespace);
        std::string csError;
        ASSERT_TRUE(farSide.Open(rig.B().csInterface, csError)) << csError;
    }
    g_Options.bEnabledBACnetEth = true;
    OpenLinks();
    const std::pair<int, std::pair<int, int>> steps[] = {{47808, {47808, 47808}},
                                                         {47809, {47809, 47809}}};
    for (const auto& [iPort, expected] : steps) {
        Apply([&](SettingsValues& v) { v.bacnetIP.iPort = static_cast<uint32_t>(iPort); });
        farSide.ReceiveAll(50);
        engine->SendWhoIs();
        std::vector<std::pair<int, int>> seen;
        for (const std::vector<uint8_t>& frame : farSide.ReceiveAll(300)) {
            if (UDPPorts(frame).first > 0) {
                seen.push_back(UDPPorts(frame));
            }
        }
        const std::vector<std::pair<int, int>> wanted = {expected};
        EXPECT_EQ(seen, wanted) << iPort;
    }
}

// The library's own list in a namespace: the first IPv4 address, "0.0.0.0"
// without one, no pseudo-devices.
TEST_F(SettingsE2E, RealAdapterListing) {
    const std::string& ns = rig.A().csNamespace;
    for (const char* name : {"v6v4", "v6only"}) {
        // The far end of each pair goes to side B.
        ASSERT_TRUE(RunInNamespace(ns, {"ip", "link", "add", name, "type", "veth", "peer", "name",
                                        std::string(name) + "p", "netns", rig.B().csNamespace}));
        ASSERT_TRUE(RunInNamespace(
            ns, {"sysctl", "-qw", std::string("net.ipv6.conf.") + name + ".disable_ipv6=0"}));
        ASSERT_TRUE(RunInNamespace(ns, {"ip", "link", "set", name, "up"}));
    }
    ASSERT_TRUE(
        RunInNamespace(ns, {"ip", "addr", "add", "2001:db8::1/64", "dev", "v6v4", "nodad"}));
    ASSERT_TRUE(RunInNamespace(ns, {"ip", "addr", "add", "203.0.113.5/24", "dev", "v6v4"}));
    ASSERT_TRUE(
        RunInNamespace(ns, {"ip", "addr", "add", "2001:db8:1::1/64", "dev", "v6only", "nodad"}));
    std::vector<CaptureAdapterInfo> adapters;
    std::string csError;
    ASSERT_TRUE(ListAdapters(adapters, csError)) << csError;
    std::vector<std::string> rows;
    for (const CaptureAdapterInfo& a : adapters) {
        rows.push_back(a.csName + " " + a.csIPAddress);
    }
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows,
              (std::vector<std::string>{"rpcap://lo 127.0.0.1", "rpcap://ostrel0 198.51.100.1",
                                        "rpcap://v6only 0.0.0.0", "rpcap://v6v4 203.0.113.5"}));
}

// An engine that applies new settings while it processes the first received
// packet, as a box raised there that leads to the sheet would.
class CApplyingEngine : public CSimEngine {
public:
    void ProcessAddressedPacket(NetworkType iNetworkType, const uint8_t* pNPDU, int iLength,
                                const uint8_t* pSourceIP, const uint8_t* pSourceMAC,
                                const FrameDestination* pDestination) override {
        COstrelEngine::ProcessAddressedPacket(iNetworkType, pNPDU, iLength, pSourceIP, pSourceMAC,
                                              pDestination);
        if (OnFirstPacket) {
            auto hook = std::move(OnFirstPacket);
            OnFirstPacket = nullptr;
            hook();
        }
    }
    std::function<void()> OnFirstPacket;
};

// Applying inside the receive poll of a refresh's wait closes the capture under
// it: the poll and the refresh carry on with the new adapter and port.
TEST_F(SettingsE2E, ApplyingInsideTheReceivePoll) {
    StartSim(R"([{"instance": 7, "name": "D7", "address": "198.51.100.2", "objects": []},
                 {"instance": 8, "name": "D8", "address": "198.51.100.3", "objects": []}])");
    g_Options.bEnabledBACnetEth = true;
    g_Options.lResponseTimeOut = 300;
    auto pEngine = std::make_unique<CApplyingEngine>();
    CApplyingEngine* pApplying = pEngine.get();
    engine = std::move(pEngine);
    window = std::make_unique<CTreeEngineWindow>(*engine);
    engine->OnSelectNetworkDevice();
    ASSERT_NE(engine->m_pCapture, nullptr);
    bool bApplied = false;
    pApplying->OnFirstPacket = [&] {
        Apply([](SettingsValues& v) { v.bacnetIP.iPort = 47809; });
        bApplied = true;
    };
    engine->RefreshData();
    EXPECT_TRUE(bApplied);
    EXPECT_NE(engine->m_pCapture, nullptr);
    EXPECT_EQ(g_Options.bacnet_port, 47809);
}

}  // namespace
