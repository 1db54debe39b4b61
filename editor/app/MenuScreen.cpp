#include "editor/app/MenuScreen.h"

#include "core/controls/forms/ControlTypes.h"
#include "core/controls/devices/SerialBarcode.h"
#include "core/controls/forms/VorlaneButton.h"
#include "core/controls/forms/WindowsWaitingGradient.h"
#include "core/controls/dialogs/frmMenuDialog.h"
#include "core/controls/dialogs/frmUserLoginDialog.h"
#include "core/model/base/DatabaseSyncDBEngine.h"
#include "core/model/records/UserSettings.h"
#include "core/model/records/VorlaneProject.h"
#include "core/model/base/WinSvcHelper.h"
#include "core/model/base/vorlanedb.h"
#include "core/net/sqlObjects.h"
#include "editor/app/IntroMovie.h"
#include "editor/app/ProjectListing.h"
#include "editor/app/ScreenParts.h"
#include "editor/app/SizingStrip.h"
#include "editor/library/EditorSettings.h"
#include "editor/library/FileAssociations.h"
#include "editor/library/dialogs/VorlaneEditorSettings.h"
#include "editor/library/project/ProjED.h"
#include "editor/pages/ProdListEditor.h"
#include "platform/gui/MessageBox.h"
#include "platform/files/Paths.h"
#include "platform/process/Process.h"
#include "platform/flash/ShockwaveFlash.h"
#include "player/feeds/VorlaneRSSInterface.h"
#include "editor/library/launcher/PagePreview.h"

#include <QApplication>
#include <QFontMetrics>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QHeaderView>
#include <QListWidget>
#include <QTreeWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScopeGuard>
#include <QTimer>

namespace {

constexpr int kWidth = 800;
constexpr int kHeaderHeight = 204;
constexpr int kFadeMs = 200;
constexpr int kIntroWaitMs = 6000;
constexpr int kRunDelayMs = 50;
constexpr int kButtonHeight = 48;  // one band of the button face
constexpr int kButtonMargin = 8;
constexpr int kButtonRowGap = 6;
constexpr int kBottomAreaHeight = 2 * kButtonMargin + 2 * kButtonHeight + kButtonRowGap;
constexpr qreal kDisabledOpacity = 0.35;
constexpr int kSizingStripHeight = 4;


QElapsedTimer& Clock()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock;
}

