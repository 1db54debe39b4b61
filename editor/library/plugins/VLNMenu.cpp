#include "editor/library/plugins/VLNMenu.h"

#include "core/controls/dialogs/DialogButtons.h"
#include "core/controls/dialogs/DialogHeader.h"
#include "core/plugins/PluginLibraryCheck.h"
#include "editor/library/EditorSettings.h"
#include "editor/library/VLNInformationExtractor.h"
#include "platform/files/Paths.h"
#include "platform/files/SaveFile.h"
#include "platform/gui/MessageBox.h"
#include "text/DatetimeCalc.h"
#include "platform/gui/OpenUrl.h"

#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The maker's web site, where plug-ins are downloaded and described.
constexpr const char* kMenuMakerSite = "https://www.vorlane.net/";
constexpr const char* kMenuLogoPlugin = "VORLANELOGO.VLN";

std::vector<std::unique_ptr<TVLNInfo>>& MenuInfoList()
{
    static std::vector<std::unique_ptr<TVLNInfo>> list;
    return list;
}

std::function<void(const QString&)>& MenuUrlOpener()
{
    static std::function<void(const QString&)> opener;
    return opener;
}

QImage MenuMissingPluginIcon()
{
    static const QImage icon = [] {
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(200, 30, 30));
        p.setPen(Qt::NoPen);
        p.drawEllipse(2, 2, 28, 28);
        p.setPen(QPen(Qt::white, 4));
        p.drawLine(10, 10, 22, 22);
        p.drawLine(22, 10, 10, 22);
        return image;
    }();
    return icon;
}

QPixmap MenuStatePicture(bool expanded)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(60, 60, 60));
    p.setPen(Qt::NoPen);
    if (expanded)
        p.drawPolygon(QPolygonF({QPointF(3, 5), QPointF(13, 5), QPointF(8, 11)}));
    else
        p.drawPolygon(QPolygonF({QPointF(5, 3), QPointF(11, 8), QPointF(5, 13)}));
    return pixmap;
}

bool MenuMatchesSearch(const TVLNInfo& info, const QString& search)
{
    if (info.PluginFile.isEmpty())
        return false;
    const QString text = search.trimmed().toUpper();
    if (text.isEmpty())
        return true;
    return info.PluginFile.toUpper().contains(text) || info.Description.toUpper().contains(text) ||
           info.LongDescription.toUpper().contains(text);
}

bool MenuLessNoCase(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

}  // namespace

QString PluginDownloadUrl(const QString& file)
{
    return QString::fromLatin1(kMenuMakerSite) + QStringLiteral("download.php?vln=") +
           QString::fromUtf8(QUrl::toPercentEncoding(QFileInfo(file).completeBaseName().toLower()));
}

QString PluginCatalogueUrl()
{
    return QString::fromLatin1(kMenuMakerSite) + QStringLiteral("plugins.html");
}

bool OpenPluginUrl(const QString& url)
{
    const QUrl address(url.trimmed(), QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    // Addresses come from plug-in files: only web pages are opened, never files or programs.
    if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        address.host().isEmpty())
        return false;
    if (MenuUrlOpener())
        MenuUrlOpener()(address.toString());
    else
        platform::OpenUrl(address);
    return true;
}

void SetPluginUrlOpener(std::function<void(const QString& url)> opener)
{
    MenuUrlOpener() = std::move(opener);
}

QStringList ImportPluginFiles(const QStringList& files, const QString& pluginFolder, QStringList* refused)
{
    QStringList copied;
    QDir().mkpath(pluginFolder);
    const auto refuse = [refused](const QString& file, const QString& why) {
        if (refused)
            *refused << QDir::toNativeSeparators(file) + QStringLiteral(": ") + why;
    };
    for (const QString& file : files) {
        if (!file.endsWith(QLatin1String(".vln"), Qt::CaseInsensitive)) {
            refuse(file, QStringLiteral("not a plug-in file (its name does not end in .vln)"));
            continue;
        }
        const QString name = QFileInfo(file).fileName();
        const QString target = QDir(pluginFolder).filePath(name);
        // The plug-in folder's own file chosen again: it is there already.
        const QString canonical = QFileInfo(file).canonicalFilePath();
        if (!canonical.isEmpty() && canonical == QFileInfo(target).canonicalFilePath())
            continue;
        // Read once, without waiting (a pipe answers at once), and checked as every host checks a
        // plug-in before loading it: what is written is what was checked.
        QByteArray bytes;
        QString why;
        if (!CheckPluginLibraryFile(file, &why, &bytes)) {
            refuse(file, QStringLiteral("not a plug-in for this computer: ") + why);
            continue;
        }
        // Written beside the target and renamed over it, so a half-copied plug-in is never listed
        // and a failed copy keeps the plug-in that was there.
        if (platform::SaveFile(target, bytes, &why))
            copied << name;
        else
            refuse(file, why);
    }
    return copied;
}

