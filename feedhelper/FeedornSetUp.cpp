#include "feedhelper/FeedornSetUp.h"

#include "feedhelper/ufFeedorn.h"
#include "platform/gui/MessageBox.h"
#include "platform/process/StopSignals.h"
#include "platform/settings/SettingsProblems.h"
#include "text/StdLogFiles.h"

tFeedornLog::tFeedornLog() = default;
tFeedornLog::~tFeedornLog() = default;

void tFeedornLog::Open(const tHelperLogSettings& s)
{
    log_ = std::make_unique<tLogFile>(s.folder, s.baseName, s.sizeLimitKb, s.newFileEachDay, s.watchdogForwarding, false);
}

void tFeedornLog::Add(quint16 code, const QString& text)
{
    if (log_)
        log_->Log(code, text);
}

tFeedornSetUp::tFeedornSetUp()
{
    SetHelperLogTarget(&log_);
    // A feed list (or registry file) that cannot be read is told in the log the helper's lines
    // go to, as well as on standard error.
    platform::SetSettingsProblemHandler([](const QString& text) { TfrmFeedorn::LogLine(0, text); });
    platform::SetMessageBoxWitness([](const QString& text, const QString& caption, const QString& answer) {
        TfrmFeedorn::LogLine(0, platform::MessageBoxLogLine(text, caption, answer));
    });
    // A stop signal (a logout, a service stop) ends the helper as the quit message does: the
    // updater stops and the window goes before the program ends.
    platform::QuitOnStopSignal(
        [] { TfrmFeedorn::LogLine(776, QStringLiteral("The system asked the helper to stop: it closes")); });
}

tFeedornSetUp::~tFeedornSetUp()
{
    platform::SetMessageBoxWitness(nullptr);
    platform::SetSettingsProblemHandler(nullptr);
    SetHelperLogTarget(nullptr);
}