// The header picture: a dark band with the product's name.
QImage MakeHeaderPicture()
{
    QImage image = GradientBand({kWidth, kHeaderHeight - 40}, QColor(52, 58, 72), QColor(14, 16, 22), true)
                       .copy(0, 0, kWidth, kHeaderHeight);
    QPainter p(&image);
    p.fillRect(QRect(0, kHeaderHeight - 40, kWidth, 40), QColor(6, 6, 6));
    QFont title(QStringLiteral("Times New Roman"));
    title.setPixelSize(54);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(24, 30, 600, 70), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vorlane"));
    QFont sub(QStringLiteral("Arial"));
    sub.setPixelSize(20);
    p.setFont(sub);
    p.setPen(QColor(190, 190, 200));
    p.drawText(QRect(28, 100, 600, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Database Editor"));
    return image;
}

// The two project icons: the ordinary one and the one of the kiosk product line.
QImage MakeProjectIcon(bool prefixed)
{
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor body = prefixed ? QColor(60, 150, 90) : QColor(70, 110, 190);
    p.setPen(QPen(body.darker(150), 2));
    p.setBrush(body.lighter(130));
    p.drawRoundedRect(QRectF(6, 10, 30, 12), 3, 3);  // the folder's tab
    p.setBrush(body);
    p.drawRoundedRect(QRectF(4, 16, 56, 40), 4, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawRect(QRectF(14, 26, 36, 4));
    p.drawRect(QRectF(14, 34, 28, 4));
    if (prefixed) {
        p.setBrush(QColor(250, 220, 60));
        p.drawEllipse(QRectF(40, 38, 16, 16));
    }
    return image;
}

// A picture drawn stretched over a white 64 x 64 square.
QImage OnWhiteSquare(const QImage& picture)
{
    QImage square(64, 64, QImage::Format_RGB32);
    square.fill(Qt::white);
    QPainter p(&square);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(square.rect(), picture);
    return square;
}

TVorlaneButton* MakeButton(QWidget* parent, const QString& name, const QString& caption, QRect where)
{
    auto* b = new TVorlaneButton(parent);
    b->setObjectName(name);
    b->setGeometry(where);
    b->SetBitmapResourceName(QStringLiteral("BTN_BLANK"));
    // Light on the disabled face, which the screen fades back, so the caption still reads.
    b->SetDisabledFontColor(platform::RGB(220, 220, 220));
    b->SetCaption(caption);
    return b;
}

int DefaultProgramRunner(const QString& program, const QStringList& arguments, const QMap<QString, QString>& environment)
{
    platform::StartInfo start;
    start.program = program;
    start.arguments = arguments;
    start.workingFolder = QFileInfo(program).absolutePath();
    start.extraEnvironment = environment;
    const qint64 pid = platform::StartProcess(start);
    if (pid == 0)
        return -1;
    return platform::WaitForProcess(pid, -1, true);
}

}  // namespace

TMenuScreen::TMenuScreen(bool showHidden, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), showHidden_(showHidden), runner_(DefaultProgramRunner)
{
    setObjectName(QStringLiteral("MenuScreen"));
    setWindowTitle(QStringLiteral("Vorlane Database Editor"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(6, 6, 6));
    setPalette(pal);
    startup_ = new QTimer(this);
    startup_->setSingleShot(true);
    startup_->setInterval(kRunDelayMs);
    connect(startup_, &QTimer::timeout, this, &TMenuScreen::SysStartupTimer);

    ExtractIntroMovie();
    BuildControls();
    CreateIntro();
    RegisterFileAssociations();
    scriptEditor_ = platform::ExeFolder() + QStringLiteral("Scrivane");
    setMinimumSize(kWidth, 600);
    setMaximumWidth(kWidth);
    resize(kWidth, 600);
}

TMenuScreen::~TMenuScreen()
{
    FreeRunObjects();
}

QWidget* TMenuScreen::TopSizingStrip() const
{
    return topStrip_;
}

QWidget* TMenuScreen::BottomSizingStrip() const
{
    return bottomStrip_;
}

void TMenuScreen::BuildControls()
{
    header_ = new QLabel(this);
    header_->setObjectName(QStringLiteral("HeaderPanel"));
    header_->setGeometry(0, 0, kWidth, kHeaderHeight);
    header_->setPixmap(QPixmap::fromImage(MakeHeaderPicture()));
    header_->installEventFilter(this);
    lblProjects_ = new QLabel(QStringLiteral("Your Projects"), header_);
    lblProjects_->setObjectName(QStringLiteral("lblProjects"));
    QFont big(QStringLiteral("Arial"));
    big.setPixelSize(22);
    big.setBold(true);
    lblProjects_->setFont(big);
    lblProjects_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    lblProjects_->setGeometry(20, kHeaderHeight - 36, 300, 30);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("listProjects"));
    list_->setViewMode(QListView::IconMode);
    list_->setIconSize(QSize(64, 64));
    list_->setGridSize(QSize(140, 104));
    list_->setResizeMode(QListView::Adjust);
    list_->setMovement(QListView::Static);
    list_->setWordWrap(true);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setMouseTracking(true);
    list_->viewport()->setCursor(Qt::PointingHandCursor);
    list_->setStyleSheet(QStringLiteral(
        "QListWidget { background: rgb(24,24,28); color: white; border: 1px solid rgb(60,60,70); }"
        "QListWidget::item:hover { text-decoration: underline; }"
        "QListWidget::item:selected { background: rgb(150,30,30); color: white; }"));
    list_->hide();
    connect(list_, &QListWidget::itemSelectionChanged, this, &TMenuScreen::listProjectsSelectItem);
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { listProjectsDblClick(); });

    // The report view: the same projects as rows with their columns and small pictures.
    report_ = new QTreeWidget(this);
    report_->setObjectName(QStringLiteral("listProjectsReport"));
    report_->setHeaderLabels({QStringLiteral("Project Name"), QStringLiteral("Project ID"), QStringLiteral("GUID"),
                              QStringLiteral("Default Width"), QStringLiteral("Default Height"), QStringLiteral("Notes")});
    // The designed widths, widened where this system's font needs more for the heading.
    const int widths[] = {200, 80, 200, 80, 80};
    const QFontMetrics headingFont(report_->header()->font());
    for (int column = 0; column < 5; ++column)
        report_->setColumnWidth(column,
                                std::max(widths[column], headingFont.horizontalAdvance(report_->headerItem()->text(column)) + 16));
    report_->header()->setMinimumSectionSize(60);
    report_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // the columns fit the fixed width
    report_->header()->setStretchLastSection(true);
    report_->header()->setSectionsClickable(false);
    report_->setRootIsDecorated(false);
    report_->setUniformRowHeights(true);
    report_->setIconSize(QSize(16, 16));
    report_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    report_->setSelectionMode(QAbstractItemView::SingleSelection);
    report_->setSelectionBehavior(QAbstractItemView::SelectRows);
    report_->setMouseTracking(true);
    report_->viewport()->setCursor(Qt::PointingHandCursor);
    report_->setStyleSheet(QStringLiteral(
        "QTreeWidget { background: rgb(24,24,28); color: white; border: 1px solid rgb(60,60,70); }"
        "QTreeWidget::item:hover { text-decoration: underline; }"
        "QTreeWidget::item:selected { background: rgb(150,30,30); color: white; }"
        "QHeaderView::section { background: rgb(40,40,46); color: white; border: 0px; padding: 2px 4px; }"));
    report_->hide();
    connect(report_, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (syncingReport_)
            return;
        const QList<QTreeWidgetItem*> rows = report_->selectedItems();
        if (QListWidgetItem* item = rows.isEmpty() ? nullptr : ItemOfProject(rows.first()->data(0, RoleId).toInt()))
            item->setSelected(true);
        else
            list_->clearSelection();
    });
    connect(report_, &QTreeWidget::itemDoubleClicked, this, [this] { listProjectsDblClick(); });
    lblProjects_->installEventFilter(this);

    hideList_ = new QWidget(this);
    hideList_->setObjectName(QStringLiteral("pnlHideProjectList"));
    hideList_->setAutoFillBackground(true);
    QPalette dark = hideList_->palette();
    dark.setColor(QPalette::Window, QColor(16, 16, 18));
    hideList_->setPalette(dark);

    botarea_ = new QWidget(this);
    botarea_->setObjectName(QStringLiteral("botarea"));
    botarea_->installEventFilter(this);
    // The buttons take their face's full height, and the rows keep clear of the window's edge.
    const int w = 128, h = kButtonHeight, gap = 8;
    const auto at = [&](int column, int row) {
        return QRect(12 + column * (w + gap), kButtonMargin + row * (h + kButtonRowGap), w, h);
    };
    pages_ = MakeButton(botarea_, QStringLiteral("btnPageEditor"), QStringLiteral("&Pages..."), at(0, 0));
    scripts_ = MakeButton(botarea_, QStringLiteral("btnScriptEditor"), QStringLiteral("&Scripts..."), at(1, 0));
    preview_ = MakeButton(botarea_, QStringLiteral("btnPreviewProject"), QStringLiteral("&Preview..."), at(2, 0));
    edit_ = MakeButton(botarea_, QStringLiteral("btnEditProject"), QStringLiteral("&Edit"), at(3, 0));
    add_ = MakeButton(botarea_, QStringLiteral("btnAddProject"), QStringLiteral("&Add..."), at(0, 1));
    delete_ = MakeButton(botarea_, QStringLiteral("btnDeleteProject"), QStringLiteral("&Delete"), at(1, 1));
    settings_ = MakeButton(botarea_, QStringLiteral("btnSettings"), QStringLiteral("&Settings..."), at(2, 1));
    logOut_ = MakeButton(botarea_, QStringLiteral("btnLogOut"), QStringLiteral("&Log Out..."), at(3, 1));
    for (TVorlaneButton* b : {pages_, scripts_, preview_, edit_, add_, delete_, settings_, logOut_}) {
        // A command that cannot run now fades back: the face's own disabled band is lighter than
        // an enabled face on this dark screen and would look picked out instead.
        auto* dim = new QGraphicsOpacityEffect(b);
        b->setGraphicsEffect(dim);
        b->installEventFilter(this);
        b->setEnabled(false);
        dim->setOpacity(kDisabledOpacity);
    }
    connect(pages_, &TVorlaneButton::clicked, this, &TMenuScreen::btnPageEditorClick);
    connect(scripts_, &TVorlaneButton::clicked, this, &TMenuScreen::ScrEdClick);
    connect(preview_, &TVorlaneButton::clicked, this, &TMenuScreen::btnPreviewClick);
    connect(edit_, &TVorlaneButton::clicked, this, &TMenuScreen::btnEditClick);
    connect(add_, &TVorlaneButton::clicked, this, &TMenuScreen::btnAddClick);
    connect(delete_, &TVorlaneButton::clicked, this, &TMenuScreen::btnDeleteClick);
    connect(settings_, &TVorlaneButton::clicked, this, &TMenuScreen::btnSettingsClick);
    connect(logOut_, &TVorlaneButton::clicked, this, &TMenuScreen::btnLogOutClick);
    // A right click on a command that a double-click can run offers to make it the double-click.
    const std::pair<TVorlaneButton*, int> doubleClickable[] = {{pages_, 0}, {scripts_, 1}, {preview_, 4}, {edit_, 6}};
    for (const auto& [button, action] : doubleClickable) {
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(button, &QWidget::customContextMenuRequested, this, [this, action = action](const QPoint&) {
            if (!user_ || user_->ID <= 0)
                return;
            QMenu menu(this);
            const QAction* set = menu.addAction(QStringLiteral("Set as Project Double-Click Action"));
            if (menu.exec(QCursor::pos()) == set)
                SetDoubleClickAction(action);
        });
    }

    loggedIn_ = new QLabel(botarea_);
    loggedIn_->setObjectName(QStringLiteral("lblLoggedIn"));
    loggedIn_->setStyleSheet(QStringLiteral("color: rgb(200,200,200);"));
    loggedIn_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    loggedIn_->setGeometry(4 * (w + gap) + 16, 6, kWidth - (4 * (w + gap) + 16) - 12, 20);
    loggedIn_->installEventFilter(this);

    pleaseWait_ = new QWidget(this);
    pleaseWait_->setObjectName(QStringLiteral("pnlPleaseWait"));
    pleaseWait_->setAutoFillBackground(true);
    QPalette waitPal = pleaseWait_->palette();
    waitPal.setColor(QPalette::Window, QColor(30, 30, 34));
    pleaseWait_->setPalette(waitPal);
    pleaseWait_->resize(400, 84);
    auto* waitLabel = new QLabel(QStringLiteral("Please Wait..."), pleaseWait_);
    QFont waitFont(QStringLiteral("Arial"));
    waitFont.setPixelSize(20);
    waitFont.setBold(true);
    waitLabel->setFont(waitFont);
    waitLabel->setStyleSheet(QStringLiteral("color: white;"));
    waitLabel->setGeometry(16, 10, 368, 34);
    busyAnim_ = new TWindowsWaitingGradient(pleaseWait_);
    busyAnim_->setObjectName(QStringLiteral("busyAnim"));
    busyAnim_->SetStartColor(platform::TColor(0x000000));
    busyAnim_->SetEndColor(platform::TColor(0x0000FF));  // red, in the low byte
    busyAnim_->setGeometry(16, 54, 368, 14);
    pleaseWait_->hide();

    grey_ = new QLabel(this);
    grey_->setObjectName(QStringLiteral("GreyOverlay"));
    grey_->hide();
    fade_ = new QLabel(this);
    fade_->setObjectName(QStringLiteral("FadeOverlay"));
    fade_->setAttribute(Qt::WA_TransparentForMouseEvents);
    fade_->hide();

    close_ = MakeWindowButton(this, QStringLiteral("btnClose"), QStringLiteral("x"), QRect(kWidth - 26, 4, 22, 20));
    minimise_ = MakeWindowButton(this, QStringLiteral("btnMinimise"), QStringLiteral("_"), QRect(kWidth - 50, 4, 22, 20));
    connect(close_, &TVorlaneButton::clicked, this, &QWidget::close);
    connect(minimise_, &TVorlaneButton::clicked, this, &QWidget::showMinimized);

    introPanel_ = new QWidget(this);
    introPanel_->setObjectName(QStringLiteral("PanelIntro"));
    introPanel_->setGeometry(0, 0, kWidth, 600);
    introPanel_->hide();

    // The screen is sized by its top and bottom edges; its width is fixed.
    topStrip_ = new tSizingStrip(this, Qt::TopEdge, this);
    topStrip_->setObjectName(QStringLiteral("Label4"));
    bottomStrip_ = new tSizingStrip(this, Qt::BottomEdge, this);
    bottomStrip_->setObjectName(QStringLiteral("lblDrag"));
}