void ScanPluginFolder()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto& list = MenuInfoList();
    const QDir folder(platform::ExeFolder() + QStringLiteral("vln"));
    for (const QFileInfo& entry : folder.entryInfoList({QStringLiteral("*.vln")}, QDir::Files | QDir::Hidden)) {
        const QString name = entry.fileName();
        if (!name.endsWith(QLatin1String(".vln"), Qt::CaseInsensitive) || name.toUpper() == QLatin1String(kMenuLogoPlugin))
            continue;
        const quint32 date = GetFileDosDateTime(entry.absoluteFilePath());
        const int found = FindPluginInfo(name);
        if (found >= 0) {
            if (list[size_t(found)]->FileDate == date)
                continue;
            list.erase(list.begin() + found);
        }
        tVLNData data;
        ReadFileVersionInfo(entry.absoluteFilePath(), data);
        auto info = std::make_unique<TVLNInfo>();
        info->PluginFile = name;
        info->VersionText = data.VersionText;
        info->DisplayName = TidyName(name, true);
        info->Description = data.Description;
        info->LongDescription = data.LongDesc;
        info->ManualUrl = data.Url.isEmpty() ? PluginDownloadUrl(name) : data.Url;
        info->FileDate = date;
        info->IconHandle = data.Icon;
        for (const QString& piece : data.Category.split(u',')) {
            if (piece.trimmed().isEmpty())
                continue;
            *info << TidyName(piece.trimmed(), false).trimmed();
        }
        list.push_back(std::move(info));
    }
    QApplication::restoreOverrideCursor();
}

int PluginInfoCount()
{
    return int(MenuInfoList().size());
}

TVLNInfo* PluginInfoAt(int index)
{
    auto& list = MenuInfoList();
    return index >= 0 && size_t(index) < list.size() ? list[size_t(index)].get() : nullptr;
}

