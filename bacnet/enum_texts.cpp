/*
 * Maps BACnet enumerated values to display text through string-table ids. Some enumerations go
 * through a per-value id table, where 0 marks a value with no name. Others use consecutive ids
 * from a base. A value outside its table gets that function's fallback text. GetErrorText reads
 * the class and code from an Error PDU's raw octets, and GetObjectTypeFromName runs the
 * object-type table backwards by searching for the loaded names in the text.
 */
#include "bacnet/enum_texts.h"

#include <cstdio>
#include <iterator>

#include "bacnet/tag_decoding.h"
#include "core/strings.h"

namespace {

// String ids of the property names by identifier 0-168; 0: no name.
constexpr uint16_t kPropertyNameIds[169] = {
    384, 385, 386, 387, 388, 389, 391, 392, 0,   393, 394, 395, 396, 397, 401, 403, 404, 480, 0,
    407, 408, 409, 410, 414, 415, 416, 417, 418, 419, 420, 421, 422, 424, 425, 426, 427, 428, 430,
    432, 433, 434, 435, 436, 437, 438, 439, 440, 441, 442, 443, 444, 445, 448, 449, 450, 451, 452,
    453, 454, 459, 461, 462, 465, 466, 467, 468, 471, 472, 473, 476, 478, 479, 482, 483, 484, 485,
    486, 487, 488, 489, 0,   491, 492, 431, 493, 494, 496, 497, 498, 499, 501, 502, 503, 504, 505,
    0,   506, 508, 509, 510, 511, 512, 513, 516, 517, 0,   518, 519, 520, 521, 525, 526, 529, 530,
    531, 532, 533, 536, 537, 538, 541, 542, 543, 544, 398, 399, 402, 405, 411, 412, 429, 455, 456,
    457, 458, 463, 474, 481, 495, 507, 514, 515, 524, 527, 528, 534, 539, 545, 546, 464, 475, 540,
    390, 400, 406, 413, 423, 446, 460, 470, 477, 490, 522, 523, 535, 547, 447, 469, 500};

// String ids of the engineering units 0-144.
constexpr uint16_t kUnitsNameIds[145] = {
    580, 582, 594, 595, 596, 599, 601, 602, 603, 604, 605, 606, 607, 608, 609, 610, 611, 612, 615,
    616, 617, 618, 619, 620, 621, 625, 626, 627, 631, 632, 633, 635, 636, 637, 638, 639, 640, 641,
    642, 643, 644, 645, 646, 647, 648, 650, 651, 653, 654, 655, 656, 657, 658, 659, 661, 663, 664,
    665, 666, 667, 668, 669, 670, 671, 672, 673, 674, 677, 678, 679, 680, 681, 682, 683, 684, 685,
    686, 687, 688, 689, 690, 691, 692, 693, 695, 696, 698, 699, 700, 702, 703, 704, 705, 706, 707,
    712, 713, 714, 715, 718, 719, 720, 721, 722, 723, 584, 585, 586, 587, 588, 589, 590, 591, 592,
    593, 583, 581, 622, 634, 649, 675, 676, 597, 598, 600, 613, 614, 623, 624, 628, 629, 630, 652,
    660, 662, 697, 701, 708, 709, 710, 711, 724, 694, 716, 717};

// String ids of the error codes 0-46; 0: no name (code 33).
constexpr uint16_t kErrorCodeNameIds[47] = {
    759, 760, 762, 764, 765, 766, 767, 768, 769, 772, 773, 774, 775, 776, 777, 778,
    779, 780, 781, 782, 783, 784, 791, 786, 787, 788, 790, 792, 793, 794, 795, 796,
    797, 0,   798, 799, 800, 801, 802, 803, 804, 761, 770, 763, 785, 789, 771};

// Bounds both the id table below and the reverse search in GetObjectTypeFromName.
constexpr int kObjectTypeCount = 23;
// String ids of the object-type names 0-22; 0: no name (18, averaging).
constexpr uint16_t kObjectTypeNameIds[kObjectTypeCount] = {558, 559, 560, 561, 562, 563, 564, 565,
                                                           566, 567, 568, 569, 572, 573, 574, 576,
                                                           577, 578, 0,   575, 579, 570, 571};
// The first and last string ids that GetObjectTypeFromName scans. Together they must cover every
// nonzero entry of kObjectTypeNameIds, or that type can never be found by name.
constexpr unsigned kFirstObjectTypeNameId = 558;
constexpr unsigned kLastObjectTypeNameId = 579;

// The text of base + value when the value lies within count, else the fallback.
std::string RangeText(unsigned base, unsigned count, unsigned value, const char* fallback) {
    // Consecutive ids from a base: GetReliabilityName(3) loads string 725 + 3 = 728, while a value
    // of 10 or more gives the fallback.
    return value < count ? LoadResString(base + value) : std::string(fallback);
}

// A value past the table and a zero entry both give the fallback. For example, property identifier
// 8 finds 0 in kPropertyNameIds and returns "unknow type".
std::string IdText(const uint16_t* ids, unsigned count, unsigned value, const char* fallback) {
    if (value < count && ids[value] != 0) {
        return LoadResString(ids[value]);
    }
    return fallback;
}

// True only for an application tag (not a context tag) whose tag number is Enumerated.
// GetErrorText checks this before it reads the next octet as a value.
bool IsApplicationEnumerated(uint8_t cTag) {
    return !IsContextTag(cTag) && GetTagNumber(cTag) == BACNET_APPLICATION_TAGS__ENUMERATED;
}

}  // namespace

