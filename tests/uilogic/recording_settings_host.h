// A settings host that records each call with the options its opener sees.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/settings_sheet.h"

class CRecordingSettingsHost : public ISettingsHost {
public:
    explicit CRecordingSettingsHost(COptions& options) : m_Options(options) {}

    void OpenMSTP() override { calls.push_back("OpenMSTP " + Seen()); }
    void OpenBACnetEthernet() override { calls.push_back("OpenBACnetEthernet " + Seen()); }
    void OpenBACnetIP() override {
        const uint8_t* a = m_Options.cOwnIPAddress;
        calls.push_back("OpenBACnetIP " + Seen() + " own=" + std::to_string(a[0]) + "." +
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
        auto stored = std::make_unique<COptions>();
        stored->Load();
        calls.push_back(std::string("notes saved=") +
                        (stored->iPollDelay == m_Options.iPollDelay ? "1" : "0") +
                        " open=" + (m_Options.bSettingsSheetOpen ? "1" : "0") +
                        " poll=" + std::to_string(m_Options.iPollDelay));
    }
    int ShowFYIBox(const FYIBoxRequest& request) override {
        boxes.push_back(request);
        return onBox ? onBox(request) : iBoxAnswer;
    }

    std::vector<std::string> calls;
    std::vector<FYIBoxRequest> boxes;
    int iBoxAnswer = 0;
    std::function<int(const FYIBoxRequest&)> onBox;  // answers instead of iBoxAnswer

private:
    std::string Seen() const {
        const COptions& o = m_Options;
        return "mstp=" + std::to_string(o.bEnabledBACnetMSTP) +
               " com=" + std::to_string(o.MSTP_comm_port) + " dev=" + o.csSelectedDeviceName +
               " eth=" + std::to_string(o.bEnabledBACnetEth) +
               " port=" + std::to_string(o.bacnet_port) +
               " ip=" + std::to_string(o.bEnabledBACnetIP) +
               " poll=" + std::to_string(o.iPollDelay);
    }

    COptions& m_Options;
};
