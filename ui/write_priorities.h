// The write-priority list: sixteen entries, entry i standing for BACnet write
// priority i + 1. The combo boxes that show it sort their entries; the leading
// blanks keep the sorted order equal to the priority order.
#pragma once

#include <string>

constexpr int kWritePriorityCount = 16;
constexpr int kDefaultWritePriority = 8;

// The text of entry 0 to 15; empty outside.
std::string WritePriorityText(int iEntry);
// The priority to preselect for a stored priority: itself when 1 to 16, else
// the default (8).
int PreselectedWritePriority(int iPriority);
