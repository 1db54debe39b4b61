#pragma once
// The blocks that other programs hand the player's control form: WM_COPYDATA requests read by
// their length (never past it), the answers built for them, and the project record. The control
// form's handling of these and of its other messages (TMainControl::WndProc and the routines it
// calls) is defined beside the decoding, in ControlMessages.cpp.
#include "platform/win/WinTypes.h"
#include "text/ProjectRecord.h"

#include <QByteArray>
#include <QString>

#include <utility>

// The WM_COPYDATA kinds the control form takes.
inline constexpr win::ULONG_PTR kCopyDataSetVariable = 10;
inline constexpr win::ULONG_PTR kCopyDataExpandText = 11;
inline constexpr win::ULONG_PTR kCopyDataLogLine = 14;
inline constexpr win::ULONG_PTR kCopyDataAnswer = 0;

struct tCopyDataRequest {
    enum class Kind { Ignored, Malformed, SetVariable, ExpandText, LogLine, SlaveJump };
    Kind kind = Kind::Ignored;
    QString text;
    int logCode = 0;
};

// Reads a block; a block whose length does not fit its kind is Malformed, an unknown kind Ignored.
tCopyDataRequest DecodeCopyData(const win::COPYDATASTRUCT* block);

// "name" separator "value" split at the first separator, a leading "$$" taken off the name;
// without a separator the name is empty and the value the whole text.
std::pair<QString, QString> SplitExternalAssignment(const QString& text, QChar separator);

