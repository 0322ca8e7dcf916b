// One contract per data link: what the send path and the receive poll ask of
// BACnet/IP, BACnet Ethernet and BACnet MS/TP. Each link is opened from its
// values and owns what it opened; the two Ethernet-based links share the
// capture adapter their owner holds.
#pragma once

#include <cstdint>

#include "bacnet/network_type.h"
#include "links/capture_reader.h"
#include "links/link_values.h"
#include "links/udp_socket.h"

class COstrelEngine;
struct LinkTarget;

enum class LinkSend {
    kSent,
    kFailed,   // the send path stops and reports failure
    kSkipped,  // open but switched off: nothing sent
};

class CDataLink {
public:
    explicit CDataLink(COstrelEngine& engine) : m_Engine(engine) {}
    virtual ~CDataLink() = default;
    CDataLink(const CDataLink&) = delete;
    CDataLink& operator=(const CDataLink&) = delete;

    virtual NetworkType Type() const = 0;
    // Switched on in the options.
    virtual bool IsEnabled() const = 0;
    virtual bool IsOpen() const = 0;
    // Frames the NPDU for the target (null: broadcast) and hands it to the link.
    virtual LinkSend Send(const LinkTarget* pTarget, const uint8_t* pNPDU, int iLength) = 0;
    // This system's address on the link (4 octets IP, 6 MAC, 1 station).
    virtual const uint8_t* OwnAddress() const = 0;

    // Open and switched on: the receive poll reads it.
    bool Receives() const { return IsOpen() && IsEnabled(); }
    // The link an NPDU for the target goes on (null target: every link switched on).
    bool Carries(const LinkTarget* pTarget) const;

protected:
    COstrelEngine& m_Engine;
};

// What an Ethernet-based link's opener did with the shared capture adapter.
enum class CaptureOpen {
    kLeft,    // closed, or kept open for the other link
    kOpened,  // opened anew: the link completes its opening
    kFailed,  // the adapter would not open (logged); nothing held
};

// A link on the shared capture adapter.
class CCaptureLink : public CDataLink {
public:
    CCaptureLink(COstrelEngine& engine, CCaptureReader& capture)
        : CDataLink(engine), m_Capture(capture) {}
    bool IsOpen() const override { return m_Capture != nullptr; }

protected:
    // Closes the adapter when both links are off or no adapter is named, keeps it
    // while the other link is on, else (re)opens it with the adapter's addresses.
    CaptureOpen OpenCapture(bool bEnabled, bool bOtherEnabled, const std::string& csDevice);

    CCaptureReader& m_Capture;
    uint8_t m_cFrame[5120] = {};  // the frame being sent
};

// BACnet/IP: its UDP socket sends, the shared capture adapter receives.
class CBACnetIPLink : public CCaptureLink {
public:
    using CCaptureLink::CCaptureLink;
    NetworkType Type() const override { return NetworkType::kIP; }
    bool IsEnabled() const override;
    // Opens (or closes, when both links are off) the adapter, and the socket on
    // the broadcast address when it opened the adapter. False when the adapter
    // would not open.
    bool Open(const IPLinkValues& values);
    LinkSend Send(const LinkTarget* pTarget, const uint8_t* pNPDU, int iLength) override;
    const uint8_t* OwnAddress() const override;
    CUDPSocket& Socket() { return m_Socket; }

private:
    CUDPSocket m_Socket;
};

// BACnet Ethernet: the shared capture adapter sends and receives.
class CBACnetEthernetLink : public CCaptureLink {
public:
    using CCaptureLink::CCaptureLink;
    NetworkType Type() const override { return NetworkType::kEthernet; }
    bool IsEnabled() const override;
    // As BACnet/IP's opener, without a socket.
    bool Open(const EthernetLinkValues& values);
    LinkSend Send(const LinkTarget* pTarget, const uint8_t* pNPDU, int iLength) override;
    const uint8_t* OwnAddress() const override;
};

// BACnet MS/TP: the node's send queue and its receive queue.
class CMSTPLink : public CDataLink {
public:
    using CDataLink::CDataLink;
    NetworkType Type() const override { return NetworkType::kMSTP; }
    bool IsEnabled() const override;
    // Connects, keeps or disconnects the node. False when it would not connect (logged).
    bool Open(const MSTPLinkValues& values);
    bool IsOpen() const override;
    LinkSend Send(const LinkTarget* pTarget, const uint8_t* pNPDU, int iLength) override;
    // Hands every NPDU waiting in the receive queue on; the number handed on.
    int Receive();
    const uint8_t* OwnAddress() const override;
};
