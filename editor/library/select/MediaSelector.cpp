/*
 * Runs a modal chooser for media files below one or more named root folders. Execute restores the
 * stored placement, fills the folder tree and enters the modal loop; a new folder or filter then
 * goes through FolderChanged to ListFolder, which refills the one model that both file views
 * share. SetView decides how that model is shown and leaves missing thumbnails to a timer that
 * makes them in short slices. While the preview is open, a change of selection rebuilds it.
 * ChooseOK stores the result, and the placement is written once the loop has ended.
 */
#include "editor/library/select/MediaSelector.h"

#include "core/controls/forms/DropDownRows.h"
#include "core/controls/dialogs/DialogHeader.h"
#include "core/model/items/DisplayItem.h"
#include "editor/library/EditorSettings.h"
#include "editor/library/dialogs/ScriptFilename.h"
#include "editor/library/media/MediaCaching.h"
#include "editor/library/media/MediaImport.h"
#include "editor/library/select/EditingContext.h"
#include "platform/files/FileVersionInfo.h"
#include "platform/settings/IniFile.h"
#include "platform/files/LockedFiles.h"
#include "platform/gui/KeptPlace.h"
#include "platform/gui/MessageBox.h"
#include "platform/files/Paths.h"
#include "platform/flash/ShockwaveFlash.h"
#include "platform/swf/SwfFile.h"
#include "platform/media/MediaEngine.h"
#include "text/DatetimeCalc.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QMimeDatabase>
#include <QMovie>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// These roles are set on the name item in column 0 of a row. Sorting by size or date reads the
// numbers kept here, because the texts in the other columns are written for the system's locale
// and would not sort by value.
constexpr int kSelectorSizeRole = Qt::UserRole + 1;  // low 32 bits of the size
constexpr int kSelectorDateRole = Qt::UserRole + 2;  // DOS date-time
constexpr int kSelectorImageRole = Qt::UserRole + 3; // thumbnail index, -1 for none
// Pixel sides for views 4, 5 and 6, indexed by view - 4. The three lists in thumbnails_ follow the
// same order, so one index serves both.
constexpr int kSelectorThumbSides[3] = {32, 64, 96};
// The position of a caption is its view number, which SetView tests and the settings store; moving
// an entry would change the meaning of stored values.
const char* const kSelectorViewCaptions[TMediaSelector::kViewCount] = {
    "Large Icons", "Small Icons", "List", "Details", "Small Thumbnails", "Medium Thumbnails", "Large Thumbnails"};

// A root folder as data keeps it ("demo\\media\\", a trailing "\\" included), as this file
// system finds it, with a trailing "/": a relative one lies in the program folder.
QString SelectorFolder(const QString& folder)
{
    return platform::StoredFolderPath(folder);
}

// The shell's name of a file type, from the system's MIME database.
QString SelectorTypeName(const QString& fileName)
{
    static QMimeDatabase db;
    // Matching by extension needs no file on disk, so BuildFilters can ask with a made-up name
    // such as "file.jpg". An unknown type comes back empty, and the callers then use a text of
    // their own.
    const QMimeType type = db.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    return type.isDefault() ? QString() : type.comment();
}

QIcon SelectorFileIcon(const QString& fileName)
{
    static QFileIconProvider provider;
    return provider.icon(QFileInfo(fileName));
}

QString SelectorExtension(const QString& fileName)
{
    // The last dot counts and stays in the result: "a.b.jpg" gives ".jpg", "name." gives "." and a
    // name without a dot gives an empty text.
    const int dot = fileName.lastIndexOf(u'.');
    return dot < 0 ? QString() : fileName.mid(dot);
}

// The size as the shell writes it in a list: whole kilobytes, rounded up, "KB".
QString SelectorKBSize(qint64 size)
{
    // Adding 1023 before the division rounds up: 1 byte gives 1 KB, 1025 bytes give 2 KB, and an
    // empty file stays at 0 KB.
    return QLocale::system().toString((size + 1023) / 1024) + QStringLiteral(" KB");
}

QImage SelectorFilePicture(int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The drawing is laid out in eighths of the side so that it scales. At side 64, m is 8: the
    // sheet runs from x 8 to 56 with its upper right corner cut off, and the text lines lie at y
    // 28, 36 and 44.
    const qreal m = side / 8.0;
    QPolygonF sheet({QPointF(m, m / 2), QPointF(side - 3 * m, m / 2), QPointF(side - m, 2.5 * m),
                     QPointF(side - m, side - m / 2), QPointF(m, side - m / 2)});
    p.setPen(QPen(QColor(90, 90, 90), std::max(1.0, side / 32.0)));
    p.setBrush(QColor(250, 250, 250));
    p.drawPolygon(sheet);
    p.setPen(QColor(160, 160, 160));
    for (qreal y = 3.5 * m; y < side - 1.5 * m; y += m)
        p.drawLine(QPointF(2 * m, y), QPointF(side - 2 * m, y));
    return image;
}

}  // namespace

// NewFolder appends the name to the folder shown, so a name with a separator, or "." or "..",
// could lead elsewhere and is refused. Dots inside a longer name are fine: "a..b" passes. Blank
// names and control characters are refused too.
bool IsPlainFolderName(const QString& name)
{
    if (name.trimmed().isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name)
        if (c == u'/' || c == u'\\' || c.unicode() < 32 || c.unicode() == 127)
            return false;
    return true;
}

QImage DefaultThumbnail(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    // The sheet is drawn at 32, 48 or 64 pixels for the sides 32, 64 and 96, in the upper left
    // corner of a white square.
    p.drawImage(0, 0, SelectorFilePicture(side == 32 ? 32 : side == 64 ? 48 : 64));
    return image;
}

// Fits the snapshot into a white square, keeping its proportions, and centres it. At side 64 a 200
// x 100 snapshot becomes 64 x 32 at y 16; a 100 x 200 one would be 128 high, so the height is set
// to 64 and the width becomes 32 at x 16. A null snapshot gives the white square alone, which also
// keeps the divisions away from zero.
QImage ScaleThumbnail(const QImage& snapshot, int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    if (snapshot.isNull() || snapshot.width() < 1 || snapshot.height() < 1)
        return image;
    int w = side;
    int h = int(std::nearbyint(double(snapshot.height()) / snapshot.width() * side));
    if (h > side) {
        h = side;
        w = int(std::nearbyint(double(snapshot.width()) / snapshot.height() * side));
    }
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(side / 2 - w / 2, side / 2 - h / 2, w, h), snapshot);
    return image;
}

