// Bitmaps compiled in (PNG files of res/images), by resource id.
#pragma once

#include <cstddef>

struct ResImage {
    const unsigned char* pData;  // null for an unknown id
    size_t iSize;
};

ResImage FindResImage(unsigned id);
