// The capture adapter BACnet/IP and BACnet Ethernet share: either link's opener
// opens it, the receive poll reads it once for both, and it knows which of the
// two it hands frames on to. Reads as the library's handle wherever one is wanted.
#pragma once

#include <pcap/pcap.h>

#include <string>

#include "links/capture_adapter.h"
#include "links/ipv4_reassembly.h"
#include "links/own_addresses.h"

class CDataLink;

class CCaptureReader {
public:
    // The links whose frames it hands on; set once by their owner.
    void Serve(const CDataLink& ip, const CDataLink& ethernet) {
        m_pIP = &ip;
        m_pEthernet = &ethernet;
    }

    // Opens the adapter in place of the one held and reads its IPv4 addresses.
    // False with the library's text when it cannot be opened (nothing held then).
    bool Open(const std::string& csDevice, std::string& csError);
    // Closes the adapter held, if any, and holds pCapture instead.
    void Reset(pcap_t* pCapture = nullptr) { m_Handle.Reset(pCapture); }
    operator pcap_t*() const { return m_Handle; }

    // The link of each kind is open and switched on: its frames are handed on.
    bool HandsOnIP() const;
    bool HandsOnEthernet() const;
    // The descriptor to wait on: -1 when closed or neither link receives.
    int WaitDescriptor() const;

    CIPv4Reassembly& Reassembly() { return m_Reassembly; }
    COwnIPv4Addresses& OwnAddresses() { return m_OwnAddresses; }

private:
    CCaptureHandle m_Handle;
    CIPv4Reassembly m_Reassembly;
    COwnIPv4Addresses m_OwnAddresses;  // every IPv4 address of the open adapter
    const CDataLink* m_pIP = nullptr;
    const CDataLink* m_pEthernet = nullptr;
};
