/*
 * Runs the window that lists a project's pages and lets the user create, edit, copy, delete,
 * preview or sign them off. Project, Session and the other collaborators have to be set before the
 * first show, because FormShow runs once and loads the list from them. Commands work on the list's
 * selection. A designer run goes out as a request whose Save callback writes the page, and the
 * window can hide while the designer or a page preview is up. The designer is handed the same
 * barcode reader, so scope guards take the reader back on every way out.
 */
#include "editor/pages/ProdListEditor.h"

#include "core/controls/dialogs/PleaseWaitForm.h"
#include "core/controls/devices/SerialBarcode.h"
#include "core/controls/forms/WindowsWaitingGradient.h"
#include "core/model/records/UserSettings.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/model/records/VorlaneProject.h"
#include "core/model/records/VorlaneTemplate.h"
#include "editor/library/EditorSettings.h"
#include "editor/library/media/PageThumbnails.h"
#include "editor/library/pagelist/VorlanePageListing.h"
#include "editor/library/media/MediaImport.h"
#include "editor/library/media/MediaCaching.h"
#include "editor/library/project/ProjED.h"
#include "editor/library/project/ProjectAnalysis.h"
#include "editor/library/select/EditingContext.h"
#include "editor/pages/PageDesignerLink.h"
#include "editor/pages/SignOff.h"
#include "editor/pages/StoredPageCheck.h"
#include "editor/pages/layouts/LaySel.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/KeptPlace.h"
#include "platform/files/Paths.h"
#include "platform/win/MessageWindow.h"
#include "player/feeds/VorlaneRSSInterface.h"
#include "editor/library/launcher/PagePreview.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Each change of the search text restarts a single-shot timer, so the filter runs once, 600 ms
// after the last keystroke, and not for each letter.
constexpr int kSearchDelayMs = 600;

void Warn(QWidget* parent, const QString& text)
{
    platform::MessageBox(parent, text, QStringLiteral("Error"), platform::MB_OK | platform::MB_ICONWARNING);
}

// Saves the page; a save that fails is reported over the designer, which stays open.
bool SavePageOrSay(tVorlaneProduct& page, QWidget* designer, const QString& failure)
{
    if (page.Save(true, true))
        return true;
    Warn(designer, failure);
    return false;
}

// The tags are the ones attached to the View menu entries and stored in the sortview setting. Tag
// 1 and any unknown value, such as a stored 0, fall through to icons.
TPageViewStyle ViewOfTag(int tag)
{
    switch (tag) {
    case 2: return pvsList;
    case 3: return pvsDetails;
    case 4: return pvsThumbnails;
    default: return pvsIcons;
    }
}

}  // namespace

// Compares a measured size with the limit in one common unit and prepares the message. With a
// limit of 500 and 525336576 bytes the size is 501.000 MB, so Exceeded is true and the text names
// 501.000 MB and 500 MB.
TProjectSizeReport ProjectSizeReport(qint64 bytes, int limitMegabytes)
{
    // The limit alone picks the unit for both figures: 1023 is shown in MB, 1024 as 1 GB, however
    // small the project is.
    const bool gigabytes = limitMegabytes >= 1024;
    const double size = double(bytes) / (gigabytes ? 1073741824.0 : 1048576.0);
    // The limit in the unit shown, whole or not: 1536 MB is 1.5 GB, not 1.
    const double limit = gigabytes ? limitMegabytes / 1024.0 : double(limitMegabytes);
    const QString unit = gigabytes ? QStringLiteral(" GB") : QStringLiteral(" MB");
    TProjectSizeReport report;
    // A size exactly at the limit still passes. The comparison uses unrounded values, so a project
    // a few bytes over is reported although its size, printed with three decimals, looks equal to
    // the limit.
    report.Exceeded = size > limit;
    // The text is filled in whether or not the limit is exceeded; callers have to test Exceeded
    // before showing it.
    report.Text = QStringLiteral("The project currently exceeds the maximum file size limit.\r\n"
                                 "Please remove some files from the media folder to avoid storage\r\n"
                                 "problems on the players.\r\n\r\n"
                                 "Current Size=") +
                  QString::number(size, 'f', 3) + unit + QStringLiteral("\r\nMaximum Size=") + QString::number(limit) + unit;
    return report;
}

