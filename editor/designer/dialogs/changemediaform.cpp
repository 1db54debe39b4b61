#include "editor/designer/dialogs/changemediaform.h"

#include "core/controls/dialogs/DialogButtons.h"
#include "core/model/records/VorlaneProject.h"
#include "core/model/base/vorlanedb.h"
#include "core/net/sqlObjects.h"
#include "core/plugins/VorlaneMediaType.h"
#include "editor/designer/dialogs/TextEditorForm.h"
#include "editor/library/dialogs/PageTimeChoice.h"
#include "editor/library/select/EditingContext.h"
#include "editor/library/select/MediaSelector.h"
#include "platform/gui/MessageBox.h"
#include "platform/files/Paths.h"
#include "plugins/slidane/myTransitions.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kValueRole = Qt::UserRole + 1;

// The plug-ins configured from the dialog send no commands the dialog answers.
void ChangeMediaIgnoreAnsi(std::int32_t, const char*, const char*) {}
void ChangeMediaIgnoreWide(std::int32_t, const char16_t*, const char16_t*) {}

// A row's value cell: the value, cut to fit, and the button that edits it.
class tChangeMediaValueCell : public QWidget {
public:
    tChangeMediaValueCell(QWidget* parent, std::function<void()> edit) : QWidget(parent), label_(new QLabel(this))
    {
        auto* button = new QToolButton(this);
        button->setText(QStringLiteral("..."));
        button->setFocusPolicy(Qt::NoFocus);
        QObject::connect(button, &QToolButton::clicked, this, std::move(edit));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 0, 0, 0);
        row->setSpacing(2);
        row->addWidget(label_, 1);
        row->addWidget(button);
        label_->setTextFormat(Qt::PlainText);
    }
    void SetText(const QString& text)
    {
        // One line: line breaks of a text show as blanks.
        QString line = text;
        line.replace(QRegularExpression(QStringLiteral("[\\r\\n]+")), QStringLiteral(" "));
        full_ = line;
        Elide();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        Elide();
    }

private:
    void Elide() { label_->setText(label_->fontMetrics().elidedText(full_, Qt::ElideRight, std::max(0, label_->width()))); }
    QLabel* label_;
    QString full_;
};

bool IsTextFileOrMedia(const tDisplayItem& item)
{
    if (item.IsShape() || item.IsPlugin())
        return false;
    const int type = item.GetItemType();
    return type == itTextFile || type == itMedia;
}

}  // namespace

