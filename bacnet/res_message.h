// Numbered messages of the string table, formatted and written to the debug log.
#pragma once

// Formats the text of the string id with the arguments and writes it to the
// debug log; the format comes from the string table.
void LogResMessage(unsigned id, ...);
