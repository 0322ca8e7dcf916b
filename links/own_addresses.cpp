/*
 * Caches the selected adapter's IPv4 addresses. Read records the adapter, the time and the list;
 * if the reader fails, the list is emptied. Holds answers from the cache and rereads only on a
 * miss.
 */
#include "links/own_addresses.h"

#include <cstring>

#include "links/capture_adapter.h"

COwnIPv4Addresses::COwnIPv4Addresses() : m_Reader(ReadAdapterIPv4Addresses) {}

void COwnIPv4Addresses::Read(const std::string& csAdapter, double fNowMs) {
    m_csAdapter = csAdapter;
    m_fReadMs = fNowMs;
    m_bRead = true;
    if (!m_Reader(csAdapter, m_Addresses)) {
        m_Addresses.clear();
    }
}

bool COwnIPv4Addresses::Known(const uint8_t cAddress[4]) const {
    for (const std::array<uint8_t, 4>& address : m_Addresses) {
        if (memcmp(address.data(), cAddress, 4) == 0) {
            return true;
        }
    }
    return false;
}

bool COwnIPv4Addresses::Holds(const uint8_t cAddress[4], double fNowMs) {
    if (Known(cAddress)) {
        return true;
    }
    // Before any Read there is no adapter to reread. For example, after a read at 5000 ms, a miss
    // at 5400 returns false and a miss at 6000 rereads.
    if (!m_bRead || fNowMs - m_fReadMs < kRereadMs) {
        return false;
    }
    Read(m_csAdapter, fNowMs);
    return Known(cAddress);
}
