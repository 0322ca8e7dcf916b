// The one road out: choose the links, frame the NPDU for each, pause.
#include <cstdio>
#include <cstring>

#include "bacnet/res_message.h"
#include "core/options.h"
#include "links/capture_adapter.h"
#include "links/link_frames.h"
#include "links/ostrel_engine.h"

namespace {

// Sends on the links in turn: kFailed at the first that fails, kSent when any
// sent the NPDU, kSkipped when all passed it over.
LinkSend SendOnEach(CDataLink* const* links, size_t iCount, const LinkTarget* pTarget,
                    const uint8_t* pNPDU, int iLength) {
    LinkSend result = LinkSend::kSkipped;
    for (size_t i = 0; i < iCount; i++) {
        switch (links[i]->Send(pTarget, pNPDU, iLength)) {
            case LinkSend::kFailed:
                return LinkSend::kFailed;
            case LinkSend::kSent:
                result = LinkSend::kSent;
                break;
            case LinkSend::kSkipped:
                break;
        }
    }
    return result;
}

}  // namespace

bool COstrelEngine::SendNPDU(const LinkTarget* pTarget, const uint8_t* pNPDU, int iLength) {
    if (pNPDU == nullptr || iLength <= 0 || iLength > 0xFFFF) {
        return false;
    }
    if (m_bClosing) {
        return false;
    }
    CDataLink* carriers[kDataLinkCount] = {};
    size_t iCarriers = 0;
    for (CDataLink* link : m_DataLinks) {
        if (link->Carries(pTarget)) {
            carriers[iCarriers++] = link;
        }
    }
    if (iCarriers == 0) {
        return false;
    }
    const LinkSend result = SendOnEach(carriers, iCarriers, pTarget, pNPDU, iLength);
    if (result == LinkSend::kFailed) {
        return false;
    }
    if (g_Options.iPollDelay > 0) {
        SleepMs(g_Options.iPollDelay);
    }
    return result == LinkSend::kSent;
}
