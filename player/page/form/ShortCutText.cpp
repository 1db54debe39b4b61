#include "player/page/form/ShortCutText.h"

#include <QString>

#include <array>

namespace {

struct tKeyName {
    const char* name;
    int key;
    bool keypad;  // only the keypad's key of that code
};

// Names of keys that are not written as their own character.
// The keypad's arrows, Home, End, Ins and Del (Num Lock off) answer to the same names as the others.
constexpr std::array<tKeyName, 23> kKeyNames{{
    {"BkSp", Qt::Key_Backspace, false}, {"Tab", Qt::Key_Tab, false},        {"Esc", Qt::Key_Escape, false},
    {"Space", Qt::Key_Space, false},    {"PgUp", Qt::Key_PageUp, false},    {"PgDn", Qt::Key_PageDown, false},
    {"End", Qt::Key_End, false},        {"Home", Qt::Key_Home, false},      {"Left", Qt::Key_Left, false},
    {"Up", Qt::Key_Up, false},          {"Right", Qt::Key_Right, false},    {"Down", Qt::Key_Down, false},
    {"Ins", Qt::Key_Insert, false},     {"Del", Qt::Key_Delete, false},     {"Num *", Qt::Key_Asterisk, true},
    {"Num +", Qt::Key_Plus, true},      {"Num -", Qt::Key_Minus, true},     {"Num /", Qt::Key_Slash, true},
    {"Num Del", Qt::Key_Period, true},  {"Num Del", Qt::Key_Comma, true},   {"Break", Qt::Key_Pause, false},
    {"Pause", Qt::Key_Pause, false},    {"Caps Lock", Qt::Key_CapsLock, false},
}};

// The modifiers a shortcut names; the keypad's and the others do not count.
constexpr Qt::KeyboardModifiers kNamedModifiers = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;

bool NameMatchesKey(const QString& name, int key, bool keypad)
{
    if (name.compare(QLatin1String("Enter"), Qt::CaseInsensitive) == 0)
        return key == Qt::Key_Return || key == Qt::Key_Enter;
    for (const tKeyName& entry : kKeyNames)
        if (name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0 && entry.key == key &&
            (!entry.keypad || keypad))
            return true;
    // "Num 0" to "Num 9": the keypad's digits.
    if (name.size() == 5 && name.startsWith(QLatin1String("Num "), Qt::CaseInsensitive) && name[4].isDigit())
        return keypad && key == Qt::Key_0 + name[4].digitValue();
    // "F1" to "F24".
    if (name.size() >= 2 && name.size() <= 3 && name[0].toUpper() == u'F') {
        bool ok = false;
        const int n = name.mid(1).toInt(&ok);
        if (ok && n >= 1 && n <= 24)
            return key == Qt::Key_F1 + n - 1;
    }
    // Any other key is written as its own character: letters, digits and signs of the main keys.
    if (name.size() == 1 && name[0].isPrint() && !name[0].isSpace())
        return !keypad && key == int(name[0].toUpper().unicode());
    return false;
}

}  // namespace

bool KeyMatchesShortCutText(const QString& text, int key, Qt::KeyboardModifiers modifiers)
{
    QString rest = text.trimmed();
    Qt::KeyboardModifiers wanted;
    static const std::pair<const char*, Qt::KeyboardModifier> prefixes[] = {
        {"Shift+", Qt::ShiftModifier}, {"Ctrl+", Qt::ControlModifier}, {"Alt+", Qt::AltModifier}};
    for (bool found = true; found && rest.size() > 1;) {
        found = false;
        for (const auto& [prefix, modifier] : prefixes)
            if (rest.startsWith(QLatin1String(prefix), Qt::CaseInsensitive) && rest.size() > qsizetype(qstrlen(prefix))) {
                wanted |= modifier;
                rest = rest.mid(qsizetype(qstrlen(prefix)));
                found = true;
            }
    }
    // Shift with Tab comes as a key of its own.
    if (key == Qt::Key_Backtab)
        key = Qt::Key_Tab;
    if ((modifiers & kNamedModifiers) != wanted)
        return false;
    return NameMatchesKey(rest, key, modifiers.testFlag(Qt::KeypadModifier));
}
