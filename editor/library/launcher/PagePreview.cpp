#include "editor/library/launcher/PagePreview.h"

#include "core/controls/forms/WindowsWaitingGradient.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/Stacking.h"
#include "platform/gui/WindowFraming.h"
#include "platform/files/Paths.h"
#include "platform/process/Process.h"
#include "platform/win/MessageWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>

namespace {

const QString kPlayerName = QStringLiteral("Playnor");
const QString kPageEditorName = QStringLiteral("Ardentor");
const QString kNotAvailable = QStringLiteral("Preview Not Available");
// The waiting window moved to the bottom of the screen stands this far above it.
constexpr int kOutOfTheWayMargin = 8;

// The folder above one that ends in "/", with its own "/".
QString FolderAbove(const QString& folder)
{
    return QFileInfo(folder.chopped(1)).path() + QLatin1Char('/');
}

// The system's reason a program that exists could not start.
int StartErrorNumber(const QString& program)
{
    const QFileInfo info(program);
    return !info.exists() ? ENOENT : !info.isExecutable() ? EACCES : ENOEXEC;
}

int RunWaitingWindow(TPrevPage& page, const QString& header, const QString& label, const QString& caption)
{
    if (!header.isEmpty())
        page.SetHeaderCaption(header);
    if (!label.isEmpty())
        page.SetLabelText(label);
    if (!caption.isEmpty())
        page.setWindowTitle(caption);
    return page.exec();
}

}  // namespace

TPrevPage::TPrevPage(QWidget* owner)
    : TVorlaneForm(owner),
      label_(new QLabel(QStringLiteral("Please wait while the page preview is being generated..."), Body())),
      bar_(new TWindowsWaitingGradient(Body())),
      window_(std::make_unique<win::MessageWindow>(QStringLiteral("TPrevPage"), QStringLiteral("Page Preview"), true))
{
    setWindowTitle(QStringLiteral("Page Preview"));
    SetHeaderCaption(QStringLiteral("Page Preview"));
    // No border icons: the window goes only when the preview has ended.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    SetPosition(poScreenCenter);
    label_->setObjectName(QStringLiteral("Label1"));
    label_->setAlignment(Qt::AlignCenter);
    QFont bold = label_->font();
    bold.setBold(true);
    label_->setFont(bold);
    bar_->setObjectName(QStringLiteral("busyBar"));
    bar_->SetStartColor(platform::clBlack);
    bar_->SetEndColor(platform::clRed);
    bar_->setFixedHeight(12);
    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(label_, 1);
    layout->addWidget(bar_);
    FitLabel();

    startTimer_.setSingleShot(true);
    startTimer_.setInterval(100);
    connect(&startTimer_, &QTimer::timeout, this, &TPrevPage::StartPreviewTimer);
    window_->SetWndProc([this](win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) -> win::LRESULT {
        if (msg == WM_PREVIEWUP) {
            OnHideEditor();
            return 0;
        }
        return win::DefWindowProc(hwnd, msg, wParam, lParam);
    });
}

TPrevPage::~TPrevPage()
{
    bar_->SetActive(false);
}

void TPrevPage::SetLabelText(const QString& text)
{
    label_->setText(text);
    FitLabel();
}

void TPrevPage::FitLabel()
{
    // 351 pixels wide unless the label needs more in this system's font.
    setFixedSize(std::max(351, label_->fontMetrics().horizontalAdvance(label_->text()) + 24), 94);
}

win::HWND TPrevPage::Handle() const
{
    return window_->Handle();
}

