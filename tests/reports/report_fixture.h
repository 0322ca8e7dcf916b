// A device list for the report tests, with fixed update times, and helpers to
// read the folder back.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "bacnet/device_model.h"
#include "reports/report_file.h"

// Local time in America/New_York, as the golden files were written.
inline time_t NewYorkTime(int iYear, int iMonth, int iDay, int iHour, int iMinute) {
    // Sets TZ for the whole process and reloads it, so mktime reads the fields below as New York
    // time and later local-time formatting uses the same zone.
    setenv("TZ", "America/New_York", 1);
    tzset();
    struct tm local = {};
    local.tm_year = iYear - 1900;
    local.tm_mon = iMonth - 1;
    local.tm_mday = iDay;
    local.tm_hour = iHour;
    local.tm_min = iMinute;
    // A value of -1 lets mktime decide daylight saving: standard time on 2007-02-03 and daylight
    // time on 2007-07-04.
    local.tm_isdst = -1;
    return mktime(&local);
}

inline time_t FixedReportClock() {
    return NewYorkTime(2007, 2, 3, 9, 5);
}

// Sets every record's update time.
inline void StampAll(CBACnetDeviceList& list, time_t t) {
    for (auto& d : list.vDevices) {
        d->tLastUpdate = t;
        for (auto& p : d->vProperties) {
            p->tLastUpdate = t;
        }
        for (auto& e : d->vElements) {
            e->tLastUpdate = t;
            for (auto& p : e->vProperties) {
                p->tLastUpdate = t;
            }
        }
    }
}

// IP, Ethernet, MS/TP, network-type-2 and routed devices; two with instance 5.
inline void BuildReportFixture(CBACnetDeviceList& list) {
    // One shared IP, MAC, MS/TP station and 2-byte source address feed several devices.
    const uint8_t ip[4] = {198, 51, 100, 2};
    const uint8_t mac[6] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
    const uint8_t station[6] = {0x1e, 0, 0, 0, 0, 0};
    const uint8_t sadr[2] = {0x07, 0x00};

    CBACnetDevice* pBoiler = list.AddDevice(5, 0, NetworkType::kIP, ip, mac, nullptr, 0);
    pBoiler->SetProperty(77, "Boiler & Pumps");
    pBoiler->SetProperty(70, "Model <X>");
    // Element 7 has a present value but no name property.
    CBACnetElement* pUnnamed = CBACnetDeviceList::AddElement(pBoiler, 0, 7);
    pUnnamed->SetProperty(85, "19.250000");
    CBACnetElement* pZone = CBACnetDeviceList::AddElement(pBoiler, 0, 3);
    pZone->SetProperty(77, "3 < 4 & 5");
    pZone->SetProperty(85, "21.500000");

    CBACnetDevice* pEth = list.AddDevice(1234, 0, NetworkType::kEthernet, nullptr, mac, nullptr, 0);
    pEth->SetProperty(77, "Chiller");
    // This device is marked as not supporting ReadPropertyMultiple.
    pEth->bServicesSupported[BACNET_SERVICES_SUPPORTED_READPROPERTYMULTIPLE] = 0;
    CBACnetDeviceList::AddElement(pEth, 4, 12)->SetProperty(77, "Valve");

    CBACnetDevice* pMstp = list.AddDevice(12, 0, NetworkType::kMSTP, nullptr, station, nullptr, 0);
    CBACnetElement* pTemp = CBACnetDeviceList::AddElement(pMstp, 0, 3);
    pTemp->SetProperty(77, "Zone Temp");
    pTemp->SetProperty(85, "21.500000");
    CBACnetDeviceList::AddElement(pMstp, 3, 1)->SetProperty(77, "Pump");  // no present value

    // Built directly rather than through AddDevice, with network type value 2 and no address set.
    auto pOther = std::make_unique<CBACnetDevice>();
    pOther->iDeviceID = 99;
    pOther->iNetworkType = static_cast<NetworkType>(2);
    list.vDevices.push_back(std::move(pOther));

    const uint8_t router[4] = {198, 51, 100, 9};
    CBACnetDevice* pRouted = list.AddDevice(5, 2001, NetworkType::kIP, router, mac, sadr, 2);
    pRouted->SetProperty(77, "Routed AHU");

    // Every record gets one fixed time, so the update stamps on the pages are the same on each
    // run.
    StampAll(list, NewYorkTime(2007, 7, 4, 18, 30));
}

inline std::string ReadWhole(const std::string& sPath) {
    // Binary mode keeps CRLF as written, and a file that cannot be opened reads as an empty
    // string.
    std::ifstream in(sPath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool Exists(const std::string& sPath) {
    struct stat st;
    // lstat does not follow links, so a symlink counts as existing even when it is dangling.
    return lstat(sPath.c_str(), &st) == 0;
}
