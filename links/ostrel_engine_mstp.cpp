// Placeholder until the MS/TP node is merged.
#include "links/mstp_receive_queue.h"
#include "links/ostrel_engine.h"

void COstrelEngine::OpenMSTP() {}
bool COstrelEngine::IsMSTPConnected() const {
    return false;
}
void COstrelEngine::QueueMSTP(uint8_t, const uint8_t*, int) {}
bool COstrelEngine::SendPayload(CBACnetDevice*, const uint8_t* pNPDU, int iLength) {
    return SendNPDU(nullptr, pNPDU, iLength);
}
