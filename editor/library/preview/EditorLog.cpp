#include "editor/library/preview/EditorLog.h"

#include "editor/library/media/MediaCaching.h"
#include "platform/files/Paths.h"
#include "platform/settings/SettingsProblems.h"
#include "platform/gui/MessageBox.h"
#include "platform/process/Process.h"
#include "platform/process/StopSignals.h"
#include "text/HelperUse.h"

#include <QCoreApplication>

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

namespace {

void LogEditorEnd()
{
    LogEditorLine(LogProgram() + QStringLiteral(" ended"));
}

}  // namespace

void StartEditorLog(const QString& program)
{
    SetEditorLogProgram(program);
    LogEditorLine(program + QStringLiteral(" started (process ") + QString::number(QCoreApplication::applicationPid()) +
                  u')');
    // A box a person may never see (answered unattended, or closed unread) still leaves its text.
    platform::SetMessageBoxWitness([](const QString& text, const QString& caption, const QString& answer) {
        LogEditorLine(platform::MessageBoxLogLine(text, caption, answer));
    });
    // What the layers below tell the operator once (a plug-in file that may not be loaded, a
    // settings file that cannot be read), and why a media file has no preview.
    platform::SetSettingsProblemHandler([](const QString& text) { LogEditorLine(text); });
    tMediaCache::SetProblemLog([](const QString& line) { LogEditorLine(line); });
    static bool endNoted = false;
    if (!endNoted && QCoreApplication::instance()) {
        endNoted = true;
        qAddPostRoutine(&LogEditorEnd);
    }
}

void QuitEditorOnStopSignal()
{
    platform::QuitOnStopSignal([] {
        LogEditorLine(LogProgram() + QStringLiteral(" was asked to stop by the system: it closes"));
        // The programs it started end with it, but for a helper that other programs still use:
        // that one is theirs from now on.
        for (const qint64 helper : ReleaseHelpersAtStop())
            platform::LetChildRun(helper);
    });
}
