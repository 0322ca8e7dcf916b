// Number texts in the C locale, whatever locale the toolkit has set.
#pragma once

#include <string>

// The number at the start of the text as atof reads it: leading blanks skipped,
// the longest leading number taken, 0 when the text does not begin with one.
double ParseLeadingNumber(const std::string& sText);

// The value as "%f" writes it: six decimals, as 21.500000.
std::string FormatFixed(double dValue);