TfrmChangeMedia::TfrmChangeMedia(QWidget* owner)
    : TVorlaneForm(owner),
      name_(new QLineEdit(Body())),
      time_(new QComboBox(Body())),
      duration_(new QSpinBox(Body())),
      transitions_(new QComboBox(Body())),
      barcode_(new QLineEdit(Body())),
      values_(new QTableWidget(Body())),
      preview_(new QPushButton(QStringLiteral("&Preview"), Body())),
      targets_(new QPushButton(QStringLiteral("&Targets..."), Body())),
      hidden_(new QWidget(this))
{
    setWindowTitle(QStringLiteral("Change Media - "));
    SetHeaderCaption(QStringLiteral("Change Media"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    SetPosition(poScreenCenter);

    auto* details = new QGroupBox(QStringLiteral(" Page Details "), Body());
    auto* form = new QFormLayout(details);
    form->addRow(QStringLiteral("New Page Name:"), name_);
    PageTimeChoice::Setup(time_, duration_);
    auto* timeRow = new QHBoxLayout;
    timeRow->addWidget(time_, 1);
    timeRow->addWidget(duration_);
    form->addRow(QStringLiteral("Page Duration:"), timeRow);
    form->addRow(QStringLiteral("Transition:"), transitions_);
    form->addRow(QStringLiteral("Page ID:"), barcode_);
    connect(time_, &QComboBox::currentIndexChanged, this, [this] { cboTimeChange(); });

    values_->setColumnCount(2);
    values_->setHorizontalHeaderLabels({QStringLiteral("Page Item"), QStringLiteral("Value")});
    values_->setColumnWidth(0, 173);
    values_->setColumnWidth(1, 288);
    values_->horizontalHeader()->setStretchLastSection(true);
    values_->verticalHeader()->hide();
    values_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    values_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    values_->setSelectionBehavior(QAbstractItemView::SelectRows);
    values_->setSelectionMode(QAbstractItemView::SingleSelection);

    targets_->setEnabled(false);
    targets_->hide();
    connect(preview_, &QPushButton::clicked, this, [this] { btnPreviewClick(); });
    connect(targets_, &QPushButton::clicked, this, [this] { btnTargetsClick(); });
    auto* bar = new QHBoxLayout;
    bar->addWidget(preview_);
    bar->addWidget(targets_);
    bar->addStretch();
    const tOkCancelButtons buttons = AddOkCancelButtons(bar, Body(), this, [this] { btnOKClick(); }, QDialog::Rejected,
                                                        QStringLiteral("&Ok"), QStringLiteral("&Cancel"));
    ok_ = buttons.ok;
    cancel_ = buttons.cancel;

    auto* layout = new QVBoxLayout(Body());
    layout->addWidget(details);
    layout->addWidget(values_, 1);
    layout->addLayout(bar);

    // Plug-ins are loaded here while their settings dialog runs: out of sight.
    hidden_->setGeometry(-10000, -10000, 10, 10);
    hidden_->hide();
    resize(500, 520);
}

TfrmChangeMedia::~TfrmChangeMedia() = default;

QString TfrmChangeMedia::MediaRowExtensions()
{
    QString extensions = QStringLiteral(
        ".jpg|.bmp|.png|.mht|.divx|.flv|.m4v|.m2v|.tif|.tiff|.psd|.swf|.tga|.spl|.mfp|.mpg|.mpeg|.mpa|.mp4|.avi|.divx|"
        ".asx|.wma|.wmv|.asf|.gif|.mov|.qt|.flc|.fpx|.dv|.3gpp|.pict|.psd|.qtif|.qif|.qti|.tif|.tiff|.vln|.htm|.html|"
        ".xml|.wav|.mp3|.aiff|.au");
    // A plug-in file would turn a media item into something else: none can be chosen here.
    extensions.remove(QStringLiteral(".vln|"), Qt::CaseInsensitive);
    return extensions;
}

QString TfrmChangeMedia::DuplicatePageIdStatement(const QString& pageId, const tVorlaneProduct& page)
{
    QString escaped = pageId;
    tSQLSession::EscapeString(escaped);
    QString statement = QStringLiteral("select id from products where (bar=\"") + escaped + QStringLiteral("\")");
    if (!page.isNew)
        statement += QStringLiteral(" and (id<>") + QString::number(page.id) + u')';
    statement += QStringLiteral(" and (project=") + QString::number(page.project) + QStringLiteral(") limit 1");
    return statement;
}

bool TfrmChangeMedia::Execute(tVorlaneProduct* page, tVorlaneSession* session, bool showTargets,
                              const QString& mediaFolder)
{
    if (!page)
        return false;
    if (session) {
        // The plug-ins configured here ask for the page's project folders.
        auto project = session->TakeOver(new tVorlaneProject(session));
        if (project->Load(page->project))
            SetEditingProject(*project);
    }
    targets_->setEnabled(showTargets);
    targets_->setVisible(showTargets);
    page_ = page;
    session_ = session;
    // A folder as a project stores it lies in the program folder when relative.
    mediaFolder_ = ProjectFolderPath(mediaFolder);
    setWindowTitle(QStringLiteral("Change Media - ") + page->title);
    SetHeaderCaption(QStringLiteral("Change Media"));
    CurrentMediaFolder = mediaFolder_;
    name_->setText(page->title);
    transitions_->clear();
    transitions_->addItems(slidane::TransitionNames());
    transitions_->setCurrentIndex(page->transin);
    FillRows();
    PageTimeChoice::Show(time_, duration_, page->time);
    barcode_->setText(page->pageId);

    if (exec() == QDialog::Accepted) {
        ApplyDetailsTo(*page);
        ApplyRows();
        // A failed save shows when the caller saves the page again.
        page->Save(true, true);
        restore_.clear();
        return true;
    }
    RestoreItems();
    transitions_->setCurrentIndex(page->transin);
    return false;
}

void TfrmChangeMedia::AddRow(const QString& key, const QString& value)
{
    const int row = values_->rowCount();
    values_->insertRow(row);
    auto* keyItem = new QTableWidgetItem(key);
    keyItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    values_->setItem(row, 0, keyItem);
    auto* valueItem = new QTableWidgetItem();
    valueItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    values_->setItem(row, 1, valueItem);
    values_->setCellWidget(row, 1, new tChangeMediaValueCell(values_, [this, row] {
        values_->setCurrentCell(row, 1);
        ValueListEditor1EditButtonClick(row);
    }));
    SetRowValue(row, value);
}

void TfrmChangeMedia::FillRows()
{
    values_->setRowCount(0);
    restore_.clear();
    for (int i = 0; i < page_->ItemCount(); ++i) {
        tDisplayItem* item = page_->GetItem(i);
        QString value;
        if (item->IsShape()) {
            value = QStringLiteral("Shape");
        } else if (item->IsPlugin()) {
            value = item->GetMediaFileName();
            restore_.push_back({item, item->GetPluginParams()});
        } else if (item->GetItemType() == itText) {
            value = item->GetText();
            restore_.push_back({item, value});
        } else if (item->GetItemType() == itTextSource) {
            value = QStringLiteral("Text Source");
        } else {
            value = item->GetMediaFileName();
            restore_.push_back({item, value});
        }
        AddRow(item->name, value);
    }
}

QString TfrmChangeMedia::RowValue(int row) const
{
    const QTableWidgetItem* cell = values_->item(row, 1);
    return cell ? cell->data(kValueRole).toString() : QString();
}

void TfrmChangeMedia::SetRowValue(int row, const QString& value)
{
    if (QTableWidgetItem* cell = values_->item(row, 1))
        cell->setData(kValueRole, value);
    if (auto* shown = dynamic_cast<tChangeMediaValueCell*>(values_->cellWidget(row, 1)))
        shown->SetText(value);
}

int TfrmChangeMedia::ChosenTime() const
{
    return PageTimeChoice::Chosen(time_, duration_);
}

void TfrmChangeMedia::ApplyDetailsTo(tVorlaneProduct& page) const
{
    page.title = name_->text();
    page.transin = std::max(0, transitions_->currentIndex());
    page.time = ChosenTime();
    page.pageId = barcode_->text();
}

void TfrmChangeMedia::ApplyRows()
{
    // Row i is item i: found by position, so two items of one name each keep their own file.
    for (int i = 0; i < page_->ItemCount() && i < values_->rowCount(); ++i) {
        tDisplayItem* item = page_->GetItem(i);
        if (IsTextFileOrMedia(*item))
            item->SetMediaFileName(RowValue(i));
    }
}

void TfrmChangeMedia::RestoreItems()
{
    for (const tRestoreCopy& copy : restore_) {
        tDisplayItem& item = *copy.item;
        if (item.IsPlugin())
            item.SetPluginParams(copy.value);
        else if (item.GetItemType() == itText)
            item.SetText(copy.value);
        else
            item.SetMediaFileName(copy.value);
    }
    restore_.clear();
}

void TfrmChangeMedia::cboTimeChange()
{
    PageTimeChoice::UpdateEnabled(time_, duration_);
}

void TfrmChangeMedia::ValueListEditor1EditButtonClick(int row)
{
    if (!page_ || row < 0 || row >= page_->ItemCount())
        return;
    tDisplayItem& item = *page_->GetItem(row);
    if (item.IsShape()) {
        platform::MessageBox(this, QStringLiteral("This item cannot be configured"), QStringLiteral("Shape Item"),
                             platform::MB_OK | platform::MB_ICONWARNING);
    } else if (item.IsPlugin()) {
        ConfigurePlugin(item);
    } else if (item.GetItemType() == itText) {
        TfrmTextEditor editor(this);
        QString text = item.GetText();
        if (editor.Execute(text)) {
            item.SetText(text);
            SetRowValue(row, text);
        }
    } else if (item.GetItemType() == itTextFile) {
        ChooseFileForRow(row, QStringLiteral("Please select a text file"), QStringLiteral(".txt"));
    } else if (item.GetItemType() == itTextSource) {
        platform::MessageBox(this, QStringLiteral("This item cannot be configured"), QStringLiteral("Text Source"),
                             platform::MB_OK | platform::MB_ICONWARNING);
    } else {
        ChooseFileForRow(row, QStringLiteral("Please select a media file"), MediaRowExtensions());
    }
}

void TfrmChangeMedia::ChooseFileForRow(int row, const QString& caption, const QString& extensions)
{
    TMediaSelector selector(this);
    if (selector.ExecuteInFolder(mediaFolder_, caption, false, false, extensions))
        SetRowValue(row, selector.ChosenFile);
}

void TfrmChangeMedia::ConfigurePlugin(tDisplayItem& item)
{
    tVorlaneMediaFile host(hidden_, false);
    host.resize(std::max(1, item.w), std::max(1, item.h));
    const QString library = platform::ExeFolder() + QStringLiteral("vln/") + item.GetMediaFileName();
    if (!host.LoadPlugin(true, library, item.GetPluginParams(), &ChangeMediaIgnoreAnsi, &ChangeMediaIgnoreWide,
                         &TfrmChangeMedia::ChooseMediaCallback, CurrentMediaFolder, false, false)) {
        platform::MessageBox(this, QStringLiteral("Unable to load the VLN for this media item"), QStringLiteral("Error"),
                             platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    if (host.Configure())
        item.SetPluginParams(host.GetParams());
    else
        platform::MessageBox(this, QStringLiteral("Unable to configure the VLN for this media item"),
                             QStringLiteral("Error"), platform::MB_OK | platform::MB_ICONINFORMATION);
    host.ClosePlugin();
}

std::int32_t TfrmChangeMedia::ChooseMediaCallback(const char16_t* caption, char16_t* buffer, const char16_t* extensions,
                                                  std::int32_t capacity)
{
    if (!buffer || capacity < 1)
        return 0;
    TMediaSelector selector(QApplication::activeWindow());
    selector.ChosenFile = QString::fromUtf16(buffer);
    const QString folder = CurrentMediaFolder;
    if (!selector.ExecuteInFolder(folder, caption ? QString::fromUtf16(caption) : QString(), false, false,
                                  extensions ? QString::fromUtf16(extensions) : QString()))
        return 0;
    const QString chosen = selector.ChosenFile.left(capacity - 1);
    std::copy_n(reinterpret_cast<const char16_t*>(chosen.utf16()), chosen.size(), buffer);
    buffer[chosen.size()] = u'\0';
    return 1;
}

void TfrmChangeMedia::btnOKClick()
{
    if (barcode_->text().size() < 2) {
        platform::MessageBox(this, QStringLiteral("Your Page ID must be at least 2 characters long."),
                             QStringLiteral("Error"), platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    tSQLSession* sql = session_ ? session_->GetSQLSession() : nullptr;
    if (!sql || !page_)
        return;
    const auto results = sql->Query(DuplicatePageIdStatement(barcode_->text(), *page_));
    if (!results) {
        platform::MessageBox(this, QStringLiteral("Error checking for duplicate barcode\r\n") + sql->LastError(),
                             QStringLiteral("Error"), platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    if (results->RowCount() > 0) {
        platform::MessageBox(this, QStringLiteral("This page ID is already in use."), QStringLiteral("Error"),
                             platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    done(QDialog::Accepted);
}

void TfrmChangeMedia::btnPreviewClick()
{
    if (!page_ || !session_)
        return;
    tVorlaneProduct* made = page_->CopyTo(nullptr);
    if (!made)
        return;
    std::unique_ptr<tVorlaneProduct> copy = session_->TakeOver(made);
    ApplyDetailsTo(*copy);
    // The rows as they stand now: the preview shows the media chosen so far.
    for (int i = 0; i < copy->ItemCount() && i < values_->rowCount(); ++i)
        if (IsTextFileOrMedia(*copy->GetItem(i)))
            copy->GetItem(i)->SetMediaFileName(RowValue(i));
    copy->isNew = true;
    if (!copy->Save(true, true)) {
        platform::MessageBox(this, QStringLiteral("Unable to prepare the page for preview"), QStringLiteral("Error"),
                             platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    if (Previewer)
        Previewer(copy->id, mediaFolder_);
    copy->Delete(true);
}