QString TMenuScreen::WantedIntroMovie()
{
    const QString path = ::IntroMoviePath();
    return EditorSettings().NewStartupAnim && QFileInfo(path).isFile() ? path : QString();
}

void TMenuScreen::CreateIntro()
{
    introMovie_ = WantedIntroMovie();
    if (introMovie_.isEmpty())
        return;
    // Takes the Ruffle page the program began warming at its start; no other page is kept warm
    // after it, since the intro is the editor's only movie of this screen.
    intro_ = new vln::flash::TShockwaveFlash(introPanel_);
    vln::flash::TShockwaveFlash::KeepWarmPage(false);
    intro_->setObjectName(QStringLiteral("IntroMovie"));
    intro_->setEnabled(false);
    intro_->setGeometry(0, 0, kWidth, 600);
    intro_->ScaleMode = 3;
    intro_->Loop = false;
}

void TMenuScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    FormShow();
}

void TMenuScreen::FormShow()
{
    shownAtMs_ = Clock().elapsed();
    pleaseWait_->move((width() - pleaseWait_->width()) / 2, (height() - pleaseWait_->height()) / 2);
    if (intro_) {
        // The movie's first call starts the run at once; a movie that cannot play does not hold
        // the screen up: the run starts as if there were no movie.
        const auto startNow = [this] {
            if (!introEnded_)
                StartRunSoon(0);
        };
        intro_->OnFSCommand = [startNow](vln::flash::TShockwaveFlash&, const QString&, const QString&) { startNow(); };
        intro_->OnFlashCall = [startNow](vln::flash::TShockwaveFlash&, const QString&) {
            startNow();
            return QString();
        };
        connect(intro_, &vln::flash::TShockwaveFlash::movieFailed, this, [this] {
            if (!introEnded_)
                StartRunSoon(kRunDelayMs);
        });
        if (intro_->SetMovie(introMovie_) && (intro_->FlashVersion() >> 16) >= 8) {
            introPanel_->show();
            introPanel_->raise();
            close_->raise();
            minimise_->raise();
            topStrip_->raise();
            StartRunSoon(kIntroWaitMs);
            return;
        }
        delete intro_;
        intro_ = nullptr;
    }
    StartRunSoon(kRunDelayMs);
}

