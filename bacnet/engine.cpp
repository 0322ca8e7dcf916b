#include "bacnet/engine.h"

bool CBACnetEngine::SendPayload(CBACnetDevice*, const uint8_t*, int) {
    return false;
}
