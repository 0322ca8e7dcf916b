// The write command: fills the write dialog from the selected element, applies
// the priority rule and sends the WriteProperty of present-value. The dialog
// itself is handed in, so the flow runs without a display.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class CBACnetDevice;
class CBACnetElement;
class CBACnetEngine;

// What the write dialog shows and gives back.
struct WriteDialogValues {
    uint32_t iPriority = 0;  // in: the priority to preselect; out: the chosen one (0: none)
    std::string csDescription;
    std::string csValue;
};

// Runs the dialog modally; true when it closed with "Write".
using WriteDialogRunner = std::function<bool(WriteDialogValues& values)>;

// Reads the value text as one decimal number in the C locale: blanks around it
// are allowed, anything else (letters, a decimal comma, hex, inf, a second
// number) is refused, as is a number a 32-bit float cannot hold.
bool ParseWriteValue(const std::string& csText, float* pValue);

// "Device: 1200 - Analog-value (3)\r\nPresent Value"
std::string WriteDescription(const CBACnetDevice& device, const CBACnetElement& element);

// The priority sent for what the dialog gave back: itself when 1 to 16, else the
// stored default, itself replaced by 8 when outside 1 to 16.
uint8_t PriorityToSend(uint32_t iChosen, int32_t iStoredDefault);

// The whole command (user-interface thread only). The dialog's modal loop is a
// wait, so the records are looked up again by identity afterwards; when either
// is gone, message 111 and nothing is sent or read.
void RunWriteCommand(CBACnetEngine& engine, CBACnetDevice* pDevice, CBACnetElement* pElement,
                     const WriteDialogRunner& runDialog);
