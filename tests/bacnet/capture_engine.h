// An engine whose send path records the octets and whose wait answers at once.
#pragma once

#include <vector>

#include "bacnet/engine.h"

class CaptureEngine : public CBACnetEngine {
public:
    bool SendPayload(CBACnetDevice* pDevice, const uint8_t* pNPDU, int iLength) override {
        sent.emplace_back(pNPDU, pNPDU + iLength);
        sentTo.push_back(pDevice);
        return bSendSucceeds;
    }
    bool WaitForResponce(uint8_t cInvokeID) override {
        waitedFor.push_back(cInvokeID);
        return bAnswered;
    }

    std::vector<std::vector<uint8_t>> sent;
    std::vector<CBACnetDevice*> sentTo;
    std::vector<uint8_t> waitedFor;
    bool bSendSucceeds = true;
    bool bAnswered = true;
};
