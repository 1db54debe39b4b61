#include "editor/library/preview/EditorLog.h"

#include "platform/files/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <mutex>

namespace {

QString& LogProgram()
{
    static QString program = QStringLiteral("Ardentor");
    return program;
}

}  // namespace

void SetEditorLogProgram(const QString& program)
{
    LogProgram() = program;
}

QString EditorLogFile()
{
    return platform::LogFolder() + LogProgram() + QStringLiteral(".log");
}

void LogEditorLine(const QString& line)
{
    static std::mutex lock;
    std::lock_guard guard(lock);
    try {
        const QString file = EditorLogFile();
        QDir().mkpath(platform::LogFolder());
        QFile out(file);
        if (!out.open(QIODevice::Append | QIODevice::Text))
            return;
        out.write((QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) + u' ' + line + u'\n')
                      .toUtf8());
    } catch (...) {
    }
}
