#pragma once
// The panel that shows one project's pages twice: a tree of page categories with their pages,
// and a filtered list of all pages with thumbnails. Categories are made, edited and deleted
// here, and pages move between categories by drag and drop.
#include "core/controls/forms/MiniIcons.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class QAbstractItemView;
class QLabel;
class QListView;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;
class TPageListModel;
class TVorlaneCategoryList;
class tThumbnailManager;
class tVorlaneCategory;
class tVorlaneProduct;
class tVorlaneProductList;
class tVorlaneProject;

enum TPageViewStyle { pvsIcons, pvsList, pvsDetails, pvsThumbnails };

class TVorlanePageList : public QWidget {
    Q_OBJECT
public:
    explicit TVorlanePageList(QWidget* owner = nullptr);
    ~TVorlanePageList() override;

    void LoadProject(tVorlaneProject* project, bool tidyThumbnails);
    void Clear();
    void SetFilter(const QString& text);
    QString Filter() const { return filter_; }
    void AddPage(std::unique_ptr<tVorlaneProduct> page);
    void UpdatePage(tVorlaneProduct* page, bool detachOnly = false);
    void DeletePage(tVorlaneProduct* page);
    void SelectPage(tVorlaneProduct* page);
    tVorlaneProduct* SelectedPage() const;
    tVorlaneProduct* SelectedPageAt(int n) const;
    int SelectedCount() const;
    bool AllThumbnailsCurrent();

    TPageViewStyle ViewMode() const { return viewMode_; }
    void SetViewMode(TPageViewStyle mode);
    int SplitPosition() const;
    void SetSplitPosition(int width);
    bool MultiSelect() const { return multiSelect_; }
    void SetMultiSelect(bool on);
    bool SignOffMode() const { return signOffMode_; }
    void SetSignOffMode(bool on);
    bool CategoryEditingAllowed() const { return categoryEditing_; }
    void SetCategoryEditingAllowed(bool on);

    // Category commands of the button bar (and a double-click in the tree for Edit).
    void NewCategoryClick();
    void EditCategoryClick();
    void DeleteCategoryClick();
    // Clicking a list column header: sort by it, or reverse when it is the sort column already.
    void ListColumnClick(int column);

    // Moves pages to the category of the target node (a page node stands for its parent); the
    // pages are the selected ones of the list view (fromList) or the selected page nodes of the
    // tree. All saves are one transaction: when one fails nothing changes and the user is told.
    // False when nothing was moved.
    bool DropOnCategory(QTreeWidgetItem* target, bool fromList);
    // Moves the tree's selected pages to no category, in one transaction as above.
    bool DropOnList();

    // The views, for the embedding forms and for tests.
    QTreeWidget* Tree() const { return tree_; }
    QAbstractItemView* ListView() const;
    TPageListModel* Model() const { return model_; }
    tVorlaneProductList* Pages() const { return pages_; }
    TVorlaneCategoryList* Categories() const { return categories_.get(); }
    tThumbnailManager* Thumbnails() const { return thumbnails_.get(); }
    tVorlaneProject* Project() const { return project_; }
    // The tree node of a category, or nullptr.
    QTreeWidgetItem* CategoryNode(int categoryId) const;
    // The page nodes of a page in the tree.
    QList<QTreeWidgetItem*> PageNodes(const tVorlaneProduct* page) const;
    tVorlaneProduct* NodePage(const QTreeWidgetItem* node) const;
    tVorlaneCategory* NodeCategory(const QTreeWidgetItem* node) const;

    // The picture the list shows for a page: its thumbnail when one is loaded or can be loaded
    // now (asked only for items on screen), else its icon.
    QPixmap PageImage(tVorlaneProduct* page);
    const TImageList& SmallIcons() const { return smallIcons_; }
    int ThumbnailIndex(const tVorlaneProduct* page) const;

    QPushButton* NewButton = nullptr;
    QPushButton* EditButton = nullptr;
    QPushButton* DeleteButton = nullptr;
    QLabel* CategoriesLabel = nullptr;
    QLabel* PagesLabel = nullptr;

    std::function<void()> OnDblClickPage;
    std::function<void()> OnSelectionChanged;

    static constexpr int kMiniIconCount = 14;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct PageState {
        int thumbIndex = 0;  // 0: none; thumbnails start at 1 within thumbImages_
        bool tried = false;
    };
    void RebuildList();
    void FillTree();
    void FillPageNode(QTreeWidgetItem* node, const tVorlaneProduct& page) const;
    QTreeWidgetItem* AddPageNode(QTreeWidgetItem* parent, tVorlaneProduct* page);
    void RefreshPageItem(tVorlaneProduct* page);
    void RemoveThumbnail(tVorlaneProduct* page);
    void RebuildThumbnailIcons();
    bool MovePages(const std::vector<tVorlaneProduct*>& pages, int categoryId);
    void TreeDoubleClick(QTreeWidgetItem* node);
    void ListDoubleClick();
    std::vector<tVorlaneProduct*> TreeSelectedPages() const;
    QAbstractItemView* DragSource(QObject* source) const;

    tVorlaneProject* project_ = nullptr;  // not owned
    tVorlaneProductList* pages_ = nullptr;  // owned (taken from the session's registry)
    std::unique_ptr<tVorlaneProductList> ownedPages_;
    std::unique_ptr<TVorlaneCategoryList> categories_;
    std::vector<tVorlaneCategory*> ownedCategories_;  // made here, freed with the list
    std::unique_ptr<tThumbnailManager> thumbnails_;
    std::unordered_map<const tVorlaneProduct*, PageState> states_;
    TImageList smallIcons_;
    TImageList thumbImages_;  // one picture per small icon, then the page thumbnails
    QString filter_;
    TPageViewStyle viewMode_ = pvsThumbnails;
    bool multiSelect_ = false;
    bool signOffMode_ = false;
    bool categoryEditing_ = false;
    bool dropping_ = false;

    QWidget* hostPanel_ = nullptr;
    QWidget* buttonBar_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QListView* listView_ = nullptr;
    QTreeView* detailsView_ = nullptr;
    TPageListModel* model_ = nullptr;
};
