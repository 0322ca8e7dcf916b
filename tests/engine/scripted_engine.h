// An engine whose link is a script: sent NPDUs are recorded and may be answered
// by a responder; answers wait in an inbox until the next receive poll.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <vector>

#include "bacnet/engine.h"
#include "core/options.h"
#include "testsupport/test_options.h"
#include "ui/tree_window.h"

using Octets = std::vector<uint8_t>;

// The parts one after another.
inline Octets Concat(std::initializer_list<Octets> parts) {
    Octets out;
    for (const Octets& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// A Complex-ACK to the invoke id with the service choice and body.
inline Octets ComplexAck(uint8_t cInvokeID, uint8_t cChoice, const Octets& body) {
    return Concat({{0x01, 0x00, 0x30, cInvokeID, cChoice}, body});
}

struct InboxFrame {
    Octets npdu;
    uint8_t cIP[4];
};

class CScriptedEngine : public CBACnetEngine {
public:
    bool SendPayload(CBACnetDevice*, const uint8_t* pNPDU, int iLength) override {
        vSent.emplace_back(pNPDU, pNPDU + iLength);
        if (Responder) {
            Responder(vSent.back());
        }
        return bSendWorks;
    }
    void ReceivePoll() override {
        iPolls++;
        while (!inbox.empty()) {
            InboxFrame frame = inbox.front();
            inbox.pop_front();
            ProcessPacket2(NetworkType::kIP, frame.npdu.data(), static_cast<int>(frame.npdu.size()),
                           frame.cIP, nullptr);
        }
    }
    // Fake time: it moves only in the pauses and the response wait's waits for
    // input, at least a millisecond each (a pause of 0 yields).
    void SleepMs(int iMilliseconds) override {
        iSleptMs += iMilliseconds;
        iNowNs += std::max(iMilliseconds, 1) * int64_t{1000000};
    }
    void WaitForInput(int iMilliseconds) override {
        iWaitedMs += iMilliseconds;
        iNowNs += std::max(iMilliseconds, 1) * int64_t{1000000};
    }
    int64_t ReadClockNs() const override { return iNowNs; }

    void Queue(const Octets& npdu, const uint8_t* pIP) {
        InboxFrame frame{npdu, {}};
        for (int i = 0; i < 4; i++) {
            frame.cIP[i] = pIP[i];
        }
        inbox.push_back(frame);
    }

    std::vector<Octets> vSent;
    std::deque<InboxFrame> inbox;
    std::function<void(const Octets&)> Responder;
    bool bSendWorks = true;
    int iPolls = 0;
    long iSleptMs = 0;
    long iWaitedMs = 0;
    int64_t iNowNs = 0;
};