QString TPrevPage::FindPlayer(const QString& programFolder)
{
    QString folder = programFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QString above = FolderAbove(folder);
    for (const QString& candidate : {folder + kPlayerName, above + kPlayerName, above + QStringLiteral("vorlane/") + kPlayerName}) {
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}

QStringList TPrevPage::PreviewArguments(win::HWND handle) const
{
    const QString window = QString::number(handle);
    if (ConfigPreview)
        return {QStringLiteral("/SHOWCONFIG"), window};
    if (ProjectPreview)
        return {QStringLiteral("PROJECT"), QString::number(ProjectID), window};
    if (ScriptPreview)
        return {QStringLiteral("SCRIPTPREVIEW"), QString::number(ProjectID), ScriptFileName, window};
    return {UsePreview2 ? QStringLiteral("PREVIEW2") : QStringLiteral("PREVIEW"), QString::number(PageNumber), MediaFolder,
            window};
}

void TPrevPage::showEvent(QShowEvent* event)
{
    TVorlaneForm::showEvent(event);
    // Shown again after the program was restored: the preview has already been started.
    if (started_)
        return;
    started_ = true;
    bar_->SetActive(true);
    startTimer_.start();
}

void TPrevPage::StartPreviewTimer()
{
    startTimer_.stop();
    const QString player = FindPlayer(platform::ExeFolder());
    if (player.isEmpty()) {
        platform::MessageBox(this, QStringLiteral("Error, unable to locate a copy of player on this computer"),
                             kNotAvailable, platform::MB_OK | platform::MB_ICONWARNING);
        Finish();
        return;
    }
    platform::StartInfo info;
    info.program = player;
    info.arguments = PreviewArguments(Handle());
    info.workingFolder = QFileInfo(player).path();
    const qint64 pid = platform::StartProcess(info);
    if (pid == 0) {
        platform::MessageBox(this,
                             QStringLiteral("Error, unable to start a copy of Vorlane. (%1)").arg(StartErrorNumber(player)),
                             kNotAvailable, platform::MB_OK | platform::MB_ICONWARNING);
    } else if (platform::WaitForProcess(pid, -1, true) == kPlayerExitNoPlace) {
        // The player logged why and ended; the person waiting here would otherwise see nothing.
        platform::MessageBox(this,
                             QStringLiteral("The preview cannot start: another Vorlane player is running from this "
                                            "program folder (Too many instances of Vorlane loaded). Close it, or "
                                            "allow more players (MaxInstances in vorlane.ini), and try again."),
                             kNotAvailable, platform::MB_OK | platform::MB_ICONWARNING);
    }
    Finish();
}

void TPrevPage::Finish()
{
    Tag = 1;
    if (RestoreApplication)
        RestoreApplicationWindows();
    done(QDialog::Accepted);
}

void TPrevPage::OnHideEditor()
{
    label_->setText(QStringLiteral("To return to the Editor, close the preview window..."));
    bar_->SetActive(false);
    if (Tag != 1 && RestoreApplication) {
        // Without a window manager nothing takes a window down: the program stays on the screen,
        // and this window, which says how to come back, leaves the screen's middle, where the
        // player's window comes.
        // Off X the window system takes windows down itself.
        if (QGuiApplication::platformName() != QLatin1String("xcb") || platform::WindowManagerRunning())
            MinimiseApplication();
        else
            MoveOutOfTheWay();
    }
}

void TPrevPage::MoveOutOfTheWay()
{
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect work = s->availableGeometry();
    const QRect frame = frameGeometry();
    move(work.left() + (work.width() - frame.width()) / 2, work.bottom() + 1 - frame.height() - kOutOfTheWayMargin);
}

void TPrevPage::MinimiseApplication()
{
    // Every window that goes down is noted before any goes: minimising a form takes the rest of
    // the program down with it, and a window minimised that way would never come back.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && !window->isMinimized())
            minimised_.append(window);
    }
    for (const QPointer<QWidget>& window : minimised_) {
        if (window)
            window->showMinimized();
    }
}

void TPrevPage::RestoreApplicationWindows()
{
    // The window system's word that the windows went down may still be on its way. It has to
    // arrive before they come back: a form that hears it later takes the program down again.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    for (const QPointer<QWidget>& window : minimised_) {
        if (window)
            window->showNormal();
    }
    minimised_.clear();
}

void TPrevPage::closeEvent(QCloseEvent* event)
{
    if (Tag != 1) {
        event->ignore();
        return;
    }
    bar_->SetActive(false);
    TVorlaneForm::closeEvent(event);
}

void TPrevPage::keyPressEvent(QKeyEvent* event)
{
    // Escape would reject the dialog past closeEvent; the preview decides when it ends.
    if (event->key() == Qt::Key_Escape && Tag != 1) {
        event->accept();
        return;
    }
    TVorlaneForm::keyPressEvent(event);
}

void ShowPagePreview(int pageNumber, const QString& mediaFolder, bool usePreview2, bool restoreApplication)
{
    TPrevPage page;
    page.PageNumber = pageNumber;
    page.MediaFolder = mediaFolder;
    page.UsePreview2 = usePreview2;
    page.RestoreApplication = restoreApplication;
    RunWaitingWindow(page, QStringLiteral("Page Preview"), QString(), QString());
}

void ShowScriptPreview(const QString& scriptFileName, int projectId)
{
    TPrevPage page;
    page.ScriptPreview = true;
    page.ScriptFileName = scriptFileName;
    page.ProjectID = projectId;
    RunWaitingWindow(page, QStringLiteral("Preview Script"),
                     QStringLiteral("Please wait while the script preview is generated..."), QStringLiteral("Script Preview"));
}

void ShowProjectPreview(int projectId)
{
    TPrevPage page;
    page.ProjectPreview = true;
    page.ProjectID = projectId;
    RunWaitingWindow(page, QStringLiteral("Preview Project"),
                     QStringLiteral("Please wait while the project preview is generated..."), QStringLiteral("Project Preview"));
}

void ShowPlayerConfiguration()
{
    TPrevPage page;
    page.ConfigPreview = true;
    RunWaitingWindow(page, QStringLiteral("Loading..."), QStringLiteral("Loading Configuration Screen, Please Wait..."),
                     QStringLiteral("Player Configuration"));
}

bool LaunchPageEditor(int projectId, int pageNumber, const QString& userName, const QString& password, int* exitCode)
{
    const QString editor = platform::ExeFolder() + kPageEditorName;
    if (!QFileInfo(editor).isFile())
        return false;
    platform::StartInfo info;
    info.program = editor;
    // The password's place on the command line stays, empty; the editor reads it from its environment.
    info.arguments = {QStringLiteral("EDITPAGE"), QString::number(projectId), QString::number(pageNumber), userName, QString()};
    info.workingFolder = QFileInfo(editor).path();
    info.extraEnvironment.insert(QStringLiteral("VORLANE_PASSWORD"), password);
    const qint64 pid = platform::StartProcess(info);
    if (pid == 0) {
        platform::MessageBox(nullptr, QStringLiteral("Unable to launch the Editor."), QStringLiteral("Edit not Available"),
                             platform::MB_OK | platform::MB_ICONWARNING);
        return false;
    }
    const int code = platform::WaitForProcess(pid, -1, true);
    if (exitCode)
        *exitCode = code;
    return true;
}
