#include "editor/library/pagelist/PageListModel.h"

#include "core/model/base/TextConversions.h"
#include "core/model/records/VorlaneCategory.h"
#include "core/model/records/VorlaneProduct.h"
#include "editor/library/pagelist/VorlanePageListing.h"

#include <QLocale>
#include <QMimeData>

#include <algorithm>
#include <limits>

namespace {

const char* const kPageListColumnCaptions[TPageListModel::kColumnCount] = {
    "Page Name", "Page ID", "Category", "Notes", "Run Time", "Signed Off Date", "Signed Off By", "Last Edited",
    "Created", "Locked"};

int PageListTextCompare(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive);
}

int PageListNumberCompare(qint64 a, qint64 b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

int PageListDateCompare(const QDateTime& a, const QDateTime& b)
{
    // A date never set sorts as the oldest.
    const qint64 x = a.isValid() ? a.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    const qint64 y = b.isValid() ? b.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    return PageListNumberCompare(x, y);
}

}  // namespace

QString PageListDateText(const QDateTime& moment, const QString& fallback)
{
    static const QDateTime kEarliest(QDate(1990, 1, 1), QTime(0, 0));
    if (!moment.isValid() || moment <= kEarliest)
        return fallback;
    const QLocale locale;
    return locale.toString(moment.date(), QLocale::ShortFormat) + u' ' +
           locale.toString(moment.time(), QLocale::ShortFormat);
}

bool PageMatchesFilter(const tVorlaneProduct& page, const QString& upperFilter)
{
    if (upperFilter.isEmpty())
        return true;
    return page.title.contains(upperFilter, Qt::CaseInsensitive) ||
           page.pageId.contains(upperFilter, Qt::CaseInsensitive) ||
           page.info.contains(upperFilter, Qt::CaseInsensitive);
}

TPageListModel::TPageListModel(TVorlanePageList* owner) : QAbstractTableModel(owner), owner_(owner) {}

int TPageListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int TPageListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QString TPageListModel::ColumnText(const tVorlaneProduct& page, int column, bool thumbnailCaption) const
{
    const bool signedOff = PageListDateText(page.signoffdate, QString()).size() > 0;
    switch (column) {
    case 0:
        return thumbnailCaption ? page.title + u'\n' + page.pageId : page.title;
    case 1:
        return page.pageId;
    case 2:
        return categories_ ? categories_->GetCategoryName(page.category) : QString();
    case 3:
        return page.info;
    case 4:
        return FormatDurationText(page.approxlength);
    case 5:
        return PageListDateText(page.signoffdate, QString());
    case 6:
        return signedOff ? page.signoffby : QString();
    case 7:
        return PageListDateText(page.editdate, QStringLiteral("Unknown"));
    case 8:
        return PageListDateText(page.creationdate, QStringLiteral("Unknown"));
    case 9:
        return page.aireditorenable ? QStringLiteral("No") : QStringLiteral("Yes");
    default:
        return {};
    }
}

QVariant TPageListModel::data(const QModelIndex& index, int role) const
{
    tVorlaneProduct* page = PageAt(index.row());
    if (!page || index.column() < 0 || index.column() >= kColumnCount)
        return {};
    const bool thumbs = owner_->ViewMode() == pvsThumbnails;
    switch (role) {
    case Qt::DisplayRole:
        return ColumnText(*page, index.column(), thumbs && index.column() == 0);
    case Qt::DecorationRole:
        if (index.column() == 0)
            return owner_->PageImage(page);
        return {};
    case Qt::BackgroundRole:
        // Alternate rows of the details view on a pale blue.
        if (owner_->ViewMode() == pvsDetails)
            return QColor((index.row() % 2) ? QColor(236, 235, 255) : QColor(Qt::white));
        return {};
    case Qt::TextAlignmentRole:
        if (thumbs && index.column() == 0)
            return int(Qt::AlignHCenter | Qt::AlignTop);
        return {};
    default:
        return {};
    }
}

