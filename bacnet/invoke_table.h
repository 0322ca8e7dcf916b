// The outstanding confirmed requests by invoke id. Used on the user-interface
// thread only.
#pragma once

#include <cstdint>

class CBACnetDevice;
class CBACnetElement;

// Request kinds recorded per invoke id.
constexpr int kRequestFree = 0;
constexpr int kRequestReadProperty = 1;
constexpr int kRequestReadPropertyMultiple = 2;
constexpr int kRequestWriteProperty = 3;

constexpr int kInvokeSlots = 255;  // ids 0 to 254

// What a request asked: the object and the property, and the array index when
// one was asked. Its answer echoes all of them.
struct AskedRequest {
    int32_t iObjectType = 0;
    int32_t iInstance = 0;
    uint32_t iPropertyID = 0;
    bool bArrayIndex = false;
    uint32_t iArrayIndex = 0;
};

class CInvokeTable {
public:
    CInvokeTable();

    // Records the request under the next id (0..254, wrapping, whether or not the
    // slot is still in use) and returns it: the device, the kind (the service),
    // the element the answer is stored on (null: the device object, or the
    // element is looked up by the answer's object) and what was asked. Nothing
    // is recorded and 0 is returned without a device or with kind 0.
    uint8_t AllocateInvokeId(CBACnetDevice* pDevice, int iKind, CBACnetElement* pElement,
                             const AskedRequest& asked);
    void ReleaseInvokeId(uint8_t cInvokeID);
    // True when the id names a slot that holds a request (id 255 names none).
    bool IsOutstanding(uint8_t cInvokeID) const;
    // Frees every slot that names the device or one of its elements; called when
    // the device is deleted.
    void ReleaseDevice(const CBACnetDevice* pDevice);
    // Frees every slot that names the element; called when it is deleted.
    void ReleaseElement(const CBACnetElement* pElement);
    void ReleaseAll();

    uint8_t cNextInvokeID = 0;
    CBACnetDevice* pDevice[kInvokeSlots];
    CBACnetElement* pElement[kInvokeSlots];
    int32_t iRequestKind[kInvokeSlots];
    AskedRequest asked[kInvokeSlots];
};