std::string GetPropertyName(uint8_t cPropertyID) {
    return IdText(kPropertyNameIds, std::size(kPropertyNameIds), cPropertyID, "unknow type");
}

std::string GetObjectTypeName(int32_t iObjectType) {
    // Negatives are turned away before the unsigned cast, so a value such as -1 never reaches the
    // table index.
    if (iObjectType < 0) {
        return "Unknow type";
    }
    return IdText(kObjectTypeNameIds, kObjectTypeCount, static_cast<unsigned>(iObjectType),
                  "Unknow type");
}

int32_t GetObjectTypeFromName(const std::string& sText) {
    // The names are tried in string-id order, not type order, and the first name found anywhere in
    // the text wins. An empty name is skipped because find of an empty string always matches at
    // position 0.
    for (unsigned id = kFirstObjectTypeNameId; id <= kLastObjectTypeNameId; id++) {
        std::string name = LoadResString(id);
        if (name.empty() || sText.find(name) == std::string::npos) {
            continue;
        }
        // Maps the matching string id back to the type index that holds it.
        for (int32_t type = 0; type < kObjectTypeCount; type++) {
            if (kObjectTypeNameIds[type] == id) {
                return type;
            }
        }
    }
    return 0;
}

std::string GetUnitsName(uint8_t cUnits) {
    return IdText(kUnitsNameIds, std::size(kUnitsNameIds), cUnits, "Unknow type");
}

std::string GetReliabilityName(uint8_t cReliability) {
    return RangeText(725, 10, cReliability, "Unknow type");
}

std::string GetEventStateName(uint8_t cEventState) {
    return RangeText(735, 6, cEventState, "Unknow type");
}

std::string GetDeviceStatusName(uint8_t cStatus) {
    return RangeText(879, 6, cStatus, "");
}

std::string GetRejectReasonName(uint8_t cReason) {
    return RangeText(741, 10, cReason, "unknow ");
}

std::string GetAbortReasonName(uint8_t cReason) {
    // Reasons 0 to 4 use strings 885 to 889. Reasons 64 and up are formatted with the number into
    // string 890, and snprintf truncates the result to the 256-byte buffer.
    if (cReason <= 4) {
        return LoadResString(885 + cReason);
    }
    if (cReason >= 64) {
        char text[256];
        snprintf(text, sizeof text, LoadResString(890).c_str(), cReason);
        return text;
    }
    return "";
}

// The octets are read by fixed position: [2] and [4] are the tag octets, and [3] and [5] are
// one-octet class and code values. A PDU of length 4 or 5 with a valid class tag yields only the
// class text.
std::string GetErrorText(const uint8_t* pPDU, int iLength) {
    const std::string unknown = "Unknow error";
    if (pPDU == nullptr || iLength < 4 || !IsApplicationEnumerated(pPDU[2])) {
        return unknown;
    }
    uint8_t errorClass = pPDU[3];
    // Classes 0 to 6 load strings 751 to 757, and any higher class shares string 758.
    std::string text = errorClass <= 6 ? LoadResString(751 + errorClass) : LoadResString(758);
    if (iLength < 6 || !IsApplicationEnumerated(pPDU[4])) {
        return text;
    }
    // The code name is appended with no separator. An unnamed code adds an empty string, which
    // leaves just the class text.
    return text + GetErrorCodeName(pPDU[5]);
}

std::string GetErrorCodeName(uint8_t cCode) {
    return IdText(kErrorCodeNameIds, std::size(kErrorCodeNameIds), cCode, "");
}

std::string GetNetworkTypeName(NetworkType type) {
    // There is no default case, so any other enumerator falls through to the empty string below.
    switch (type) {
        case NetworkType::kIP:
            return LoadResString(103);
        case NetworkType::kEthernet:
            return LoadResString(104);
        case NetworkType::kMSTP:
            return LoadResString(105);
    }
    return std::string();
}

namespace {

// By name, as the string table orders them from "acked_transitions" on.
constexpr uint8_t kListedPropertyIDs[kListedPropertyCount] = {
    0,   1,   2,   3,   4,   5,   152, 6,   7,   9,   10,  11,  12,  13,  124, 125, 153, 14,  126,
    15,  16,  127, 154, 19,  20,  21,  22,  128, 129, 155, 23,  24,  25,  26,  27,  28,  29,  30,
    31,  156, 32,  33,  34,  35,  36,  130, 37,  83,  38,  39,  40,  41,  42,  43,  44,  45,  46,
    47,  48,  49,  50,  51,  157, 166, 52,  53,  54,  55,  56,  57,  58,  131, 132, 133, 134, 59,
    158, 60,  61,  135, 149, 62,  63,  64,  65,  167, 159, 66,  67,  68,  136, 150, 69,  160, 70,
    71,  17,  137, 72,  73,  74,  75,  76,  77,  78,  79,  161, 81,  82,  84,  85,  138, 86,  87,
    88,  89,  168, 90,  91,  92,  93,  94,  96,  139, 97,  98,  99,  100, 101, 102, 140, 141, 103,
    104, 106, 107, 108, 109, 162, 163, 142, 110, 111, 143, 144, 112, 113, 114, 115, 116, 145, 164,
    117, 118, 119, 146, 151, 120, 121, 122, 123, 147, 148, 165};

}  // namespace

uint8_t ListedPropertyID(size_t k) {
    // A k outside the list returns 0, which is also the identifier at row 0.
    return k < kListedPropertyCount ? kListedPropertyIDs[k] : 0;
}