TMediaSelector::TMediaSelector(QWidget* owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("MediaSelector"));
    setWindowTitle(QStringLiteral("Media Selector"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setMinimumSize(680, 300);
    setAcceptDrops(true);

    const tDialogHeader band =
        MakeDialogHeader(this, QStyle::SP_DirOpenIcon, QStringLiteral("Please select the media you require:"));
    QWidget* header = band.widget;
    QHBoxLayout* hl = band.layout;
    caption_ = band.caption;
    auto* filterLabel = new QLabel(QStringLiteral("Filter By:"), header);
    filter_ = new QComboBox(header);
    SetDropDownRows(filter_, 20);
    filter_->setMinimumWidth(200);
    hl->addWidget(filterLabel);
    hl->addWidget(filter_);

    tree_ = new QTreeWidget(this);
    tree_->setHeaderHidden(true);
    tree_->setSortingEnabled(true);
    tree_->sortByColumn(0, Qt::AscendingOrder);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setAllColumnsShowFocus(true);

    files_ = new QStandardItemModel(0, 4, this);
    files_->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Type"),
                                       QStringLiteral("Modified")});
    auto* listHost = new QWidget(this);
    auto* ll = new QVBoxLayout(listHost);
    ll->setContentsMargins(0, 0, 0, 0);
    icons_ = new QListView(listHost);
    icons_->setModel(files_);
    icons_->setResizeMode(QListView::Adjust);
    icons_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    details_ = new QTreeView(listHost);
    details_->setModel(files_);
    // Both views share one selection, so switching views keeps the chosen files and one connection
    // to selectionChanged covers both. This has to follow the two setModel calls, because setModel
    // gives a view a new selection model.
    details_->setSelectionModel(icons_->selectionModel());
    details_->setRootIsDecorated(false);
    details_->setAlternatingRowColors(true);
    details_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QPalette dp = details_->palette();
    dp.setColor(QPalette::Base, Qt::white);
    dp.setColor(QPalette::AlternateBase, QColor(236, 236, 255));
    details_->setPalette(dp);
    // The header merely reports clicks; Qt's own sorting stays off, and ClickColumn reorders the
    // model so that the icon view shows the same order.
    details_->header()->setSectionsClickable(true);
    const int widths[4] = {180, 80, 150, 140};
    for (int i = 0; i < 4; ++i)
        details_->setColumnWidth(i, widths[i]);
    ll->addWidget(icons_);
    ll->addWidget(details_);
    details_->hide();

    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->addWidget(tree_);
    splitter_->addWidget(listHost);
    splitter_->setChildrenCollapsible(false);

    previewOuter_ = new QWidget(this);
    // The panel's width plus the 11 pixels of spacing in the middle layout make up kPreviewGrowth,
    // the amount by which TogglePreview widens and narrows the dialog. Change one and the others
    // must follow, or the file list changes its width with each toggle.
    previewOuter_->setFixedWidth(kPreviewGrowth - 11);
    previewInner_ = new QWidget(previewOuter_);
    previewInner_->setObjectName(QStringLiteral("PreviewPanel"));
    previewInner_->setStyleSheet(QStringLiteral("#PreviewPanel { border: 1px solid gray; }"));
    previewPicture_ = new QLabel(previewInner_);
    previewPicture_->setAlignment(Qt::AlignCenter);
    // Shown with a file to preview, not as an empty frame before one.
    previewInner_->hide();
    play_ = new QPushButton(QStringLiteral("Play"), previewOuter_);
    pause_ = new QPushButton(QStringLiteral("Pause"), previewOuter_);
    stop_ = new QPushButton(QStringLiteral("Stop"), previewOuter_);
    for (QPushButton* b : {play_, pause_, stop_}) {
        // Auto-exclusive siblings keep one button down, so checking one of them in StopPreview,
        // PlayPreview or PausePreview releases the other two.
        b->setCheckable(true);
        b->setAutoExclusive(true);
    }
    stop_->setChecked(true);
    previewOuter_->installEventFilter(this);
    PlacePreviewButtons();
    // A resize comes in many steps: the preview is built again once, after the last of them.
    previewRefit_ = new QTimer(this);
    previewRefit_->setSingleShot(true);
    previewRefit_->setInterval(100);
    connect(previewRefit_, &QTimer::timeout, this, [this] {
        // If the height is back at the value of the last build, nothing is rebuilt, since
        // ShowPreview would start the file from its beginning again.
        if (PreviewOn && previewInner_->isVisible() && previewOuter_->height() != previewHeight_)
            ShowPreview();
    });
    previewOuter_->hide();
    // Hosts the media cache's snapshot controls, out of sight.
    renderPanel_ = new QWidget(this);
    renderPanel_->setGeometry(0, 0, 2, 2);
    renderPanel_->hide();
    thumbnailTimer_ = new QTimer(this);
    thumbnailTimer_->setSingleShot(true);
    // With an interval of 0 the timer fires once the event loop is reached again, so thumbnails
    // start after the pending events and not inside the call that asked for them.
    thumbnailTimer_->setInterval(0);
    connect(thumbnailTimer_, &QTimer::timeout, this, [this] { MakePendingThumbnails(); });

    auto* bottom = new QHBoxLayout;
    viewButton_ = new QToolButton(this);
    viewButton_->setText(QStringLiteral("Views"));
    viewButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    viewMenu_ = new QMenu(this);
    for (int i = 0; i < kViewCount; ++i) {
        if (i == 4)
            viewMenu_->addSeparator();
        QAction* a = viewMenu_->addAction(QString::fromLatin1(kSelectorViewCaptions[i]));
        a->setCheckable(true);
        a->setData(i);
        connect(a, &QAction::triggered, this, [this, i] { SetView(i); });
    }
    connect(viewButton_, &QToolButton::clicked, this,
            [this] { viewMenu_->popup(viewButton_->mapToGlobal(QPoint(0, viewButton_->height()))); });
    newFolder_ = new QPushButton(QStringLiteral("New Folder..."), this);
    import_ = new QPushButton(QStringLiteral("Import Media..."), this);
    preview_ = new QPushButton(QStringLiteral("Preview >>"), this);
    okAutoSize_ = new QPushButton(QStringLiteral("&OK and Auto-Size"), this);
    okAutoSize_->setToolTip(QStringLiteral("Select file and auto-size to the media"));
    ok_ = new QPushButton(QStringLiteral("&OK"), this);
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("&Cancel"), this);
    bottom->addWidget(viewButton_);
    bottom->addWidget(newFolder_);
    bottom->addWidget(import_);
    bottom->addWidget(preview_);
    bottom->addStretch(1);
    bottom->addWidget(okAutoSize_);
    bottom->addWidget(ok_);
    bottom->addWidget(cancel_);

    auto* middle = new QHBoxLayout;
    middle->setSpacing(11);
    middle->setContentsMargins(6, 4, 6, 0);
    middle->addWidget(splitter_, 1);
    middle->addWidget(previewOuter_);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 6);
    outer->addWidget(header);
    outer->addLayout(middle, 1);
    auto* bottomMargins = new QWidget(this);
    bottomMargins->setLayout(bottom);
    outer->addWidget(bottomMargins);

    connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { FolderChanged(); });
    // BuildFilters clears and refills the combo box before the tree is loaded, and each of those
    // steps may change the current index. Until executing_ is set such changes are ignored.
    connect(filter_, &QComboBox::currentIndexChanged, this, [this] {
        if (executing_)
            FolderChanged();
    });
    connect(details_->header(), &QHeaderView::sectionClicked, this, [this](int c) { ClickColumn(c); });
    connect(icons_, &QListView::doubleClicked, this, [this] { ChooseOK(false); });
    connect(details_, &QTreeView::doubleClicked, this, [this] { ChooseOK(false); });
    connect(icons_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { SelectionChanged(); });
    connect(ok_, &QPushButton::clicked, this, [this] { ChooseOK(false); });
    connect(okAutoSize_, &QPushButton::clicked, this, [this] { ChooseOK(true); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(newFolder_, &QPushButton::clicked, this, [this] { NewFolderClicked(); });
    connect(import_, &QPushButton::clicked, this, [this] { ImportClicked(); });
    connect(preview_, &QPushButton::clicked, this, [this] { TogglePreview(); });
    connect(play_, &QPushButton::clicked, this, [this] { PlayPreview(); });
    connect(pause_, &QPushButton::clicked, this, [this] { PausePreview(); });
    connect(stop_, &QPushButton::clicked, this, [this] { StopPreview(); });
}

// The preview's objects are freed here in the order FreePreview needs, before the members and the
// child widgets are destroyed.
TMediaSelector::~TMediaSelector()
{
    FreePreview();
}

// Turns a single folder into a root list of one line, captioned "Media Root". The selection mode
// is set on both views, as either may be the visible one; a direct call of Execute keeps the mode
// set last.
bool TMediaSelector::ExecuteInFolder(const QString& folder, const QString& caption, bool multiSelect,
                                     bool allowAutoSize, const QString& extensions)
{
    MultiSelectAllowed = multiSelect;
    const auto mode = multiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection;
    icons_->setSelectionMode(mode);
    details_->setSelectionMode(mode);
    return Execute({QStringLiteral("Media Root=") + folder}, caption, allowAutoSize, extensions);
}

// FilterList runs parallel to the combo box. For ".jpg|.png" it holds "|.jpg|.png|", "|.jpg|" and
// "|.png|", and the import filter starts with "All Supported Files (*.jpg *.png)". The bars at
// both ends let ListFolder look for a whole extension, so ".jp" does not match ".jpg".
void TMediaSelector::BuildFilters(const QString& extensions)
{
    FilterList.clear();
    filter_->clear();
    FilterList << u'|' + extensions + u'|';
    importFilter_ = QStringLiteral("All Supported Files (");
    filter_->addItem(QStringLiteral("All Supported Files"));
    QStringList patterns;
    for (const QString& ext : extensions.split(u'|', Qt::SkipEmptyParts)) {
        FilterList << u'|' + ext + u'|';
        patterns << u'*' + ext;
        const QString type = SelectorTypeName(QStringLiteral("file") + ext);
        const QString text = u'*' + ext.toUpper() + (type.isEmpty() ? QString() : QStringLiteral(" (") + type + u')');
        filter_->addItem(SelectorFileIcon(QStringLiteral("file") + ext), text);
    }
    importFilter_ += patterns.join(u' ') + QStringLiteral(");;All Files (*)");
    filter_->setCurrentIndex(0);
}

// Returns true when the user chose a file; the choice itself is left in the public members. An
// empty root list returns false before anything is shown or stored.
bool TMediaSelector::Execute(const QStringList& rootList, const QString& caption, bool allowAutoSize,
                             const QString& extensions)
{
    if (rootList.isEmpty())
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    BuildFilters(extensions);
    RootList = rootList;
    AutoSizeRequested = false;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect centred(screen.x() + screen.width() / 4, screen.y() + screen.height() / 4, screen.width() / 2,
                        screen.height() / 2);
    // The centred geometry is set first because ReadPlacement uses the current geometry as the
    // default for each value that is not stored. On a work area of 1920 x 1080 at 0, 0 that is 960
    // x 540 at 480, 270.
    setGeometry(centred);
    bool stored = false;
    const QRect r = ReadPlacement(stored);
    // A window left on a monitor that is gone comes back centred; one kept partly off the work
    // area comes back whole.
    bool placed = false;
    for (const QScreen* s : QGuiApplication::screens()) {
        const QRect m = s->geometry();
        // The upper left corner decides: it must not lie left of or above a screen, but may lie up
        // to 100 pixels past its right edge and 80 past its bottom edge. On a 1920 pixel wide
        // screen at 0, x from 0 to 2019 passes.
        if (r.x() >= m.left() && r.y() >= m.top() && r.x() < m.left() + m.width() + 100 && r.y() < m.top() + m.height() + 80)
            placed = true;
    }
    platform::tKeptPlace& place = platform::tKeptPlace::Of(this);
    if (!placed)
        place.PlaceDefault(centred);
    else if (stored)
        place.Restore(r);
    else
        place.PlaceDefault(r);
    // The tree needs LastFolder, and SetView below needs ViewIndex; ReadPlacement has to have run
    // before both.
    LoadRoots();
    caption_->setText(caption);
    setWindowTitle(caption);
    SetView(ViewIndex);
    okAutoSize_->setVisible(allowAutoSize);
    okAutoSize_->setEnabled(allowAutoSize);
    QApplication::restoreOverrideCursor();
    executing_ = true;
    // LoadRoots chose the folder with the tree's signals blocked, so the first listing is made by
    // this call.
    FolderChanged();
    const int result = exec();
    executing_ = false;
    // The placement is kept after Cancel as well. It is written after exec because done() has
    // closed the preview by then and the width is the plain one.
    WritePlacement();
    return result == QDialog::Accepted;
}

// Reads more than the place: the last folder, view, sorting, column widths and the splitter are
// taken over here too. stored tells whether at least one coordinate was found, as opposed to a
// place made of defaults.
QRect TMediaSelector::ReadPlacement(bool& stored)
{
    const platform::IniFile ini(EditorIniFileName());
    const QString s = QStringLiteral("defaults");
    QRect r = geometry();
    stored = ini.ValueExists(s, QStringLiteral("medx")) || ini.ValueExists(s, QStringLiteral("medy"));
    r.moveLeft(ini.ReadInteger(s, QStringLiteral("medx"), r.left()));
    r.moveTop(ini.ReadInteger(s, QStringLiteral("medy"), r.top()));
    // The lower limits repeat the dialog's minimum size, so the rectangle checked against the
    // screens is one the window can really take.
    r.setWidth(std::max(680, ini.ReadInteger(s, QStringLiteral("medw"), r.width())));
    r.setHeight(std::max(300, ini.ReadInteger(s, QStringLiteral("medh"), r.height())));
    resize(r.size());
    LastFolder = ini.ReadString(s, QStringLiteral("path"), QString());
    // The clamps here and on the sort column guard indexes: a number edited by hand in the
    // settings would otherwise reach the thumbnail lists or pick a column that does not exist.
    ViewIndex = std::clamp(ini.ReadInteger(s, QStringLiteral("view"), 5), 0, kViewCount - 1);
    // Until a person sets it, the folder tree takes a third of the room below the header and
    // above the buttons and the file list the rest: files are what the dialog is for.
    const int splitterRoom = r.height() - 31 - 40;
    int treeHeight = ini.ReadInteger(s, QStringLiteral("TreeHeight"), splitterRoom / 3);
    SortColumn = std::clamp(ini.ReadInteger(s, QStringLiteral("SortcolMediaSelector"), 0), 0, 3);
    SortDescending = ini.ReadBool(s, QStringLiteral("SortcolMediaSelectorDir"), false);
    for (int i = 0; i < 4; ++i)
        details_->setColumnWidth(i, ini.ReadInteger(s, QStringLiteral("medcols") + QString::number(i),
                                                    details_->columnWidth(i)));
    // The tree gets at least 40 pixels and at most the height less 120. With a height of 540 the
    // room is 469 and the default tree 156, leaving 313 for the files; a stored 900 is cut to 420,
    // leaving 49.
    treeHeight = std::max(40, std::min(treeHeight, r.height() - 120));
    splitter_->setSizes({treeHeight, std::max(40, splitterRoom - treeHeight)});
    return r;
}

void TMediaSelector::WritePlacement()
{
    platform::IniFile ini(EditorIniFileName());
    // The values are gathered between BeginUpdate and EndUpdate, so one result at the end covers
    // them all. A failed write is reported, but the user's choice still stands, since Execute
    // returns it afterwards.
    ini.BeginUpdate();
    const QString s = QStringLiteral("defaults");
    // The place the client area was given, or where its user moved it: what comes back next time.
    const QRect r(platform::tKeptPlace::Of(this).Chosen(), size());
    ini.WriteInteger(s, QStringLiteral("medx"), r.left());
    ini.WriteInteger(s, QStringLiteral("medy"), r.top());
    ini.WriteInteger(s, QStringLiteral("medw"), r.width());
    ini.WriteInteger(s, QStringLiteral("medh"), r.height());
    ini.WriteString(s, QStringLiteral("path"), LastFolder);
    ini.WriteInteger(s, QStringLiteral("view"), ViewIndex);
    ini.WriteInteger(s, QStringLiteral("TreeHeight"), splitter_->sizes().value(0));
    ini.WriteInteger(s, QStringLiteral("SortcolMediaSelector"), SortColumn);
    ini.WriteBool(s, QStringLiteral("SortcolMediaSelectorDir"), SortDescending);
    for (int i = 0; i < 4; ++i)
        ini.WriteInteger(s, QStringLiteral("medcols") + QString::number(i), details_->columnWidth(i));
    if (!ini.EndUpdate())
        TellEditorSettingsNotSaved(parentWidget(), ini.LastError());
}

// Climbs to the top node and finds its line in RootList by the caption before the first "=". What
// follows that sign is the folder, further "=" signs included: "Media=a=b" gives "a=b". Captions
// should differ, because the first matching line wins; no match gives an empty text.
QString TMediaSelector::RootFolderOf(const QTreeWidgetItem* node) const
{
    while (node && node->parent())
        node = node->parent();
    if (!node)
        return QString();
    for (const QString& line : RootList)
        if (line.section(u'=', 0, 0) == node->text(0))
            return SelectorFolder(line.section(u'=', 1));
    return QString();
}

void TMediaSelector::LoadRoots()
{
    // Clearing the tree and setting the current item would each call FolderChanged on a half-built
    // tree, so the signals stay blocked until the function returns.
    const QSignalBlocker quiet(tree_);
    tree_->clear();
    QTreeWidgetItem* selected = nullptr;
    for (const QString& line : RootList) {
        auto* root = new QTreeWidgetItem(tree_, {line.section(u'=', 0, 0)});
        root->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
        AddFolderNodes(root, SelectorFolder(line.section(u'=', 1)));
        root->setExpanded(true);
    }
    // The remembered folder, else the first root.
    for (QTreeWidgetItemIterator it(tree_); *it && !LastFolder.isEmpty(); ++it) {
        // The path is rebuilt the way FolderChanged writes LastFolder, with "/" after each part:
        // the node "june" below "ads" under the root "/srv/media/" gives "/srv/media/ads/june/".
        // The inner loop stops at the root, whose caption is no part of the path.
        const QString path = RootFolderOf(*it);
        QString rel;
        for (const QTreeWidgetItem* n = *it; n->parent(); n = n->parent())
            rel = n->text(0) + u'/' + rel;
        if (QString::compare(path + rel, LastFolder, Qt::CaseInsensitive) == 0) {
            selected = *it;
            break;
        }
    }
    if (!selected)
        selected = tree_->topLevelItem(0);
    // The parents are opened so that the selected node is visible; the node itself stays as it is.
    for (QTreeWidgetItem* n = selected ? selected->parent() : nullptr; n; n = n->parent())
        n->setExpanded(true);
    tree_->setCurrentItem(selected);
}

// Reads the whole folder tree at once, hidden folders included, one call per folder. The folder
// passed in must end with "/", as the child's path is made by plain joining.
void TMediaSelector::AddFolderNodes(QTreeWidgetItem* parent, const QString& folder)
{
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
        auto* node = new QTreeWidgetItem(parent, {name});
        node->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
        AddFolderNodes(node, folder + name + u'/');
    }
}

