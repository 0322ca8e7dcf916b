// Display names of BACnet enumerated values, from the string table. Values
// outside a table give its fallback text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "bacnet/network_type.h"

// "BACnet IP", "BACnet Ethernet", "BACnet MSTP"; empty for another type.
std::string GetNetworkTypeName(NetworkType type);
// The standard property identifiers 0 to 168 but 8, 18, 80, 95 and 105, in the
// order of their names in the string table (row k is named by string 384 + k):
// the rows the property lists of the settings pages show.
constexpr size_t kListedPropertyCount = 164;
// The identifier of row k; 0 outside the list.
uint8_t ListedPropertyID(size_t k);
// "present_value"; "unknow type" for an identifier without a name.
std::string GetPropertyName(uint8_t cPropertyID);
// "Analog-input"; "Unknow type" for types without a name (18, negative, above 22).
std::string GetObjectTypeName(int32_t iObjectType);
// The type whose display name occurs in the text (names tried in string-id
// order, case-sensitive); 0 when none does.
int32_t GetObjectTypeFromName(const std::string& sText);
std::string GetUnitsName(uint8_t cUnits);
std::string GetReliabilityName(uint8_t cReliability);
std::string GetEventStateName(uint8_t cEventState);
// Empty for a status outside the table.
std::string GetDeviceStatusName(uint8_t cStatus);
std::string GetRejectReasonName(uint8_t cReason);
// Empty for the reasons 5 to 63, which have no text.
std::string GetAbortReasonName(uint8_t cReason);
// Error class and code of an Error PDU given from its invoke-id octet on.
std::string GetErrorText(const uint8_t* pPDU, int iLength);
// Empty for code 33 and codes above 46.
std::string GetErrorCodeName(uint8_t cCode);