// Builds the widgets and the wiring only. Project, Session, User, Feeds and BarcodeReader are not
// read here but from FormShow on, so an owner can set them between construction and the first
// show.
TProdListEditor::TProdListEditor(QWidget* owner)
    : TVorlaneForm(owner), prods_(new TVorlanePageList(Body())), pleaseWait_(std::make_unique<TfrmPleaseWait>(this))
{
    setObjectName(QStringLiteral("ProdListEditor"));
    setWindowTitle(QStringLiteral("Page Editor"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    SetHeaderCaption(QStringLiteral("Page List"));
    setMinimumWidth(900);
    // Previews and choosers are called through these members, so assigning another callable
    // changes what the buttons run without touching the handlers.
    PreviewPage = [](int pageId, const QString& mediaFolder, bool secondMode) {
        ShowPagePreview(pageId, mediaFolder, secondMode, true);
    };
    PreviewProject = [](int projectId) { ShowProjectPreview(projectId); };
    ChooseProject = &TPageCopier::ChooseProjectWithSelector;
    ChoosePages = &TPageCopier::ChoosePagesWithPicker;

    prods_->setObjectName(QStringLiteral("Prods"));
    prods_->SetMultiSelect(true);
    prods_->OnSelectionChanged = [this] { UpdateButtons(); };
    prods_->OnDblClickPage = [this] { btEditClick(); };

    const auto button = [this](const QString& name, const QString& caption) {
        auto* b = new QPushButton(caption, Body());
        b->setObjectName(name);
        // Push buttons in a dialog otherwise react to Enter when they have the focus; with this
        // off, Enter goes to btEdit, the one default button.
        b->setAutoDefault(false);
        return b;
    };
    btNew = button(QStringLiteral("btNew"), QStringLiteral("New..."));
    btEdit = button(QStringLiteral("btEdit"), QStringLiteral("Edit..."));
    btEdit->setDefault(true);
    btCopy = new QToolButton(Body());
    btCopy->setObjectName(QStringLiteral("btCopy"));
    btCopy->setText(QStringLiteral("&Copy"));
    // In this mode a click on the button's face emits clicked and copies the selection, while the
    // arrow beside it opens the menu.
    btCopy->setPopupMode(QToolButton::MenuButtonPopup);
    CopyMenu = new QMenu(btCopy);
    SelectedPage1 = CopyMenu->addAction(QStringLiteral("&Selected Page"), this, &TProdListEditor::ddClick);
    PageFromProject1 = CopyMenu->addAction(QStringLiteral("Page from Project..."), this, &TProdListEditor::pFromPClick);
    btCopy->setMenu(CopyMenu);
    connect(btCopy, &QToolButton::clicked, this, &TProdListEditor::ddClick);
    btDelete = button(QStringLiteral("btDelete"), QStringLiteral("Delete..."));
    btPreview = new QToolButton(Body());
    btPreview->setObjectName(QStringLiteral("btPreview"));
    btPreview->setText(QStringLiteral("Preview"));
    btPreview->setPopupMode(QToolButton::MenuButtonPopup);
    PreviewMenu = new QMenu(btPreview);
    PreviewMenu->addAction(QStringLiteral("Page"), this, &TProdListEditor::btPreviewClick);
    PreviewMenu->addAction(QStringLiteral("Project"), this, &TProdListEditor::PreviewProject1Click);
    btPreview->setMenu(PreviewMenu);
    connect(btPreview, &QToolButton::clicked, this, &TProdListEditor::btPreviewClick);
    btnImportMedia = button(QStringLiteral("btnImportMedia"), QStringLiteral("Import Media..."));
    btnEditProject = button(QStringLiteral("btnEditProject"), QStringLiteral("Project &Settings..."));
    searchLabel_ = new QLabel(QStringLiteral("Search:"), Body());
    txtSearch = new QLineEdit(Body());
    txtSearch->setObjectName(QStringLiteral("txtSearch"));
    txtSearch->setFixedWidth(160);
    ViewMode = button(QStringLiteral("ViewMode"), QStringLiteral("View"));
    btnClose = button(QStringLiteral("btnClose"), QStringLiteral("&Close"));
    for (QToolButton* b : {btCopy, btPreview}) {
        // Tool buttons have a smaller natural size than push buttons; taking btNew's size hint as
        // the minimum keeps the row even.
        b->setMinimumSize(btNew->sizeHint().width(), btNew->sizeHint().height());
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }

    ViewMenu = new QMenu(this);
    // The number is the view tag: it goes into the action's data, is compared to set the check
    // mark, is mapped by ViewOfTag and is what VM3Click saves.
    const std::pair<const char*, int> views[] = {{"T&humbnails", 4}, {"Small Icons", 1}, {"List", 2}, {"Details", 3}};
    for (const auto& [caption, tag] : views) {
        // The tag is copied into the lambda by an init-capture, since a structured binding cannot
        // be captured by plain name before C++20 and the loop variable is gone when the action
        // fires.
        QAction* action = ViewMenu->addAction(QString::fromLatin1(caption), this, [this, tag = tag] { VM3Click(tag); });
        action->setCheckable(true);
        action->setData(tag);
    }
    connect(ViewMode, &QPushButton::clicked, this,
            [this] { ViewMenu->popup(ViewMode->mapToGlobal(QPoint(0, ViewMode->height()))); });

    // UpdateButtons does not switch these entries on or off, so the handlers behind them check the
    // mode and the selection themselves.
    ListMenu = new QMenu(this);
    ListMenu->addAction(QStringLiteral("&Edit Page..."), this, &TProdListEditor::btEditClick);
    ListMenu->addAction(QStringLiteral("&Preview Page..."), this, &TProdListEditor::btPreviewClick);
    ListMenu->addAction(QStringLiteral("&Copy Page..."), this, &TProdListEditor::ddClick);
    ListMenu->addAction(QStringLiteral("&Delete Page..."), this, &TProdListEditor::btDeleteClick);
    prods_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(prods_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ListMenu->popup(prods_->mapToGlobal(at)); });

    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(prods_, 1);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 8, 8);
    for (QWidget* w : std::initializer_list<QWidget*>{btNew, btEdit, btCopy, btDelete, btPreview, btnImportMedia, btnEditProject})
        bar->addWidget(w);
    bar->addStretch(1);
    bar->addWidget(searchLabel_);
    bar->addWidget(txtSearch);
    bar->addWidget(ViewMode);
    bar->addWidget(btnClose);
    layout->addLayout(bar);

    // The panel is in no layout, so that it can cover the list and the button bar. Its size
    // therefore has to be set by hand, in resizeEvent and in SetBusy.
    pnlBusy = new QWidget(Body());
    pnlBusy->setObjectName(QStringLiteral("pnlBusy"));
    pnlBusy->setAutoFillBackground(true);
    auto* busyLayout = new QVBoxLayout(pnlBusy);
    busyLayout->addStretch(1);
    auto* busyLabel = new QLabel(QStringLiteral("Please Wait..."), pnlBusy);
    QFont big = busyLabel->font();
    big.setPixelSize(20);
    big.setBold(true);
    busyLabel->setFont(big);
    busyLabel->setAlignment(Qt::AlignCenter);
    busyLayout->addWidget(busyLabel);
    busyBar_ = new TWindowsWaitingGradient(pnlBusy);
    busyBar_->SetStartColor(platform::clBlack);
    busyBar_->SetEndColor(platform::clRed);
    busyBar_->setFixedSize(300, 12);
    busyLayout->addWidget(busyBar_, 0, Qt::AlignHCenter);
    busyLayout->addStretch(1);
    pnlBusy->hide();

    connect(btNew, &QPushButton::clicked, this, &TProdListEditor::btNewClick);
    connect(btEdit, &QPushButton::clicked, this, &TProdListEditor::btEditClick);
    connect(btDelete, &QPushButton::clicked, this, &TProdListEditor::btDeleteClick);
    connect(btnImportMedia, &QPushButton::clicked, this, &TProdListEditor::btnImportMediaClick);
    connect(btnEditProject, &QPushButton::clicked, this, &TProdListEditor::btnEditProjectClick);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);

    searchChange = new QTimer(this);
    searchChange->setSingleShot(true);
    searchChange->setInterval(kSearchDelayMs);
    searchChange->setTimerType(Qt::PreciseTimer);  // a coarse timer may fire a little early
    connect(searchChange, &QTimer::timeout, this, &TProdListEditor::searchChangeTimer);
    // start() on a running timer begins the wait anew, which is what delays the filter while
    // typing goes on; qOverload<> picks the version without an interval argument.
    connect(txtSearch, &QLineEdit::textChanged, searchChange, qOverload<>(&QTimer::start));
    ProjectSizeShow = new QTimer(this);
    ProjectSizeShow->setSingleShot(true);
    // FormShow starts this timer as it ends; the short delay lets the show event finish before the
    // size check puts up its own dialog.
    ProjectSizeShow->setInterval(10);
    connect(ProjectSizeShow, &QTimer::timeout, this, &TProdListEditor::ProjectSizeShowTimer);

    // The page designer asks this window to step aside once it is on screen.
    window_ = std::make_unique<win::MessageWindow>(QStringLiteral("TProdListEditor"), windowTitle(), true);
    // DesignerRequest passes this window's handle as CallerWindow, so the designer's message
    // arrives here and hides the list only once the designer is on screen. Other messages get the
    // default handling.
    window_->SetWndProc([this](win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) -> win::LRESULT {
        if (msg == kHideCallerMessage) {
            StepAside();
            return 0;
        }
        return win::DefWindowProc(hwnd, msg, wParam, lParam);
    });
    resize(1024, 700);
}

