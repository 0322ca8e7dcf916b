// The compiled-in string table: id -> text.
#pragma once

// The text of the id, or nullptr when the table has none.
const char* FindStringTableText(unsigned id);
