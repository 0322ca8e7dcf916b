// One contract per data link: what the openers, the send path and the receive
// poll ask of BACnet/IP, BACnet Ethernet and BACnet MS/TP.
#pragma once

#include <cstdint>

#include "bacnet/network_type.h"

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
    // Opens (or closes, when switched off) the link on the configured adapter or port.
    virtual void Open() = 0;
    virtual bool IsOpen() const = 0;
    // Frames the NPDU for the target (null: broadcast) and hands it to the link.
    virtual LinkSend Send(const LinkTarget* pTarget, const uint8_t* pNPDU, int iLength) = 0;
    // Hands every NPDU waiting on the link to the processing; the number handed on.
    virtual int Receive() = 0;
    virtual void Close() = 0;
    // This system's address on the link (4 octets IP, 6 MAC, 1 station).
    virtual const uint8_t* OwnAddress() const = 0;

    // Open and switched on: the receive poll reads it.
    bool Receives() const { return IsOpen() && IsEnabled(); }
    // The link an NPDU for the target goes on (null target: every link switched on).
    bool Carries(const LinkTarget* pTarget) const;

protected:
    COstrelEngine& m_Engine;
};

// BACnet/IP: the UDP socket sends, the capture adapter receives.
class CBACnetIPLink : public CDataLink {
public:
    using CDataLink::CDataLink;
    NetworkType Type() const override { return NetworkType::kIP; }
    bool IsEnabled() const override;
    void Open() override;
    bool IsOpen() const override;
    LinkSend Send(const LinkTarget* pTarget, const uint8_t* pNPDU, int iLength) override;
    // One pass over the capture adapter, for BACnet Ethernet too when it receives.
    int Receive() override;
    // Closes the capture adapter, shared with BACnet Ethernet, and the socket.
    void Close() override;
    const uint8_t* OwnAddress() const override;
};

// BACnet Ethernet: the capture adapter sends and receives.
class CBACnetEthernetLink : public CDataLink {
public:
    using CDataLink::CDataLink;
    NetworkType Type() const override { return NetworkType::kEthernet; }
    bool IsEnabled() const override;
    void Open() override;
    bool IsOpen() const override;
    LinkSend Send(const LinkTarget* pTarget, const uint8_t* pNPDU, int iLength) override;
    // Reads the capture adapter unless BACnet/IP's pass reads it already.
    int Receive() override;
    void Close() override;
    const uint8_t* OwnAddress() const override;
};

// BACnet MS/TP: the node's send queue and its receive queue.
class CMSTPLink : public CDataLink {
public:
    using CDataLink::CDataLink;
    NetworkType Type() const override { return NetworkType::kMSTP; }
    bool IsEnabled() const override;
    void Open() override;
    bool IsOpen() const override;
    LinkSend Send(const LinkTarget* pTarget, const uint8_t* pNPDU, int iLength) override;
    int Receive() override;
    void Close() override;
    const uint8_t* OwnAddress() const override;
};