// Looks up a path such as "Media Root\ads\june", whose first part is a root's caption. The letter
// case must match, and a part that is not found ends the walk with null.
QTreeWidgetItem* TMediaSelector::FindNode(const QString& path) const
{
    const QStringList parts = path.split(u'\\');
    QTreeWidgetItem* node = nullptr;
    for (int i = 0; i < tree_->topLevelItemCount() && !node; ++i)
        if (tree_->topLevelItem(i)->text(0) == parts.first())
            node = tree_->topLevelItem(i);
    for (int p = 1; node && p < parts.size(); ++p) {
        QTreeWidgetItem* child = nullptr;
        for (int i = 0; i < node->childCount() && !child; ++i)
            if (node->child(i)->text(0) == parts[p])
                child = node->child(i);
        node = child;
    }
    return node;
}

void TMediaSelector::FolderChanged()
{
    const QTreeWidgetItem* node = tree_->currentItem();
    if (!node)
        return;
    QStringList captions;
    for (const QTreeWidgetItem* n = node; n; n = n->parent())
        captions.prepend(n->text(0));
    // Two forms of the same place are kept, both without the root's caption. For "ads" and "june"
    // below a root, RelativeFolder is "ads\june", used to build the result, and CurrentFolder is
    // the root's folder followed by "ads/june/", used to reach the files.
    RelativeFolder = QStringList(captions.mid(1)).join(u'\\');
    CurrentFolder = RootFolderOf(node);
    for (const QString& part : captions.mid(1))
        CurrentFolder += part + u'/';
    LastFolder = CurrentFolder;
    ListFolder();
    // The new listing has no selection yet, so this call stops the old preview and hides its
    // panel.
    if (PreviewOn)
        ShowPreview();
}

