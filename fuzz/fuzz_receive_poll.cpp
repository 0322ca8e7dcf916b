// fuzz-libs: ostrel_links ostrel_uilogic ostrel_bacnet
// One arbitrary captured frame through the receive poll: read from a capture
// held in memory, parsed for the enabled links and handed with its destination
// to packet processing, whose device list and invoke table are set as a
// refresh leaves them. The first octet picks the links and the frame's length
// on the wire. Nothing is sent and nothing waits.
#include <pcap/pcap.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/logging.h"
#include "core/options.h"
#include "fuzz/asked_request.h"
#include "fuzz/quiet_logs.h"
#include "links/ostrel_engine.h"
#include "testsupport/test_options.h"
#include "ui/tree_window.h"

namespace {

const uint8_t kOwnIP[4] = {198, 51, 100, 1};
const uint8_t kOwnMAC[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
const uint8_t kDeviceIP[4] = {198, 51, 100, 2};
const uint8_t kDeviceMAC[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x02};

class CQuietLinks : public COstrelEngine {
public:
    bool SendPayload(CBACnetDevice*, const uint8_t*, int) override { return true; }
    bool WaitForResponce(uint8_t) override { return false; }
    void SleepMs(int) override {}
};

template <typename T>
void Append(std::vector<uint8_t>& out, T value) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof value);
}

// A capture file of one Ethernet frame, as libpcap writes it.
std::vector<uint8_t> CaptureOf(const uint8_t* frame, uint32_t captured, uint32_t wire) {
    std::vector<uint8_t> file;
    Append<uint32_t>(file, 0xA1B2C3D4);
    Append<uint16_t>(file, 2);
    Append<uint16_t>(file, 4);
    Append<int32_t>(file, 0);
    Append<uint32_t>(file, 0);
    Append<uint32_t>(file, 65535);
    Append<uint32_t>(file, DLT_EN10MB);
    Append<uint32_t>(file, 0);
    Append<uint32_t>(file, 0);
    Append<uint32_t>(file, captured);
    Append<uint32_t>(file, wire);
    file.insert(file.end(), frame, frame + captured);
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = QuietLogs();
    (void)quiet;
    if (size < 2 || size > 2000) {
        return 0;
    }
    const uint8_t cMode = data[0];
    ResetOptionsAllOff();
    g_Options.bacnet_port = 47808;
    g_Options.bEnabledBACnetIP = (cMode & 1) == 0;
    g_Options.bEnabledBACnetEth = (cMode & 2) == 0;
    g_Options.bEnabledBACnetMSTP = false;
    g_Options.PacketDebug = true;
    g_Options.GeneralSettingsRefresh_bRefreshDevices = true;
    g_Options.EnabledPropertyTypes[85] = true;
    g_Options.bWaitingForResponse = true;
    g_Options.cAwaitedInvokeID = cMode >> 4;
    memcpy(g_Options.cOwnIPAddress, kOwnIP, 4);
    memcpy(g_Options.cOwnMACAddress, kOwnMAC, 6);
    SetMessageBoxSink([](const std::string&, int) { return IDOK; });

    CQuietLinks engine;
    CTreeEngineWindow window(engine);
    for (NetworkType type : {NetworkType::kIP, NetworkType::kEthernet}) {
        CBACnetDevice* pDevice = engine.m_DeviceList.AddDevice(100 + NetworkTypeCode(type), 0, type,
                                                               kDeviceIP, kDeviceMAC, nullptr, 0);
        CBACnetDeviceList::AddElement(pDevice, 0, 1);
        for (int i = 0; i < 8; i++) {
            CBACnetElement* pElement = i % 2 ? pDevice->vElements[0].get() : nullptr;
            engine.m_InvokeTable.AllocateInvokeId(pDevice, 1 + i % 3, pElement,
                                                  AskedForSlot(*pDevice, pElement, i));
        }
    }

    const uint32_t captured = static_cast<uint32_t>(size - 1);
    const uint32_t wire = captured + ((cMode >> 2) & 3) * 700;
    std::vector<uint8_t> file = CaptureOf(data + 1, captured, wire);
    FILE* stream = fmemopen(file.data(), file.size(), "rb");
    if (stream == nullptr) {
        return 0;
    }
    char error[PCAP_ERRBUF_SIZE];
    engine.m_pCapture.Reset(pcap_fopen_offline(stream, error));
    if (engine.m_pCapture == nullptr) {
        fclose(stream);
        return 0;
    }
    engine.ReceivePoll();
    engine.CloseCapture();
    SetMessageBoxSink(nullptr);
    return 0;
}
