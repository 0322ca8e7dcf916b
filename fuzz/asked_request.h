// What the pre-filled invoke-id slots of the fuzz targets ask: the element's
// object (the device object without one) and, by the slot's number, one of the
// properties the engine reads, the object list also entry by entry.
#pragma once

#include "bacnet/device_model.h"
#include "bacnet/invoke_table.h"

inline AskedRequest AskedForSlot(const CBACnetDevice& device, const CBACnetElement* pElement,
                                 int iSlot) {
    static const uint32_t kProperties[] = {85, 77, 8, 76, 76};
    AskedRequest asked;
    asked.iObjectType = pElement ? pElement->iObjectType : 8;
    asked.iInstance = pElement ? pElement->iInstanceNumber : device.iDeviceID;
    asked.iPropertyID = kProperties[iSlot % 5];
    asked.bArrayIndex = iSlot % 5 == 4;
    asked.iArrayIndex = static_cast<uint32_t>(iSlot % 7);
    return asked;
}