void TMediaSelector::ListFolder()
{
    // A new number marks the old items as gone: MakePendingThumbnails compares it after a snapshot
    // to see whether its list is still the one shown.
    ++listing_;
    files_->removeRows(0, files_->rowCount());
    iconNames_.clear();
    const QString wanted = FilterList.value(filter_->currentIndex()).toUpper();
    const QDir dir(CurrentFolder);
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
        const QString name = info.fileName();
        const QString ext = SelectorExtension(name).trimmed().toUpper();
        // Files without an extension are left out under every filter, so the filter test below can
        // rely on a real one.
        if (ext.isEmpty() || ext == QLatin1String("."))
            continue;
        // With no extensions given, FilterList holds a single entry and the files are not
        // filtered. Otherwise both sides are in upper case, so "photo.JPG" passes a filter of
        // ".jpg".
        if (FilterList.size() > 1 && !wanted.contains(u'|' + ext + u'|'))
            continue;
        QString type = SelectorTypeName(name);
        if (type.isEmpty())
            type = ext.mid(1) + QStringLiteral(" File");
        const quint32 dos = GetFileDosDateTime(info.absoluteFilePath());
        const QDateTime modified = info.lastModified();
        auto* item = new QStandardItem(name);
        item->setData(quint32(quint64(info.size()) & 0xFFFFFFFFu), kSelectorSizeRole);
        item->setData(dos, kSelectorDateRole);
        // -1 marks a thumbnail not looked up yet; FillThumbnails and the timer replace it by an
        // index into thumbnails_.
        item->setData(-1, kSelectorImageRole);
        auto* size = new QStandardItem(SelectorKBSize(info.size()));
        size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        const QLocale locale = QLocale::system();
        auto* when = new QStandardItem(locale.toString(modified.date(), QLocale::ShortFormat) + u' ' +
                                       locale.toString(modified.time(), QLocale::ShortFormat));
        files_->appendRow({item, size, new QStandardItem(type), when});
        iconNames_ << name;
    }
    // The new items carry no icons. SetView supplies them, so it runs again here although the view
    // has not changed.
    SortFiles();
    SetView(ViewIndex);
}

