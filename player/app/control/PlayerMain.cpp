#include "player/app/control/PlayerMain.h"

#include "player/page/form/PageFeedSources.h"
#include "player/page/form/PluginItem.h"
#include "player/feeds/VorlaneRSSInterface.h"

#include "player/AppSettings.h"
#include "player/machine/KioskModes.h"
#include "player/app/control/MainControl.h"
#include "player/page/parts/PlayerHost.h"
#include "player/PlayerVariables.h"
#include "player/page/form/PluginItem.h"
#include "player/app/startup/InstanceSlot.h"
#include "player/app/startup/RunMode.h"
#include "player/page/form/VorlaneForm.h"

#include "core/model/records/VorlaneProduct.h"
#include "core/model/records/VorlaneProject.h"
#include "core/model/base/vorlanedb.h"
#include "platform/gui/DisplayConnection.h"
#include "platform/gui/MessageBox.h"
#include "platform/files/Paths.h"
#include "platform/flash/ShockwaveFlash.h"
#include "platform/gui/ScreenPixels.h"
#include "platform/process/CommandLine.h"
#include "platform/process/Process.h"
#include "platform/process/StopSignals.h"
#include "platform/win/Messages.h"
#include "platform/win/TopmostWindows.h"

#include "text/StdLogFiles.h"

#include "VlnVersion.h"

#include <QApplication>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

tPlayerHost* HostOf(tAppSettings* settings)
{
    return settings ? dynamic_cast<tPlayerHost*>(&settings->Host()) : nullptr;
}

// Loads the project into the settings and the host; false when it does not exist.
bool LoadProjectById(tAppSettings* settings, int id)
{
    tPlayerHost* host = HostOf(settings);
    if (!host)
        return false;
    tActiveProject project;
    QString reason;
    bool lost = false;
    if (!host->LoadProject(id, project, reason, lost))
        return false;
    settings->Project = project;
    settings->ProjectID = project.ID;
    settings->ProjectLoaded = true;
    return true;
}

// The main loop, unless the end was asked for before it could start (a stop signal during the
// start-up): QApplication::exec forgets an earlier request and would run for ever.
int RunMainLoop()
{
    int code = 0;
    if (TMainControl::EndRequested(&code))
        return code;
    return QApplication::exec();
}

int RunPagePreview(const tRunRequest& request)
{
    SetSilentStart(true);
    tAppSettings* settings = CreateAppSettings(nullptr, nullptr, std::make_unique<tPlayerHost>());
    settings->PreviewMode = true;
    tPlayerHost* host = HostOf(settings);
    std::unique_ptr<tVorlaneProduct> page;
    if (host && host->Session()) {
        if (tVorlaneProduct* loaded = host->Session()->LoadProduct(request.pageId))
            page = host->Session()->TakeOver(loaded);
    }
    if (page)
        settings->ProjectID = page->project;
    LoadPlayerVariablesIni();
    if (page)
        LoadProjectById(settings, page->project);

    tPageFormHost formHost = SettingsPageFormHost();
    // A page preview has no control form: nothing changes its page.
    formHost.PostToControl = [](quint32) {};
    formHost.QueueBarcode = nullptr;
    // The waiting editor hears of the preview once the page has started.
    const quint32 waiting = request.waitingWindow;
    formHost.PreviewStarted = [waiting] {
        if (waiting)
            win::SendMessageTimeout(waiting, kMsgPreviewUp, 0, 0, 0, 2000, nullptr);
    };
    // Closing the page (or its Toolbox, which closes the page) ends the preview, also before the
    // main loop runs (the page may be closed while it waits for its items to draw).
    formHost.PreviewClosed = [] { TMainControl::EndProcess(0); };
    // A close or a stop while the page waits for its movies to draw ends that wait.
    formHost.ChangeCutShort = [] { return TMainControl::EndRequested(); };
    auto form = std::make_unique<TVorlaneFrm>(formHost, *settings);
    form->setAttribute(Qt::WA_QuitOnClose, true);
    if (page) {
        auto copy = std::make_unique<tVorlaneProduct>(nullptr);
        page->CopyTo(copy.get());
        form->SetProduct(std::move(copy));
    }
    // The folder as the editor passes it: a relative one lies in the program folder.
    form->SetMediaFolder(platform::StoredFolderPath(request.mediaFolder));
    form->SetPreview(true);
    form->SetSignOff(request.mode == tRunMode::Preview2);
    // A page preview reads its feeds through a feed client of its own.
    form->SetFeedSource(std::make_unique<tClientFeedSource>(std::make_unique<tRSSInterface>()));
    ReadRssTokensFrom(form->FeedSource());
    form->SetInteractive(true);
    // So does the last window's close.
    QApplication::setQuitOnLastWindowClosed(true);
    // Without a control form, plug-ins' commands go to the preview's page.
    SetPluginCommandHandler([target = form.get()](std::int32_t media, tVorlaneMediaFile* loading, const QString& name,
                                                  const QString& value) {
        RunPluginCommand(target, media, loading, name, value, {});
    });
    form->ShowPage();
    const int code = RunMainLoop();
    SetPluginCommandHandler({});
    ReadRssTokensFrom(nullptr);
    form.reset();
    return code;
}

