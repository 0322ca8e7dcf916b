// The engine completed with its data links: the UDP socket, the capture adapter
// shared by BACnet/IP and BACnet Ethernet, the MS/TP node hand-over, the send
// path and the receive poll. Everything here runs on the user-interface thread
// unless a comment says otherwise.
#pragma once

#include <pcap/pcap.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bacnet/engine.h"
#include "links/capture_adapter.h"
#include "links/capture_reader.h"
#include "links/data_link.h"
#include "links/link_values.h"
#include "links/udp_socket.h"

// Where one NPDU goes: the link (network type) and the addresses of a device.
struct LinkTarget {
    NetworkType iNetworkType = NetworkType::kIP;
    uint8_t cIPAddress[4] = {};
    uint8_t cMACAddress[6] = {};  // MS/TP: the station in the first octet
};

class COstrelEngine : public CBACnetEngine {
public:
    COstrelEngine();
    ~COstrelEngine() override;
    COstrelEngine(const COstrelEngine&) = delete;
    COstrelEngine& operator=(const COstrelEngine&) = delete;

    // Clears the object list and opens the three links on the configured adapter and port.
    void OnSelectNetworkDevice();
    // Connects, keeps or disconnects the MS/TP node. When it would not connect,
    // switches MS/TP off in g_Options and tells the user; false then.
    bool OpenMSTP(const MSTPLinkValues& values);
    // Open (or close) the capture adapter for the Ethernet-based links; the BACnet/IP
    // opener also opens the UDP socket on the broadcast address. When the adapter
    // would not open, forgets its name in g_Options and tells the user; false then.
    bool OpenBACnetEthernet(const EthernetLinkValues& values);
    bool OpenBACnetIP(const IPLinkValues& values);
    // The same with the values in g_Options.
    void OpenMSTP() { OpenMSTP(MSTPLinkValuesOf(g_Options)); }
    void OpenBACnetEthernet() { OpenBACnetEthernet(EthernetLinkValuesOf(g_Options)); }
    void OpenBACnetIP() { OpenBACnetIP(IPLinkValuesOf(g_Options)); }
    // The adapter's own addresses into g_Options.cOwnIPAddress / cOwnMACAddress.
    void GetIPAddressOfDevice(const std::string& csDevice);
    void GetMACAddressFromDevice(const std::string& csDevice);
    // Runs the receive poll every lPeriodMs on the window's receive-poll timer, or stops it.
    void ArmReceivePoll(int32_t lPeriodMs) { Timers().SetTimer(kReceivePollTimer, lPeriodMs); }
    void StopReceivePoll() { Timers().KillTimer(kReceivePollTimer); }
    // Closes the capture adapter if it is open.
    void CloseCapture();
    // Closes the capture adapter and the UDP socket and forgets the socket's
    // address and port, so that the openers and the next send take the options anew.
    void CloseEthernetLinks();

    // Frames the NPDU for the device's link, or for every enabled link when pDevice
    // is null, then pauses iPollDelay ms. True when a link took it and none failed.
    bool SendPayload(CBACnetDevice* pDevice, const uint8_t* pNPDU, int iLength) override;
    // The same for a target given by its link and addresses (null: broadcast).
    bool SendNPDU(const LinkTarget* pTarget, const uint8_t* pNPDU, int iLength);

    // Hands every received NPDU to ProcessPacket2: first the MS/TP receive queue,
    // then every frame waiting on the capture adapter. Never blocks.
    void ReceivePoll() override;
    // As ReceivePoll; returns the number of NPDUs handed on.
    int ReceivePackets();
    // Sleeps until the capture adapter or the MS/TP receive queue has something
    // for a link that receives, or iMilliseconds pass. The UDP socket is left
    // out: it only sends, and a datagram nobody reads would keep it ready.
    void WaitForInput(int iMilliseconds) override;

    // Called by the MS/TP node on its worker thread: queues one received NPDU.
    static void mstp_stack_call_back(const uint8_t* pData, uint16_t iLength, uint8_t cStation);

    // The data link of a network type.
    CDataLink& Link(NetworkType type);

    // The capture adapter the two Ethernet-based links share.
    CCaptureReader m_pCapture;

private:
    // After the adapter would not open: the name forgotten, the user told.
    void OnCaptureOpenFailed(int32_t lReceivePollMs);
    // After an opener failed: the receive poll runs on while another link is open.
    void KeepReceivePollForOpenLinks(int32_t lReceivePollMs);
    // Reads every frame waiting on the capture adapter for the links named.
    int ReadCapture(bool bIP, bool bEthernet);
    // Hands the NPDU of one captured frame to the processing; false when the
    // frame holds none for an active link.
    bool ProcessCapturedFrame(const uint8_t* pFrame, int iCaptured, int iWire, bool bIP,
                              bool bEthernet, uint16_t iPort);

    CMSTPLink m_MSTPLink{*this};
    CBACnetIPLink m_IPLink{*this, m_pCapture};
    CBACnetEthernetLink m_EthernetLink{*this, m_pCapture};
    // The order in which the send path takes the links.
    static constexpr size_t kDataLinkCount = 3;
    CDataLink* const m_DataLinks[kDataLinkCount] = {&m_MSTPLink, &m_IPLink, &m_EthernetLink};

public:
    // The BACnet/IP link's UDP socket.
    CUDPSocket* const m_pUDPSocket = &m_IPLink.Socket();
};
