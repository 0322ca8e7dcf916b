#include "links/capture_adapter.h"

#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Prefix that listed names carry; sizeof minus one is its length without the terminator, eight
// characters.
const char kRpcap[] = "rpcap://";

// rfind at position 0 matches only at the start, so "usbmon1" or "nflog" count as pseudo devices
// while "eth0" does not.
bool IsPseudoDevice(const std::string& csName) {
    static const char* const prefixes[] = {"nflog", "nfqueue", "dbus", "usbmon", "bluetooth"};
    if (csName == "any") {
        return true;
    }
    for (const char* prefix : prefixes) {
        if (csName.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string StripRpcapPrefix(const std::string& csName) {
    std::string result = csName;
    size_t at;
    while ((at = result.find(kRpcap)) != std::string::npos) {
        result.erase(at, sizeof kRpcap - 1);
    }
    return result;
}

bool ListCaptureAdapters(std::vector<CaptureAdapterInfo>& adapters, std::string& csError) {
    adapters.clear();
    char errbuf[PCAP_ERRBUF_SIZE] = {};
    pcap_if_t* list = nullptr;
    if (pcap_findalldevs(&list, errbuf) == -1) {
        csError = errbuf;
        return false;
    }
    for (pcap_if_t* dev = list; dev != nullptr; dev = dev->next) {
        if (dev->name == nullptr || IsPseudoDevice(dev->name)) {
            continue;
        }
        CaptureAdapterInfo info;
        info.csName = std::string(kRpcap) + dev->name;
        info.csDescription = dev->description ? dev->description : "";
        info.csIPAddress = "0.0.0.0";
        // On Linux the first entry is usually the link-layer one: take the first IPv4 entry.
        for (pcap_addr_t* a = dev->addresses; a != nullptr; a = a->next) {
            if (a->addr != nullptr && a->addr->sa_family == AF_INET) {
                const auto* in = reinterpret_cast<const sockaddr_in*>(a->addr);
                // IpToText returns a shared static buffer, copied into the string here before any
                // later call.
                info.csIPAddress = IpToText(reinterpret_cast<const uint8_t*>(&in->sin_addr));
                break;
            }
        }
        adapters.push_back(info);
    }
    pcap_freealldevs(list);
    return true;
}

CCaptureHandle OpenCaptureAdapter(const std::string& csName, std::string& csError) {
    std::string csDevice = StripRpcapPrefix(csName);
    char errbuf[PCAP_ERRBUF_SIZE] = {};
    CCaptureHandle capture(pcap_create(csDevice.c_str(), errbuf));
    pcap_t* p = capture;
    if (p == nullptr) {
        csError = errbuf;
        return {};
    }
    // libpcap accepts these settings only before pcap_activate, hence this order.
    pcap_set_snaplen(p, kCaptureSnapLength);
    pcap_set_promisc(p, 1);
    pcap_set_timeout(p, 1);
    // Frames reach the poll as they arrive, not in blocks; room for a burst of traffic.
    pcap_set_immediate_mode(p, 1);
    pcap_set_buffer_size(p, 8 * 1024 * 1024);
    // Only a negative status fails; positive warnings from pcap_activate still leave a usable
    // handle.
    int status = pcap_activate(p);
    if (status < 0) {
        csError = pcap_geterr(p);
        if (csError.empty()) {
            csError = pcap_statustostr(status);
        }
        return {};
    }
    if (pcap_datalink(p) != DLT_EN10MB) {
        csError = "not an Ethernet adapter";
        return {};
    }
    // Programs the window starts (the browser) must not inherit the capture socket.
    int iSocket = pcap_fileno(p);
    if (iSocket >= 0) {
        fcntl(iSocket, F_SETFD, fcntl(iSocket, F_GETFD) | FD_CLOEXEC);
    }
    // A blocking read never returns on a quiet interface with TPACKET_V3.
    if (pcap_setnonblock(p, 1, errbuf) != 0) {
        csError = errbuf;
        return {};
    }
    return capture;
}

// Only an AF_PACKET entry for the same interface with a six-octet address counts, and the first
// such entry is copied.
bool ReadAdapterMACAddress(const std::string& csName, uint8_t cMAC[6]) {
    std::string csDevice = StripRpcapPrefix(csName);
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return false;
    }
    bool bFound = false;
    for (ifaddrs* a = list; a != nullptr && !bFound; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_PACKET ||
            a->ifa_name == nullptr || csDevice != a->ifa_name) {
            continue;
        }
        const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
        if (ll->sll_halen == 6) {
            memcpy(cMAC, ll->sll_addr, 6);
            bFound = true;
        }
    }
    freeifaddrs(list);
    if (!bFound) {
        errno = ENODEV;  // the error code that the caller logs
    }
    return bFound;
}

// Each IPv4 address of the interface is appended in network order; true with an empty list means
// the interface has none or is unknown, false only that getifaddrs failed.
bool ReadAdapterIPv4Addresses(const std::string& csName,
                              std::vector<std::array<uint8_t, 4>>& addresses) {
    addresses.clear();
    std::string csDevice = StripRpcapPrefix(csName);
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return false;
    }
    for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET || a->ifa_name == nullptr ||
            csDevice != a->ifa_name) {
            continue;
        }
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        std::array<uint8_t, 4> address;
        memcpy(address.data(), &in->sin_addr.s_addr, 4);
        addresses.push_back(address);
    }
    freeifaddrs(list);
    return true;
}

const char* IpToText(const uint8_t cAddress[4]) {
    static char buffers[12][16];
    static int next = 0;
    char* text = buffers[next];
    next = (next + 1) % 12;
    snprintf(text, 16, "%d.%d.%d.%d", cAddress[0], cAddress[1], cAddress[2], cAddress[3]);
    return text;
}