QVariant TPageListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kColumnCount)
        return QString::fromLatin1(kPageListColumnCaptions[section]);
    return {};
}

Qt::ItemFlags TPageListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList TPageListModel::mimeTypes() const
{
    return {QString::fromLatin1(kPageListMimeType)};
}

QMimeData* TPageListModel::mimeData(const QModelIndexList& indexes) const
{
    Q_UNUSED(indexes);
    // The drop reads the selection of its source view; the data only marks the drag as ours.
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kPageListMimeType), QByteArray("pages"));
    return mime;
}

tVorlaneProduct* TPageListModel::PageAt(int row) const
{
    return row >= 0 && row < int(rows_.size()) ? rows_[size_t(row)] : nullptr;
}

int TPageListModel::RowOf(const tVorlaneProduct* page) const
{
    const auto it = std::find(rows_.begin(), rows_.end(), page);
    return it == rows_.end() ? -1 : int(it - rows_.begin());
}

int TPageListModel::Compare(const tVorlaneProduct* a, const tVorlaneProduct* b, int column)
{
    if (!a || !b)
        return 0;
    switch (column) {
    case 0:
        return PageListTextCompare(a->title, b->title);
    case 1:
        return PageListTextCompare(a->pageId, b->pageId);
    case 2:
        return -PageListNumberCompare(a->category, b->category);
    case 3:
        return PageListTextCompare(a->info, b->info);
    case 4:
        return -PageListNumberCompare(a->approxlength, b->approxlength);
    case 5:
        return PageListDateCompare(a->signoffdate, b->signoffdate);
    case 6:
        return PageListTextCompare(a->signoffby, b->signoffby);
    case 7:
        return PageListDateCompare(a->editdate, b->editdate);
    case 8:
        return PageListDateCompare(a->creationdate, b->creationdate);
    case 9:
        return PageListNumberCompare(a->aireditorenable ? 0 : 1, b->aireditorenable ? 0 : 1);
    default:
        return 0;
    }
}

void TPageListModel::SetPages(std::vector<tVorlaneProduct*> pages)
{
    beginResetModel();
    rows_ = std::move(pages);
    const int column = sortColumn_;
    const bool reverse = reverse_;
    std::stable_sort(rows_.begin(), rows_.end(), [column, reverse](const tVorlaneProduct* a, const tVorlaneProduct* b) {
        const int c = Compare(a, b, column);
        return reverse ? c > 0 : c < 0;
    });
    endResetModel();
}

void TPageListModel::AppendPage(tVorlaneProduct* page)
{
    beginInsertRows(QModelIndex(), int(rows_.size()), int(rows_.size()));
    rows_.push_back(page);
    endInsertRows();
}

void TPageListModel::RemovePage(const tVorlaneProduct* page)
{
    const int row = RowOf(page);
    if (row < 0)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
}

void TPageListModel::PageChanged(const tVorlaneProduct* page)
{
    const int row = RowOf(page);
    if (row >= 0)
        emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
}

void TPageListModel::AllChanged()
{
    if (!rows_.empty())
        emit dataChanged(index(0, 0), index(int(rows_.size()) - 1, kColumnCount - 1));
}

void TPageListModel::SetSort(int column, bool reverse)
{
    sortColumn_ = column;
    reverse_ = reverse;
    Resort();
}

void TPageListModel::Resort()
{
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    std::vector<tVorlaneProduct*> pagesBefore;
    for (const QModelIndex& i : before)
        pagesBefore.push_back(PageAt(i.row()));
    const int column = sortColumn_;
    const bool reverse = reverse_;
    std::stable_sort(rows_.begin(), rows_.end(), [column, reverse](const tVorlaneProduct* a, const tVorlaneProduct* b) {
        const int c = Compare(a, b, column);
        return reverse ? c > 0 : c < 0;
    });
    QModelIndexList after;
    for (int i = 0; i < before.size(); ++i)
        after << index(RowOf(pagesBefore[size_t(i)]), before[i].column());
    changePersistentIndexList(before, after);
    emit layoutChanged();
}
