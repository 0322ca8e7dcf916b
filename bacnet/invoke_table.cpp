/*
 * Keeps one record per invoke id in parallel arrays indexed by that id. Allocation takes the next
 * id round-robin and fills every array. Each release path resets slots through ReleaseInvokeId.
 */
#include "bacnet/invoke_table.h"

CInvokeTable::CInvokeTable() {
    // The arrays have no initializers, so this marks every slot free with null pointers.
    ReleaseAll();
}

uint8_t CInvokeTable::AllocateInvokeId(CBACnetDevice* pDev, int iKind, CBACnetElement* pElem,
                                       const AskedRequest& request) {
    if (pDev == nullptr || iKind == kRequestFree) {
        return 0;
    }
    // Wraps after 254, so id 255 is never issued.
    if (cNextInvokeID >= kInvokeSlots) {
        cNextInvokeID = 0;
    }
    uint8_t id = cNextInvokeID;
    pDevice[id] = pDev;
    pElement[id] = pElem;
    iRequestKind[id] = iKind;
    asked[id] = request;
    cNextInvokeID = static_cast<uint8_t>(id + 1);
    return id;
}

void CInvokeTable::ReleaseInvokeId(uint8_t cInvokeID) {
    if (cInvokeID >= kInvokeSlots) {
        return;
    }
    pDevice[cInvokeID] = nullptr;
    pElement[cInvokeID] = nullptr;
    iRequestKind[cInvokeID] = kRequestFree;
    asked[cInvokeID] = AskedRequest{};
}

bool CInvokeTable::IsOutstanding(uint8_t cInvokeID) const {
    // A slot counts as outstanding only when both its kind and its device are set.
    return cInvokeID < kInvokeSlots && iRequestKind[cInvokeID] != kRequestFree &&
           pDevice[cInvokeID] != nullptr;
}

void CInvokeTable::ReleaseDevice(const CBACnetDevice* pDev) {
    for (int id = 0; id < kInvokeSlots; id++) {
        if (pDevice[id] == pDev) {
            ReleaseInvokeId(static_cast<uint8_t>(id));
        }
    }
}

void CInvokeTable::ReleaseElement(const CBACnetElement* pElem) {
    for (int id = 0; id < kInvokeSlots; id++) {
        if (pElement[id] == pElem) {
            ReleaseInvokeId(static_cast<uint8_t>(id));
        }
    }
}

void CInvokeTable::ReleaseAll() {
    for (int id = 0; id < kInvokeSlots; id++) {
        ReleaseInvokeId(static_cast<uint8_t>(id));
    }
}