// Takes the rows out of the model, sorts them and puts the same items back, so icons and role data
// survive. takeRow hands over ownership of the items until appendRow returns it. The selection is
// lost on the way; a caller that wants to keep it must restore it, as ClickColumn does.
void TMediaSelector::SortFiles()
{
    std::vector<QList<QStandardItem*>> rows;
    while (files_->rowCount() > 0)
        rows.push_back(files_->takeRow(0));
    const int column = SortColumn;
    const bool descending = SortDescending;
    // The sort is stable: files of equal size, date or type keep the order they had, which is by
    // name straight after a listing.
    std::stable_sort(rows.begin(), rows.end(), [column, descending](const auto& a, const auto& b) {
        int c = 0;
        switch (column) {
        case 1: {
            const quint32 x = a[0]->data(kSelectorSizeRole).toUInt(), y = b[0]->data(kSelectorSizeRole).toUInt();
            // The values are compared, not subtracted: they are unsigned, and 3 - 5 would wrap to
            // a huge positive number.
            c = x < y ? -1 : x > y ? 1 : 0;
            break;
        }
        case 2: c = QString::compare(a[2]->text(), b[2]->text(), Qt::CaseInsensitive); break;
        case 3: {
            const quint32 x = a[0]->data(kSelectorDateRole).toUInt(), y = b[0]->data(kSelectorDateRole).toUInt();
            c = x < y ? -1 : x > y ? 1 : 0;
            break;
        }
        default: c = QString::compare(a[0]->text(), b[0]->text(), Qt::CaseInsensitive); break;
        }
        // Equal rows give false in both directions, as the sort requires; negating the ascending
        // result would break that rule.
        return descending ? c > 0 : c < 0;
    });
    for (auto& row : rows)
        files_->appendRow(row);
}

void TMediaSelector::ClickColumn(int column)
{
    if (column == SortColumn)
        SortDescending = !SortDescending;
    else {
        SortColumn = column;
        SortDescending = false;
    }
    // The names are remembered rather than rows, because sorting moves the files to other rows.
    const QStringList selected = SelectedNames();
    SortFiles();
    SelectFiles(selected);
}

// Views 0 to 2 use the icon list with system icons, 3 the details tree and 4 to 6 the icon list
// with thumbnails. It also serves to refresh the icons after a listing, so it must work when the
// view stays the same.
void TMediaSelector::SetView(int view)
{
    view = std::clamp(view, 0, kViewCount - 1);
    ViewIndex = view;
    for (QAction* a : viewMenu_->actions())
        if (!a->isSeparator())
            a->setChecked(a->data().toInt() == view);
    details_->setVisible(view == 3);
    icons_->setVisible(view != 3);
    if (view <= 3) {
        // This overwrites thumbnails shown before, but the index in the item's role stays, so
        // going back to a thumbnail view finds them again without a new snapshot.
        for (int r = 0; r < files_->rowCount(); ++r)
            files_->item(r)->setIcon(SelectorFileIcon(files_->item(r)->text()));
        icons_->setViewMode(view == 0 ? QListView::IconMode : QListView::ListMode);
        icons_->setFlow(view == 1 ? QListView::LeftToRight : QListView::TopToBottom);
        icons_->setWrapping(view != 3);
        icons_->setIconSize(view == 0 ? QSize(32, 32) : QSize(16, 16));
        // The empty size switches the grid off, so in the list view each row takes the room its
        // name needs.
        icons_->setGridSize(view == 0 ? QSize(80, 64) : view == 1 ? QSize(160, 20) : QSize());
    } else {
        const int side = kSelectorThumbSides[view - 4];
        icons_->setViewMode(QListView::IconMode);
        icons_->setFlow(QListView::LeftToRight);
        icons_->setWrapping(true);
        icons_->setIconSize(QSize(side, side));
        // The cell leaves room for the name below the picture and is at least 80 wide: side 32
        // gives 80 x 68, side 96 gives 120 x 132.
        icons_->setGridSize(QSize(std::max(side + 24, 80), side + 36));
        FillThumbnails();
    }
    icons_->doItemsLayout();
}

// Valid for the views 4 to 6 only, since the list number is ViewIndex - 4; SetView calls it in no
// other case.
void TMediaSelector::FillThumbnails()
{
    // Thumbnails made before show at once; every other file shows the default picture until the
    // event loop has made its thumbnail. A web page or a movie takes seconds (the first one
    // starts the web engine): the dialog opens, and answers, meanwhile.
    const int list = ViewIndex - 4;
    bool pending = false;
    for (int r = 0; r < files_->rowCount(); ++r) {
        QStandardItem* item = files_->item(r);
        int index = item->data(kSelectorImageRole).toInt();
        if (index < 0) {
            // One index fits all three sizes, because ThumbnailIndex stores a picture in each list
            // at the same time. Switching from small to large thumbnails therefore needs no new
            // snapshot.
            index = KnownThumbnailIndex(item->text());
            item->setData(index, kSelectorImageRole);
        }
        if (index >= 0)
            item->setIcon(QIcon(QPixmap::fromImage(thumbnails_[list][size_t(index)])));
        else {
            // The item keeps its -1 here, and that is what ThumbnailsPending and
            // NextPendingThumbnail look for later.
            item->setIcon(QIcon(QPixmap::fromImage(DefaultThumbnail(kSelectorThumbSides[list]))));
            pending = true;
        }
    }
    if (pending)
        thumbnailTimer_->start();
}

bool TMediaSelector::ThumbnailsPending() const
{
    if (ViewIndex < 4)
        return false;
    for (int r = 0; r < files_->rowCount(); ++r)
        if (files_->item(r)->data(kSelectorImageRole).toInt() < 0)
            return true;
    return false;
}

