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
#include "links/data_link.h"
#include "links/ipv4_reassembly.h"
#include "links/own_addresses.h"
#include "links/udp_socket.h"

// The window timer whose tick runs the receive poll.
constexpr int kReceivePollTimer = 2;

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
    // Connects, keeps or disconnects the MS/TP node.
    void OpenMSTP();
    // Open (or close) the capture adapter for the Ethernet-based links; the BACnet/IP
    // opener also opens the UDP socket on the broadcast address.
    void OpenBACnetEthernet();
    void OpenBACnetIP();
    // The selected adapter's own addresses into g_Options.cOwnIPAddress / cOwnMACAddress.
    void GetIPAddressOfDevice();
    void GetMACAddressFromDevice();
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

    const std::unique_ptr<CUDPSocket> m_pUDPSocket = std::make_unique<CUDPSocket>();
    CCaptureHandle m_pCapture;

private:
    friend class CBACnetIPLink;
    friend class CBACnetEthernetLink;
    friend class CMSTPLink;

    void OpenCaptureLink(bool bBACnetIPOpener);
    // After an opener failed: the receive poll runs on while another link is open.
    void KeepReceivePollForOpenLinks();
    bool SendBACnetIP(const LinkTarget* pTarget, const uint8_t* pNPDU, int iLength);
    bool SendBACnetEthernet(const LinkTarget* pTarget, const uint8_t* pNPDU, int iLength);
    int DrainMSTPQueue();
    int ReadCapture(bool bIP, bool bEthernet);
    // Hands the NPDU of one captured frame to the processing; false when the
    // frame holds none for an active link.
    bool ProcessCapturedFrame(const uint8_t* pFrame, int iCaptured, int iWire, bool bIP,
                              bool bEthernet, uint16_t iPort);

    uint8_t m_cFrame[5120] = {};
    CIPv4Reassembly m_Reassembly;
    COwnIPv4Addresses m_OwnAddresses;  // every IPv4 address of the open adapter
    CMSTPLink m_MSTPLink{*this};
    CBACnetIPLink m_IPLink{*this};
    CBACnetEthernetLink m_EthernetLink{*this};
    // The order in which the send path and the receive poll take the links.
    static constexpr size_t kDataLinkCount = 3;
    CDataLink* const m_DataLinks[kDataLinkCount] = {&m_MSTPLink, &m_IPLink, &m_EthernetLink};
};
