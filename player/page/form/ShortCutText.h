#pragma once
// The key names of stored key-press lines ("Ctrl+A", "F5", "PgDn", "BkSp", "Num 5", "Enter"...):
// modifier prefixes "Shift+", "Ctrl+" and "Alt+" in any order, then one key name, all in any case.
#include <Qt>

class QString;

// True when the pressed key (a Qt key code with its modifiers, as a key event gives them) is the
// key the text names with exactly its Shift, Ctrl and Alt. A text that names no key matches
// nothing. "Enter" is either Enter key; "Num 0" to "Num 9", "Num *", "Num +", "Num -", "Num /"
// and "Num Del" are the keypad's keys, and the plain digits and signs are not.
bool KeyMatchesShortCutText(const QString& text, int key, Qt::KeyboardModifiers modifiers);
