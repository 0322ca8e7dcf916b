#include "core/strings.h"

#include "res/string_table.h"

std::string LoadResString(unsigned id) {
    const char* text = FindStringTableText(id);
    return text ? text : "";
}
