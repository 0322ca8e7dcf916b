// What the monitor polling needs of the monitor table: its own device list of
// points, the property columns and the cell update. User-interface thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "bacnet/device_model.h"

class IMonitorTable {
public:
    virtual ~IMonitorTable() = default;
    // The table's own devices, each with the elements watched.
    virtual CBACnetDeviceList& PointList() = 0;
    // The property identifiers of the columns, in column order.
    virtual const std::vector<uint8_t>& PropertyIDs() const = 0;
    // Writes the property's value into the point's cell; any may be null.
    virtual bool UpdateCell(CBACnetDevice* pDevice, CBACnetElement* pElement,
                            CBACnetProperty* pProperty) = 0;
    virtual void RefreshView() = 0;
};
