// The IPv4 addresses of the selected adapter, as answers may be sent to any of
// them: engineers add a second address to reach a controller subnet, and
// addresses change (DHCP). Read when the link opens, and again when an address
// asked about is not among them, at most once per kRereadMs.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class COwnIPv4Addresses {
public:
    using Reader =
        std::function<bool(const std::string& csAdapter, std::vector<std::array<uint8_t, 4>>&)>;
    static constexpr double kRereadMs = 1000;

    COwnIPv4Addresses();
    // Replaces the reader of the adapter's addresses (tests).
    void SetReader(Reader reader) { m_Reader = std::move(reader); }

    // Reads the adapter's addresses now.
    void Read(const std::string& csAdapter, double fNowMs);
    // True when the adapter holds the address (4 octets, network order), reading
    // the addresses again first when it is not among them and the last reading
    // is older than kRereadMs.
    bool Holds(const uint8_t cAddress[4], double fNowMs);

private:
    bool Known(const uint8_t cAddress[4]) const;

    Reader m_Reader;
    std::string m_csAdapter;
    std::vector<std::array<uint8_t, 4>> m_Addresses;
    double m_fReadMs = 0;
    bool m_bRead = false;
};
