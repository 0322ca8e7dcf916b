// What every window needs from the toolkit for the program's own data: texts
// are Latin-1 octets, converted explicitly; bitmaps are embedded PNGs.
#pragma once

#include <wx/bitmap.h>
#include <wx/string.h>

#include <string>

wxString Latin1ToWx(const std::string& sLatin1);
// Characters outside Latin-1 give an empty text.
std::string WxToLatin1(const wxString& text);
// The embedded bitmap of the id; the null bitmap for an unknown id.
wxBitmap LoadBitmapResource(int iBitmapID);
