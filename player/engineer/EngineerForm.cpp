/*
 * Builds the engineer's settings dialog and carries settings between it and the player's settings
 * object, which is written back when the dialog ends with OK. Project settings take another path:
 * an edit goes at once into the project object in memory and marks its id, and OK saves the marked
 * projects to the database. Loading must come before showing, because the first show logs in with
 * the loaded server, user and password and selects the loaded project. While code fills the
 * project controls, a flag keeps their change signals from counting as edits.
 */
#include "player/engineer/EngineerForm.h"

#include "core/controls/dialogs/DialogButtons.h"
#include "core/controls/forms/GradientPanel.h"
#include "core/controls/forms/WindowsWaitingGradient.h"
#include "core/model/records/VorlaneProject.h"
#include "player/AppSettings.h"
#include "player/debug/DebugForm.h"
#include "player/machine/KioskModes.h"
#include "player/engineer/LocalVariablesEditingForm.h"
#include "player/engineer/PlayerChoosePageScript.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/Stacking.h"
#include "platform/files/Paths.h"
#include "platform/settings/Registry.h"
#include "platform/machine/SystemClock.h"
#include "platform/win/MessageWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kPellomarKey = QStringLiteral("Software\\Quenlow\\Pellomar");
constexpr win::UINT kWmCommand = 0x0111;
// Tab positions in the order the constructor adds the pages: system 0, player 1, project 2,
// master/slave 3, plugins 4, log 5. A tab added or moved there needs these numbers changed as
// well, since tab visibility, the startup error and the loading of the log go by them.
constexpr int kPlayerPage = 1;
constexpr int kMasterSlavePage = 3;
constexpr int kPluginsPage = 4;
constexpr int kRecentLogPage = 5;
// Between a spin box and the unit after it: "5 secs", never "5secs".
constexpr int kUnitGap = 6;

QCheckBox* Check(const QString& caption, const QString& name, QWidget* parent)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    return box;
}

QSpinBox* Spin(int low, int high, const QString& name, QWidget* parent)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(name);
    spin->setRange(low, high);
    return spin;
}

QComboBox* Combo(const QStringList& items, const QString& name, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->addItems(items);
    return combo;
}