void TMediaSelector::MakePendingThumbnails()
{
    // Only for the dialog on screen, and one pass at a time; a few thumbnails per turn of the
    // event loop, so that the dialog keeps answering between them. A snapshot maker handles
    // events while it waits, so the list may be listed again, sorted or switched to another view
    // meanwhile: a thumbnail goes to its item only while the same listing shows (it is kept by its
    // key for any later one), found again by name.
    if (makingThumbnails_ || !isVisible())
        return;
    makingThumbnails_ = true;
    // The guard runs at whichever return ends this pass. It clears the flag first and then asks
    // for another turn if thumbnails are still missing and the dialog is still shown.
    const auto next = qScopeGuard([this] {
        makingThumbnails_ = false;
        if (isVisible() && ThumbnailsPending())
            thumbnailTimer_->start();
    });
    QElapsedTimer spent;
    spent.start();
    do {
        if (ViewIndex < 4)
            return;
        const QString name = NextPendingThumbnail();
        if (name.isEmpty())
            return;
        // The number is taken before the snapshot, as a new listing during it deletes the items of
        // this one. For the same reason no item pointer is held across the call.
        const int listing = listing_;
        const int index = ThumbnailIndex(name);
        // The dialog may have been closed while the snapshot was made.
        if (!isVisible())
            return;
        if (listing != listing_ || ViewIndex < 4)
            continue;
        const QList<QStandardItem*> found = files_->findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive, 0);
        if (found.isEmpty())
            continue;
        found.first()->setData(index, kSelectorImageRole);
        // ViewIndex is read again here, so a switch from small to large thumbnails during the
        // snapshot still puts a picture of the right size on the item.
        found.first()->setIcon(QIcon(QPixmap::fromImage(thumbnails_[ViewIndex - 4][size_t(index)])));
    } while (spent.elapsed() < kThumbnailSliceMs);
}

QString TMediaSelector::NextPendingThumbnail()
{
    // Pictures and clips first, then web pages and movies (seconds each), and last the files whose
    // snapshot failed before: a movie that fails after its whole wait never holds the others.
    QString next;
    // Starts one above the worst rank, so the first pending file is taken whatever its kind. The
    // strict comparison below keeps the topmost file among equals, and rank 0 ends the search
    // early. An empty name means nothing is pending.
    int nextRank = 3;
    for (int r = 0; r < files_->rowCount() && nextRank > 0; ++r) {
        if (files_->item(r)->data(kSelectorImageRole).toInt() >= 0)
            continue;
        const QString name = files_->item(r)->text();
        const QString key = ThumbnailKey(name);
        const int rank = !tMediaCache::IsSlowKind(key) ? 0 : ThumbnailCache().FailedBefore(key) ? 2 : 1;
        if (rank < nextRank) {
            next = name;
            nextRank = rank;
        }
    }
    return next;
}

// Builds the cache at the first call, from the media folder and project guid as they are then, so
// both must be set before thumbnails are asked for. ThumbnailIndex calls this while holding
// thumbnailLock_, so the lock must be one that the same thread can take twice.
tMediaCache& TMediaSelector::ThumbnailCache()
{
    std::lock_guard guard(thumbnailLock_);
    if (!thumbnailCache_) {
        const QString exe = platform::ExeFolder();
        thumbnailCache_ = std::make_unique<tMediaCache>(
            renderPanel_, SelectorFolder(CurrentMediaFolder), exe + QStringLiteral("LargeImageCache/") + CurrentProjectGuid + u'/',
            0, 0, exe + QStringLiteral("vln/"), exe + QStringLiteral("LargeImageCache/vln/"), false);
    }
    return *thumbnailCache_;
}

// The key is the file's path below the media folder: with "/srv/media/" as that folder, "a.jpg" in
// "/srv/media/ads/" gives "ads/a.jpg". The front is cut off by its length, so the shown folder has
// to lie below the media folder.
QString TMediaSelector::ThumbnailKey(const QString& fileName) const
{
    return (CurrentFolder + fileName).mid(SelectorFolder(CurrentMediaFolder).size());
}

// The position of a key in ThumbnailKeys is the index of its pictures in each of the three lists;
// an unknown file gives -1.
int TMediaSelector::KnownThumbnailIndex(const QString& fileName) const
{
    return int(ThumbnailKeys.indexOf(ThumbnailKey(fileName)));
}

// Returns the index of the file's pictures, making them if needed, and never -1. It can take
// seconds and lets other events run meanwhile, so callers must check their own state again
// afterwards.
int TMediaSelector::ThumbnailIndex(const QString& fileName)
{
    std::lock_guard guard(thumbnailLock_);
    tMediaCache& cache = ThumbnailCache();
    QString key = ThumbnailKey(fileName);
    int found = ThumbnailKeys.indexOf(key);
    if (found >= 0)
        return found;
    QString snapshot;
    {
        // Making a snapshot can take seconds (a movie, a web page).
        QApplication::setOverrideCursor(Qt::BusyCursor);
        const auto normal = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        snapshot = cache.GetSnapshot(key);
    }
    QImage picture;
    // Files without a snapshot share one entry under kNotFoundKey. The first failure adds it with
    // the default pictures, and later ones return its index without adding anything.
    if (snapshot.isEmpty()) {
        key = QString::fromLatin1(kNotFoundKey);
        found = ThumbnailKeys.indexOf(key);
        if (found >= 0)
            return found;
    } else {
        picture = QImage(snapshot);
    }
    // A snapshot file that cannot be read leaves a null picture and gets the default one too, but
    // under the file's own key. The three lists and ThumbnailKeys grow by one together, which
    // keeps the index valid for all of them.
    for (int i = 0; i < 3; ++i)
        thumbnails_[i].push_back(picture.isNull() ? DefaultThumbnail(kSelectorThumbSides[i])
                                                  : ScaleThumbnail(picture, kSelectorThumbSides[i]));
    ThumbnailKeys << key;
    return int(ThumbnailKeys.size()) - 1;
}

QStringList TMediaSelector::ListedFiles() const
{
    QStringList names;
    for (int r = 0; r < files_->rowCount(); ++r)
        names << files_->item(r)->text();
    return names;
}

// Names come in the order of the list, not of the clicks, so the first one, which ChooseOK and
// ShowPreview use, is the topmost selected file.
QStringList TMediaSelector::SelectedNames() const
{
    QStringList names;
    // A click in the icon view selects the name alone, one in the details view the whole row: the
    // name's column counts for both.
    for (int r = 0; r < files_->rowCount(); ++r)
        if (icons_->selectionModel()->isSelected(files_->index(r, 0)))
            names << files_->item(r)->text();
    return names;
}

