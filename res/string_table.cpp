/*
 * Returns the text for a string id: only id 116 has one, and every other id gives nullptr.
 */
#include "res/string_table.h"

const char* FindStringTableText(unsigned id) {
    switch (id) {
        case 116:
            return "Ostrel";
    }
    return nullptr;
}