int FindPluginInfo(const QString& file)
{
    const auto& list = MenuInfoList();
    for (size_t i = 0; i < list.size(); ++i)
        if (QString::compare(list[i]->PluginFile, file, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

void AddUnknownPluginInfo(const QString& file)
{
    if (FindPluginInfo(file) >= 0)
        return;
    auto info = std::make_unique<TVLNInfo>();
    info->PluginFile = file;
    info->VersionText = QStringLiteral("unknown");
    info->DisplayName = TidyName(file, true);
    info->Description = QStringLiteral("VLN not found");
    info->LongDescription = QStringLiteral("WARNING: This VLN has not been installed and cannot be found.");
    info->IconHandle = MenuMissingPluginIcon();
    *info << QString::fromLatin1(kUnknownPluginsCategory);
    MenuInfoList().push_back(std::move(info));
}

void ClearPluginInfoList()
{
    MenuInfoList().clear();
}

// ---------------------------------------------------------------------------------------------

TVLNBox::TVLNBox(QWidget* parent, const TVLNInfo& info, int category, tSelect select)
    : QWidget(parent), info_(&info), category_(category), select_(std::move(select))
{
    setToolTip(info.LongDescription);
    icon_ = new QLabel(this);
    icon_->setGeometry(2, 2, 32, 32);
    if (!info.IconHandle.isNull())
        icon_->setPixmap(QPixmap::fromImage(info.IconHandle.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    name_ = new QLabel(info.DisplayName, this);
    QFont bold = name_->font();
    bold.setBold(true);
    name_->setFont(bold);
    description_ = new QLabel(info.Description, this);
    version_ = new QLabel(info.VersionText, this);
    version_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // A dark grey: the tile's own grey would hide the version on its lower half.
    version_->setStyleSheet(QStringLiteral("color: #404040"));
    manual_ = new QLabel(QStringLiteral("Manual"), this);
    manual_->setCursor(Qt::PointingHandCursor);
    manual_->setStyleSheet(QStringLiteral("QLabel { color: navy } QLabel:hover { color: blue; text-decoration: underline }"));
    manual_->setAttribute(Qt::WA_Hover);
    manual_->setVisible(info.ManualUrl.size() > 1);
    long_ = new QLabel(info.LongDescription, this);
    long_->setWordWrap(true);
    long_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    for (QLabel* part : {icon_, name_, description_, version_, manual_, long_})
        part->installEventFilter(this);
    Relayout();
}

void TVLNBox::SetSelected(bool selected)
{
    if (selected_ == selected)
        return;
    selected_ = selected;
    Relayout();
    update();
}

void TVLNBox::Relayout()
{
    const int w = width();
    const QFontMetrics bm(name_->font());
    const QFontMetrics fm(font());
    const int nameW = bm.horizontalAdvance(name_->text()) + 2;
    name_->setGeometry(40, 3, nameW, bm.height());
    version_->setGeometry(40 + nameW + 10, 3, std::max(0, w - 4 - (40 + nameW + 10)), fm.height());
    const int linkW = fm.horizontalAdvance(manual_->text()) + 2;
    manual_->setGeometry(w - 4 - linkW, 20, linkW, fm.height());
    description_->setGeometry(40, 20, std::max(0, w - 40 - linkW - 10), fm.height());
    const int longW = std::max(10, w - linkW - 40 - 16);
    const int longH = info_->LongDescription.isEmpty()
                          ? 0
                          : fm.boundingRect(QRect(0, 0, longW, 10000), Qt::TextWordWrap, info_->LongDescription).height();
    long_->setGeometry(40, 38, longW, longH);
    long_->setVisible(selected_ && longH > 0);
    setFixedHeight(selected_ && longH > 0 ? 38 + longH + 2 : 36);
}

void TVLNBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    if (selected_) {
        g.setColorAt(0, Qt::white);
        g.setColorAt(1, Qt::white);
    } else {
        g.setColorAt(0, QColor(0xC0, 0xC0, 0xC0));
        g.setColorAt(1, QColor(0x80, 0x80, 0x80));
    }
    p.fillRect(rect(), g);
}

void TVLNBox::mousePressEvent(QMouseEvent*)
{
    select_(info_->PluginFile, category_, false);
}

void TVLNBox::mouseDoubleClickEvent(QMouseEvent*)
{
    select_(info_->PluginFile, category_, true);
}

bool TVLNBox::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        if (watched == manual_) {
            if (event->type() == QEvent::MouseButtonPress)
                OpenPluginUrl(info_->ManualUrl);
            return true;
        }
        select_(info_->PluginFile, category_, event->type() == QEvent::MouseButtonDblClick);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------

TVLNCategory::TVLNCategory(QWidget* parent, const QString& name, int index, bool expanded)
    : QWidget(parent), name_(name), index_(index), expanded_(expanded)
{
    picture_ = new QLabel(this);
    picture_->setCursor(Qt::PointingHandCursor);
    picture_->move(2, 3);
    picture_->setPixmap(MenuStatePicture(expanded_));
    picture_->adjustSize();
    caption_ = new QLabel(Caption(), this);
    QFont font = caption_->font();
    font.setBold(true);
    font.setPointSize(11);
    caption_->setFont(font);
    caption_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    picture_->installEventFilter(this);
    caption_->installEventFilter(this);
    Relayout();
}

QString TVLNCategory::Caption() const
{
    return name_.startsWith(QLatin1String(">>> ")) ? name_.mid(4) : name_;
}

void TVLNCategory::SetExpanded(bool expanded)
{
    expanded_ = expanded;
    picture_->setPixmap(MenuStatePicture(expanded_));
    QStringList& closed = EditorSettings().ClosedCategories;
    closed.removeAll(Caption());
    if (!expanded)
        closed << Caption();
    Relayout();
    if (OnChange)
        OnChange();
}

void TVLNCategory::AddPlugin(const TVLNInfo& info, TVLNBox::tSelect select)
{
    auto* tile = new TVLNBox(this, info, index_, std::move(select));
    tile->setGeometry(10, int(tiles_.size()) * 38 + 22, std::max(40, width() - 20), 36);
    tiles_.push_back(tile);
}

void TVLNCategory::Relayout()
{
    const int left = picture_->width() + 4;
    caption_->setGeometry(left, 2, std::max(0, width() - left), 19);
    int height = 22;
    for (TVLNBox* tile : tiles_) {
        tile->setVisible(expanded_);
        if (!expanded_)
            continue;
        tile->setGeometry(left, height, std::max(40, width() - left - 2), tile->height());
        tile->Relayout();
        height += tile->height() + 2;
    }
    setFixedHeight(height);
}

bool TVLNCategory::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == picture_ && event->type() == QEvent::MouseButtonPress) ||
        (watched == caption_ && event->type() == QEvent::MouseButtonDblClick)) {
        SetExpanded(!expanded_);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------

TfrmVlnChooser::TfrmVlnChooser(QWidget* owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmVlnChooser"));
    setWindowTitle(QStringLiteral("Please select a plugin VLN:"));
    setMinimumSize(300, 200);
    resize(684, 512);
    ScanPluginFolder();
    PluginFolder = platform::ExeFolder() + QStringLiteral("vln/");

    const tDialogHeader band =
        MakeDialogHeader(this, QStyle::SP_FileDialogContentsView, QStringLiteral("Please select a plugin VLN"));
    QWidget* header = band.widget;
    QHBoxLayout* hl = band.layout;
    auto* searchLabel = new QLabel(QStringLiteral("Search:"), header);
    search_ = new QLineEdit(header);
    search_->setFixedWidth(180);
    hl->addWidget(searchLabel);
    hl->addWidget(search_);

    container_ = new QScrollArea(this);
    container_->setObjectName(QStringLiteral("VLNContainer"));
    container_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    container_->setWidgetResizable(false);
    stack_ = new QWidget;
    container_->setWidget(stack_);

    auto* bottom = new QHBoxLayout;
    import_ = new QPushButton(QStringLiteral("&Import VLN..."), this);
    more_ = new QLabel(QStringLiteral("<a href=\"more\" style=\"color: navy\">More VLNs...</a>"), this);
    more_->setCursor(Qt::PointingHandCursor);
    viewButton_ = new QToolButton(this);
    viewButton_->setText(QStringLiteral("Sort"));
    sortMenu_ = new QMenu(this);
    auto* group = new QActionGroup(sortMenu_);
    const char* const captions[2] = {"Sort by Name", "Sort by Category"};
    for (int tag = 0; tag < 2; ++tag) {
        QAction* a = sortMenu_->addAction(QString::fromLatin1(captions[tag]));
        a->setCheckable(true);
        a->setData(tag);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, tag] { SetListMode(tag); });
    }
    bottom->setContentsMargins(6, 0, 0, 0);
    bottom->addWidget(import_);
    bottom->addWidget(more_);
    bottom->addStretch(1);
    bottom->addWidget(viewButton_);
    const tOkCancelButtons okCancel = AddOkCancelButtons(bottom, this, this, [this] {
        if (!ChosenPlugin.isEmpty())
            accept();
    }, QDialog::Rejected);
    ok_ = okCancel.ok;
    cancel_ = okCancel.cancel;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 6, 6);
    outer->addWidget(header);
    outer->addWidget(container_, 1);
    outer->addLayout(bottom);

    searchTimer_ = new QTimer(this);
    searchTimer_->setSingleShot(true);
    searchTimer_->setInterval(400);
    connect(search_, &QLineEdit::textChanged, searchTimer_, qOverload<>(&QTimer::start));
    connect(searchTimer_, &QTimer::timeout, this, [this] { BuildList(); });
    connect(viewButton_, &QToolButton::clicked, this,
            [this] { sortMenu_->popup(viewButton_->mapToGlobal(QPoint(0, viewButton_->height()))); });
    connect(more_, &QLabel::linkActivated, this, [] { OpenPluginUrl(PluginCatalogueUrl()); });
    connect(import_, &QPushButton::clicked, this, [this] {
        // Plug-ins to import come from elsewhere (never from the plug-in folder they go to): the
        // chooser opens in the project's media folder, else the program folder.
        const QStringList files = QFileDialog::getOpenFileNames(this, QStringLiteral("Please select an VLN to import"),
                                                                platform::ChooserFolder(QString(), true, MediaFolder),
                                                                QStringLiteral("VLN Files (*.vln);;All Files (*)"));
        if (!files.isEmpty())
            ImportPlugins(files);
    });
    for (QAction* a : sortMenu_->actions())
        a->setChecked(a->data().toInt() == (EditorSettings().listmode > 0 ? 1 : 0));
    // The arrows and Enter work from the search box and the buttons as from the form.
    for (QWidget* w : std::initializer_list<QWidget*>{search_, import_, viewButton_, ok_, cancel_})
        w->installEventFilter(this);
    search_->setFocus();
}