// Replaces the selection. Names that are not listed, for instance because the filter hides them,
// are passed over. Whole rows are selected, so that the details view marks all columns.
void TMediaSelector::SelectFiles(const QStringList& names)
{
    QItemSelectionModel* sel = icons_->selectionModel();
    sel->clearSelection();
    for (int r = 0; r < files_->rowCount(); ++r)
        if (names.contains(files_->item(r)->text(), Qt::CaseSensitive))
            sel->select(files_->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Closes the dialog only with a file that still exists. ChosenFile is relative to its root with
// "\" between the parts: "a.jpg" in the root itself, "ads\a.jpg" in a folder below it.
void TMediaSelector::ChooseOK(bool autoSize)
{
    const QStringList selected = SelectedNames();
    const auto complain = [this] {
        platform::MessageBox(this, QStringLiteral("You have not selected a file"), QStringLiteral("Error"),
                             platform::MB_OK | platform::MB_ICONWARNING);
    };
    if (selected.isEmpty()) {
        complain();
        return;
    }
    const QString prefix = RelativeFolder.isEmpty() ? QString() : RelativeFolder + u'\\';
    QString chosen = selected.first();
    SelectedFiles.clear();
    for (const QString& name : selected)
        if (QFileInfo::exists(CurrentFolder + name))
            SelectedFiles << prefix + name;
    if (!QFileInfo::exists(CurrentFolder + chosen)) {
        complain();
        return;
    }
    AutoSizeRequested = autoSize;
    ChosenFile = prefix + chosen;
    accept();
}

// Goes on after a failure and returns false if at least one file was not brought in.
bool TMediaSelector::ImportFiles(const QStringList& files)
{
    // Without a folder shown there is nowhere to import to (never the working directory).
    if (CurrentFolder.isEmpty())
        return false;
    bool ok = true;
    QStringList names;
    for (const QString& file : files) {
        // As every import and drop of the editors: a file of the same bytes is there already, a
        // different one of the name is replaced only on a yes, and a failed copy leaves it whole.
        if (!Brought(BringMediaFile(this, file, CurrentFolder, QStringLiteral("imported"))))
            ok = false;
        names << QFileInfo(file).fileName().trimmed();
    }
    // The copies have no rows until the folder is listed again, and listing clears the selection,
    // so SelectFiles has to come last.
    ListFolder();
    SelectFiles(names);
    raise();
    activateWindow();
    return ok;
}

void TMediaSelector::ImportClicked()
{
    // In the folder shown (else the program folder), never where the editor was started.
    const QStringList files = QFileDialog::getOpenFileNames(this, QStringLiteral("Please select the files you wish to import"),
                                                            platform::ChooserFolder(CurrentFolder, true), importFilter_);
    if (files.isEmpty())
        return;
    if (!ImportFiles(files))
        platform::MessageBox(this, QStringLiteral("Media import NOT completely successful!"),
                             QStringLiteral("Import Media"), platform::MB_OK | platform::MB_ICONWARNING);
}

void TMediaSelector::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TMediaSelector::dropEvent(QDropEvent* event)
{
    QStringList files;
    // dragEnterEvent accepts whatever carries URLs; folders and remote addresses are sorted out
    // here, and a drop with nothing left is not accepted.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile())
            files << url.toLocalFile();
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    ImportFiles(files);
}

// Creates the folder on disk first and adds its node only when that worked, so the tree does not
// show a folder that is not there.
bool TMediaSelector::NewFolder(const QString& name)
{
    QTreeWidgetItem* node = tree_->currentItem();
    // Only a plain name makes a folder, and only inside the shown root's tree.
    const bool ok = node && IsPlainFolderName(name) && !CurrentFolder.isEmpty() &&
                    QDir().mkpath(CurrentFolder + name) && QFileInfo(CurrentFolder + name).isDir();
    if (!ok) {
        platform::MessageBox(this, QStringLiteral("An error occured creating the folder"), QStringLiteral("Error"),
                             platform::MB_OK | platform::MB_ICONWARNING);
        return false;
    }
    auto* child = new QTreeWidgetItem(node, {name});
    child->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
    node->setExpanded(true);
    // Making the new node current calls FolderChanged, which lists the new folder, ready for an
    // import.
    tree_->setCurrentItem(child);
    return true;
}

void TMediaSelector::NewFolderClicked()
{
    TScrNameEdit ask(this);
    ask.FolderMode = true;
    if (ask.exec() == QDialog::Accepted)
        NewFolder(ask.edName()->text());
}

void TMediaSelector::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_A && event->modifiers() == Qt::ControlModifier) {
        if (MultiSelectAllowed)
            icons_->selectAll();
        // The key is used up in single selection as well, where it does nothing.
        return;
    }
    QDialog::keyPressEvent(event);
}

void TMediaSelector::closeEvent(QCloseEvent* event)
{
    QDialog::closeEvent(event);
}

// OK, Cancel and closing the window all end here. The timer is stopped first so that no new
// thumbnail pass starts for a dialog that is going away.
void TMediaSelector::done(int result)
{
    thumbnailTimer_->stop();
    // The stored width leaves the preview out.
    if (PreviewOn)
        TogglePreview();
    QDialog::done(result);
}

void TMediaSelector::SelectionChanged()
{
    if (PreviewOn)
        ShowPreview();
}

// Opens or closes the preview and changes the dialog's width by the same amount both ways, so the
// file list keeps its width.
void TMediaSelector::TogglePreview()
{
    if (!PreviewOn) {
        preview_->setText(QStringLiteral("Preview <<"));
        previewOuter_->show();
        resize(width() + kPreviewGrowth, height());
        // The layout is brought up to date at once, because ShowPreview measures the panel.
        // PreviewOn is set after the resize, so the event filter does not ask for a second build.
        if (layout())
            layout()->activate();
        PreviewOn = true;
        if (SelectedNames().size() == 1)
            ShowPreview();
    } else {
        if (PreviewPlaying)
            StopPreview();
        FreePreview();
        preview_->setText(QStringLiteral("Preview >>"));
        previewOuter_->hide();
        resize(width() - kPreviewGrowth, height());
        PreviewOn = false;
    }
}

// The label drops the movie before it is deleted, and the video widget goes before the engine that
// supplied it. The pointers are set to null because this runs again before each preview and the
// other preview methods test them.
void TMediaSelector::FreePreview()
{
    if (previewPicture_)
        previewPicture_->clear();
    delete previewMovie_;
    previewMovie_ = nullptr;
    delete previewVideo_;
    previewVideo_ = nullptr;
    previewMedia_.reset();
    delete previewFlash_;
    previewFlash_ = nullptr;
}

