// The compiled-in string table: id -> text.
#pragma once

#include <span>

struct StringTableEntry {
    unsigned id;
    const char* text;
};

// The text of the id, or nullptr when the table has none.
const char* FindStringTableText(unsigned id);

// Every entry of the table, sorted by id.
std::span<const StringTableEntry> StringTableEntries();
