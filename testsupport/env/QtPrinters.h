#pragma once
// Lets test failures show Qt texts as text (also inside lists) rather than as bytes.
#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