// Builds the preview of the topmost selected file from scratch: the old players are released, the
// kind decides on a new one and on the panel's proportions, the panel is fitted, and playing
// starts.
void TMediaSelector::ShowPreview()
{
    StopPreview();
    FreePreview();
    const QStringList selected = SelectedNames();
    // The buttons sit at the bottom of the preview area; the picture fits above them.
    const int outerW = previewOuter_->width();
    // The buttons are placed before their top is read, as it limits the height of the picture. The
    // outer height is kept for the resize timer to compare with.
    PlacePreviewButtons();
    const int buttonTop = play_->y();
    previewHeight_ = previewOuter_->height();
    if (selected.isEmpty()) {
        previewInner_->hide();
        return;
    }
    const QString path = CurrentFolder + selected.first();
    PreviewKind = MediaKindOfFile(path);
    if (QFileInfo(path).suffix().toLower() == QLatin1String("wma"))
        PreviewKind = 2;
    // These two kinds show a fixed picture and create no player, so there is nothing for the
    // buttons to control.
    const bool still = PreviewKind == 1 || PreviewKind == 6;
    for (QPushButton* b : {play_, pause_, stop_})
        b->setEnabled(!still);
    // The panel starts at 4:3, and the cases below replace the height once they know the real
    // size. With an inner width of 320 that is 240; a picture of 400 x 200 makes it 160.
    int innerW = outerW - 10;
    int innerH = innerW * 3 / 4;
    QImage picture;
    switch (PreviewKind) {
    case 1:
        picture = QImage(path);
        if (!picture.isNull())
            innerH = int(double(picture.height()) / picture.width() * innerW);
        break;
    case 9: {
        previewMovie_ = new QMovie(path, QByteArray(), this);
        // The first frame has to be loaded before the movie can tell its size; a size of 0 keeps
        // the 4:3 default.
        previewMovie_->jumpToFrame(0);
        const QSize size = previewMovie_->currentImage().size();
        if (size.width() > 0)
            innerH = int(double(size.height()) / size.width() * innerW);
        break;
    }
    case 2: {
        previewMedia_ = std::make_unique<platform::MediaEngine>();
        previewMedia_->Open(path);  // a file that does not decode still shows the speaker
        const QImage speaker = style()->standardIcon(QStyle::SP_MediaVolume).pixmap(32, 32).toImage();
        picture = speaker.scaled(speaker.size() * 2);
        innerW = picture.width();
        innerH = picture.height();
        break;
    }
    case 3:
    case 5:
    case 10: {
        previewMedia_ = std::make_unique<platform::MediaEngine>();
        previewMedia_->Open(path);
        previewVideo_ = previewMedia_->VideoWidget(previewInner_);
        const QSize video = previewMedia_->VideoSize();
        if (video.width() >= 1 && video.height() >= 1)
            innerH = int(double(video.height()) / video.width() * innerW);
        else
            innerH = int(innerW * 0.75);  // no size known: 4:3
        break;
    }
    case 4: {
        previewFlash_ = new vln::flash::TShockwaveFlash(previewInner_);
        previewFlash_->Loop = false;
        previewFlash_->SetPlaying(false);
        previewFlash_->ScaleMode = 0;
        previewFlash_->Menu = false;
        previewFlash_->Rewind();
        previewFlash_->SetMovie(path);  // a file that is no movie shows an empty preview
        // The root's size is known once the first frame has run: until then the movie's stage
        // stands in, and the panel is fitted again then.
        vln::flash::SwfMovie header;
        if (header.LoadFile(path) && header.Header().stage.width() > 0)
            innerH = int(double(header.Header().stage.height()) / header.Header().stage.width() * innerW);
        // buttonTop is captured by value, since the signal may come after this function has
        // returned. Deleting the Flash control ends the connection, so a late signal cannot reach
        // a freed preview.
        connect(previewFlash_, &vln::flash::TShockwaveFlash::movieReady, this, [this, buttonTop] {
            const double width = previewFlash_->TGetPropertyNum(QStringLiteral("/"), 8);
            const double height = previewFlash_->TGetPropertyNum(QStringLiteral("/"), 9);
            // Without a usable size the fit made from the stage, or the 4:3 default, stays.
            if (width < 1 || height < 1)
                return;
            const int w = previewOuter_->width() - 10;
            FitPreviewPanel(w, int(height / width * w), buttonTop);
        });
        break;
    }
    case 6: {
        // The plug-in's icon comes from its file; none of its code runs for a preview.
        const QImage icon = platform::ReadFileIcon(path);
        if (!icon.isNull()) {
            // The icon is shown at three times its size and the panel takes exactly that size,
            // subject to the height limit. Without an icon the panel stays empty at 4:3.
            picture = icon.scaled(icon.size() * 3);
            innerW = picture.width();
            innerH = picture.height();
        }
        break;
    }
    default:
        break;
    }
    // The fit comes first, because the movie and the picture are scaled to the size the panel has
    // afterwards.
    FitPreviewPanel(innerW, innerH, buttonTop);
    if (previewMovie_) {
        previewMovie_->setScaledSize(previewInner_->size());
        previewPicture_->setMovie(previewMovie_);
    }
    if (!picture.isNull())
        previewPicture_->setPixmap(QPixmap::fromImage(picture.scaled(previewInner_->size(), Qt::IgnoreAspectRatio,
                                                                     Qt::SmoothTransformation)));
    previewInner_->show();
    // For a still picture there is no player to start, so this just sets the button and the flag.
    PlayPreview();
}

// Three equal buttons with gaps of 5: a panel 320 wide gives a width of 100 at x 5, 110 and 215.
// The top is never less than 60, which keeps the height limit in FitPreviewPanel at 40 or more
// while the panel has no real size yet.
void TMediaSelector::PlacePreviewButtons()
{
    const int buttonTop = std::max(60, previewOuter_->height() - 32);
    const int buttonW = (previewOuter_->width() - 20) / 3;
    play_->setGeometry(5, buttonTop, buttonW, 26);
    pause_->setGeometry(10 + buttonW, buttonTop, buttonW, 26);
    stop_->setGeometry(15 + 2 * buttonW, buttonTop, buttonW, 26);
}

bool TMediaSelector::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == previewOuter_ && event->type() == QEvent::Resize) {
        PlacePreviewButtons();
        if (PreviewOn && previewInner_->isVisible())
            previewRefit_->start();
    }
    return QDialog::eventFilter(watched, event);
}

// Centres the panel above the buttons and shrinks it when it is too tall. With buttonTop at 260
// the limit is 240: a panel of 320 x 200 stays and sits at y 30, while one of 320 x 480 becomes
// 160 wide and 250 high at y 5.
void TMediaSelector::FitPreviewPanel(int innerW, int innerH, int buttonTop)
{
    const int limit = buttonTop - 20;
    int innerTop = -1;
    if (innerH > limit && innerH > 0) {
        innerW = int(double(innerW) / innerH * limit);
        innerH = buttonTop - 10;
        innerTop = 5;
    }
    if (innerTop < 0)
        innerTop = std::max(0, (buttonTop - innerH) / 2);
    previewInner_->setGeometry((previewOuter_->width() - innerW) / 2, innerTop, innerW, innerH);
    previewPicture_->setGeometry(0, 0, innerW, innerH);
    // ShowPreview creates at most one of the two. It is raised because it shares the panel with
    // the picture label and must cover it.
    for (QWidget* control : {previewVideo_, static_cast<QWidget*>(previewFlash_)}) {
        if (!control)
            continue;
        control->setGeometry(0, 0, innerW, innerH);
        control->show();
        control->raise();
    }
}

// Stops and rewinds whichever player exists, so that the next start is from the beginning. Works
// without a preview too, which ShowPreview relies on when it calls this first.
void TMediaSelector::StopPreview()
{
    stop_->setChecked(true);
    if (previewMovie_) {
        previewMovie_->stop();
        previewMovie_->jumpToFrame(0);
    }
    if (previewMedia_)
        previewMedia_->Stop();
    if (previewFlash_) {
        previewFlash_->Stop();
        previewFlash_->Rewind();
    }
    PreviewPlaying = false;
}

// Also continues after a pause: start() on a paused QMovie goes on from the frame it stopped at.
void TMediaSelector::PlayPreview()
{
    play_->setChecked(true);
    if (previewMovie_)
        previewMovie_->start();
    if (previewMedia_)
        previewMedia_->Play();
    if (previewFlash_)
        previewFlash_->Play();
    PreviewPlaying = true;
}

// PreviewPlaying stays as it was, so closing the preview while it is paused still goes through
// StopPreview.
void TMediaSelector::PausePreview()
{
    pause_->setChecked(true);
    if (previewMovie_)
        previewMovie_->setPaused(true);
    if (previewMedia_)
        previewMedia_->Pause();
}