void TMenuScreen::StartRunSoon(int delayMs)
{
    startup_->start(delayMs);
}

void TMenuScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int bottom = kBottomAreaHeight;
    botarea_->setGeometry(0, height() - bottom, width(), bottom);
    list_->setGeometry(10, kHeaderHeight + 6, width() - 20, height() - bottom - kHeaderHeight - 7);
    report_->setGeometry(list_->geometry());
    hideList_->setGeometry(list_->geometry());
    pleaseWait_->move(pleaseWait_->x(), (height() - pleaseWait_->height()) / 2);
    topStrip_->setGeometry(0, 0, width(), kSizingStripHeight);
    bottomStrip_->setGeometry(0, height() - kSizingStripHeight, width(), kSizingStripHeight);
    topStrip_->raise();
    bottomStrip_->raise();
}

void TMenuScreen::mousePressEvent(QMouseEvent* event)
{
    MoveWindowOnPress(this, event);
    QWidget::mousePressEvent(event);
}

bool TMenuScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (auto* b = qobject_cast<TVorlaneButton*>(watched)) {
        if (event->type() == QEvent::EnabledChange)
            if (auto* dim = qobject_cast<QGraphicsOpacityEffect*>(b->graphicsEffect()))
                dim->setOpacity(b->isEnabled() ? 1.0 : kDisabledOpacity);
        return QWidget::eventFilter(watched, event);
    }
    if (watched == lblProjects_ && event->type() == QEvent::MouseButtonDblClick) {
        ToggleView();
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress && !(watched == loggedIn_ && user_ && (user_->Rights & UserRights::ChangePw)))
        MoveWindowOnPress(this, static_cast<QMouseEvent*>(event));
    return QWidget::eventFilter(watched, event);
}

// ---- busy state and blends ---------------------------------------------------------------------

void TMenuScreen::SetBusy(bool busy)
{
    setEnabled(!busy);
    BeginFade();
    if (!introEnded_) {
        // The first busy state ends the intro: the movie can no longer start a run and keeps
        // playing in a strip at the top.
        introEnded_ = true;
        if (intro_) {
            intro_->OnFSCommand = nullptr;
            intro_->OnFlashCall = nullptr;
            introPanel_->resize(kWidth, 136);
        }
    }
    if (!busy)
        grey_->hide();
    pleaseWait_->setVisible(busy);
    if (busy)
        pleaseWait_->raise();
    busyAnim_->SetActive(busy);
    setEnabled(!busy);
    EndFade();
}

