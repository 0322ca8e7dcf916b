// fuzz-libs: ostrel_uilogic ostrel_bacnet
// ProcessPacket2 on arbitrary NPDUs, with the device list and the invoke table
// as a refresh leaves them: every slot names a device (with or without one of
// its elements) under one of the three request kinds, and what it asked. The first octet picks the
// link, whether the source is the device's address, and the boxes' answers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "bacnet/engine.h"
#include "core/logging.h"
#include "core/options.h"
#include "fuzz/asked_request.h"
#include "fuzz/quiet_logs.h"
#include "testsupport/test_options.h"
#include "ui/tree_window.h"

namespace {

const uint8_t kDeviceIP[4] = {192, 168, 1, 20};
const uint8_t kOtherIP[4] = {192, 168, 1, 21};
const uint8_t kMAC[6] = {0x00, 0x0C, 0x29, 0x1A, 0x2B, 0x3C};

// No link: requests go nowhere and no answer ever comes.
class CQuietEngine : public CBACnetEngine {
public:
    bool SendPayload(CBACnetDevice*, const uint8_t*, int) override { return true; }
    bool WaitForResponce(uint8_t) override { return false; }
    void SleepMs(int) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = QuietLogs();
    (void)quiet;
    if (size < 2 || size > 2048) {
        return 0;
    }
    const uint8_t cMode = data[0];
    ResetOptionsAllOff();
    g_Options.GeneralSettingsRefresh_bRefreshDevices = true;
    g_Options.GeneralSettingsRefresh_bRefreshElements = (cMode & 0x40) != 0;
    g_Options.PacketDebug = true;
    g_Options.cAwaitedInvokeID = data[1];
    g_Options.bWaitingForResponse = true;
    g_Options.EnabledPropertyTypes[85] = true;
    g_Options.EnabledPropertyTypes[77] = true;
    SetMessageBoxSink([](const std::string&, int) { return IDOK; });

    CQuietEngine engine;
    CTreeEngineWindow window(engine);
    window.m_AnswerBox = [cMode](const FYIBoxRequest&) { return ((cMode >> 4) & 3) - 1; };
    const NetworkType iType = (cMode & 3) == 0   ? NetworkType::kIP
                              : (cMode & 3) == 1 ? NetworkType::kEthernet
                                                 : NetworkType::kMSTP;
    CBACnetDevice* pDevice =
        engine.m_DeviceList.AddDevice(1234, 0, iType, kDeviceIP, kMAC, nullptr, 0);
    for (int32_t type : {0, 3, 19}) {
        CBACnetDeviceList::AddElement(pDevice, type, 1);
    }
    // Slot i: kind 1 + i % 3, the element (i / 3) % 4 (3: the device object) and
    // the variant of what it asked (i / 12): every combination within 72 ids.
    for (int i = 0; i < kInvokeSlots; i++) {
        const int iElement = (i / 3) % 4;
        CBACnetElement* pElement = iElement == 3 ? nullptr : pDevice->vElements[iElement].get();
        engine.m_InvokeTable.AllocateInvokeId(pDevice, 1 + i % 3, pElement,
                                              AskedForSlot(*pDevice, pElement, i / 12));
    }

    const uint8_t* pIP = (cMode & 4) ? kOtherIP : kDeviceIP;
    engine.ProcessPacket2(iType, data + 1, static_cast<int>(size - 1),
                          iType == NetworkType::kIP ? pIP : nullptr,
                          iType == NetworkType::kIP ? nullptr : kMAC);
    SetMessageBoxSink(nullptr);
    return 0;
}
