#include "bacnet/engine.h"

void CBACnetEngine::ProcessPacket2(int, const uint8_t*, int, const uint8_t*, const uint8_t*) {}