// A player beyond the desktop's limit ends before it creates anything the running players depend
// on: its settings (which reset the script position and open the trigger port), its control window,
// its helpers. Two players started together thus get a place each, or one of them ends: never both.
// Page previews and the engineer screen alone take no place.
bool ClaimPlaceOrEnd(const tRunRequest& request)
{
    const bool takesPlace = request.mode == tRunMode::Unattended ? !HasSwitch(QStringLiteral("SHOWCONFIG"))
                                                                 : request.mode == tRunMode::Project
                                                                       || request.mode == tRunMode::ScriptPreview;
    if (!takesPlace || ClaimPlayerInstance(ConfiguredMaxInstances()))
        return true;
    const QString text = QStringLiteral("Too many instances of Vorlane loaded, exiting.");
    try {
        OpenPlayerLog()->Log(902, text);
    } catch (...) {
    }
    std::fprintf(stderr, "Vorlane: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    return false;
}

// The player cannot show anything without its display, and Qt's own end for a display that is
// missing (an abort) or lost (exit(1)) says nothing in the log and looks to a service like a
// crash or a clean end. The player says which display and why in its log (straight into the
// file: no event loop runs any more to write it), closes the log, and ends with an exit code of
// its own that its service restarts it on.
int EndForDisplay(const QString& text)
{
    std::fprintf(stderr, "Vorlane: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    try {
        tAppSettings* settings = AppSettings();
        if (settings && settings->LogFile) {
            settings->LogFile->Log(0, text);
            settings->LogFile->Close();
        } else {
            OpenPlayerLog()->Log(0, text);
        }
    } catch (...) {
    }
    return kExitCodeNoDisplay;
}

// The end of a run, once its windows are closed. An editor that started a preview waits for this
// process to end, refusing every click meanwhile: once the log is closed and the helpers have gone
// nothing is left to do, and the process ends at once.
int EndRun(const tRunRequest& request, int code)
{
    // The main loop frees the warm movie page on its way out; a run that ended before its loop (a
    // stop during the start-up) still holds it.
    vln::flash::TShockwaveFlash::FreeWebPages();
    FreeAppSettings();
    if (request.waitingWindow != 0)
        platform::EndProcessNow(code);
    return code;
}

}  // namespace

