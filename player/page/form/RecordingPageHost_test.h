#pragma once
// For tests of page items: a page form host that keeps the log lines and the messages to the
// control form, with a clock that starts when the host is handed out.
#include "player/page/form/VorlaneForm.h"

#include <QElapsedTimer>
#include <QList>
#include <QStringList>

struct tRecordingPageHost {
    QStringList lines;  // "code text"
    QList<quint32> posted;
    QElapsedTimer clock;
    tPageFormHost Host()
    {
        clock.start();
        tPageFormHost h;
        h.Log = [this](int code, const QString& text) { lines << QString::number(code) + " " + text; };
        h.LogVerbose = h.Log;
        h.Clock = [this] { return clock.elapsed() + 100000; };
        h.PostToControl = [this](quint32 message) { posted << message; };
        return h;
    }
    int Count(const QString& line) const { return int(lines.count(line)); }
};
