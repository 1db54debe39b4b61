#pragma once
// Global atoms and registered window messages: names that every process of the desktop maps to
// the same 16-bit value. Atoms are reference counted and vanish when the last reference goes;
// registered messages stay for the life of the desktop. Names compare without regard to case.
#include "platform/win/WinTypes.h"

#include <QString>

namespace win {

// 0xC000..0xFFFF for a name; 0 when the name is empty, longer than 255 characters or the
// desktop cannot be reached. "#123" stands for the integer atom 123 and is not stored.
ATOM GlobalAddAtom(const QString& name);
ATOM GlobalFindAtom(const QString& name);
// The name of an atom ("#123" for an integer atom); empty when there is no such atom.
QString GlobalGetAtomName(ATOM atom);
// Drops one reference. 0 on success, else the atom.
ATOM GlobalDeleteAtom(ATOM atom);

// The same number, 0xC000..0xFFFF, in every process that registers the name; 0 on failure.
UINT RegisterWindowMessage(const QString& name);

}  // namespace win