int RunPlayer(int& argc, char** argv)
{
    if (platform::PrintVersionWhenAsked(argc, argv, VLN_VERSION))
        return 0;
    // A polite stop ends the player as its own quit does: the page's proof of play and the log's
    // closing lines are written on the way out. Taken before the application starts (connecting to
    // the display takes a while): a stop that comes meanwhile is served at the first event.
    const auto stop = [] { TMainControl::EndProcess(0); };
    platform::OnStopSignal(stop);
    // Web pages and Flash movies share the program's GL contexts; this must precede the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    platform::UseScreenPixels();
    QApplication::setApplicationVersion(QStringLiteral(VLN_VERSION));
    // A peer that goes away mid-write must not end an unattended player: the display's server
    // among them, which may close the application's connection as it opens.
    std::signal(SIGPIPE, SIG_IGN);
    const auto cannotOpen = [](const QString& display, const QString& why) {
        return EndForDisplay(QStringLiteral("The display \"%1\" cannot be opened (%2): the player ends").arg(display, why));
    };
    if (QString why; !platform::CanOpenDisplay(argc, argv, why))
        return cannotOpen(platform::DisplayName(), why);
    // The display may go (or refuse) between the look above and the application's own
    // connection: the player ends then as for a display that cannot be opened.
    auto openWatch = std::make_optional<platform::DisplayOpenWatch>(cannotOpen);
    QApplication app(argc, argv);
    openWatch.reset();
    // The log's list of open files is made first, so that a process ended by a broken display
    // finds its log still open.
    InitLogFileManager();
    platform::OnDisplayLost([](const QString& display, const QString& why) {
        return EndForDisplay(QStringLiteral("The display \"%1\" was lost (%2): the player ends").arg(display, why));
    });
    QApplication::setApplicationName(QStringLiteral("Vorlane"));
    QApplication::setQuitOnLastWindowClosed(false);
    // Pages change by showing and raising windows; a show that stays on top (a seamless slide
    // show runs in a process of its own) must not be covered by them, even for a moment.
    win::KeepTopmostWindowsOnTop();
    // Every box the player shows (or has answered unattended) leaves its words in the log.
    platform::SetMessageBoxWitness([](const QString& text, const QString& caption, const QString& answer) {
        if (tAppSettings* settings = AppSettings(); settings && settings->LogFile)
            settings->LogFile->Log(0, platform::MessageBoxLogLine(text, caption, answer));
    });
    platform::OnStopSignal(stop);
    const QStringList args = QCoreApplication::arguments();
    tAppSettings::SetCommandLine(args);
    const tRunRequest request = ParseRunMode(args);
    if (!request.valid)
        return 1;
    QApplication::setApplicationDisplayName(request.title);
    if (!ClaimPlaceOrEnd(request))
        return request.waitingWindow != 0 ? kExitCodeNoPlaceForPreview : 0;

    int code = 0;
    switch (request.mode) {
    case tRunMode::Preview:
    case tRunMode::Preview2:
        return EndRun(request, RunPagePreview(request));
    case tRunMode::Project: {
        tAppSettings* settings = CreateAppSettings(nullptr, nullptr, std::make_unique<tPlayerHost>());
        settings->PreviewMode = true;
        LoadPlayerVariablesIni();
        SetSilentStart(true);
        settings->SilentStart = true;
        settings->NoEscape = true;
        settings->SaveScriptPosition(0);
        settings->ProjectID = request.projectId;
        settings->PreviewHandle = request.waitingWindow;
        LoadProjectById(settings, request.projectId);
        LoadPlayerVariablesIni();
        settings->ProjectPreviewMode = true;
        tStartupChecks checks;
        checks.fileExists = [settings](const QString& name) { return MediaFileExists(settings->Project.MediaFolder, name); };
        checks.pageExists = [settings](const QString& key) {
            tPlayerHost* host = HostOf(settings);
            if (!host || !host->Session())
                return false;
            std::unique_ptr<tVorlaneProduct> page;
            if (tVorlaneProduct* p = host->Session()->LoadProductByKey(key, settings->Project.ID))
                page = host->Session()->TakeOver(p);
            return page != nullptr;
        };
        checks.scriptExists = [settings](const QString& name) {
            return FileInFolder(settings->Project.ScriptsFolder, name);
        };
        const QString problem = PreviewStartupProblem(settings->Project.StartupMode, settings->Project.StartupValue, checks);
        if (!problem.isEmpty()) {
            platform::MessageBox(nullptr, problem, QStringLiteral("Preview Project Error"),
                                 platform::MB_OK | platform::MB_ICONWARNING);
            FreeAppSettings();
            return 0;
        }
        break;
    }
    case tRunMode::ScriptPreview: {
        SetSilentStart(true);
        tAppSettings* settings = CreateAppSettings(nullptr, nullptr, std::make_unique<tPlayerHost>());
        settings->ScriptPreviewMode = true;
        settings->SaveScriptPosition(0);
        settings->PreviewMode = true;
        LoadPlayerVariablesIni();
        if (!LoadProjectById(settings, request.projectId)) {
            FreeAppSettings();
            return 1;
        }
        settings->Project.StartupValue = request.scriptName;
        settings->Project.StartupMode = 2;
        if (tPlayerHost* host = HostOf(settings); host && host->Project()) {
            host->Project()->startstr = request.scriptName;
            host->Project()->startmode = 2;
        }
        settings->PreviewHandle = request.waitingWindow;
        break;
    }
    case tRunMode::Unattended:
        EnableMMCSS(true);
        break;
    }

    {
        TMainControl control(request);
        if (control.FormCreate())
            code = RunMainLoop();
        else
            code = control.ExitCode();
    }
    return EndRun(request, code);
}
