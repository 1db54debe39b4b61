#pragma once
// The rows of the page list control's list view: the pages that match the filter, in the order
// of the sort column. Texts and pictures are made when a view asks for them, so a long list
// opens and filters quickly and thumbnails load only for the items on screen.
#include <QAbstractTableModel>

#include <vector>

class TVorlaneCategoryList;
class TVorlanePageList;
class tVorlaneProduct;

class TPageListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumnCount = 10;

    explicit TPageListModel(TVorlanePageList* owner);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    // Replaces the rows (already filtered) and sorts them.
    void SetPages(std::vector<tVorlaneProduct*> pages);
    const std::vector<tVorlaneProduct*>& Pages() const { return rows_; }
    tVorlaneProduct* PageAt(int row) const;
    int RowOf(const tVorlaneProduct* page) const;
    void AppendPage(tVorlaneProduct* page);
    void RemovePage(const tVorlaneProduct* page);
    // Tells the views that a page's texts or picture changed.
    void PageChanged(const tVorlaneProduct* page);
    void AllChanged();

    int SortColumn() const { return sortColumn_; }
    bool Reverse() const { return reverse_; }
    void SetSort(int column, bool reverse);
    // Orders the rows by the sort column again, keeping the views' selection.
    void Resort();

    // The text of a column for a page, as the list shows it. Column 0 is the caption.
    QString ColumnText(const tVorlaneProduct& page, int column, bool thumbnailCaption) const;
    // Negative when a goes before b under the given column (reverse flag not applied).
    static int Compare(const tVorlaneProduct* a, const tVorlaneProduct* b, int column);

    void SetCategories(const TVorlaneCategoryList* categories) { categories_ = categories; }

private:
    TVorlanePageList* owner_;
    const TVorlaneCategoryList* categories_ = nullptr;
    std::vector<tVorlaneProduct*> rows_;
    int sortColumn_ = 0;
    bool reverse_ = false;
};

// The list's date text: the local short date and time, or fallback when not after 1990-01-01.
QString PageListDateText(const QDateTime& moment, const QString& fallback);
// Whether a page matches the filter (upper-cased and trimmed by the caller; empty matches all).
bool PageMatchesFilter(const tVorlaneProduct& page, const QString& upperFilter);
// The mime type of pages dragged from the control's views.
inline constexpr const char* kPageListMimeType = "application/x-vorlane-pages";