QImage TMenuScreen::BelowHeaderSnapshot()
{
    return grab(QRect(0, kHeaderHeight, width(), height() - kHeaderHeight)).toImage();
}

void TMenuScreen::BeginFade()
{
    if (!EditorSettings().SmoothAnim || fadePrepared_)
        return;
    fade_->setPixmap(QPixmap::fromImage(BelowHeaderSnapshot()));
    fadePrepared_ = true;
}

void TMenuScreen::EndFade()
{
    if (EditorSettings().SmoothAnim && fadePrepared_) {
        // The old picture lies on top and fades out over the new one.
        fade_->setGeometry(0, kHeaderHeight, width(), height() - kHeaderHeight);
        auto* opacity = new QGraphicsOpacityEffect(fade_);
        opacity->setOpacity(1.0);
        fade_->setGraphicsEffect(opacity);
        fade_->show();
        fade_->raise();
        auto* blend = new QPropertyAnimation(opacity, "opacity", fade_);
        blend->setDuration(kFadeMs);
        blend->setStartValue(1.0);
        blend->setEndValue(0.0);
        connect(blend, &QPropertyAnimation::finished, fade_, &QWidget::hide);
        blend->start(QAbstractAnimation::DeleteWhenStopped);
        ++fadeCount_;
    }
    fadePrepared_ = false;
}

void TMenuScreen::GrabAndGray()
{
    QImage picture = BelowHeaderSnapshot().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const int grey = (54 * qRed(line[x]) + 183 * qGreen(line[x]) + 18 * qBlue(line[x])) >> 8;
            line[x] = qRgb(grey, grey, grey);
        }
    }
    grey_->setGeometry(0, kHeaderHeight, width(), height() - kHeaderHeight);
    grey_->setPixmap(QPixmap::fromImage(picture));
    BeginFade();
    grey_->show();
    grey_->raise();
    EndFade();
}

void TMenuScreen::HideGreyOverlay()
{
    BeginFade();
    grey_->hide();
    EndFade();
}

// ---- the start-up run --------------------------------------------------------------------------

void TMenuScreen::Terminate()
{
    terminated_ = true;
    startup_->stop();
    SetBusy(false);
    close();
}

void TMenuScreen::FreeRunObjects()
{
    // The items point at the projects: they go with them.
    list_->clear();
    projects_.reset();
    user_.reset();
    reader_.reset();
    loginsSession_.reset();
    mainSession_.reset();
}

void TMenuScreen::SysStartupTimer()
{
    if (terminated_)
        return;
    startup_->stop();
    startup_->setInterval(kRunDelayMs);
    ++runs_;
    lastRunMs_ = Clock().elapsed() - shownAtMs_;
    SetBusy(true);
    FreeRunObjects();
    add_->setEnabled(false);
    logOut_->setEnabled(false);

    const tEditorSettings& settings = EditorSettings();
    quint16 port = tSQLSession::DefaultPort();
    const QString host = SplitServerAddress(settings.server, &port);
    tSQLSession::SetDefaultPort(port);
    mainSession_ = std::make_unique<tVorlaneSession>(host, settings.user, settings.pass, QString(), true);
    loginsSession_ = std::make_unique<tVorlaneSession>(host, settings.user, settings.pass, QStringLiteral("vorlanelogins"), true);
    if (!mainSession_->GetSQLSession()) {
        // A server that is down gets one restart through its service; the fresh session then
        // makes its own single attempt when it is first used.
        mainSession_ = std::make_unique<tVorlaneSession>(host, settings.user, settings.pass, QString(), true);
        RestartDatabaseService();
    }

    QString error;
    for (int check = 1; check <= 2; ++check) {
        const bool ok = check == 1 ? InstallLoginsSchema(host, settings.user, settings.pass, error)
                                   : InstallMainSchema(host, settings.user, settings.pass, error);
        if (!ok) {
            platform::MessageBox(this,
                                 QStringLiteral("An error occured while checking the database consistency [%1]\r\n\r\n").arg(check) +
                                     error + QStringLiteral("\r\n\r\nWARNING: This could cause pages to not be saved correctly!"),
                                 QStringLiteral("Consistency Check Failed"), platform::MB_OK | platform::MB_ICONWARNING);
            Terminate();
            return;
        }
    }
    // The checks used connections of their own; the sessions' links may have idled meanwhile,
    // and reconnect by themselves on the next query.
    for (tVorlaneSession* session : {mainSession_.get(), loginsSession_.get()}) {
        if (session->Connected() && session->GetSQLSession())
            session->GetSQLSession()->Disconnect();
    }
    // The user record's session connects now, once the logins database surely exists.
    user_ = std::make_unique<tUserSettings>(loginsSession_->GetSQLSession());
    if (!mainSession_->GetSQLSession()) {
        platform::MessageBox(this, QStringLiteral("Error communicating with the database.  Check system settings and try again."),
                             QStringLiteral("Database Error [1]"), platform::MB_OK | platform::MB_ICONWARNING);
        Terminate();
        return;
    }

    reader_.reset();
    if (settings.reader == 1 || settings.reader == 2) {
        reader_ = std::make_unique<tSerialBarcodeReader>();
        reader_->SetMode(settings.reader);
        if (settings.reader == 2)
            reader_->SetComPort(settings.readerport);
    }

    if (!LogIn())
        return;
    FillProjectList();
    SetBusy(false);
}