TProdListEditor::~TProdListEditor()
{
    // The reader is not owned here and its callback captures this window. Clearing the callback
    // keeps a later scan from calling into a destroyed object.
    if (BarcodeReader) {
        BarcodeReader->OnBarcode = nullptr;
        BarcodeReader->SetEnabled(false);
    }
    // The list is a child widget and outlives this destructor's body; emptying it here does so
    // while the members its callbacks reach still exist.
    prods_->Clear();
}

win::HWND TProdListEditor::Handle() const
{
    return window_->Handle();
}

// Shows the window and blocks until it is finished. QDialog::exec would return as soon as the
// dialog is hidden, whereas this loop waits for the finished signal, so StepAside can hide the
// window without ending Run.
void TProdListEditor::Run()
{
    // Modality has to be set before show(); Qt does not apply a change to a window that is already
    // visible.
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    // Over the work area as the designer is, also where no window manager acts on the state.
    platform::MaximiseInWorkArea(this);
    show();
    loop.exec();
}

// Hides the window and remembers its state and place for ComeBack. A second call while it is
// hidden does nothing, so the remembered place is not overwritten.
void TProdListEditor::StepAside()
{
    if (!isVisible())
        return;
    asideState_ = windowState();
    asidePlace_ = geometry();
    hide();
}

// Undoes StepAside. If the designer never asked the window to hide, it is still visible and
// nothing happens.
void TProdListEditor::ComeBack()
{
    if (isVisible())
        return;
    // A maximised window is fitted to the work area again instead of being given its old rectangle
    // as an ordinary place.
    if (asideState_ & Qt::WindowMaximized) {
        platform::MaximiseInWorkArea(this);
        show();
        return;
    }
    // The rectangle is used only for a window that had one of its own; for a full-screen state or
    // an empty rectangle the window is just shown.
    if (!asidePlace_.isEmpty() && !(asideState_ & Qt::WindowFullScreen))
        platform::RestorePlace(this, asidePlace_);
    show();
}

void TProdListEditor::Trail(const QString& section, const QString& text)
{
    if (User)
        User->AddTrail(section, text);
}

