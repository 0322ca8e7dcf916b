/*
 * Converts between Latin-1 octet strings and wxString with the ISO 8859-1 converter, and decodes
 * embedded PNG resources into bitmaps.
 */
#include "platform/wx_text_ui.h"

#include <wx/image.h>

#include "res/bitmaps.h"

wxString Latin1ToWx(const std::string& sLatin1) {
    return wxString(sLatin1.data(), wxConvISO8859_1, sLatin1.size());
}

std::string WxToLatin1(const wxString& text) {
    const wxCharBuffer octets = text.mb_str(wxConvISO8859_1);
    // A failed conversion yields a null buffer and so an empty string.
    return octets.data() ? std::string(octets.data(), octets.length()) : std::string();
}

wxBitmap LoadBitmapResource(int iBitmapID) {
    // The PNG handler is registered once, before the first decode needs it.
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) {
        wxImage::AddHandler(new wxPNGHandler);
    }
    const EmbeddedImage image = GetBitmapResource(iBitmapID);
    return image.pData ? wxBitmap::NewFromPNGData(image.pData, image.iSize) : wxNullBitmap;
}