QLineEdit* Edit(const QString& name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

QToolButton* BrowseButton(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(QStringLiteral("..."));
    return button;
}

// Controls that are off show the button face instead of the window colour, as the form always did.
void SetEnabledLook(QWidget* control, bool enabled)
{
    control->setEnabled(enabled);
}

// A key that cannot be opened and a value that is missing both give def, so the caller decides
// what an unprepared machine counts as: decommed is asked with true, RemoteVolumeControlEnabled
// with false.
bool RegistryBool(const QString& name, bool def)
{
    platform::Registry registry(platform::RootKey::HKEY_LOCAL_MACHINE);
    if (!registry.OpenKeyReadOnly(kPellomarKey) || !registry.ValueExists(name))
        return def;
    return registry.ReadBool(name);
}

// Joins the registry's name and id of a commissioned screen: a _KioskName of Lobby with a kioskid
// of 12 reads "Lobby - 12 (commissioned)". The id may be stored as a number or as text, so its
// registry type picks the read call. A key that cannot be opened gives an empty text.
QString CommissionedName()
{
    platform::Registry registry(platform::RootKey::HKEY_LOCAL_MACHINE);
    if (!registry.OpenKeyReadOnly(kPellomarKey))
        return QString();
    const QString id = registry.GetDataType(QStringLiteral("kioskid")) == platform::RegDataType::rdInteger
                           ? QString::number(registry.ReadInteger(QStringLiteral("kioskid")))
                           : registry.ReadString(QStringLiteral("kioskid"));
    return registry.ReadString(QStringLiteral("_KioskName")) + QStringLiteral(" - ") + id + QStringLiteral(" (commissioned)");
}

// An empty folder stays empty, because a lone slash would name the root. A text that already ends
// in either kind of slash is left alone; C:\Media becomes C:\Media/.
QString WithTrailingSlash(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(u'\\') && !folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

}  // namespace

// Creates the controls, then links their signals, then applies what this machine allows. Connect()
// uses the control pointers, so it has to follow the page builders. Stored settings come later
// through LoadFrom(), and the projects wait for the first show because they need the login fields
// filled.
TfrmEngineer::TfrmEngineer(QWidget* owner) : TVorlaneForm(owner)
{
    setObjectName(QStringLiteral("frmEngineer"));
    setWindowTitle(QStringLiteral(" "));
    // Over the engineer's cover, which keeps the display (and its panels) under both.
    platform::SetStackLayer(this, platform::tStackLayer::PageDialog);
    SetPosition(poScreenCenter);
    SetHeaderCaption(QStringLiteral("Vorlane Settings"));
    // Held as a callable so that it can be replaced, for instance to leave the machine's clock
    // alone in a test. It takes UTC and returns whether the clock was set.
    SetClock = [](const QDateTime& utc, QString& error) { return platform::SetSystemClock(utc, error); };

    Pages = new QTabWidget(Body());
    Pages->setObjectName(QStringLiteral("Pages"));
    Pages->addTab(BuildSystemPage(), QStringLiteral("System Settings"));
    Pages->addTab(BuildPlayerPage(), QStringLiteral("Player Settings"));
    Pages->addTab(BuildProjectPage(), QStringLiteral("Project Settings"));
    // Never shown: their settings are kept in the settings file only.
    Pages->addTab(new QWidget(Pages), QStringLiteral("Master/Slave"));
    // The two empty pages hold their places in the tab order, which keeps the log page at index 5.
    Pages->addTab(new QWidget(Pages), QStringLiteral("Plugins"));
    RecentLog = new QPlainTextEdit(Pages);
    RecentLog->setObjectName(QStringLiteral("RecentLog"));
    RecentLog->setReadOnly(true);
    RecentLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    Pages->addTab(RecentLog, QStringLiteral("Recent Log Entries"));
    Pages->setTabVisible(kMasterSlavePage, false);
    Pages->setTabVisible(kPluginsPage, false);

    // The bottom bar; a double-click on its left part reveals the logging controls.
    pnlBottomLeft = new QWidget(Body());
    pnlBottomLeft->setObjectName(QStringLiteral("pnlBottomLeft"));
    // A plain QWidget has no double-click signal, so eventFilter() watches this one's events
    // instead.
    pnlBottomLeft->installEventFilter(this);
    pnlDebug = new QWidget(pnlBottomLeft);
    pnlDebug->setObjectName(QStringLiteral("pnlDebug"));
    cboLogMode = Combo({QStringLiteral("Minimal"), QStringLiteral("Small Debug"), QStringLiteral("Small Debug (+Timings)"),
                        QStringLiteral("Full Debug")},
                       QStringLiteral("cboLogMode"), pnlDebug);
    chkDebug = Check(QStringLiteral("Debug"), QStringLiteral("chkDebug"), pnlDebug);
    chkRemote = Check(QStringLiteral("Remote"), QStringLiteral("chkRemote"), pnlDebug);
    auto* debugLayout = new QHBoxLayout(pnlDebug);
    debugLayout->setContentsMargins(0, 0, 0, 0);
    debugLayout->addWidget(new QLabel(QStringLiteral("Logging:"), pnlDebug));
    debugLayout->addWidget(cboLogMode);
    debugLayout->addWidget(chkDebug);
    debugLayout->addWidget(chkRemote);
    debugLayout->addStretch(1);
    auto* leftLayout = new QHBoxLayout(pnlBottomLeft);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(pnlDebug);
    pnlDebug->hide();
    btnUpdate = new QPushButton(QStringLiteral("Check for Removable Media Updates Now..."), Body());
    btnUpdate->setObjectName(QStringLiteral("btnUpdate"));
    btnUpdate->hide();
    btnUpdate->setEnabled(false);

    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(Pages, 1);
    auto* bar = new QHBoxLayout;
    bar->addWidget(pnlBottomLeft, 1);
    bar->addWidget(btnUpdate);
    // OK gets a handler of its own because the changed projects must be saved before the dialog
    // ends; Cancel ends it with mrCancel and saves nothing.
    const tOkCancelButtons okCancel = AddOkCancelButtons(bar, Body(), this, [this] { btnOkClick(); }, mrCancel,
                                                         QStringLiteral("OK"), QStringLiteral("Cancel"));
    btnOk = okCancel.ok;
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = okCancel.cancel;
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    layout->addLayout(bar);

    // The overlay while projects are saved.
    pnlSaving = new TGradientPanel(this);
    pnlSaving->setObjectName(QStringLiteral("pnlSaving"));
    pnlSaving->SetCaption(QStringLiteral("Saving Project Settings, Please Wait..."));
    savingBar_ = new TWindowsWaitingGradient(pnlSaving);
    pnlSaving->hide();

    Connect();
    // Has to come before LoadFrom(), which wraps the stored screen number by the number of entries
    // in this list.
    SetMonitorCount(int(QGuiApplication::screens().size()));

    // Creation: what this machine and its registry allow.
    chkAero->setEnabled(CanControlComposition());
    if (!RegistryBool(QStringLiteral("decommed"), true)) {
        LocationName->hide();
        // More than looks: LoadFrom() and SaveTo() test this state, so on a commissioned screen
        // the stored Location is neither shown nor overwritten by OK.
        LocationName->setEnabled(false);
        lblLocationCaption->setText(QStringLiteral("Screen Name:"));
        lblLocation->setText(CommissionedName());
        lblLocation->show();
    }
    btnRestartMaster->hide();
    // Stays off until an edit on the project page, with the startup mode set to the script,
    // switches it on in MRootChange(). Whether it is seen at all is decided in ModesInLine().
    btnRestartMaster->setEnabled(false);
    // Nobody can type into these here, but their texts are still used: FormShow() logs in with
    // them and SaveTo() writes them back.
    for (QLineEdit* e : {server, user, password})
        e->setEnabled(false);
    Pages->setCurrentIndex(0);
    ProjectPages->setCurrentIndex(0);

    const QSize designed(495, 443);
    // The designed size is a lower bound for width and height separately: a size hint of 520 by
    // 430 gives 520 by 443. Larger fonts can so enlarge the form before its size is fixed.
    const QSize needed = sizeHint().expandedTo(designed);
    setFixedSize(needed);
}

TfrmEngineer::~TfrmEngineer()
{
    // Override cursors are a stack shared by the whole application, so the arrow pushed in
    // showEvent() must be popped once. If the form is still visible here, the base class hides it
    // when this class's hideEvent() can no longer run.
    if (pointerShown_)
        QApplication::restoreOverrideCursor();
    // The projects are made on the session: they go before it.
    ProjectList.reset();
    ProjectSession.reset();
}

QWidget* TfrmEngineer::BuildSystemPage()
{
    auto* page = new QWidget;
    DatePick = new QDateEdit(page);
    DatePick->setObjectName(QStringLiteral("DatePick"));
    DatePick->setCalendarPopup(true);
    TimePick = new QTimeEdit(page);
    TimePick->setObjectName(QStringLiteral("TimePick"));
    TimePick->setDisplayFormat(QStringLiteral("HH:mm"));
    SpeedButton1 = new QPushButton(QStringLiteral("Set Date and Time"), page);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    // Left empty here; SetMonitorCount() adds one entry for each monitor.
    ScrOn = Combo({}, QStringLiteral("ScrOn"), page);
    MasterL = new QSlider(Qt::Horizontal, page);
    MasterL->setObjectName(QStringLiteral("MasterL"));
    // A slider clamps what it is given, so a stored level of 300 would be shown, and saved by OK,
    // as 255. The spin boxes filled through ShowValue() treat such values differently.
    MasterL->setRange(0, 255);
    MasterR = new QSlider(Qt::Horizontal, page);
    MasterR->setObjectName(QStringLiteral("MasterR"));
    MasterR->setRange(0, 255);
    chkCacheVLNs = Check(QStringLiteral("Cache VLNs in Memory"), QStringLiteral("chkCacheVLNs"), page);
    SpnMaxCacheMem = Spin(5, 1024, QStringLiteral("SpnMaxCacheMem"), page);
    SpnMaxCacheMem->setSuffix(QStringLiteral(" MB"));
    spnErrors = Spin(2, 1000, QStringLiteral("spnErrors"), page);
    chkPassProtect = Check(QStringLiteral("Protect Config Screen with Password:"), QStringLiteral("chkPassProtect"), page);
    txtPass = Edit(QStringLiteral("txtPass"), page);
    txtPass->setEchoMode(QLineEdit::Password);
    chkAero = Check(QStringLiteral("Disable Windows Vista Aero while Player is Running (requires player restart)"),
                    QStringLiteral("chkAero"), page);
    chkAllScreens = Check(QStringLiteral("Spread Across All Monitors"), QStringLiteral("chkAllScreens"), page);
    lblExtMain = new QLabel(QStringLiteral("Note: These levels are automatically being maintained by the CORVA! Network"), page);
    lblExtMain->setObjectName(QStringLiteral("lblExtMain"));
    lblExtMain->setWordWrap(true);
    lblExtMain->hide();

    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(10, 10, 10, 10);
    // The last add of a grid line carries the row++, so a caption and its control share one row.
    // Swapping the two adds of a line would put the control one row below its caption.
    int row = 0;
    auto* clock = new QHBoxLayout;
    clock->addWidget(DatePick);
    clock->addWidget(TimePick);
    clock->addWidget(SpeedButton1);
    clock->addStretch(1);
    grid->addWidget(new QLabel(QStringLiteral("Date and Time:"), page), row, 0);
    grid->addLayout(clock, row++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Display on Monitor:"), page), row, 0);
    grid->addWidget(ScrOn, row++, 1);
    grid->addWidget(chkAllScreens, row++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Master Volume Left:"), page), row, 0);
    grid->addWidget(MasterL, row++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Master Volume Right:"), page), row, 0);
    grid->addWidget(MasterR, row++, 1, 1, 2);
    grid->addWidget(lblExtMain, row++, 0, 1, 3);
    grid->addWidget(chkCacheVLNs, row++, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Cache Memory Size:"), page), row, 0);
    grid->addWidget(SpnMaxCacheMem, row++, 1);
    auto* errors = new QHBoxLayout;
    errors->addWidget(spnErrors);
    errors->addWidget(new QLabel(QStringLiteral("pages in a row have errors"), page));
    errors->addStretch(1);
    grid->addWidget(new QLabel(QStringLiteral("Go Out of Order if:"), page), row, 0);
    grid->addLayout(errors, row++, 1, 1, 2);
    grid->addWidget(chkPassProtect, row, 0);
    grid->addWidget(txtPass, row++, 1);
    grid->addWidget(chkAero, row++, 0, 1, 3);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(row, 1);
    return page;
}

QWidget* TfrmEngineer::BuildPlayerPage()
{
    auto* page = new QWidget;
    lblLocationCaption = new QLabel(QStringLiteral("Screen Location:"), page);
    LocationName = Edit(QStringLiteral("LocationName"), page);
    LocationName->setMaxLength(64);
    // The at sign separates names in the network's messages: it cannot be part of a location.
    LocationName->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^@]*")), LocationName));
    lblLocation = new QLabel(page);
    lblLocation->setObjectName(QStringLiteral("lblLocation"));
    lblLocation->hide();
    // The entries follow the numeric order of tTriggerMode, because LoadFrom() and SaveTo()
    // convert between the index and the enum by a cast. scanmodeChange() relies on the same
    // positions, with the serial port at 2 and TCP/IP at 3.
    scanmode = Combo({QStringLiteral("None"), QStringLiteral("Keyboard"), QStringLiteral("Serial Port"), QStringLiteral("TCP/IP Port")},
                     QStringLiteral("scanmode"), page);
    lblPort = new QLabel(QStringLiteral("on COM:"), page);
    lblPort->setObjectName(QStringLiteral("lblPort"));
    scanport = Spin(1, 99, QStringLiteral("scanport"), page);
    // Shares its place in the row with scanport; scanmodeChange() shows one of the two and gives
    // lblPort the caption that fits it.
    SpnTCPPort = Spin(1, 65535, QStringLiteral("SpnTCPPort"), page);
    Blocker = Spin(500, 100000, QStringLiteral("Blocker"), page);
    Blocker->setSuffix(QStringLiteral(" ms"));
    server = Edit(QStringLiteral("server"), page);
    user = Edit(QStringLiteral("user"), page);
    password = Edit(QStringLiteral("password"), page);
    password->setEchoMode(QLineEdit::Password);
    cboImageResize = Combo({QStringLiteral("Low Quality (Fastest)"), QStringLiteral("Higher Quality"),
                            QStringLiteral("Very High Quality (Slowest)")},
                           QStringLiteral("cboImageResize"), page);
    cboFlashQuality = Combo({QStringLiteral("Low"), QStringLiteral("High"), QStringLiteral("Auto Low"), QStringLiteral("Auto High")},
                            QStringLiteral("cboFlashQuality"), page);
    cboQuicktime = Combo({QStringLiteral("Standard Playback"), QStringLiteral("ActiveX Playback")}, QStringLiteral("cboQuicktime"), page);
    lblVideo = new QLabel(QStringLiteral("Video Display Mode:"), page);
    dsVideo = Combo({QStringLiteral("DirectShow - Normal"), QStringLiteral("DirectShow - VMR Windowed"),
                     QStringLiteral("Windows Media Player (Aspect Radio is fixed)")},
                    QStringLiteral("dsVideo"), page);
    TransQuality = Combo({QStringLiteral("Disabled"), QStringLiteral("Low Quality (Faster to Render)"),
                          QStringLiteral("High Quality (Slower to Render)")},
                         QStringLiteral("TransQuality"), page);
    chkThreadded = Check(QStringLiteral("Multithread VLNs"), QStringLiteral("chkThreadded"), page);
    chkHQTransitions = Check(QStringLiteral("Use High Quality Transitions"), QStringLiteral("chkHQTransitions"), page);
    chkAutoUpdateVars = Check(QStringLiteral("Automatically Refresh Dynamic Variables"), QStringLiteral("chkAutoUpdateVars"), page);
    chkFastBlanking = Check(QStringLiteral("Fast Page Switching (may lower video quality)"), QStringLiteral("chkFastBlanking"), page);
    chkVSYNC = Check(QStringLiteral("VSYNC when Scrolling"), QStringLiteral("chkVSYNC"), page);
    chkAntiAliased = Check(QStringLiteral("Anti-aliased Shapes"), QStringLiteral("chkAntiAliased"), page);
    chkLowQualityGif = Check(QStringLiteral("Use Low Quality for Transparent GIFs"), QStringLiteral("chkLowQualityGif"), page);
    btnEditVariables = new QPushButton(QStringLiteral("Edit &Variables..."), page);
    btnEditVariables->setObjectName(QStringLiteral("btnEditVariables"));
    ErrorMsg = new QLabel(page);
    ErrorMsg->setObjectName(QStringLiteral("ErrorMsg"));
    ErrorMsg->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));

    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(10, 8, 10, 8);
    grid->setVerticalSpacing(4);
    int row = 0;
    auto* location = new QHBoxLayout;
    location->addWidget(LocationName);
    location->addWidget(lblLocation);
    grid->addWidget(lblLocationCaption, row, 0);
    grid->addLayout(location, row++, 1, 1, 3);
    auto* trigger = new QHBoxLayout;
    trigger->setSpacing(6);
    trigger->addWidget(scanmode);
    // The port's caption belongs to the number after it, not to the mode before it.
    trigger->addSpacing(8);
    trigger->addWidget(lblPort);
    trigger->addWidget(scanport);
    trigger->addWidget(SpnTCPPort);
    trigger->addStretch(1);
    grid->addWidget(new QLabel(QStringLiteral("External Trigger:"), page), row, 0);
    grid->addLayout(trigger, row++, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Block for:"), page), row, 0);
    grid->addWidget(Blocker, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Database Server:"), page), row, 0);
    grid->addWidget(server, row++, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Username:"), page), row, 0);
    grid->addWidget(user, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("Password:"), page), row, 2);
    grid->addWidget(password, row++, 3);
    grid->addWidget(new QLabel(QStringLiteral("Image Resize Mode:"), page), row, 0);
    grid->addWidget(cboImageResize, row++, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Flash Movie Quality:"), page), row, 0);
    grid->addWidget(cboFlashQuality, row++, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Quicktime Mode:"), page), row, 0);
    grid->addWidget(cboQuicktime, row++, 1, 1, 3);
    grid->addWidget(lblVideo, row, 0);
    grid->addWidget(dsVideo, row++, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("50% Transparency:"), page), row, 0);
    grid->addWidget(TransQuality, row++, 1, 1, 3);
    auto* checks = new QGridLayout;
    checks->setVerticalSpacing(2);
    const QList<QCheckBox*> boxes = {chkThreadded, chkHQTransitions, chkAutoUpdateVars, chkFastBlanking,
                                     chkVSYNC,     chkAntiAliased,   chkLowQualityGif};
    // Box i goes to row i / 2 and column i % 2. The seventh box (i = 6) lands in row 3, column 0,
    // which leaves row 3, column 1 for the button below; an eighth box would fall into the
    // button's cell.
    for (int i = 0; i < boxes.size(); ++i)
        checks->addWidget(boxes[i], i / 2, i % 2);
    checks->addWidget(btnEditVariables, 3, 1, Qt::AlignRight);
    grid->addLayout(checks, row++, 0, 1, 4);
    grid->addWidget(ErrorMsg, row++, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(row, 1);
    return page;
}

QWidget* TfrmEngineer::BuildProjectPage()
{
    auto* page = new QWidget;
    Project = Combo({}, QStringLiteral("Project"), page);
    ProjectPages = new QTabWidget(page);
    ProjectPages->setObjectName(QStringLiteral("ProjectPages"));

    auto* folders = new QWidget;
    MRoot = Edit(QStringLiteral("MRoot"), folders);
    Helpers = Edit(QStringLiteral("Helpers"), folders);
    ScriptsEdit = Edit(QStringLiteral("ScriptsEdit"), folders);
    auto* folderGrid = new QGridLayout(folders);
    folderGrid->setContentsMargins(8, 8, 8, 8);
    const struct {
        const char* caption;
        QLineEdit* edit;
        const char* title;
    } folderRows[] = {
        {"Media Root:", MRoot, "Please select a folder for the media root"},
        {"Helpers Folder:", Helpers, "Please select a folder for helpers"},
        {"Scripts Folder:", ScriptsEdit, "Please select a folder for scripts"},
    };
    int row = 0;
    for (const auto& f : folderRows) {
        QToolButton* browse = BrowseButton(folders);
        folderGrid->addWidget(new QLabel(QString::fromLatin1(f.caption), folders), row, 0);
        folderGrid->addWidget(f.edit, row, 1);
        folderGrid->addWidget(browse, row++, 2);
        // f refers into a table that is gone when this function returns, so the lambda takes its
        // own copies of the pointer and the title.
        QLineEdit* edit = f.edit;
        const QString title = QString::fromLatin1(f.title);
        connect(browse, &QToolButton::clicked, this, [this, edit, title] { BrowseFolder(edit, title); });
    }
    folderGrid->setRowStretch(row, 1);

    auto* screens = new QWidget;
    // In these modes and in StartupShow index 0 stands for a file and 1 for a page, but index 2
    // differs: disabled here, a script there. Browse() reads 2 as a script, which holds because
    // ModesInLine() switches off the browse buttons of these two modes at index 2.
    const QStringList screenModes = {QStringLiteral("Show Graphic/Flash File:"), QStringLiteral("Show Page with Page ID:"),
                                     QStringLiteral("Disabled")};
    StartupShow = Combo({QStringLiteral("Show Graphic/Flash File:"), QStringLiteral("Show Page with Page ID:"),
                         QStringLiteral("Run and Loop Script:")},
                        QStringLiteral("StartupShow"), screens);
    StartupBox = Edit(QStringLiteral("StartupBox"), screens);
    OutOfOrderValue = Edit(QStringLiteral("OutOfOrderValue"), screens);
    NoPageMode = Combo(screenModes, QStringLiteral("NoPageMode"), screens);
    PageNotFoundValue = Edit(QStringLiteral("PageNotFoundValue"), screens);
    PageNotFoundTime = Spin(1, 255, QStringLiteral("PageNotFoundTime"), screens);
    StillThereMode = Combo(screenModes, QStringLiteral("StillThereMode"), screens);
    StillThereValue = Edit(QStringLiteral("StillThereValue"), screens);
    AreyouStillThereTime = Spin(1, 255, QStringLiteral("AreyouStillThereTime"), screens);
    TranTime = Spin(100, 100000, QStringLiteral("TranTime"), screens);
    ScanSound = Edit(QStringLiteral("ScanSound"), screens);
    chkScanSoundAlways = Check(QStringLiteral("Play Barcode Scan Sound on Page Change"), QStringLiteral("chkScanSoundAlways"), screens);
    btnRestartMaster = new QPushButton(QStringLiteral("Restart Master Script"), screens);
    btnRestartMaster->setObjectName(QStringLiteral("btnRestartMaster"));
    btnStartup = BrowseButton(screens);
    QToolButton* btnOutOfOrder = BrowseButton(screens);
    btnPageNotFound = BrowseButton(screens);
    btnStillThere = BrowseButton(screens);
    QToolButton* btnScanSound = BrowseButton(screens);

    auto* grid = new QGridLayout(screens);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setVerticalSpacing(3);
    row = 0;
    // Takes up two grid rows, the mode above and its value with the browse button below. row is
    // captured by reference, so the calls have to stay in the order in which the lines appear on
    // the page.
    auto modeRow = [&](const QString& caption, QComboBox* mode, QLineEdit* value, QToolButton* browse) {
        grid->addWidget(new QLabel(caption, screens), row, 0);
        grid->addWidget(mode, row++, 1, 1, 3);
        grid->addWidget(value, row, 1, 1, 2);
        grid->addWidget(browse, row++, 3);
    };
    modeRow(QStringLiteral("On Startup:"), StartupShow, StartupBox, btnStartup);
    grid->addWidget(new QLabel(QStringLiteral("On Out Of Order Show:"), screens), row, 0);
    grid->addWidget(OutOfOrderValue, row, 1, 1, 2);
    grid->addWidget(btnOutOfOrder, row++, 3);
    auto timeRow = [&](QSpinBox* spin, const QString& unit) {
        auto* line = new QHBoxLayout;
        line->setSpacing(kUnitGap);
        line->addWidget(new QLabel(QStringLiteral("Time:"), screens));
        line->addWidget(spin);
        line->addWidget(new QLabel(unit, screens));
        line->addStretch(1);
        grid->addLayout(line, row++, 1, 1, 3);
    };
    modeRow(QStringLiteral("On Page Not Found:"), NoPageMode, PageNotFoundValue, btnPageNotFound);
    timeRow(PageNotFoundTime, QStringLiteral("secs"));
    modeRow(QStringLiteral("On Are You Still There:"), StillThereMode, StillThereValue, btnStillThere);
    timeRow(AreyouStillThereTime, QStringLiteral("secs"));
    auto* tran = new QHBoxLayout;
    tran->setSpacing(kUnitGap);
    tran->addWidget(TranTime);
    tran->addWidget(new QLabel(QStringLiteral("milliseconds"), screens));
    tran->addStretch(1);
    grid->addWidget(new QLabel(QStringLiteral("Transition Time:"), screens), row, 0);
    grid->addLayout(tran, row++, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Barcode Scan Sound:"), screens), row, 0);
    grid->addWidget(ScanSound, row, 1, 1, 2);
    grid->addWidget(btnScanSound, row++, 3);
    grid->addWidget(chkScanSoundAlways, row, 0, 1, 2);
    grid->addWidget(btnRestartMaster, row++, 2, 1, 2, Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(row, 1);

    ProjectPages->addTab(folders, QStringLiteral("Project Folders"));
    ProjectPages->addTab(screens, QStringLiteral("Screens and Pages"));

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Active Project:"), page));
    top->addWidget(Project, 1);
    layout->addLayout(top);
    layout->addWidget(ProjectPages, 1);

    // The mode is read at the moment of the click, so the browse button follows the choice made
    // last. The out-of-order screen has no mode box and passes 0, a file.
    connect(btnStartup, &QToolButton::clicked, this, [this] { Browse(StartupBox, StartupShow->currentIndex()); });
    connect(btnOutOfOrder, &QToolButton::clicked, this, [this] { Browse(OutOfOrderValue, 0); });
    connect(btnPageNotFound, &QToolButton::clicked, this, [this] { Browse(PageNotFoundValue, NoPageMode->currentIndex()); });
    connect(btnStillThere, &QToolButton::clicked, this, [this] { Browse(StillThereValue, StillThereMode->currentIndex()); });
    connect(btnScanSound, &QToolButton::clicked, this,
            [this] { BrowseFile(ScanSound, QStringLiteral("WAVE Files (*.wav);;All Files (*)")); });
    return page;
}

// Qt raises these change signals for values set by code as well as by a person. ProjectChange()
// and MRootChange() therefore return early while filling_ is set, and a handler that must run
// after a fill is called by hand.
void TfrmEngineer::Connect()
{
    connect(scanmode, &QComboBox::currentIndexChanged, this, [this] { scanmodeChange(); });
    connect(chkPassProtect, &QCheckBox::toggled, this, [this](bool on) { SetEnabledLook(txtPass, on); });
    connect(chkAllScreens, &QCheckBox::toggled, this, [this](bool on) { ScrOn->setEnabled(!on); });
    connect(Project, &QComboBox::currentIndexChanged, this, [this] { ProjectChange(); });
    for (QLineEdit* e : {MRoot, Helpers, ScriptsEdit, StartupBox, OutOfOrderValue, PageNotFoundValue, StillThereValue, ScanSound})
        connect(e, &QLineEdit::textChanged, this, [this] { MRootChange(); });
    for (QComboBox* c : {StartupShow, NoPageMode, StillThereMode})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { MRootChange(); });
    for (QSpinBox* s : {PageNotFoundTime, AreyouStillThereTime, TranTime})
        connect(s, &QSpinBox::valueChanged, this, [this] { MRootChange(); });
    connect(chkScanSoundAlways, &QCheckBox::toggled, this, [this] { MRootChange(); });
    connect(SpeedButton1, &QPushButton::clicked, this, &TfrmEngineer::SpeedButton1Click);
    connect(btnEditVariables, &QPushButton::clicked, this, [this] {
        TfrmLocalVariablesEditor editor(this);
        editor.ShowModal();
    });
    connect(btnRestartMaster, &QPushButton::clicked, this, [this] {
        // One press is enough: the button stays off until MRootChange() sees another edit with the
        // script mode chosen.
        btnRestartMaster->setEnabled(false);
        if (settings_)
            settings_->SaveScriptPosition(0);
    });
    connect(btnUpdate, &QPushButton::clicked, this, [this] {
        // A removable medium "arrived": the control form looks for updates on it.
        if (settings_)
            settings_->Host().PostToControlWindow(settings_->ControlWindow, 0x0219);
    });
    connect(Pages, &QTabWidget::currentChanged, this, [this] { PageChanged(); });
    // A changed number replaces the out-of-range value kept for that box. The signal also comes
    // from the setValue() in ShowValue(), so the value is kept after that call and not before it.
    for (QSpinBox* spin : {scanport, SpnTCPPort, Blocker, SpnMaxCacheMem, spnErrors})
        connect(spin, &QSpinBox::valueChanged, this, [this, spin] { unshown_.erase(spin); });
}

// Shows a stored number without losing one the box cannot display. Blocker accepts 500 to 100000:
// a stored 200 appears as 500 while unshown_ keeps 200, and OK writes 200 back if the box is left
// alone. Once the engineer picks 600, the kept value is dropped and 600 is saved.
void TfrmEngineer::ShowValue(QSpinBox* spin, int value)
{
    // Comes first, because the valueChanged it may raise erases the box's entry in unshown_; an
    // entry made earlier would be lost.
    spin->setValue(value);
    if (value < spin->minimum() || value > spin->maximum())
        unshown_[spin] = value;
    else
        unshown_.erase(spin);
}

// The counterpart of ShowValue(), used by SaveTo(): the kept out-of-range value if there is one,
// else what the box shows.
int TfrmEngineer::ValueOf(const QSpinBox* spin) const
{
    const auto kept = unshown_.find(spin);
    return kept != unshown_.end() ? kept->second : spin->value();
}

// Captions count from 1 and stored screen numbers from 0, so "Monitor 1" is screen 0. clear() also
// drops the selection, so a call after LoadFrom() would lose the loaded screen.
void TfrmEngineer::SetMonitorCount(int count)
{
    ScrOn->clear();
    for (int i = 1; i <= count; ++i)
        ScrOn->addItem(QStringLiteral("Monitor ") + QString::number(i));
}

// Fills the controls of the first two pages and the logging controls. The address of s is kept for
// the log, the script position and the message to the control window, so s must outlive the form.
void TfrmEngineer::LoadFrom(tAppSettings& s)
{
    settings_ = &s;
    const int monitors = ScrOn->count();
    // Wraps the stored number into the monitors present. With two monitors, screen 3 selects index
    // 1, and -1 gives (-1 + 2) % 2 = 1 as well; the added count is needed because % keeps the sign
    // in C++. With no monitors nothing is selected.
    ScrOn->setCurrentIndex(monitors > 0 ? ((s.screen % monitors) + monitors) % monitors : -1);
    MasterL->setValue(s.VolumeLeft);
    MasterR->setValue(s.VolumeRight);
    chkLowQualityGif->setChecked(s.LowQualityGifMode);
    // setText() does not pass through the validator, so the at signs are taken out here and the
    // text is cut to the field's 64 characters. On a commissioned screen the field is disabled and
    // stays as it is.
    if (LocationName->isEnabled())
        LocationName->setText(QString(s.Location).remove(u'@').left(64));
    scanmode->setCurrentIndex(int(s.TriggerMode));
    // setCurrentIndex() is silent when the index does not change, as with a stored mode of None on
    // a new form, so the port controls are brought into line by hand.
    scanmodeChange();
    ShowValue(scanport, s.barcodeport);
    ShowValue(SpnTCPPort, s.barcodeporttcp);
    ShowValue(Blocker, s.BarcodeBlock);
    server->setText(s.mysqlserver);
    user->setText(s.mysqluser);
    password->setText(s.mysqlpass);
    dsVideo->setCurrentIndex(s.dshowVMR);
    chkAutoUpdateVars->setChecked(s.AutoUpdateVariableText);
    chkVSYNC->setChecked(s.UseVSYNC);
    chkCacheVLNs->setChecked(s.CacheVLNs);
    chkAntiAliased->setChecked(s.AntiAliasedShapes);
    chkRemote->setChecked(s.UseRemoteDebugging);
    chkDebug->setChecked(s.ShowDebugWindow);
    ActiveProjectID = s.project;
    cboImageResize->setCurrentIndex(s.fastresize);
    cboFlashQuality->setCurrentIndex(s.FlashQuality);
    // Two stored flags share one list: Percent50Allowed off is entry 0 whatever TransQuality says;
    // with it on, TransQuality picks between 1 (low) and 2 (high).
    TransQuality->setCurrentIndex(!s.Percent50Allowed ? 0 : s.TransQuality ? 2 : 1);
    chkThreadded->setChecked(s.Threadded);
    chkHQTransitions->setChecked(s.HighQualityTransitions);
    chkFastBlanking->setChecked(s.UseFastBlanking);
    ShowValue(spnErrors, s.MaxPageErrorsInARow);
    chkAero->setChecked(s.DisableAero);
    cboLogMode->setCurrentIndex(s.logginglevel);
    chkAllScreens->setChecked(s.allscreens);
    // Set outright, because toggled is raised on a change only and the box may already have had
    // the loaded state.
    ScrOn->setEnabled(!s.allscreens);
    chkPassProtect->setChecked(s.escpassprotect);
    txtPass->setText(s.escpass);
    SetEnabledLook(txtPass, s.escpassprotect);
    ShowValue(SpnMaxCacheMem, s.MaxCacheMem);
    cboQuicktime->setCurrentIndex(s.qtactivex ? 1 : 0);
    // Kept for PageChanged(), which brings up the player page with this text when the form is
    // first shown.
    ShowStartupError = s.StartupError;
    StartupErrorText = s.StartupErrorText;
}

// Writes the controls back; RunEngineerForm() calls it after OK. The project's own fields are not
// among them, since those are saved to the database by btnOkClick().
void TfrmEngineer::SaveTo(tAppSettings& s) const
{
    // A list with no selection gives -1, for example after loading a number for which it has no
    // entry. Here and for the lists below, max() stores 0 in that case.
    s.screen = std::max(ScrOn->currentIndex(), 0);
    s.VolumeLeft = MasterL->value();
    s.VolumeRight = MasterR->value();
    s.LowQualityGifMode = chkLowQualityGif->isChecked();
    if (LocationName->isEnabled())
        s.Location = LocationName->text();
    // The clamp keeps the cast within the four modes, so -1 from an empty selection becomes 0.
    s.TriggerMode = tTriggerMode(std::clamp(scanmode->currentIndex(), 0, 3));
    s.barcodeport = ValueOf(scanport);
    s.barcodeporttcp = ValueOf(SpnTCPPort);
    s.BarcodeBlock = ValueOf(Blocker);
    s.mysqlserver = server->text();
    s.mysqluser = user->text();
    s.mysqlpass = password->text();
    s.dshowVMR = std::max(dsVideo->currentIndex(), 0);
    s.AutoUpdateVariableText = chkAutoUpdateVars->isChecked();
    s.UseVSYNC = chkVSYNC->isChecked();
    s.CacheVLNs = chkCacheVLNs->isChecked();
    s.AntiAliasedShapes = chkAntiAliased->isChecked();
    s.UseRemoteDebugging = chkRemote->isChecked();
    s.ShowDebugWindow = chkDebug->isChecked();
    // Holds the project picked last. With no database or no projects, ProjectChange() never
    // replaced the loaded id, so the stored project is kept.
    s.project = ActiveProjectID;
    s.fastresize = std::max(cboImageResize->currentIndex(), 0);
    s.FlashQuality = std::max(cboFlashQuality->currentIndex(), 0);
    // The reverse of the mapping in LoadFrom(): entry 0 stores false and false, entry 1 false and
    // true, entry 2 true and true, for TransQuality and Percent50Allowed in that order.
    s.TransQuality = TransQuality->currentIndex() == 2;
    s.Percent50Allowed = TransQuality->currentIndex() > 0;
    s.Threadded = chkThreadded->isChecked();
    s.HighQualityTransitions = chkHQTransitions->isChecked();
    s.UseFastBlanking = chkFastBlanking->isChecked();
    s.MaxPageErrorsInARow = ValueOf(spnErrors);
    s.DisableAero = chkAero->isChecked();
    s.logginglevel = std::max(cboLogMode->currentIndex(), 0);
    s.allscreens = chkAllScreens->isChecked();
    s.escpassprotect = chkPassProtect->isChecked();
    s.escpass = txtPass->text();
    s.MaxCacheMem = ValueOf(SpnMaxCacheMem);
    s.qtactivex = cboQuicktime->currentIndex() == 1;
}

void TfrmEngineer::showEvent(QShowEvent* event)
{
    TVorlaneForm::showEvent(event);
    // The player hides the pointer while pages play; the engineer needs it while the form is up.
    if (!pointerShown_) {
        // The flag pairs one push on the cursor stack with one pop. A show event can come again
        // without a hide in between, as when a minimised window is restored, and a second push
        // would leave the arrow behind.
        pointerShown_ = true;
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    if (!Initialised)
        FormShow();
    raise();
}

void TfrmEngineer::hideEvent(QHideEvent* event)
{
    TVorlaneForm::hideEvent(event);
    // Gives the player its own pointer state back; the destructor finds the flag cleared and does
    // not pop a second time.
    if (pointerShown_) {
        pointerShown_ = false;
        QApplication::restoreOverrideCursor();
    }
}

// The work of the first show: clock pickers, projects and the message window. It waits until then
// because the login fields and ActiveProjectID are filled by LoadFrom() after construction.
void TfrmEngineer::FormShow()
{
    if (Initialised)
        return;
    // Set before the work starts, so a show event arriving meanwhile does not begin it again.
    Initialised = true;
    // With the volume under remote control the sliders are for reading only; they keep the loaded
    // levels, and OK stores those unchanged.
    if (RegistryBool(QStringLiteral("RemoteVolumeControlEnabled"), false)) {
        lblExtMain->show();
        MasterL->setEnabled(false);
        MasterR->setEnabled(false);
    }
    // Shown in the form's TimeZone, the zone in which SpeedButton1Click() reads the pickers again,
    // so an hour means the same both ways.
    const QDateTime now = QDateTime::currentDateTime().toTimeZone(TimeZone);
    DatePick->setDate(now.date());
    TimePick->setTime(now.time());
    // Read back from the pickers and not from now, so that ClockPickChanged() compares like with
    // like.
    shownDate_ = DatePick->date();
    shownTime_ = TimePick->time();
    setWindowTitle(QStringLiteral("Vorlane Settings"));
    scanmodeChange();

    // The projects of the database shown on the form.
    filling_ = true;
    Project->clear();
    // Logs in with what the fields hold. If there is no SQL session, ProjectList stays empty, and
    // the loops over it here and in btnOkClick() do nothing.
    ProjectSession = std::make_unique<tVorlaneSession>(server->text(), user->text(), password->text());
    if (ProjectSession->GetSQLSession()) {
        // The list becomes the form's own, so that the destructor can free it ahead of the session
        // it works on.
        if (tVorlaneProjectList* list = ProjectSession->GetProjectList())
            ProjectList = ProjectSession->TakeOver(list);
    }
    int select = -1;
    for (int i = 0; ProjectList && i < ProjectList->Count(); ++i) {
        const tVorlaneProject* p = ProjectList->GetItem(i);
        Project->addItem(p->name, p->id);
        if (p->id == ActiveProjectID)
            select = i;
    }
    // A stored project that no longer exists falls back to the first one. With projects 3 and 5
    // and a stored 9, index 0 is chosen, ProjectChange() sets ActiveProjectID to 3, and OK stores
    // 3.
    if (select < 0 && Project->count() > 0)
        select = 0;
    Project->setCurrentIndex(select);
    filling_ = false;
    changed_.clear();
    Pages->setTabVisible(kMasterSlavePage, false);
    Pages->setTabVisible(kPluginsPage, false);
    // The selection above was made while filling_ was set, so its signal did nothing; this call
    // loads the project into the page.
    ProjectChange();
    changed_.clear();
    // Opening the form does not have to change the tab, so no signal can be counted on to bring up
    // the page with a startup error.
    PageChanged();

    // Once the form is up, other programs (and the tests) reach it as they would reach a dialog's
    // window: WM_CLOSE cancels, WM_COMMAND with IDOK or IDCANCEL presses that button.
    window_ = std::make_unique<win::MessageWindow>(
        QStringLiteral("TfrmEngineer"), QStringLiteral("Vorlane Settings"), true,
        [this](win::HWND, win::UINT msg, win::WPARAM w, win::LPARAM) -> win::LRESULT {
            // The message window lives as long as the form object, so messages arriving while the
            // form is hidden are ignored.
            if (!isVisible())
                return 0;
            // The low 16 bits of a WM_COMMAND's first parameter hold the button's id and the high
            // ones a notification code: 0x00010002 & 0xFFFF is 2, IDCANCEL. The action is queued,
            // so the sender gets its answer before the form ends or starts saving projects.
            if (msg == win::WM_CLOSE || (msg == kWmCommand && (w & 0xFFFF) == win::WPARAM(platform::IDCANCEL)))
                QMetaObject::invokeMethod(this, [this] { done(mrCancel); }, Qt::QueuedConnection);
            else if (msg == kWmCommand && (w & 0xFFFF) == win::WPARAM(platform::IDOK))
                QMetaObject::invokeMethod(this, [this] { btnOkClick(); }, Qt::QueuedConnection);
            return 0;
        });
}

// Finds the project by the id stored with the list entry. The pointer belongs to ProjectList and
// must not be kept beyond it; without a list, a selection or a match the result is null, which the
// callers check.
tVorlaneProject* TfrmEngineer::SelectedProject() const
{
    if (!ProjectList || Project->currentIndex() < 0)
        return nullptr;
    const int id = Project->currentData().toInt();
    for (int i = 0; i < ProjectList->Count(); ++i)
        if (ProjectList->GetItem(i)->id == id)
            return ProjectList->GetItem(i);
    return nullptr;
}

// Loads the chosen project into the page. Edits to the project shown before are already in its
// object, so switching away loses nothing: coming back shows them, and OK saves both projects.
void TfrmEngineer::ProjectChange()
{
    if (filling_)
        return;
    tVorlaneProject* p = SelectedProject();
    if (!p)
        return;
    ActiveProjectID = p->id;
    // Filling the controls is not a change of the project.
    filling_ = true;
    // The folders as the project stores them, as the editor's project form shows them: what is
    // typed here is what the project keeps.
    MRoot->setText(p->media);
    Helpers->setText(p->helpers);
    ScriptsEdit->setText(p->scripts);
    // Without the clamp a stored mode outside the list would leave no entry selected; a 7 selects
    // entry 2. The other two mode lists are treated alike.
    StartupShow->setCurrentIndex(std::clamp(p->startmode, 0, 2));
    StartupBox->setText(p->startstr);
    OutOfOrderValue->setText(p->ooostr);
    NoPageMode->setCurrentIndex(std::clamp(p->nopagemode, 0, 2));
    PageNotFoundValue->setText(p->nopagestr);
    PageNotFoundTime->setValue(p->pagenotfoundtime);
    StillThereMode->setCurrentIndex(std::clamp(p->stilltheremode, 0, 2));
    StillThereValue->setText(p->stilltherestr);
    AreyouStillThereTime->setValue(p->stilltheretime);
    TranTime->setValue(p->transtime);
    ScanSound->setText(p->scansound);
    chkScanSoundAlways->setChecked(p->scansoundalways);
    filling_ = false;
    // Called by hand because MRootChange(), which otherwise does this, returned early during the
    // fill.
    ModesInLine();
}

// Lets the value, browse button and time of a mode be used for a file (0) or a page (1) and
// switches them off for Disabled (2). It touches enabled states and visibility but no values, so a
// text entered earlier survives a spell in Disabled.
void TfrmEngineer::ModesInLine()
{
    const bool noPage = NoPageMode->currentIndex() < 2;
    // The list's type is spelled out because the three pointers have different types and braces
    // alone would not deduce a common one.
    for (QWidget* w : std::initializer_list<QWidget*>{PageNotFoundValue, btnPageNotFound, PageNotFoundTime})
        SetEnabledLook(w, noPage);
    const bool stillThere = StillThereMode->currentIndex() < 2;
    for (QWidget* w : std::initializer_list<QWidget*>{StillThereValue, btnStillThere, AreyouStillThereTime})
        SetEnabledLook(w, stillThere);
    btnRestartMaster->setVisible(StartupShow->currentIndex() == 2);
}

// The common handler for the project fields. It copies all of them into the selected project, so
// it need not know which one changed. Nothing reaches the database before OK; after Cancel the
// edited objects go with the form.
void TfrmEngineer::MRootChange()
{
    if (filling_)
        return;
    ModesInLine();
    // An edit arms the restart button again after a press, or for the first time, as long as the
    // startup mode is the script.
    if (StartupShow->currentIndex() == 2 && !btnRestartMaster->isEnabled() && settings_)
        btnRestartMaster->setEnabled(true);
    tVorlaneProject* p = SelectedProject();
    if (!p)
        return;
    p->media = MRoot->text();
    p->helpers = Helpers->text();
    p->scripts = ScriptsEdit->text();
    p->startmode = StartupShow->currentIndex();
    p->startstr = StartupBox->text();
    p->ooostr = OutOfOrderValue->text();
    p->nopagemode = NoPageMode->currentIndex();
    p->nopagestr = PageNotFoundValue->text();
    p->pagenotfoundtime = PageNotFoundTime->value();
    p->stilltheremode = StillThereMode->currentIndex();
    p->stilltherestr = StillThereValue->text();
    p->stilltheretime = AreyouStillThereTime->value();
    p->transtime = TranTime->value();
    p->scansound = ScanSound->text();
    p->scansoundalways = chkScanSoundAlways->isChecked();
    // A set, so typing twenty letters still leads to one save. Typing the old text back does not
    // remove the mark.
    changed_.insert(p->id);
}

// For the serial port the COM number is usable, for TCP/IP the TCP port takes its place, and for
// None and Keyboard the COM number stays visible but disabled.
void TfrmEngineer::scanmodeChange()
{
    const int mode = scanmode->currentIndex();
    // Also enabled in mode 3, where it is hidden, because lblPort takes its enabled state from it
    // below and would otherwise be grey beside the TCP port.
    scanport->setEnabled(mode == 2 || mode == 3);
    SpnTCPPort->setEnabled(mode == 3);
    SpnTCPPort->setVisible(mode == 3);
    scanport->setVisible(mode != 3);
    lblPort->setText(mode == 3 ? QStringLiteral("TCP Port:") : QStringLiteral("on COM:"));
    lblPort->setEnabled(scanport->isEnabled());
}

void TfrmEngineer::PageChanged()
{
    if (ShowStartupError) {
        // Without the blocker, the switch of page would raise currentChanged and run this method
        // again from within itself.
        const QSignalBlocker block(Pages);
        Pages->setCurrentIndex(kPlayerPage);
        ErrorMsg->setText(StartupErrorText);
    }
    if (Pages->currentIndex() == kRecentLogPage)
        LoadRecentLog();
}

// Read afresh whenever the log page comes up. A line gets 20 in front and its bars become spaces,
// so 26-02-28|10:15|Start would read 2026-02-28 10:15 Start. Before LoadFrom() there are no
// settings, and the page is empty.
void TfrmEngineer::LoadRecentLog()
{
    QStringList lines = settings_ ? settings_->RecentLogLines() : QStringList();
    for (QString& line : lines)
        line = QStringLiteral("20") + line.replace(u'|', u' ');
    RecentLog->setPlainText(lines.join(u'\n'));
    // Goes to the bottom so that the last lines are in view; it must follow setPlainText(), which
    // determines the maximum.
    RecentLog->verticalScrollBar()->setValue(RecentLog->verticalScrollBar()->maximum());
}

// Saves the marked projects under a covering panel and then ends the dialog. It serves the OK
// button as well as an IDOK message from another program.
void TfrmEngineer::btnOkClick()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    pnlSaving->setGeometry(rect());
    // Placed by hand, 20 pixels in from both sides and 30 below the middle: on a panel of 495 by
    // 443 that is x 20, y 251, width 455.
    savingBar_->setGeometry(20, pnlSaving->height() / 2 + 30, pnlSaving->width() - 40, 16);
    pnlSaving->show();
    pnlSaving->raise();
    savingBar_->SetActive(true);
    // The saves below hold up the event loop, so the panel would not be painted without this. User
    // input is left out, or a second click on OK could start the saving again inside the first.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    saved_.clear();
    QStringList failed;
    for (int i = 0; ProjectList && i < ProjectList->Count(); ++i) {
        tVorlaneProject* p = ProjectList->GetItem(i);
        // Projects nobody edited are not written, so this form does not put its older copy over
        // changes made to them elsewhere.
        if (!changed_.count(p->id))
            continue;
        // A failed save is noted and the loop goes on, so one bad project does not keep the others
        // from being saved.
        if (p->Save())
            saved_.insert(p->id);
        else
            failed << p->name + QStringLiteral(": ") + p->lastError;
    }
    changed_.clear();
    savingBar_->SetActive(false);
    pnlSaving->hide();
    // Taken off before the message box, which would otherwise be answered under a wait cursor.
    QApplication::restoreOverrideCursor();
    if (!failed.isEmpty())
        platform::MessageBox(this, QStringLiteral("These project settings could not be saved:\n") + failed.join(u'\n'),
                             QStringLiteral("Vorlane Settings"), platform::MB_OK | platform::MB_ICONWARNING);
    // Ends with mrOk even if a project failed, so that the machine's own settings are still stored
    // by RunEngineerForm().
    done(mrOk);
}

// Takes the picked hour and minute as local time in zone, with the seconds at zero. In a zone two
// hours ahead of UTC, 14:30 gives 12:30 UTC. If the zone or the resulting moment is invalid, the
// picked digits are taken as UTC themselves.
QDateTime TfrmEngineer::LocalPickToUtc(const QDate& date, const QTime& time, const QTimeZone& zone)
{
    const QTime whole(time.hour(), time.minute(), 0, 0);
    const QDateTime local(date, whole, zone);
    if (local.isValid() && zone.isValid())
        return local.toUTC();
    return QDateTime(date, whole, QTimeZone::utc());
}

// Compares hours and minutes, the part the picker displays, and ignores the seconds it still holds
// from the moment of opening. Before FormShow() has recorded a date, the pick counts as changed.
bool TfrmEngineer::ClockPickChanged() const
{
    const QTime time = TimePick->time();
    return !shownDate_.isValid() || DatePick->date() != shownDate_ || time.hour() != shownTime_.hour()
           || time.minute() != shownTime_.minute();
}

void TfrmEngineer::SpeedButton1Click()
{
    // The pickers show whole minutes of the moment the form came up: set from them unchanged,
    // the clock would go back by the seconds of that minute and by however long the form has
    // been open. Only a date or time the engineer changed is set.
    if (!ClockPickChanged()) {
        platform::MessageBox(this, QStringLiteral("The date and time shown were not changed: the clock is left as it is."),
                             QStringLiteral("Date and Time"), platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    const QDateTime utc = LocalPickToUtc(DatePick->date(), TimePick->time(), TimeZone);
    // The answer box is the form's own child, so it comes up over the form without the form
    // leaving its place on top (changing a shown window's flags would hide and close it).
    QString error;
    // An empty SetClock counts as a failure, so the engineer gets the error box and the remembered
    // pick stays as it was.
    const bool ok = SetClock && SetClock(utc, error);
    if (ok) {
        // What is shown is now the clock's: pressed again unchanged, it is not set again.
        shownDate_ = DatePick->date();
        shownTime_ = TimePick->time();
    }
    if (ok)
        platform::MessageBox(this, QStringLiteral("Date and Time have been set"), QStringLiteral("Date and Time"),
                             platform::MB_OK | platform::MB_ICONINFORMATION);
    else
        platform::MessageBox(this, QStringLiteral("Error setting date and time, you do not have sufficiant privileges..."),
                             QStringLiteral("Date and Time"), platform::MB_OK | platform::MB_ICONWARNING);
}

// Opens the chooser that fits the mode: 0 a file, 1 a page, 2 a script. Setting the target's text
// raises textChanged, so MRootChange() stores the choice in the project; a cancelled chooser
// changes nothing.
void TfrmEngineer::Browse(QLineEdit* target, int mode)
{
    if (mode == 0) {
        BrowseFile(target, QStringLiteral("Graphics Files (*.png *.jpg *.jpeg *.bmp *.swf);;All Files (*)"));
        return;
    }
    if (mode > 2)
        return;
    // The dialogs open over the form, as its children: hiding a modal form would end it.
    tVorlaneProject* p = SelectedProject();
    TPageScriptPick pick(this);
    // False means mode 1, a page. The pick runs on the form's own session, or on null when there
    // is none, and falls back to ActiveProjectID when no project is selected.
    const bool scripts = mode == 2;
    // The folder as typed: a relative one lies in the program folder, wherever the player started.
    if (pick.Execute(ProjectSession ? ProjectSession->GetSQLSession() : nullptr,
                     platform::StoredFolderPath(ScriptsEdit->text()), scripts,
                     p ? p->id : ActiveProjectID))
        target->setText(pick.SelectedText);
}

void TfrmEngineer::BrowseFolder(QLineEdit* target, const QString& title)
{
    const QString start = platform::ChooserFolder(platform::StoredPath(target->text()), true,
                                                  platform::StoredFolderPath(MRoot->text()));
    const QString folder = QFileDialog::getExistingDirectory(this, title, start);
    // An empty result means the chooser was cancelled, and the old folder stays. A chosen one gets
    // its closing slash before it reaches the project through textChanged.
    if (!folder.isEmpty())
        target->setText(WithTrailingSlash(folder));
}

void TfrmEngineer::BrowseFile(QLineEdit* target, const QString& filter)
{
    // The file as the player finds it; with none yet, the media folder (else the program folder),
    // never the working directory the player happened to start in.
    const QString media = platform::StoredFolderPath(MRoot->text());
    const QString start = platform::ChooserFolder(platform::ResolveFileName(media, target->text()), false, media);
    const QString file = QFileDialog::getOpenFileName(this, QString(), start, filter);
    if (!file.isEmpty())
        target->setText(file);
}

// Returning true ends the handling of the double-click here; other events go on to the base class.
// The controls then stay visible for as long as the form lives.
bool TfrmEngineer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == pnlBottomLeft && event->type() == QEvent::MouseButtonDblClick) {
        pnlDebug->show();
        return true;
    }
    return TVorlaneForm::eventFilter(watched, event);
}

// Runs the dialog once and returns whether it ended with OK. On Cancel the controls are not copied
// to settings, but what the buttons did at once, such as setting the clock, stands. The debug
// window is brought into line in both cases, from the new settings after OK and from the old ones
// after Cancel.
bool RunEngineerForm(tAppSettings& settings)
{
    TfrmEngineer form;
    form.LoadFrom(settings);
    const bool ok = form.ShowModal() == mrOk;
    if (ok)
        form.SaveTo(settings);
    // The debug option opens the window (again, when a person closed it); turned off, it closes it.
    if (settings.ShowDebugWindow)
        OpenDebugWindow(settings);
    else
        settings.FreeDebugWindow();
    return ok;
}