// The event comes again each time ComeBack shows the window. The shown_ flag keeps the project
// from being loaded a second time, and it is set before FormShow so that a nested show cannot
// start it again.
void TProdListEditor::showEvent(QShowEvent* event)
{
    TVorlaneForm::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    FormShow();
}

// Loads the project and applies the mode, the saved view and the barcode reader, in that order.
// The thumbnail question and barcode reception come after loading because both work on the loaded
// pages.
void TProdListEditor::FormShow()
{
    pleaseWait_->setWindowTitle(QStringLiteral("Reading Project, Please Wait..."));
    pleaseWait_->SetMessage(QStringLiteral("Please wait while Vorlane reads and validates your project..."));
    pleaseWait_->show();
    prods_->SetSignOffMode(SignOffMode);
    if (Project) {
        prods_->LoadProject(Project, true);
        // One missing dimension replaces both: a stored 1920 x 0 becomes the default width and
        // height, not 1920 x the default height. The result is saved so that the project keeps it.
        if (Project->productwidth == 0 || Project->productheight == 0) {
            Project->productwidth = EditorSettings().DefaultWidth;
            Project->productheight = EditorSettings().DefaultHeight;
            Project->Save();
        }
        ApplyDefaultPageSize(Project->productwidth, Project->productheight);
    }
    prods_->SetCategoryEditingAllowed(true);
    SetBusy(false);
    if (SignOffMode) {
        SetHeaderCaption(QStringLiteral("Content Signing Manager"));
        // Disabling alone would not last, as UpdateButtons sets the enabled state afresh. It asks
        // isVisibleTo for most of these, so hiding them is what keeps them off.
        for (QWidget* w : std::initializer_list<QWidget*>{btNew, btDelete, btCopy, btnImportMedia, btPreview}) {
            w->hide();
            w->setEnabled(false);
        }
        // Here the Edit button leads to SignOffPage, which plays the page before asking for the
        // sign-off.
        btEdit->setText(QStringLiteral("Preview..."));
        prods_->SetCategoryEditingAllowed(false);
    } else {
        SetProjectCaption();
    }
    SetCurrentProject();
    // Closed before the thumbnail offer, which opens and closes the same dialog itself when it
    // finds it hidden.
    pleaseWait_->CloseDialog();
    // The stored value is used as it is: a 0 checks no menu entry but still shows icons through
    // ViewOfTag.
    const int view = EditorSettings().sortview;
    for (QAction* action : ViewMenu->actions())
        action->setChecked(action->data().toInt() == view);
    prods_->SetViewMode(ViewOfTag(view));
    if (view == 4)
        OfferMissingThumbnails();
    ReceiveBarcodes();
    ProjectSizeShow->start();
    UpdateButtons();
}

void TProdListEditor::SetProjectCaption()
{
    if (Project && !Project->name.isEmpty())
        setWindowTitle(QStringLiteral("Page Selector for Project: ") + Project->name);
}

void TProdListEditor::SetCurrentProject()
{
    if (!Project)
        return;
    SetEditingProject(*Project);
}

// Points the reader's callback at this window and turns the reader on. It is called again after
// each designer run, because the designer gets the same reader in its request and may have left it
// in another state.
void TProdListEditor::ReceiveBarcodes()
{
    if (!BarcodeReader)
        return;
    BarcodeReader->OnBarcode = [this](tSerialBarcodeReader*, const QString& code) { BarcodeScanned(code); };
    BarcodeReader->SetEnabled(true);
}

void TProdListEditor::resizeEvent(QResizeEvent* event)
{
    TVorlaneForm::resizeEvent(event);
    pnlBusy->setGeometry(Body()->rect());
}

void TProdListEditor::closeEvent(QCloseEvent* event)
{
    // Switched off first, so that a scan cannot open a page while the window is closing.
    if (BarcodeReader)
        BarcodeReader->SetEnabled(false);
    // In sign-off mode the size is checked once more on the way out.
    if (SignOffMode)
        ProjectSizeShowTimer();
    TVorlaneForm::closeEvent(event);
}

// Delete arrives here only when the focused child did not use it, so in the search box it still
// edits text. In sign-off mode the key is swallowed without effect.
void TProdListEditor::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete) {
        if (!SignOffMode)
            btDeleteClick();
        return;
    }
    TVorlaneForm::keyPressEvent(event);
}

// The size is set again on each call and the panel raised, since it has to lie above sibling
// widgets that the layout manages.
void TProdListEditor::SetBusy(bool busy)
{
    pnlBusy->setGeometry(Body()->rect());
    pnlBusy->setVisible(busy);
    if (busy)
        pnlBusy->raise();
    busyBar_->SetActive(busy);
}

// Sets the buttons from the number of selected pages. In normal mode with none selected New, Copy
// and Preview are on; with one, all are; with three, only Copy and Delete. isVisibleTo(this) asks
// whether a button itself was hidden, so the answer holds even while the whole window is hidden.
void TProdListEditor::UpdateButtons()
{
    const int n = prods_->SelectedCount();
    btNew->setEnabled(n < 2 && !SignOffMode);
    btEdit->setEnabled(n == 1 && btEdit->isVisibleTo(this));
    // Does not depend on the selection, because the button's menu also offers copying from another
    // project, which needs none.
    btCopy->setEnabled(btCopy->isVisibleTo(this) && !copying_);
    SelectedPage1->setEnabled(n > 0 && btCopy->isVisibleTo(this));
    btDelete->setEnabled(n > 0 && btDelete->isVisibleTo(this));
    // Left on with nothing selected since its menu can preview the whole project; btPreviewClick
    // handles the missing page.
    btPreview->setEnabled(n < 2 && btPreview->isVisibleTo(this));
}

