// What the pre-filled invoke-id slots of the fuzz targets ask: the element's
// object (the device object without one) and, by the variant, one of the
// properties the engine reads, the object list also entry by entry.
#pragma once

#include "bacnet/device_model.h"
#include "bacnet/invoke_table.h"

constexpr int kAskedVariants = 6;

// Variants: present-value, object-name, the object list whole, its count
// (index 0), its entry 62, all properties.
inline AskedRequest AskedForSlot(const CBACnetDevice& device, const CBACnetElement* pElement,
                                 int iVariant) {
    static const uint32_t kProperties[kAskedVariants] = {85, 77, 76, 76, 76, 8};
    static const int kIndexes[kAskedVariants] = {-1, -1, -1, 0, 62, -1};
    const int v = iVariant % kAskedVariants;
    AskedRequest asked;
    asked.iObjectType = pElement ? pElement->iObjectType : 8;
    asked.iInstance = pElement ? pElement->iInstanceNumber : device.iDeviceID;
    asked.iPropertyID = kProperties[v];
    asked.bArrayIndex = kIndexes[v] >= 0;
    asked.iArrayIndex = kIndexes[v] >= 0 ? static_cast<uint32_t>(kIndexes[v]) : 0;
    return asked;
}
