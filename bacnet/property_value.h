// Display texts of property values received in ReadProperty and
// ReadPropertyMultiple acknowledgements.
#pragma once

#include <cstdint>
#include <string>

// The display text of the application-tagged value at pValue, of which iLength
// octets were received; an empty text means the value is not shown. The
// property identifier chooses how bit strings and enumerations are shown.
//
// *piCount receives the octets to step over: every tagged item of the value,
// each by its stated length, and the closing tag of the enclosing context
// behind them (0x3F or 0x4F). A value that ends exactly at the end of the data
// is counted with that closing tag (iLength + 1); a value cut short by the end
// of the data gives a count of iLength. Every read stays within iLength octets.
std::string GetPropertyValue(const uint8_t* pValue, int iLength, uint8_t cPropertyID, int* piCount);