bool TfrmVlnChooser::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool handled = key == Qt::Key_Up || key == Qt::Key_Down ||
                             (watched == search_ && (key == Qt::Key_Return || key == Qt::Key_Enter));
        if (handled) {
            if (event->type() == QEvent::KeyPress)
                keyPressEvent(static_cast<QKeyEvent*>(event));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmVlnChooser::ImportPlugins(const QStringList& files)
{
    QStringList refused;
    ImportPluginFiles(files, PluginFolder, &refused);
    ScanPluginFolder();
    BuildList();
    if (refused.isEmpty())
        return;
    // The box's text goes to the editor's log with it.
    platform::MessageBox(this,
                         (refused.size() == 1 ? QStringLiteral("This file was not imported:\n\n")
                                              : QStringLiteral("These files were not imported:\n\n")) +
                             refused.join(QStringLiteral("\n")),
                         QStringLiteral("Import VLN"), platform::MB_OK | platform::MB_ICONWARNING);
}

void TfrmVlnChooser::SetListMode(int mode)
{
    EditorSettings().listmode = mode;
    for (QAction* a : sortMenu_->actions())
        a->setChecked(a->data().toInt() == mode);
    BuildList();
    LocateChosen();
    ShowChosen();
}

void TfrmVlnChooser::SetChosenPlugin(const QString& file)
{
    if (!file.isEmpty())
        AddUnknownPluginInfo(file);
    ChosenPlugin = file;
    ChosenCategory = -1;
}

void TfrmVlnChooser::AddCategory(const QString& name, const QStringList& files)
{
    if (!categories_.empty()) {
        auto* spacer = new QWidget(stack_);
        spacer->setFixedHeight(10);
        spacer->show();
        stacked_.push_back(spacer);
    }
    const bool closed = EditorSettings().ClosedCategories.contains(name, Qt::CaseInsensitive);
    auto* category = new TVLNCategory(stack_, name, int(categories_.size()), !closed);
    category->resize(container_->viewport()->width(), category->height());
    const auto select = [this](const QString& file, int index, bool close) { SelectPlugin(file, index, close); };
    for (const QString& file : files)
        if (const TVLNInfo* info = PluginInfoAt(FindPluginInfo(file)))
            category->AddPlugin(*info, select);
    category->OnChange = [this] { LayoutCategories(); };
    category->show();
    categories_.push_back(category);
    stacked_.push_back(category);
}

void TfrmVlnChooser::BuildList()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    container_->hide();
    for (QWidget* w : stacked_)
        delete w;
    stacked_.clear();
    categories_.clear();
    const QString search = search_->text();
    std::vector<const TVLNInfo*> passing;
    for (int i = 0; i < PluginInfoCount(); ++i)
        if (MenuMatchesSearch(*PluginInfoAt(i), search))
            passing.push_back(PluginInfoAt(i));
    if (EditorSettings().listmode > 0) {
        QStringList names;
        for (const TVLNInfo* info : passing)
            for (const QString& c : *info)
                if (!names.contains(c, Qt::CaseInsensitive))
                    names << c;
        std::sort(names.begin(), names.end(), MenuLessNoCase);
        for (const QString& name : names) {
            QStringList files;
            for (const TVLNInfo* info : passing)
                if (info->contains(name, Qt::CaseInsensitive))
                    files << info->PluginFile;
            std::sort(files.begin(), files.end(), MenuLessNoCase);
            if (!files.isEmpty())
                AddCategory(name, files);
        }
    }
    QStringList all;
    for (const TVLNInfo* info : passing)
        all << info->PluginFile;
    std::sort(all.begin(), all.end(), MenuLessNoCase);
    AddCategory(QString::fromLatin1(kAllPluginsCategory), all);
    LayoutCategories();
    container_->show();
    QApplication::restoreOverrideCursor();
}

