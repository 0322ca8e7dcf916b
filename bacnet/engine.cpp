/*
 * The base engine links its device list to its invoke table; its send path sends nothing.
 */
#include "bacnet/engine.h"

CBACnetEngine::CBACnetEngine() {
    m_DeviceList.SetInvokeTable(&m_InvokeTable);
}

CBACnetEngine::~CBACnetEngine() {
    m_DeviceList.Clear();
}

bool CBACnetEngine::SendPayload(CBACnetDevice*, const uint8_t*, int) {
    return false;
}