bool TMenuScreen::LogIn()
{
    int users = 0;
    if (!user_->CountUsers(users)) {
        // Without the user list nobody can be checked: no rights are handed out by default.
        platform::MessageBox(this,
                             QStringLiteral("The list of user accounts cannot be read from the database, so the editor "
                                            "cannot check who may use it.  Check system settings and try again."),
                             QStringLiteral("Database Error [3]"), platform::MB_OK | platform::MB_ICONWARNING);
        Terminate();
        return false;
    }
    if (users == 0) {
        user_->GrantAllRights();
        ShowProjectList(QString(), false);
        return true;
    }
    const bool remembered = !rememberedUser_.isEmpty() && user_->LoadByName(rememberedUser_) &&
                            user_->Password == rememberedStored_;
    if (!remembered) {
        TfrmUserLogin login(user_.get(), this);
        if (login.exec() != QDialog::Accepted) {
            rememberedUser_.clear();
            rememberedPassword_.clear();
            rememberedStored_.clear();
            Terminate();
            return false;
        }
        rememberedUser_ = login.pnlLoginUser()->currentText();
        rememberedPassword_ = login.pnlLoginPassword()->text();
        rememberedStored_ = user_->Password;
    }
    ShowProjectList(QStringLiteral("Logged In: ") + user_->Name, user_->Rights & UserRights::ChangePw);
    return true;
}

void TMenuScreen::ShowProjectList(const QString& loggedInText, bool changePassword)
{
    BeginFade();
    hideList_->hide();
    (reportView_ ? static_cast<QWidget*>(report_) : list_)->show();
    listProjectsSelectItem();
    loggedIn_->setText(loggedInText);
    loggedIn_->setCursor(changePassword ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TMenuScreen::FillProjectList()
{
    projects_ = mainSession_->TakeOver(new tVorlaneProjectList(mainSession_.get()));
    list_->clear();
    filling_ = true;
    for (int i = 0; i < projects_->Count(); ++i) {
        tVorlaneProject* project = projects_->GetItem(i);
        if (IsHiddenProjectGuid(project->guid) && !showHidden_)
            continue;
        auto* item = new QListWidgetItem(list_);
        item->setData(RoleProject, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(project)));
        RefreshItem(item);
    }
    filling_ = false;
    list_->sortItems();
    FillReport();
    listProjectsSelectItem();
}

tVorlaneProject* TMenuScreen::SelectedProject() const
{
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    return reinterpret_cast<tVorlaneProject*>(selected.first()->data(RoleProject).value<quintptr>());
}

QListWidgetItem* TMenuScreen::ItemOfProject(int projectId) const
{
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        if (item->data(RoleId).toInt() == projectId)
            return item;
    }
    return nullptr;
}

void TMenuScreen::RefreshItem(QListWidgetItem* item)
{
    const auto* project = reinterpret_cast<tVorlaneProject*>(item->data(RoleProject).value<quintptr>());
    if (!project)
        return;
    item->setText(StripProjectPrefix(project->name));
    item->setData(RoleId, project->id);
    item->setData(RoleGuid, project->guid);
    item->setData(RoleWidth, project->productwidth);
    item->setData(RoleHeight, project->productheight);
    item->setData(RoleNotes, project->notes);
    item->setData(RoleFullName, project->name);
    item->setToolTip(project->notes);
    item->setIcon(QIcon(QPixmap::fromImage(ProjectImage(*project))));
    if (!filling_)
        FillReport();
}

QImage TMenuScreen::ProjectImage(const tVorlaneProject& project) const
{
    const bool prefixed = HasProjectPrefix(project.name);
    if (!project.iconfile.trimmed().isEmpty()) {
        const QString path = platform::StoredPath(project.iconfile);
        QImage picture;
        if (QFileInfo(path).isFile() && picture.load(path))
            return OnWhiteSquare(picture);
    }
    return MakeProjectIcon(prefixed);
}

void TMenuScreen::ForgetProjectImage(tVorlaneProject* project)
{
    // Each item carries its own picture, so only this project's is loaded again.
    if (QListWidgetItem* item = project ? ItemOfProject(project->id) : nullptr)
        item->setIcon(QIcon(QPixmap::fromImage(ProjectImage(*project))));
    FillReport();
}

void TMenuScreen::ToggleView()
{
    reportView_ = !reportView_;
    if (!list_->isVisible() && !report_->isVisible())
        return;  // the list is covered (logged off): the view shows when it comes back
    BeginFade();
    FillReport();
    report_->setVisible(reportView_);
    list_->setVisible(!reportView_);
    EndFade();
}

void TMenuScreen::FillReport()
{
    if (!reportView_)
        return;
    // Rebuilt from the icon list, which holds the projects, their texts and their pictures.
    syncingReport_ = true;
    report_->clear();
    for (int i = 0; i < list_->count(); ++i) {
        const QListWidgetItem* item = list_->item(i);
        auto* row = new QTreeWidgetItem(report_);
        row->setText(0, item->text());
        row->setText(1, QString::number(item->data(RoleId).toInt()));
        row->setText(2, item->data(RoleGuid).toString());
        row->setText(3, QString::number(item->data(RoleWidth).toInt()));
        row->setText(4, QString::number(item->data(RoleHeight).toInt()));
        row->setText(5, item->data(RoleNotes).toString());
        for (int column : {1, 3, 4})
            row->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        row->setData(0, RoleId, item->data(RoleId));
        // The picture on white, shrunk to the report's 16 x 16.
        const QImage small = OnWhiteSquare(item->icon().pixmap(64, 64).toImage())
                                 .scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        row->setIcon(0, QIcon(QPixmap::fromImage(small)));
        row->setSelected(item->isSelected());
    }
    syncingReport_ = false;
}