void TfrmVlnChooser::LayoutCategories()
{
    const int width = container_->viewport()->width();
    int top = 0;
    for (QWidget* w : stacked_) {
        if (auto* category = dynamic_cast<TVLNCategory*>(w)) {
            category->resize(width, category->height());
            category->Relayout();
        }
        w->setGeometry(0, top, width, w->height());
        top += w->height();
    }
    stack_->resize(width, std::max(top, 1));
}

void TfrmVlnChooser::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    LayoutCategories();
}

void TfrmVlnChooser::SelectPlugin(const QString& file, int category, bool close)
{
    if (file != ChosenPlugin || category != ChosenCategory) {
        ChosenPlugin = file;
        ChosenCategory = category;
        ShowChosen();
    }
    if (close)
        accept();
}

void TfrmVlnChooser::ShowChosen()
{
    for (const TVLNCategory* category : categories_) {
        if (ChosenCategory != -1)
            break;
        for (const TVLNBox* tile : category->Tiles())
            if (tile->Info().PluginFile == ChosenPlugin) {
                ChosenCategory = category->Index();
                break;
            }
    }
    for (TVLNCategory* category : categories_) {
        for (TVLNBox* tile : category->Tiles())
            tile->SetSelected(category->Index() == ChosenCategory &&
                              QString::compare(tile->Info().PluginFile, ChosenPlugin, Qt::CaseInsensitive) == 0);
        category->Relayout();
    }
    LayoutCategories();
}

