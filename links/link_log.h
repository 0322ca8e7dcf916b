// Debug-log lines of the data links from string-table texts.
#pragma once

// Formats the string-table text iID with the arguments and writes it to the debug log.
void WriteDebugLogRes(unsigned iID, ...);