void TMenuScreen::listProjectsSelectItem()
{
    const quint16 rights = user_ ? user_->Rights : 0;
    const qint32 userId = user_ ? user_->ID : 0;
    if (reportView_ && !syncingReport_) {
        // The report's selection follows the icon list's, which the commands read.
        syncingReport_ = true;
        const tVorlaneProject* selected = SelectedProject();
        for (int i = 0; i < report_->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = report_->topLevelItem(i);
            row->setSelected(selected && row->data(0, RoleId).toInt() == selected->id);
        }
        syncingReport_ = false;
    }
    const tMenuButtonRules rules =
        MenuButtonRules(rights, userId, SelectedProject() != nullptr, QFileInfo(scriptEditor_).isFile());
    edit_->setEnabled(rules.edit);
    delete_->setEnabled(rules.del);
    pages_->setEnabled(rules.pages);
    pages_->SetCaption(rules.pagesCaption);
    scripts_->setEnabled(rules.scripts);
    preview_->setEnabled(rules.preview);
    logOut_->setEnabled(rules.logOut);
    settings_->setEnabled(rules.settings);
    add_->setEnabled(rules.add);
}

void TMenuScreen::AddTrail(const QString& section, const QString& text)
{
    if (user_)
        user_->AddTrail(section, text);
}

// ---- commands ----------------------------------------------------------------------------------

void TMenuScreen::btnAddClick()
{
    if (grey_->isVisible() || !user_ || !(user_->Rights & UserRights::Project) || !mainSession_)
        return;
    const QString programFolder = platform::ExeFolder();
    std::unique_ptr<tVorlaneProject> project = mainSession_->TakeOver(new tVorlaneProject(mainSession_.get()));
    InitialiseNewProject(*project, programFolder, QDateTime::currentDateTime());
    GrabAndGray();
    TProjectEditor editor(this);
    editor.SetProject(project.get());
    editor.SetUser(user_.get());
    editor.HideSetupTabs();
    const bool ok = editor.ShowModal() == mrOk;
    if (!ok) {
        HideGreyOverlay();
        return;
    }
    if (!project->Save()) {
        platform::MessageBox(this, QStringLiteral("Error saving project to database"), QStringLiteral("Error"),
                             platform::MB_OK | platform::MB_ICONWARNING);
        HideGreyOverlay();
        return;
    }
    AddTrail(QStringLiteral("PROJECT"), QStringLiteral("Project added with name ") + project->name);
    BeginFade();
    list_->clear();
    for (const QString& folder : {project->media, project->scripts, project->helpers})
        if (const QString path = ProjectFolderPath(folder); !path.isEmpty())
            QDir().mkpath(path);
    project.reset();
    // The run lists the projects again, the new one with them.
    SysStartupTimer();
}

void TMenuScreen::btnEditClick()
{
    tVorlaneProject* project = SelectedProject();
    if (grey_->isVisible() || !project || !user_ || !(user_->Rights & UserRights::Project))
        return;
    GrabAndGray();
    TProjectEditor editor(this);
    editor.SetProject(project);
    editor.SetUser(user_.get());
    if (editor.ShowModal() == mrOk) {
        AddTrail(QStringLiteral("PROJECT"), QStringLiteral("Project ") + project->name + QStringLiteral(" settings updated"));
        BeginFade();
        project->Save();
        ForgetProjectImage(project);
        if (QListWidgetItem* item = ItemOfProject(project->id))
            RefreshItem(item);
        EndFade();
    } else {
        // The dialog wrote into the project as it went: what is stored holds.
        project->Load(project->id);
    }
    HideGreyOverlay();
}

