#include "keynames.h"

#include <cctype>
#include <iterator>

namespace {

const KeyName kKeys[] = {
    {"Escape", 0x01, 27},   {"Backspace", 0x0E, 8},  {"Tab", 0x0F, 9},        {"Enter", 0x1C, 13},
    {"LeftCtrl", 0x1D, 17}, {"RightCtrl", 0x9D, 17}, {"LeftShift", 0x2A, 16}, {"RightShift", 0x36, 16},
    {"Space", 0x39, 32},    {"Up", 0xC8, 38},        {"Down", 0xD0, 40},      {"Left", 0xCB, 37},
    {"Right", 0xCD, 39},    {"Q", 0x10, 'Q'},        {"W", 0x11, 'W'},        {"E", 0x12, 'E'},
    {"R", 0x13, 'R'},       {"T", 0x14, 'T'},        {"Y", 0x15, 'Y'},        {"U", 0x16, 'U'},
    {"I", 0x17, 'I'},       {"O", 0x18, 'O'},        {"P", 0x19, 'P'},        {"A", 0x1E, 'A'},
    {"S", 0x1F, 'S'},       {"D", 0x20, 'D'},        {"F", 0x21, 'F'},        {"G", 0x22, 'G'},
    {"H", 0x23, 'H'},       {"J", 0x24, 'J'},        {"K", 0x25, 'K'},        {"L", 0x26, 'L'},
    {"Z", 0x2C, 'Z'},       {"X", 0x2D, 'X'},        {"C", 0x2E, 'C'},        {"V", 0x2F, 'V'},
    {"B", 0x30, 'B'},       {"N", 0x31, 'N'},        {"M", 0x32, 'M'},        {"1", 0x02, '1'},
    {"2", 0x03, '2'},       {"3", 0x04, '3'},        {"4", 0x05, '4'},        {"5", 0x06, '5'},
    {"6", 0x07, '6'},       {"7", 0x08, '7'},        {"8", 0x09, '8'},        {"9", 0x0A, '9'},
    {"0", 0x0B, '0'},
};

bool SameName(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i]))) return false;
    return i == a.size() && !b[i];
}

}  // namespace

const KeyName* FindKey(const std::string& name) {
    for (const KeyName& key : kKeys)
        if (SameName(name, key.name)) return &key;
    return nullptr;
}

const KeyName* KeysBegin() { return std::begin(kKeys); }
const KeyName* KeysEnd() { return std::end(kKeys); }
