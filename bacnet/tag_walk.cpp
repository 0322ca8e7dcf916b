// Stepping over tagged BACnet values by their encoded lengths.
#include <cstdarg>
#include <cstdio>

#include "bacnet/packet_processing.h"
#include "core/logging.h"
#include "core/options.h"
#include "core/strings.h"

int ExtentToClosingTag(const uint8_t* pData, int iLength, uint8_t cTagNumber) {
    if (pData == nullptr) {
        return 0;
    }
    int iPos = 0;
    int iDepth = 0;
    while (iPos < iLength) {
        uint8_t cTag = pData[iPos++];
        uint32_t iNumber = cTag >> 4;
        bool bContext = (cTag & 0x08) != 0;
        uint32_t iLVT = cTag & 0x07;
        if (iNumber == 15) {
            if (iPos >= iLength) {
                return 0;
            }
            iNumber = pData[iPos++];
        }
        if (bContext && iLVT == 6) {
            iDepth++;
            continue;
        }
        if (bContext && iLVT == 7) {
            if (iDepth == 0) {
                return iNumber == cTagNumber ? iPos : 0;
            }
            iDepth--;
            continue;
        }
        if (!bContext && iNumber == 1) {
            continue;  // application Boolean: the value is in the tag
        }
        uint32_t iContent = iLVT;
        if (iLVT == 5) {
            if (iPos >= iLength) {
                return 0;
            }
            iContent = pData[iPos++];
            int iExtra = iContent == 254 ? 2 : iContent == 255 ? 4 : 0;
            if (iExtra > 0) {
                if (iLength - iPos < iExtra) {
                    return 0;
                }
                iContent = 0;
                for (int i = 0; i < iExtra; i++) {
                    iContent = (iContent << 8) | pData[iPos++];
                }
            }
        }
        if (iContent > static_cast<uint32_t>(iLength - iPos)) {
            return 0;
        }
        iPos += static_cast<int>(iContent);
    }
    return 0;
}

static std::string VFormatRes(unsigned id, va_list args) {
    std::string sFormat = LoadResString(id);
    char text[2048];
    vsnprintf(text, sizeof text, sFormat.c_str(), args);
    return text;
}

std::string FormatRes(unsigned id, ...) {
    va_list args;
    va_start(args, id);
    std::string sText = VFormatRes(id, args);
    va_end(args);
    return sText;
}

void LogPacketDrop(unsigned id, ...) {
    if (!g_Options.PacketDebug) {
        return;
    }
    va_list args;
    va_start(args, id);
    std::string sText = VFormatRes(id, args);
    va_end(args);
    WriteDebugLog("%s", sText.c_str());
}