void TProdListEditor::VM3Click(int tag)
{
    const int view = tag <= 1 ? 1 : tag;
    // Checkable actions outside a group do not exclude each other, and clicking a checked one
    // unchecks it. Setting all of them from the tag leaves just the current view checked.
    for (QAction* action : ViewMenu->actions())
        action->setChecked(action->data().toInt() == view);
    prods_->SetViewMode(ViewOfTag(view));
    if (view == 4)
        OfferMissingThumbnails();
    EditorSettings().sortview = view;
    SaveEditorSettings(this);
}

// Asks at most once per window, in whichever comes first: opening in thumbnail view or switching
// to it.
void TProdListEditor::OfferMissingThumbnails()
{
    if (thumbnailsOffered_ || !prods_->Pages() || !prods_->Thumbnails())
        return;
    // Set before the question, so a No also counts. The return above leaves it unset when no pages
    // or thumbnails exist yet, and a later switch tries again.
    thumbnailsOffered_ = true;
    if (prods_->AllThumbnailsCurrent())
        return;
    if (platform::MessageBox(this,
                             QStringLiteral("Some of your pages have missing thumbnails.\r\nWould you like them to be generated now?"),
                             QStringLiteral("Thumbnails Missing"), platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        return;
    // Notes whether this method opens the wait dialog itself; only then does it close it again,
    // leaving alone one that was already showing.
    const bool opened = !pleaseWait_->isVisible();
    pleaseWait_->SetMessage(QStringLiteral("Please wait while your thumbnails are generated..."));
    pleaseWait_->setWindowTitle(QStringLiteral("Thumbnail Generation"));
    tVorlaneProductList* pages = prods_->Pages();
    if (opened)
        pleaseWait_->show();
    pleaseWait_->SetProgress(0, pages->Count());
    for (int i = 0; i < pages->Count(); ++i) {
        tVorlaneProduct* page = pages->GetItem(i);
        // The page is read again by its id, so the check and the new thumbnail work from the
        // stored record.
        page->Load(page->id);
        pleaseWait_->StepProgress(1);
        // Lets the progress dialog repaint, as the loop does not return to the event loop until
        // the last page is done.
        QApplication::processEvents();
        if (!prods_->Thumbnails()->IsPageThumbnailCurrent(*page)) {
            prods_->Thumbnails()->MakePageThumbnail(*page);
            prods_->UpdatePage(page);
        }
    }
    if (opened)
        pleaseWait_->CloseDialog();
}

// Makes an unsaved page for the current project, which must not be null. Callers pass the result
// straight to Session->TakeOver to own it through a unique_ptr.
tVorlaneProduct* TProdListEditor::NewPage(int width, int height)
{
    auto* page = new tVorlaneProduct(Session);  // the session owns it until the caller takes it over
    page->title = QStringLiteral("Unnamed Page");
    page->width = width;
    page->height = height;
    page->project = Project->id;
    page->aireditorenable = !EditorSettings().LockPagesByDefault;
    return page;
}

// Gathers what the designer needs; the pointers are lent, not handed over. A null project gives
// key 0 and no thumbnails give a null cache. Save stays empty here and is set by each caller.
TPageDesignerRequest TProdListEditor::DesignerRequest(tVorlaneProduct* page)
{
    TPageDesignerRequest request;
    request.MediaCache = prods_->Thumbnails() ? prods_->Thumbnails()->MediaCache() : nullptr;
    request.Project = Project;
    request.Page = page;
    request.Session = Session;
    request.BarcodeReader = BarcodeReader;
    request.Feeds = Feeds;
    request.CallerWindow = Handle();
    request.ProjectKey = Project ? Project->id : 0;
    request.Owner = this;
    return request;
}

// The checks run left to right, so the helper is started only with both a feed interface and a
// project, and UseHelper is called only when the start succeeded.
void TProdListEditor::StartFeedHelper()
{
    // The designer's feed items and external sources read the project's own helper.
    if (Feeds && Project && tRSSInterface::StartHelper(ProjectFolderPath(Project->helpers)))
        Feeds->UseHelper();
}

// Makes a page, blank or from a layout, and adds it to the list only once it is saved. Until then
// the local unique_ptr owns it, so each early return discards it.
void TProdListEditor::btNewClick()
{
    if (SignOffMode || !Project || !Session)
        return;
    StartFeedHelper();
    // Runs on every way out, including a cancelled selector, so the reader always comes back to
    // this window.
    const auto receiveAgain = qScopeGuard([this] { ReceiveBarcodes(); });
    TLaySel selector(this);
    selector.setWindowTitle(QStringLiteral("Select a template to start from"));
    selector.btnCancel->setText(QStringLiteral("&Start Blank"));
    // Goes in as the project's size and is read back after Execute, so the page takes whatever
    // size the selector ends with.
    selector.PageWidth = Project->productwidth;
    selector.PageHeight = Project->productheight;
    const int result = selector.Execute(Session, Project->id, true);
    std::unique_ptr<tVorlaneProduct> page;
    // The selector's Cancel button is captioned Start Blank above, so this result means a blank
    // page. Leaving the selector in any other way, without a choice, ends in the last branch and
    // creates nothing.
    if (result == TLaySel::ResultCancelButton) {
        page = Session->TakeOver(NewPage(selector.PageWidth, selector.PageHeight));
    } else if (result == TLaySel::ResultChosen) {
        tVorlaneTemplate* layout = Session->LoadTemplate(selector.LayoutId);
        if (!layout)
            return;
        page = Session->TakeOver(NewPage(selector.PageWidth, selector.PageHeight));
        layout->ApplyToProduct(*page);
        // The loaded layout belongs to this method; it can go once its content has been applied to
        // the page.
        delete layout;
        if (!OpenChangeMedia(*page, Session, ProjectFolderPath(Project->media), this))
            return;
    } else {
        return;
    }
    TPageDesignerRequest request = DesignerRequest(page.get());
    // Tells whether the designer already saved through the callback. If it closed with OK and
    // saved is true, no second save follows; if saved is still false, the callback is run here
    // with this window as parent. Capturing locals by reference works because the request is used
    // only within this method.
    bool saved = false;
    request.Save = [&page, &saved](QWidget* designer) {
        saved = SavePageOrSay(*page, designer, QStringLiteral("Error saving page to database."));
        return saved;
    };
    const bool ok = OpenPageDesigner(request);
    ComeBack();
    // A designer that does not save before it closes leaves the save to its caller.
    if (!ok || (!saved && !request.Save(this)))
        return;
    Trail(QStringLiteral("PAGES"), QStringLiteral("Page with ID \"") + page->pageId + QStringLiteral("\" created"));
    if (prods_->Thumbnails())
        prods_->Thumbnails()->MakePageThumbnail(*page);
    // The move comes last: afterwards page is empty, and the trail entry and the thumbnail above
    // still need it.
    prods_->AddPage(std::move(page));
}

// Shared by the button, a double click, the context menu and a barcode scan. Works on exactly one
// selected page and ends in the sign-off or the designer, depending on the mode.
void TProdListEditor::btEditClick()
{
    if (prods_->SelectedCount() != 1)
        return;
    StartFeedHelper();
    tVorlaneProduct* page = prods_->SelectedPage();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Read again before anything else, so that the sign-off question and the edit date that
    // EditPage remembers come from the stored page and not from an old list entry.
    page->Load(page->id);
    QApplication::restoreOverrideCursor();
    if (!SignOffMode && page->signedoff == 2) {
        const QLocale locale = QLocale::system();
        const QString question =
            QStringLiteral("This page was signed off on ") + locale.toString(page->signoffdate.date(), QStringLiteral("dddd d MMMM yyyy")) +
            QStringLiteral(" of ") + page->signoffdate.time().toString(QStringLiteral("hh:mm:ss")) + QStringLiteral(" by ") +
            page->signoffby + QStringLiteral("\r\nIf you edit this page then it will no longer be marked as Signed Off.  Are you sure?");
        if (platform::MessageBox(this, question, QStringLiteral("Warning"), platform::MB_OKCANCEL | platform::MB_ICONQUESTION) !=
            platform::IDOK)
            return;
    }
    SetBusy(true);
    // Keeps the list and buttons from starting a second command while this one runs; the guard
    // below lifts it on each way out.
    setEnabled(false);
    const auto done = qScopeGuard([this] {
        SetBusy(false);
        setEnabled(true);
    });
    if (SignOffMode)
        SignOffPage(page);
    else
        EditPage(page);
}

// Plays the page, then asks for the sign-off, and saves only if the dialog is accepted. The caller
// has already loaded the page.
void TProdListEditor::SignOffPage(tVorlaneProduct* page)
{
    quint8 mode = 0;
    if (BarcodeReader) {
        // A serial scanner would keep its port while the player runs: it types like a keyboard
        // meanwhile.
        mode = BarcodeReader->Mode();
        if (mode == tSerialBarcodeReader::ModeSerial)
            BarcodeReader->SetMode(tSerialBarcodeReader::ModeKeyboard);
        BarcodeReader->SetEnabled(false);
    }
    // Gives the reader back in its former mode whether the sign-off is accepted, cancelled or
    // cannot be saved.
    const auto giveBack = qScopeGuard([this, mode] {
        if (BarcodeReader) {
            BarcodeReader->SetMode(mode);
            BarcodeReader->SetEnabled(true);
        }
    });
    PreviewPage(page->id, Project ? ProjectFolderPath(Project->media) : QString(), true);
    if (!RunSignOffDialog(*page, User, Project ? Project->name : QString(), this))
        return;
    if (!page->Save(true, true)) {
        Warn(this, QStringLiteral("Unable save sign-off status, unable to write to database"));
        return;
    }
    if (prods_->Thumbnails())
        prods_->Thumbnails()->MakePageThumbnail(*page);
    prods_->UpdatePage(page);
}

// Opens the designer on a loaded page and returns true only when the edits were saved. The
// thumbnail, the list entry and the trail are updated after that, so a cancelled edit leaves them
// alone.
bool TProdListEditor::EditPage(tVorlaneProduct* page)
{
    const auto receiveAgain = qScopeGuard([this] { ReceiveBarcodes(); });
    TPageDesignerRequest request = DesignerRequest(page);
    // Saved while the designer is still open: a save that fails, or that would overwrite the page
    // saved elsewhere since it was opened, keeps the designer open with the changes.
    bool saved = false;
    // The edit date is copied when the lambda is made, before the designer runs. It is the
    // reference for finding out whether someone else stored the page meanwhile.
    request.Save = [page, &saved, opened = page->editdate](QWidget* designer) {
        if (!MayOverwriteStoredPage(*page, opened, designer))
            return false;
        // An edited page has to be signed off again.
        const int signedOff = page->signedoff;
        // Cleared before the save so that the stored page carries it, and put back if the save
        // fails, because the stored page then still has its old status.
        page->signedoff = 0;
        saved = SavePageOrSay(*page, designer, QStringLiteral("Error saving page data to database"));
        if (!saved)
            page->signedoff = signedOff;
        return saved;
    };
    const bool ok = OpenPageDesigner(request);
    ComeBack();
    // Lifted before the save that may follow, so its messages appear over a usable window. The
    // guard in btEditClick does the same again, which has no further effect.
    SetBusy(false);
    setEnabled(true);
    // A designer that does not save before it closes leaves the save to its caller.
    if (!ok || (!saved && !request.Save(this)))
        return false;
    if (prods_->Thumbnails())
        prods_->Thumbnails()->MakePageThumbnail(*page);
    prods_->UpdatePage(page);
    Trail(QStringLiteral("PAGES"), QStringLiteral("Page with ID \"") + page->pageId + QStringLiteral("\" saved"));
    return true;
}

// Turns a scanned code into an edit of the page with that page ID, as if the user had selected it
// and pressed the button.
void TProdListEditor::BarcodeScanned(const QString& code)
{
    if (!BarcodeReader || !prods_->Pages())
        return;
    // Off while the scan is handled, so that a second scan cannot start another edit inside this
    // one.
    BarcodeReader->SetEnabled(false);
    const auto enable = qScopeGuard([this] {
        if (BarcodeReader)
            BarcodeReader->SetEnabled(true);
    });
    const int index = prods_->Pages()->IndexOfPageId(code);
    if (index < 0) {
        Warn(this, QStringLiteral("The page you were looking for could not be found."));
        return;
    }
    // btEditClick takes its page from the selection, so the page has to be selected first.
    prods_->SelectPage(prods_->Pages()->GetItem(index));
    btEditClick();
}

void TProdListEditor::btDeleteClick()
{
    if (SignOffMode || prods_->SelectedCount() == 0)
        return;
    if (platform::MessageBox(this, QStringLiteral("Delete selected pages? Are you sure?"), QStringLiteral("Delete Pages"),
                             platform::MB_OKCANCEL | platform::MB_ICONQUESTION) != platform::IDOK)
        return;
    // The selection is copied out first, because deleting pages changes it and the index passed to
    // SelectedPageAt would then skip pages or run past the end.
    std::vector<tVorlaneProduct*> chosen;
    for (int i = 0; i < prods_->SelectedCount(); ++i)
        chosen.push_back(prods_->SelectedPageAt(i));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (tVorlaneProduct* page : chosen) {
        // Written before the deletion, since the text needs the page's ID and the object may be
        // gone afterwards.
        Trail(QStringLiteral("PAGES"), QStringLiteral("Page with ID \"") + page->pageId + QStringLiteral("\" deleted"));
        prods_->DeletePage(page);
    }
    QApplication::restoreOverrideCursor();
    UpdateButtons();
}

void TProdListEditor::btPreviewClick()
{
    if (SignOffMode)
        return;
    // Can be reached with no page, as the button stays on then, or with several through the
    // context menu.
    if (prods_->SelectedCount() != 1) {
        platform::MessageBox(this, QStringLiteral("You need to select a page first."), QStringLiteral("Error"),
                             platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    tVorlaneProduct* page = prods_->SelectedPage();
    // The window is hidden for the preview and comes back at its old place when the call returns.
    StepAside();
    Trail(QStringLiteral("PAGES"), QStringLiteral("Page ID ") + page->pageId + QStringLiteral(" was previewd from project ") +
                                       (Project ? Project->name : QString()));
    PreviewPage(page->id, Project ? ProjectFolderPath(Project->media) : QString(), false);
    ComeBack();
}

void TProdListEditor::PreviewProject1Click()
{
    if (!Project)
        return;
    Trail(QStringLiteral("PAGES"), QStringLiteral("Project ") + Project->name + QStringLiteral(" was previewed"));
    PreviewProject(Project->id);
    StartFeedHelper();
}

void TProdListEditor::btnImportMediaClick()
{
    if (SignOffMode || !Project)
        return;
    QFileDialog dialog(this, QStringLiteral("Please select the files you wish to import"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Import"));
    // In the project's media folder (else the program folder), never where the editor was started.
    dialog.setDirectory(platform::ChooserFolder(ProjectFolderPath(Project->media), true));
    dialog.setNameFilter(QStringLiteral(
        "All Supported Files (*.jpg *.bmp *.png *.swf *.spl *.mfp *.mpg *.mpeg *.mpa *.mp4 *.avi *.asx *.wma *.wmv *.asf "
        "*.gif *.mov *.qt *.flc *.fpx *.dv *.3gpp *.pict *.psd *.qtif *.qif *.qti *.tif *.tiff *.htm *.html *.xml *.wav "
        "*.mp3 *.aiff *.au)"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    ImportMedia(dialog.selectedFiles());
    Trail(QStringLiteral("PAGES"), QStringLiteral("Media imported into project"));
}

// Brings the files in one by one and gives a single message at the end. With five files of which
// four count as brought, imported is 4 and the message appears. Project must not be null; the
// button handler checks that.
void TProdListEditor::ImportMedia(const QStringList& files)
{
    const QString folder = ProjectFolderPath(Project->media);
    tMediaCache* cache = prods_->Thumbnails() ? prods_->Thumbnails()->MediaCache() : nullptr;
    int imported = 0;
    for (const QString& file : files) {
        // Asked as the designer's drop asks: a different file of the name is replaced only on
        // a yes, and one of the same bytes is already imported.
        if (Brought(BringMediaFile(this, file, folder, QStringLiteral("imported"), cache)))
            ++imported;
    }
    if (imported != files.size())
        platform::MessageBox(this, QStringLiteral("Not all media was imported."), QStringLiteral("Warning"),
                             platform::MB_OK | platform::MB_ICONINFORMATION);
}

void TProdListEditor::btnEditProjectClick()
{
    if (!Project)
        return;
    // The project's folders may change: its helper starts again from the folder it has then
    // (unless another program still uses the one that runs).
    if (Feeds)
        Feeds->QuitHelper();
    TProjectEditor editor(this);
    editor.SetProject(Project);
    editor.SetUser(User);
    if (editor.ShowModal() != mrOk) {
        // The editor works on the same Project object that this window uses, so reading it again
        // from storage is what drops the cancelled changes.
        Project->Load(Project->id);
        return;
    }
    // The editing project is set again before the helper starts, since the dialog may have changed
    // its folders.
    SetCurrentProject();
    StartFeedHelper();
    if (!Project->Save()) {
        Warn(this, QStringLiteral("Error saving project to database"));
        // Nothing was stored, so the object goes back to the stored values instead of showing
        // settings that were not kept.
        Project->Load(Project->id);
        return;
    }
    if (!SignOffMode)
        SetProjectCaption();
}

void TProdListEditor::searchChangeTimer()
{
    searchChange->stop();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    prods_->SetFilter(txtSearch->text());
    QApplication::restoreOverrideCursor();
}

// Measures the project and warns if it is over its limit, if the project asks for the check. Runs
// from the timer after opening and directly from closeEvent in sign-off mode.
void TProdListEditor::ProjectSizeShowTimer()
{
    // Matters for the direct call: a timer still pending would otherwise run the check a second
    // time.
    ProjectSizeShow->stop();
    if (!Project || !Project->checkprojectsize || !Session)
        return;
    try {
        TfrmPleaseWait wait(this);
        wait.setWindowTitle(QStringLiteral("Please wait..."));
        wait.SetMessage(QStringLiteral("Checking project size."));
        wait.show();
        qint64 bytes = 0;
        {
            // The inner block ends the analysis and then its host panel, in reverse order of
            // declaration, before the wait dialog closes and a message can appear.
            QWidget hostPanel;
            TProjectAnalysis analysis(Session, &hostPanel, Project->id);
            bytes = analysis.TotalProjectSize([&wait](int position, int maximum) { wait.SetProgress(position, maximum); });
        }
        wait.CloseDialog();
        const TProjectSizeReport report = ProjectSizeReport(bytes, Project->projectsize);
        if (report.Exceeded)
            platform::MessageBox(this, report.Text, QStringLiteral("Project Size Warning"),
                                 platform::MB_OK | platform::MB_ICONINFORMATION);
    } catch (...) {
        // A size that cannot be measured is no reason to keep the user from the pages.
    }
}

// Lends the copier this window's objects. The copier lives only inside RunCopy, so the raw
// pointers do not outlast their owners.
TPageCopier::Context TProdListEditor::CopyContext()
{
    TPageCopier::Context context;
    context.Owner = this;
    context.Session = Session;
    context.Project = Project;
    context.List = prods_;
    context.User = User;
    context.PleaseWait = pleaseWait_.get();
    return context;
}

// Runs one copy command at a time. A second call while copying_ is set returns at once, which
// matters because a command may show dialogs that let events through.
void TProdListEditor::RunCopy(const std::function<void(TPageCopier&)>& command)
{
    if (copying_ || SignOffMode || !Session || !Project)
        return;
    copying_ = true;
    btCopy->setEnabled(false);
    const auto end = qScopeGuard([this] {
        // Cleared before UpdateButtons, which reads the flag and would otherwise leave the Copy
        // button disabled.
        copying_ = false;
        btCopy->setEnabled(true);
        UpdateButtons();
    });
    TPageCopier copier(CopyContext());
    try {
        command(copier);
    } catch (...) {
        // The flag and the button come back whatever happened.
    }
}

void TProdListEditor::ddClick()
{
    // The visibility test covers sign-off mode, where FormShow hides the button but the context
    // menu still offers the entry.
    if (prods_->SelectedCount() == 0 || !btCopy->isVisibleTo(this))
        return;
    RunCopy([](TPageCopier& copier) { copier.CopySelectedPages(); });
}

void TProdListEditor::pFromPClick()
{
    // Needs no selection, since the pages come from another project. The two choosers are passed
    // in from the members set in the constructor.
    RunCopy([this](TPageCopier& copier) { copier.ImportPages(ChooseProject, ChoosePages); });
}
