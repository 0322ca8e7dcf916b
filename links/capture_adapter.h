// The packet-capture adapter shared by BACnet/IP (receiving) and BACnet Ethernet
// (sending and receiving), on libpcap. Adapter names are shown and stored as
// "rpcap://" followed by the system's interface name; every function here
// accepts the name with or without that prefix.
#pragma once

#include <pcap/pcap.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr int kCaptureSnapLength = 1518;

// The name without any "rpcap://".
std::string StripRpcapPrefix(const std::string& csName);

struct CaptureAdapterInfo {
    std::string csName;         // "rpcap://" + interface name
    std::string csDescription;  // the library's description; empty when it has none
    std::string csIPAddress;    // first IPv4 address as dotted text, "0.0.0.0" without one
};

// Lists the capture adapters, leaving out pseudo-devices (any, nflog, nfqueue,
// dbus, usbmon, bluetooth). False with the library's error text on failure.
bool ListCaptureAdapters(std::vector<CaptureAdapterInfo>& adapters, std::string& csError);

// An open capture adapter, closed when another takes its place or the owner
// goes. It reads as the library's handle wherever one is wanted.
class CCaptureHandle {
public:
    CCaptureHandle() = default;
    explicit CCaptureHandle(pcap_t* pCapture) : m_pCapture(pCapture) {}
    ~CCaptureHandle() { Reset(); }
    CCaptureHandle(const CCaptureHandle&) = delete;
    CCaptureHandle& operator=(const CCaptureHandle&) = delete;
    CCaptureHandle(CCaptureHandle&& other) noexcept : m_pCapture(other.Release()) {}
    CCaptureHandle& operator=(CCaptureHandle&& other) noexcept {
        if (this != &other) {
            Reset(other.Release());
        }
        return *this;
    }

    // Closes the adapter held, if any, and holds pCapture instead.
    void Reset(pcap_t* pCapture = nullptr) {
        if (m_pCapture != nullptr) {
            pcap_close(m_pCapture);
        }
        m_pCapture = pCapture;
    }
    pcap_t* Release() {
        pcap_t* pCapture = m_pCapture;
        m_pCapture = nullptr;
        return pCapture;
    }
    pcap_t* Get() const { return m_pCapture; }
    operator pcap_t*() const { return m_pCapture; }

private:
    pcap_t* m_pCapture = nullptr;
};

// Opens the adapter for capture: snapshot length 1518, promiscuous, frames
// delivered at once, non-blocking reads (pcap_next_ex returns 0 when nothing
// waits). Refuses adapters whose link type is not Ethernet. Empty with a text on failure.
CCaptureHandle OpenCaptureAdapter(const std::string& csName, std::string& csError);

// The adapter's own MAC address (AF_PACKET entry of getifaddrs); false with errno
// set when it cannot be read.
bool ReadAdapterMACAddress(const std::string& csName, uint8_t cMAC[6]);

// Every IPv4 address the adapter holds now (AF_INET entries of getifaddrs), in
// network order. False when the system's list cannot be read.
bool ReadAdapterIPv4Addresses(const std::string& csName,
                              std::vector<std::array<uint8_t, 4>>& addresses);

// Formats 4 octets in memory order as "%d.%d.%d.%d" into the next of 12 rotating
// buffers; a result stays valid for 12 further calls. User-interface thread only.
const char* IpToText(const uint8_t cAddress[4]);
