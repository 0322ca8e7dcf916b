/*
 * Gives the display text of the sixteen write-priority entries, from string resources or built
 * here, and maps a stored priority to one the list can preselect.
 */
#include "ui/write_priorities.h"

#include "core/strings.h"

std::string WritePriorityText(int iEntry) {
    switch (iEntry) {
        case 0:
            return LoadResString(376);
        case 1:
            return LoadResString(377);
        case 2:
            return " 3 ";
        case 3:
            return " 4 ";
        case 4:
            return LoadResString(378);
        case 5:
            return LoadResString(379);
        case 6:
            return " 7 ";
        case 7:
            return LoadResString(380);
        case 8:
            return " 9";
        case 15:
            return LoadResString(381);
        default:
            break;
    }
    // Entries 9 to 14 show their priority unpadded, e.g. entry 9 gives "10".
    if (iEntry >= 9 && iEntry <= 14) {
        return std::to_string(iEntry + 1);
    }
    return std::string();
}

int PreselectedWritePriority(int iPriority) {
    // E.g. 0 or 17 give 8.
    if (iPriority < 1 || iPriority > kWritePriorityCount) {
        return kDefaultWritePriority;
    }
    return iPriority;
}