void TfrmVlnChooser::LocateChosen()
{
    CursorCategory = 0;
    CursorIndex = -1;
    for (const TVLNCategory* category : categories_)
        for (size_t i = 0; i < category->Tiles().size(); ++i)
            if (QString::compare(category->Tiles()[i]->Info().PluginFile, ChosenPlugin, Qt::CaseInsensitive) == 0) {
                CursorCategory = category->Index();
                CursorIndex = int(i);
                return;
            }
}

void TfrmVlnChooser::MoveCursor(int step)
{
    const int count = int(categories_.size());
    if (count == 0 || PluginInfoCount() == 0)
        return;
    // Walk tile by tile across categories, wrapping at both ends; empty categories are passed.
    int c = std::clamp(CursorCategory, 0, count - 1);
    int i = CursorIndex;
    for (int guard = 0; guard <= PluginInfoCount() * (count + 1) + count; ++guard) {
        i += step;
        const int size = int(categories_[size_t(c)]->Tiles().size());
        if (step > 0 && i >= size) {
            c = (c + 1) % count;
            i = -1;
            continue;
        }
        if (step < 0 && i < 0) {
            c = (c - 1 + count) % count;
            i = int(categories_[size_t(c)]->Tiles().size());
            continue;
        }
        break;
    }
    if (i < 0 || i >= int(categories_[size_t(c)]->Tiles().size()))
        return;
    CursorCategory = c;
    CursorIndex = i;
    TVLNBox* tile = categories_[size_t(c)]->Tiles()[size_t(i)];
    SelectPlugin(tile->Info().PluginFile, c, false);
    container_->ensureWidgetVisible(tile, 0, 0);
}

void TfrmVlnChooser::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Down: MoveCursor(1); return;
    case Qt::Key_Up: MoveCursor(-1); return;
    case Qt::Key_Return:
    case Qt::Key_Enter: ok_->click(); return;
    default: QDialog::keyPressEvent(event);
    }
}

void TfrmVlnChooser::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)
        return;
    QDialog::keyReleaseEvent(event);
}

void TfrmVlnChooser::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    ShowChosen();
}

bool ChoosePlugin(QString& file, const QString& mediaFolder)
{
    TfrmVlnChooser chooser(QApplication::activeWindow());
    chooser.MediaFolder = mediaFolder;
    chooser.SetChosenPlugin(file);
    chooser.BuildList();
    chooser.LocateChosen();
    chooser.ShowChosen();
    if (chooser.exec() != QDialog::Accepted)
        return false;
    file = chooser.ChosenPlugin;
    return true;
}
