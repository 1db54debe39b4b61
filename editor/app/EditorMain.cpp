#include "editor/app/EditorMain.h"

#include "editor/library/preview/EditorLog.h"

#include "editor/app/AccessTest.h"
#include "editor/app/DesignerOpeners.h"
#include "editor/app/EditorCommandLine.h"
#include "editor/app/IntroMovie.h"
#include "editor/app/MenuScreen.h"
#include "editor/app/PageOnlyMode.h"
#include "editor/app/WelcomeScreen.h"
#include "editor/library/EditorSettings.h"
#include "editor/library/dialogs/SocksConfiguration.h"
#include "editor/library/preview/EditorLog.h"
#include "core/controls/dialogs/VistaAltFixUnit.h"
#include "core/net/sqlObjects.h"
#include "platform/gui/KeptPlace.h"
#include "platform/gui/MessageBox.h"
#include "platform/flash/ShockwaveFlash.h"
#include "platform/process/StopSignals.h"
#include "platform/web/OwnPorts.h"
#include "platform/web/WebView.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>

namespace {

// Ends the program when the start screen has closed (its own end of the run, the window's close
// box), and only then. The page list, the designer and the dialogs run while the screen is hidden:
// closing one of them leaves no window shown, which is not the user quitting the editor.
class tQuitWithStartScreen : public QObject {
public:
    explicit tQuitWithStartScreen(QWidget* screen) : QObject(screen), screen_(screen) { screen->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == screen_ && event->type() == QEvent::Close) {
            // A close that is refused leaves the screen shown.
            QTimer::singleShot(0, this, [this] {
                if (screen_ && !screen_->isVisible())
                    QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    QPointer<QWidget> screen_;
};

}  // namespace

std::unique_ptr<QWidget> CreateStartScreen(const QStringList& arguments)
{
    if (EditorSettings().ShowWelcomeScreen) {
        TfrmWelcome welcome;
        if (welcome.exec() != QDialog::Accepted)
            return nullptr;
    }
    auto screen = std::make_unique<TMenuScreen>(ParseEditorCommandLine(arguments).showHidden);
    // In the middle of the work area, whole: no window manager's own placing puts its buttons
    // under a task bar. A work area lower than the screen's designed height takes it whole.
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        const QRect work = primary->availableGeometry();
        if (screen->height() > work.height()) {
            screen->setMinimumHeight(work.height());
            screen->resize(screen->width(), work.height());
        }
        platform::CentreWhole(screen.get(), work);
    }
    screen->show();
    return screen;
}

void SetUpArdentor()
{
    StartEditorLog(QStringLiteral("Ardentor"));
    QuitEditorOnStopSignal();
    InstallPageEditorOpeners();
    InstallVistaAltFix();
    // What the web engine refused a previewed page (a file outside the media folder) or stopped it for.
    vln::web::SetPageLog(&LogEditorLine);
    // No previewed page reaches the database server's port on this machine.
    vln::web::SetOwnPorts([] { return QList<quint16>{tSQLSession::DefaultPort()}; });
    // The program ends when the user quits it from the start screen, never because the last
    // window shown happened to close (see tQuitWithStartScreen).
    QApplication::setQuitOnLastWindowClosed(false);
}

int EditorMain(const QStringList& arguments)
{
    QApplication::setApplicationDisplayName(QStringLiteral("Vorlane Editor"));
    StartEditorSettings();
    const tEditorCommandLine commandLine = ParseEditorCommandLine(arguments);
    // Before anything else, so that a proxy that blocks the start can be mended first.
    ShowSocksDialogWhenAsked(arguments);
    if (!CheckAccessRights())
        return 1;
    // Ruffle takes seconds to start: it warms up behind the welcome screen, so the intro can play
    // as soon as the start screen shows.
    if (!commandLine.pageOnly) {
        // The start screen writes it too; here first, so that a first start warms up for it.
        ExtractIntroMovie();
        if (!TMenuScreen::WantedIntroMovie().isEmpty())
            vln::flash::TShockwaveFlash::KeepWarmPage(true);
    }
    if (commandLine.pageOnly) {
        const tPageOnlyResult result = RunPageOnlyMode(arguments);
        vln::flash::TShockwaveFlash::FreeWebPages();
        EndEditorSettings();
        return PageOnlyExitCode(result);
    }
    std::unique_ptr<QWidget> screen = CreateStartScreen(arguments);
    int code = 0;
    // A stop during the welcome screen or the log-in has already been served.
    if (screen && !platform::StopSignalTaken()) {
        new tQuitWithStartScreen(screen.get());
        code = QApplication::exec();
        screen.reset();
    }
    // The page warming up for the intro is still held when the welcome screen ended the run.
    vln::flash::TShockwaveFlash::FreeWebPages();
    EndEditorSettings();
    return code;
}