void TMenuScreen::btnDeleteClick()
{
    tVorlaneProject* project = SelectedProject();
    if (grey_->isVisible() || !project || !user_ || !(user_->Rights & UserRights::Project))
        return;
    setEnabled(false);
    const auto enable = qScopeGuard([this] { setEnabled(true); });
    const QString refusal = DeleteRefusal(*project);
    if (!refusal.isEmpty()) {
        platform::MessageBox(this, refusal, QStringLiteral("Error"), platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    if (platform::MessageBox(this, QStringLiteral("Delete this project? Are you sure?"), QStringLiteral("Delete Project?"),
                             platform::MB_OKCANCEL | platform::MB_ICONQUESTION) != platform::IDOK)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool deleted = project->Delete();
    QApplication::restoreOverrideCursor();
    if (!deleted) {
        platform::MessageBox(this, QStringLiteral("There was an error deleteing this project."), QStringLiteral("Error"),
                             platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    BeginFade();
    delete ItemOfProject(project->id);
    FillReport();
    AddTrail(QStringLiteral("PROJECT"), QStringLiteral("Project ") + project->name + QStringLiteral(" deleted!"));
    projects_->Remove(project);
    EndFade();
    listProjectsSelectItem();
}

void TMenuScreen::btnPageEditorClick()
{
    tVorlaneProject* project = SelectedProject();
    if (grey_->isVisible() || !project || !user_)
        return;
    const bool pageEdit = user_->Rights & UserRights::PageEdit;
    if (!pageEdit && !(user_->Rights & UserRights::SignOff))
        return;
    // Users who may only sign pages off get the same editor in sign-off mode.
    const QString section = pageEdit ? QStringLiteral("PAGES") : QStringLiteral("SIGNOFF");
    TProdListEditor editor;
    editor.User = user_.get();
    editor.Session = mainSession_.get();
    editor.BarcodeReader = reader_.get();
    editor.Project = project;
    editor.SignOffMode = !pageEdit;
    // The project's own feed helper serves the pages while they are edited, and only then.
    std::unique_ptr<tRSSInterface> feeds;
    if (pageEdit) {
        feeds = std::make_unique<tRSSInterface>();
        editor.Feeds = feeds.get();
        if (tRSSInterface::StartHelper(ProjectFolderPath(project->helpers)))
            feeds->UseHelper();
    }
    hide();
    AddTrail(section, (pageEdit ? QStringLiteral("Entering Page Editor with Project ")
                                : QStringLiteral("Entering Page Sign-Off with Project ")) + project->name);
    editor.Run();
    AddTrail(section, (pageEdit ? QStringLiteral("Exiting Page Editor from Project ")
                                : QStringLiteral("Exiting Page Sign-Off with Project ")) + project->name);
    if (feeds) {
        // Another editor or a player may use the same helper: it stays for them.
        feeds->QuitHelper();
        feeds.reset();
    }
    if (QListWidgetItem* item = ItemOfProject(project->id))
        RefreshItem(item);
    show();
}

void TMenuScreen::ScrEdClick()
{
    tVorlaneProject* project = SelectedProject();
    if (grey_->isVisible() || !project || !user_ || !(user_->Rights & UserRights::ScriptEd))
        return;
    // The password travels in the child's environment, never on its command line.
    RunBesideTheScreen(scriptEditor_, QStringLiteral("The script editor was not found. It was looked for at:\r\n") + scriptEditor_,
                       {QStringLiteral("SCRIPT"), QString::number(project->id), user_->Name, QString()},
                       {{QStringLiteral("VORLANE_PASSWORD"), rememberedPassword_}}, QStringLiteral("SCRIPTED"),
                       QStringLiteral("Script editor entered for project: ") + project->name,
                       QStringLiteral("Script editor exited for project: ") + project->name);
}

void TMenuScreen::btnPreviewClick()
{
    tVorlaneProject* project = SelectedProject();
    if (grey_->isVisible() || !project)
        return;
    // The waiting window hands the player its handle, so that the player can say when its preview
    // is up; it finds the player or says that it cannot.
    hide();
    AddTrail(QStringLiteral("MENU"), QStringLiteral("Project ") + project->name + QStringLiteral(" was previewed"));
    ShowProjectPreview(project->id);
    AddTrail(QStringLiteral("MENU"), QStringLiteral("Preview for project ") + project->name + QStringLiteral(" exited"));
    show();
}

void TMenuScreen::RunBesideTheScreen(const QString& program, const QString& missing, const QStringList& arguments,
                                     const QMap<QString, QString>& environment, const QString& section,
                                     const QString& entered, const QString& exited)
{
    if (!QFileInfo(program).isFile()) {
        platform::MessageBox(this, missing, QStringLiteral("Error"), platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    // The screen steps aside while the program runs and comes back when it ends.
    hide();
    AddTrail(section, entered);
    runner_(program, arguments, environment);
    AddTrail(section, exited);
    show();
}

void TMenuScreen::btnLogOutClick()
{
    if (grey_->isVisible() || !user_ || user_->ID <= 0)
        return;
    GrabAndGray();
    const int answer = AskQuestion(QStringLiteral("Log Off"), QStringLiteral("Are you sure you want to log off?"),
                                   QStringLiteral("Yes"), QStringLiteral("No"));
    HideGreyOverlay();
    if (answer != 2)
        return;
    AddTrail(QStringLiteral("ACCOUNT"), QStringLiteral("Logged Off"));
    BeginFade();
    hideList_->show();
    list_->hide();
    report_->hide();
    rememberedUser_.clear();
    rememberedPassword_.clear();
    rememberedStored_.clear();
    user_->ID = 0;
    user_->Password.clear();
    user_->Rights = 0;
    StartRunSoon(kRunDelayMs);
}

void TMenuScreen::btnSettingsClick()
{
    if (grey_->isVisible() || !user_ || !(user_->Rights & UserRights::Settings))
        return;
    AddTrail(QStringLiteral("MENU"), QStringLiteral("Settings Window Displayed"));
    GrabAndGray();
    TfrmEditorSettings dialog(this);
    dialog.User = user_.get();
    if (dialog.exec() == QDialog::Accepted)
        SysStartupTimer();  // new sessions with the new settings
    else
        HideGreyOverlay();
}

void TMenuScreen::listProjectsDblClick()
{
    if (!user_ || user_->ID == 0) {
        btnPageEditorClick();
        return;
    }
    switch (user_->DblClickMode) {
    case 0: btnPageEditorClick(); break;
    case 1: ScrEdClick(); break;
    case 4: btnPreviewClick(); break;
    case 6: btnEditClick(); break;
    default: break;
    }
}

void TMenuScreen::SetDoubleClickAction(int action)
{
    if (!user_ || user_->ID <= 0)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    user_->DblClickMode = quint8(action);
    user_->Save();
    QApplication::restoreOverrideCursor();
}
