// Stepping over tagged BACnet values by their encoded lengths.
#include <cstdarg>
#include <cstdio>

#include "bacnet/octet_reader.h"
#include "bacnet/packet_processing.h"
#include "bacnet/tag_decoding.h"
#include "core/logging.h"
#include "core/options.h"
#include "core/strings.h"
#include "core/text_format.h"

// Returns the octets from pData up to and including the closing tag that ends the current level,
// or 0 when that tag has another number, is missing or an item runs past iLength. Nested
// opening/closing pairs are counted in iDepth and stepped over. Example: 3E 3F 1F with cTagNumber
// 1 gives depth 1, then 0, then closing tag 1 at depth 0, so it returns 3.
int ExtentToClosingTag(const uint8_t* pData, int iLength, uint8_t cTagNumber) {
    COctetReader reader(pData, iLength);
    int iDepth = 0;
    BACnetTag tag;
    while (ParseTag(reader.Here(), reader.Remaining(), &tag)) {
        if (!reader.Skip(tag.iHeaderLength)) {
            return 0;
        }
        if (tag.bClosing) {
            if (iDepth == 0) {
                return tag.cNumber == cTagNumber ? reader.Position() : 0;
            }
            iDepth--;
        } else if (tag.bOpening) {
            iDepth++;
        } else if (tag.iContentLength > reader.Remaining() ||
                   !reader.Skip(static_cast<int>(tag.iContentLength))) {
            return 0;
        }
    }
    return 0;  // the data ends first, or an item is no valid tag
}

// The caller owns va_start and va_end, which lets FormatRes and LogPacketDrop share one formatting
// path.
static std::string VFormatRes(unsigned id, va_list args) {
    return VFormatString(LoadResString(id).c_str(), args);
}

std::string FormatRes(unsigned id, ...) {
    va_list args;
    va_start(args, id);
    std::string sText = VFormatRes(id, args);
    va_end(args);
    return sText;
}

void LogPacketDrop(unsigned id, ...) {
    // Returns before reading the arguments, so with packet debugging off no string is loaded or
    // formatted.
    if (!g_Options.PacketDebug) {
        return;
    }
    va_list args;
    va_start(args, id);
    std::string sText = VFormatRes(id, args);
    va_end(args);
    WriteDebugLog("%s", sText.c_str());
}
