// A settings host that records each call with the options its opener sees,
// the values passed to it in place of their namesakes.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/settings_sheet.h"

// Each opener copies the live options, lays the values it was passed over that copy and records
// one line, so a test sees which fields ApplySettings had already written back when that opener
// ran.
class CRecordingSettingsHost : public ISettingsHost {
public:
    explicit CRecordingSettingsHost(COptions& options) : m_Options(options) {}

    void OpenMSTP(const MSTPLinkValues& values) override {
        COptions seen = m_Options;
        seen.bEnabledBACnetMSTP = values.bEnabled;
        seen.MSTP_comm_port = values.iCommPort;
        calls.push_back("OpenMSTP " + Seen(seen));
    }
    void OpenBACnetEthernet(const EthernetLinkValues& values) override {
        COptions seen = m_Options;
        seen.bEnabledBACnetEth = values.bEnabled;
        seen.bEnabledBACnetIP = values.bIPEnabled;
        seen.csSelectedDeviceName = values.csDevice;
        calls.push_back("OpenBACnetEthernet " + Seen(seen));
    }
    void OpenBACnetIP(const IPLinkValues& values) override {
        COptions seen = m_Options;
        seen.bEnabledBACnetIP = values.bEnabled;
        seen.bEnabledBACnetEth = values.bEthernetEnabled;
        seen.csSelectedDeviceName = values.csDevice;
        seen.bacnet_port = values.iPort;
        // The own address comes from the live options, not from the values, so it shows whether
        // the address was stored before this opener.
        const uint8_t* a = m_Options.cOwnIPAddress;
        calls.push_back("OpenBACnetIP " + Seen(seen) + " own=" + std::to_string(a[0]) + "." +
                        std::to_string(a[1]) + "." + std::to_string(a[2]) + "." +
                        std::to_string(a[3]));
    }
    void CloseEthernetLinks() override { calls.push_back("CloseEthernetLinks"); }
    void SetUpdateTimer(int32_t lPeriodMs) override {
        calls.push_back("timer4 " + std::to_string(lPeriodMs));
    }
    void SetDebugLogEnabled(bool bEnabled) override {
        calls.push_back(std::string("debuglog ") + (bEnabled ? "1" : "0"));
    }
    // Whether the file already holds the options, whether the flag is clear.
    void UpdateGlobalFYINotes() override {
        // A fresh load of the file is compared on iPollDelay alone: saved=1 means the new poll
        // delay was already saved when the notes were updated.
        auto stored = std::make_unique<COptions>();
        stored->Load();
        calls.push_back(std::string("notes saved=") +
                        (stored->iPollDelay == m_Options.iPollDelay ? "1" : "0") +
                        " open=" + (m_Options.bSettingsSheetOpen ? "1" : "0") +
                        " poll=" + std::to_string(m_Options.iPollDelay));
    }
    int ShowFYIBox(const FYIBoxRequest& request) override {
        boxes.push_back(request);
        // When onBox is set it answers, and iBoxAnswer is ignored.
        return onBox ? onBox(request) : iBoxAnswer;
    }

    std::vector<std::string> calls;
    std::vector<FYIBoxRequest> boxes;
    int iBoxAnswer = 0;
    std::function<int(const FYIBoxRequest&)> onBox;  // answers instead of iBoxAnswer

private:
    static std::string Seen(const COptions& o) {
        return "mstp=" + std::to_string(o.bEnabledBACnetMSTP) +
               " com=" + std::to_string(o.MSTP_comm_port) + " dev=" + o.csSelectedDeviceName +
               " eth=" + std::to_string(o.bEnabledBACnetEth) +
               " port=" + std::to_string(o.bacnet_port) +
               " ip=" + std::to_string(o.bEnabledBACnetIP) +
               " poll=" + std::to_string(o.iPollDelay);
    }

    // Held by reference, so the options must outlive the host.
    COptions& m_Options;
};
