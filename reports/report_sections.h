// What the report pages share: the devices of one data link in list order,
// and the short forms of a device's texts.
#pragma once

#include <string>
#include <vector>

#include "bacnet/device_model.h"

// The devices of the network type, in the order of the list.
std::vector<const CBACnetDevice*> DevicesOfType(const CBACnetDeviceList& list,
                                                NetworkType iNetworkType);
// " - <name>" (escaped) when the device has a name, else "".
std::string NameSuffix(const CBACnetDevice& device);
// True when the device has refused ReadPropertyMultiple (its note is shown).
bool HasRefusedMultiple(const CBACnetDevice& device);

constexpr int kStringDevice = 107;
constexpr int kStringIndex = 919;
constexpr int kStringFyi = 256;
constexpr int kNoteRefusedMultiple = 341;
constexpr int kNoteNoDevices = 324;
