// The page list control over a real project on a real server: filter, tree, dates, sorting,
// drops (one transaction, failures leave every page as it was), category commands.
#include "editor/library/pagelist/VorlanePageListing.h"

#include "core/model/items/DisplayItem.h"
#include "core/model/base/ModelTransaction.h"
#include "core/model/records/VorlaneCategory.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/model/records/VorlaneProject.h"
#include "core/model/testdata/ModelDatabase.h"
#include "editor/library/pagelist/PageListModel.h"
#include "editor/library/pagelist/frmCategoryEditor.h"
#include "platform/gui/MessageBox.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/screen/MessageBoxAnswerer.h"

#include <QAbstractItemView>
#include <QColor>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace {

constexpr int kListTestPages = 240;

// A project of 240 pages: page i sits in category i % 4 of (Alpha, Beta, Gamma, none); page 7 is
// "Sunrise" with page ID "XQ-7" and notes "harbour view".
class PageListTest : public ModelDatabaseTest {
protected:
    void SetUp() override
    {
        ModelDatabaseTest::SetUp();
        if (HasFatalFailure())
            return;
        project = new tVorlaneProject(session.get());  // owned by the session
        project->name = QStringLiteral("Listing");
        ASSERT_TRUE(project->Save());
        for (const char* name : {"Alpha", "Beta", "Gamma"}) {
            auto* category = new tVorlaneCategory(session.get());  // owned by the session
            category->project = project->id;
            category->name = QString::fromLatin1(name);
            ASSERT_TRUE(category->Save());
            categoryIds << category->id;
        }
        tModelTransaction transaction(session->GetSQLSession(), true);
        ASSERT_TRUE(transaction.Begin());
        for (int i = 0; i < kListTestPages; ++i) {
            tVorlaneProduct page(session.get());
            page.project = project->id;
            page.title = i == 7 ? QStringLiteral("Sunrise") : QStringLiteral("Page %1").arg(i, 3, 10, QLatin1Char('0'));
            page.pageId = i == 7 ? QStringLiteral("XQ-7") : QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0'));
            page.info = i == 7 ? QStringLiteral("harbour view") : QStringLiteral("note");
            page.width = 320;
            page.height = 240;
            page.category = i % 4 == 3 ? 0 : categoryIds[i % 4];
            ASSERT_TRUE(page.Save(true, false));
        }
        ASSERT_TRUE(transaction.Commit());
        list = std::make_unique<TVorlanePageList>();
        list->resize(900, 500);
        list->LoadProject(project, false);
    }
    void TearDown() override
    {
        list.reset();
        ModelDatabaseTest::TearDown();
    }

    tVorlaneProduct* PageById(const QString& pageId) const
    {
        for (int i = 0; i < list->Pages()->Count(); ++i)
            if (list->Pages()->GetItem(i)->pageId == pageId)
                return list->Pages()->GetItem(i);
        return nullptr;
    }
    QStringList StoredCategories(const QStringList& pageIds)
    {
        QStringList values;
        for (const QString& id : pageIds)
            values << Column(QStringLiteral("select category from products where bar=\"%1\"").arg(id)).value(0);
        return values;
    }
    void SelectInList(const QStringList& pageIds)
    {
        list->SetMultiSelect(true);
        QItemSelectionModel* selection = list->ListView()->selectionModel();
        selection->clearSelection();
        for (const QString& id : pageIds)
            selection->select(list->Model()->index(list->Model()->RowOf(PageById(id)), 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    int ChildCount(int categoryId) const { return list->CategoryNode(categoryId)->childCount(); }

    tVorlaneProject* project = nullptr;
    QList<int> categoryIds;
    std::unique_ptr<TVorlanePageList> list;
};

TEST_F(PageListTest, FilterMatchesTitleIdAndNotesIgnoringCaseAndBlanks)
{
    ASSERT_EQ(list->Pages()->Count(), kListTestPages);
    ASSERT_EQ(list->Model()->rowCount(), kListTestPages);
    struct Case {
        const char* filter;
        int rows;
    };
    const Case cases[] = {{"sunrise", 1}, {"xq-", 1}, {"HARBOUR", 1}, {"  harbour view ", 1}, {"P00", 9},
                          {"nothing such", 0}, {"", kListTestPages}, {"   ", kListTestPages}, {"note", kListTestPages - 1}};
    for (const Case& c : cases) {
        list->SetFilter(QString::fromLatin1(c.filter));
        EXPECT_EQ(list->Model()->rowCount(), c.rows) << c.filter;
    }
}

TEST_F(PageListTest, TreeHoldsCategoriesWithTheirPagesAndNoNodeForPagesWithoutCategory)
{
    QTreeWidget* tree = list->Tree();
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Alpha");
    EXPECT_EQ(ChildCount(categoryIds[0]), kListTestPages / 4);
    tVorlaneProduct* loose = PageById(QStringLiteral("P003"));
    ASSERT_NE(loose, nullptr);
    EXPECT_TRUE(list->PageNodes(loose).isEmpty());
    EXPECT_GE(list->Model()->RowOf(loose), 0) << "listed all the same";
    EXPECT_EQ(list->Model()->ColumnText(*loose, 2, false), "");
    EXPECT_EQ(list->Model()->ColumnText(*PageById(QStringLiteral("P001")), 2, false), "Beta");
}

TEST_F(PageListTest, OnlyPagesOfTheListAreUpdatedAndNewOnesComeThroughAddPage)
{
    const int alpha = ChildCount(categoryIds[0]);
    const int rows = list->Model()->rowCount();
    {
        // A page the list does not hold (a copy made elsewhere): neither a node nor a row may
        // point at it, since it goes before the list does.
        tVorlaneProduct foreign(session.get());
        foreign.project = project->id;
        foreign.title = QStringLiteral("Elsewhere");
        foreign.category = categoryIds[0];
        for (const bool detachOnly : {false, true}) {
            list->UpdatePage(&foreign, detachOnly);
            EXPECT_TRUE(list->PageNodes(&foreign).isEmpty()) << detachOnly;
            EXPECT_EQ(list->Model()->RowOf(&foreign), -1) << detachOnly;
        }
    }
    EXPECT_EQ(ChildCount(categoryIds[0]), alpha);
    EXPECT_EQ(list->Model()->rowCount(), rows);

    // The same page handed over: listed and selected, and its node follows its category.
    auto owned = std::make_unique<tVorlaneProduct>(session.get());
    tVorlaneProduct* page = owned.get();
    page->project = project->id;
    page->title = QStringLiteral("Handed over");
    page->category = categoryIds[0];
    list->AddPage(std::move(owned));
    EXPECT_EQ(list->Model()->rowCount(), rows + 1);
    EXPECT_EQ(list->SelectedPage(), page);
    list->UpdatePage(page);
    ASSERT_EQ(list->PageNodes(page).size(), 1);
    EXPECT_EQ(list->PageNodes(page)[0]->parent(), list->CategoryNode(categoryIds[0]));
    page->category = categoryIds[1];
    list->UpdatePage(page);
    ASSERT_EQ(list->PageNodes(page).size(), 1);
    EXPECT_EQ(list->PageNodes(page)[0]->parent(), list->CategoryNode(categoryIds[1]));
    EXPECT_EQ(ChildCount(categoryIds[0]), alpha);
}

TEST(PageListDates, OnOrBefore1990ShowEmptyOrUnknown)
{
    struct Case {
        QDateTime moment;
        bool shown;
    };
    const Case cases[] = {{QDateTime(), false},
                          {QDateTime(QDate(1970, 1, 1), QTime(0, 0)), false},
                          {QDateTime(QDate(1990, 1, 1), QTime(0, 0)), false},
                          {QDateTime(QDate(1990, 1, 1), QTime(0, 1)), true},
                          {QDateTime(QDate(2024, 6, 30), QTime(13, 45)), true}};
    for (const Case& c : cases) {
        const QString text = PageListDateText(c.moment, QStringLiteral("Unknown"));
        EXPECT_EQ(text != "Unknown", c.shown) << c.moment.toString().toStdString();
        EXPECT_EQ(PageListDateText(c.moment, QString()).isEmpty(), !c.shown);
    }
    TPageListModel model(nullptr);
    tVorlaneProduct page(nullptr);
    page.signoffdate = QDateTime(QDate(1989, 12, 31), QTime(9, 0));
    page.signoffby = QStringLiteral("someone");
    page.editdate = page.signoffdate;
    EXPECT_EQ(model.ColumnText(page, 5, false), "");
    EXPECT_EQ(model.ColumnText(page, 6, false), "") << "no signer without a sign-off date";
    EXPECT_EQ(model.ColumnText(page, 7, false), "Unknown");
    EXPECT_EQ(model.ColumnText(page, 8, false), "Unknown");
    EXPECT_EQ(model.ColumnText(page, 4, false), "Unknown") << "run time 0";
    EXPECT_EQ(model.ColumnText(page, 9, false), "No");
}

TEST_F(PageListTest, ColumnClickSortsAndReverses)
{
    list->SetFilter(QStringLiteral("P00"));  // P000..P009 without the renamed P007
    list->ListColumnClick(1);
    EXPECT_EQ(list->Model()->PageAt(0)->pageId, "P000");
    list->ListColumnClick(1);
    EXPECT_EQ(list->Model()->PageAt(0)->pageId, "P009");
    list->ListColumnClick(2);  // category id: larger first, still reversed
    EXPECT_EQ(list->Model()->PageAt(0)->category, 0);
}

TEST_F(PageListTest, DropMovesSelectedPagesInOneGoAndIgnoresTheirOwnCategory)
{
    list->SetCategoryEditingAllowed(true);
    const QStringList ids = {"P000", "P001", "P003"};  // Alpha, Beta, none
    SelectInList(ids);
    QTreeWidgetItem* gammaPageNode = list->CategoryNode(categoryIds[2])->child(0);
    ASSERT_TRUE(list->DropOnCategory(gammaPageNode, true)) << "a page node stands for its category";
    const QString gamma = QString::number(categoryIds[2]);
    EXPECT_EQ(StoredCategories(ids), QStringList({gamma, gamma, gamma}));
    EXPECT_EQ(ChildCount(categoryIds[2]), kListTestPages / 4 + 3);
    EXPECT_EQ(ChildCount(categoryIds[0]), kListTestPages / 4 - 1);
    EXPECT_EQ(list->PageNodes(PageById("P003")).size(), 1);

    // Again on the same category: nothing to move.
    EXPECT_FALSE(list->DropOnCategory(list->CategoryNode(categoryIds[2]), true));
    EXPECT_EQ(ChildCount(categoryIds[2]), kListTestPages / 4 + 3);

    // From the tree to the list: out of every category.
    list->Tree()->clearSelection();
    list->PageNodes(PageById("P000")).first()->setSelected(true);
    ASSERT_TRUE(list->DropOnList());
    EXPECT_EQ(StoredCategories({"P000"}), QStringList({"0"}));
    EXPECT_TRUE(list->PageNodes(PageById("P000")).isEmpty());
}

TEST_F(PageListTest, DropWithoutCategoryEditingDoesNothing)
{
    SelectInList({"P000"});
    EXPECT_FALSE(list->DropOnCategory(list->CategoryNode(categoryIds[1]), true));
    EXPECT_EQ(StoredCategories({"P000"}), QStringList({QString::number(categoryIds[0])}));
}

TEST_F(PageListTest, DropWhoseSaveFailsHalfWayLeavesEveryPageAsItWas)
{
    list->SetCategoryEditingAllowed(true);
    const QStringList ids = {"P000", "P004", "P008", "P012"};  // all Alpha
    // The third page carries two items the database refuses together, so the first two pages are
    // written when its save fails.
    ASSERT_TRUE(Exec(QStringLiteral("create unique index refuse_twins on dispitem(prodid, depth)")));
    for (int twin = 0; twin < 2; ++twin) {
        auto item = std::make_unique<tDisplayItem>();
        item->depth = 1;
        PageById("P008")->AddItem(std::move(item));
    }
    SelectInList(ids);
    testsupport::MessageBoxAnswerer answers({platform::IDOK});
    EXPECT_FALSE(list->DropOnCategory(list->CategoryNode(categoryIds[1]), true));
    ASSERT_EQ(answers.Asked().size(), 1) << "the user is told";
    const QString alpha = QString::number(categoryIds[0]);
    EXPECT_EQ(StoredCategories(ids), QStringList({alpha, alpha, alpha, alpha}));
    for (const QString& id : ids) {
        EXPECT_EQ(PageById(id)->category, categoryIds[0]);
        ASSERT_EQ(list->PageNodes(PageById(id)).size(), 1);
        EXPECT_EQ(list->PageNodes(PageById(id)).first()->parent(), list->CategoryNode(categoryIds[0]));
    }
    EXPECT_EQ(ChildCount(categoryIds[1]), kListTestPages / 4);
}

TEST_F(PageListTest, DropWhileTheServerIsDownLeavesEveryPageAsItWas)
{
    list->SetCategoryEditingAllowed(true);
    const QStringList ids = {"P000", "P004"};
    SelectInList(ids);
    const quint16 port = server.Port();
    server.Kill();
    {
        testsupport::MessageBoxAnswerer answers({platform::IDOK});
        EXPECT_FALSE(list->DropOnCategory(list->CategoryNode(categoryIds[1]), true));
        EXPECT_EQ(answers.Asked().size(), 1);
    }
    EXPECT_EQ(PageById("P000")->category, categoryIds[0]);
    EXPECT_EQ(list->PageNodes(PageById("P004")).first()->parent(), list->CategoryNode(categoryIds[0]));
    ASSERT_TRUE(server.Start(port));
    session = NewSession();
    const QString alpha = QString::number(categoryIds[0]);
    EXPECT_EQ(StoredCategories(ids), QStringList({alpha, alpha}));
}

TEST_F(PageListTest, DeleteCategoryMovesEveryPageOutEvenThoseTheFilterHides)
{
    list->SetCategoryEditingAllowed(true);
    list->SetFilter(QStringLiteral("P00"));  // hides most of Alpha's pages
    list->Tree()->setCurrentItem(list->CategoryNode(categoryIds[0])->child(2));
    {
        testsupport::MessageBoxAnswerer no({platform::IDNO});
        list->DeleteCategoryClick();
        ASSERT_EQ(no.Asked().size(), 1);
        EXPECT_EQ(no.Asked().first().text, "Are you sure you want to delete this category?");
        EXPECT_EQ(no.Asked().first().caption, "Delete Category");
    }
    EXPECT_EQ(list->Tree()->topLevelItemCount(), 3) << "No keeps it";
    testsupport::MessageBoxAnswerer yes({platform::IDYES});
    list->DeleteCategoryClick();
    EXPECT_EQ(list->Tree()->topLevelItemCount(), 2);
    EXPECT_EQ(list->Categories()->Count(), 2);
    const QString alpha = QString::number(categoryIds[0]);
    EXPECT_TRUE(Column("select id from products where category=" + alpha).isEmpty());
    EXPECT_TRUE(Column("select id from category where id=" + alpha).isEmpty());
    for (int i = 0; i < list->Pages()->Count(); ++i)
        EXPECT_NE(list->Pages()->GetItem(i)->category, categoryIds[0]);
}

TEST_F(PageListTest, DoubleClickOnAPageNodeNeedsCategoryEditing)
{
    int fired = 0;
    list->OnDblClickPage = [&] { ++fired; };
    QTreeWidgetItem* node = list->CategoryNode(categoryIds[1])->child(0);
    const tVorlaneProduct* page = list->NodePage(node);
    emit list->Tree()->itemDoubleClicked(node, 0);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(list->SelectedPage(), nullptr);
    list->SetCategoryEditingAllowed(true);
    emit list->Tree()->itemDoubleClicked(node, 0);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(list->SelectedPage(), page);
}

TEST_F(PageListTest, NewAndEditCategoryGoThroughTheEditor)
{
    list->SetCategoryEditingAllowed(true);
    testsupport::WhenModalOpens([](QWidget* modal) {
        auto* editor = qobject_cast<TfmCategoryEditor*>(modal);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->windowTitle(), "New Category");
        editor->CatName->setText(QStringLiteral("Delta"));
        editor->CIcon->setCurrentIndex(5);
        editor->OKButton->click();
    });
    list->NewCategoryClick();
    ASSERT_EQ(list->Tree()->topLevelItemCount(), 4);
    EXPECT_EQ(list->Tree()->topLevelItem(3)->text(0), "Delta");
    EXPECT_EQ(Column(QStringLiteral("select iconid from category where name=\"Delta\"")), QStringList({"5"}));

    testsupport::WhenModalOpens([](QWidget* modal) {
        static_cast<TfmCategoryEditor*>(modal)->CancelButton->click();
    });
    list->NewCategoryClick();
    EXPECT_EQ(list->Tree()->topLevelItemCount(), 4) << "Cancel adds nothing";

    list->Tree()->setCurrentItem(list->CategoryNode(categoryIds[1]));
    testsupport::WhenModalOpens([](QWidget* modal) {
        auto* editor = static_cast<TfmCategoryEditor*>(modal);
        EXPECT_EQ(editor->CatName->text(), "Beta");
        editor->CatName->setText(QStringLiteral("Bravo"));
        editor->OKButton->click();
    });
    list->EditCategoryClick();
    EXPECT_EQ(list->CategoryNode(categoryIds[1])->text(0), "Bravo");
    EXPECT_EQ(list->Model()->ColumnText(*PageById("P001"), 2, false), "Bravo");
    EXPECT_EQ(Column(QStringLiteral("select name from category where id=%1").arg(categoryIds[1])),
              QStringList({"Bravo"}));
}

// In the thumbnail view a page's caption is its title and, on a line of its own, its page ID,
// both whole: bands of ink below the picture, the title's on one line or, when it is wider than
// the cell, on two, and the ID's always last, each as wide as its text in the list's font.
TEST_F(PageListTest, ThumbnailCaptionsShowTheWholeTitleAndThePageId)
{
    tVorlaneProduct* page = PageById("P001");
    ASSERT_NE(page, nullptr);
    list->SetViewMode(pvsThumbnails);
    const QFontMetrics metrics(list->ListView()->font());
    // A title wider than the thumbnail, yet narrow enough for one line of the cell.
    QString oneLine = QStringLiteral("Happy weekend");
    while (metrics.horizontalAdvance(oneLine) < 96 + 8)
        oneLine += u'!';
    ASSERT_LT(metrics.horizontalAdvance(oneLine), 96 + 30);
    const struct {
        QString title;
        QStringList lines;  // the title's lines as they should read whole (none: cut short)
        int titleLines;
    } cases[] = {
        {oneLine, {oneLine}, 1},
        {QStringLiteral("Good morning with a rather long"), {QStringLiteral("Good morning with a"), QStringLiteral("rather long")}, 2},
        // Longer than two lines hold: the second ends in "...", and the ID keeps its line.
        {QStringLiteral("Good morning with a rather long page title for the lobby screens"), {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        page->title = c.title;
        list->show();
        list->Model()->AllChanged();
        QApplication::processEvents();
        auto* view = qobject_cast<QListView*>(list->ListView());
        ASSERT_NE(view, nullptr);
        const QModelIndex index = list->Model()->index(list->Model()->RowOf(page), 0);
        view->scrollTo(index);
        QApplication::processEvents();
        const QRect cell = view->visualRect(index);
        const QImage shot = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Rows of dark ink below the 96-pixel picture, gathered into bands with their widths.
        struct Band {
            int left = INT_MAX, right = -1;
        };
        QList<Band> bands;
        bool inBand = false;
        for (int y = cell.top() + 2 + 96 + 1; y <= cell.bottom() && y < shot.height(); ++y) {
            Band row;
            for (int x = cell.left(); x <= cell.right(); ++x)
                if (qGray(shot.pixel(x, y)) < 110) {
                    row.left = std::min(row.left, x);
                    row.right = std::max(row.right, x);
                }
            if (row.right < 0) {
                inBand = false;
                continue;
            }
            if (!inBand)
                bands << Band();
            inBand = true;
            bands.last().left = std::min(bands.last().left, row.left);
            bands.last().right = std::max(bands.last().right, row.right);
        }
        ASSERT_GE(bands.size(), 2) << "the title and the page ID, each on its line";
        // Two title lines may touch (descenders over ascenders): the widest title line is what a
        // cut would shorten. A text cut short with an ellipsis is narrower than the whole text.
        int titleWidth = 0;
        for (qsizetype b = 0; b + 1 < bands.size(); ++b)
            titleWidth = std::max(titleWidth, bands[b].right - bands[b].left + 1);
        int wanted = 0;
        for (const QString& line : c.lines)
            wanted = std::max(wanted, metrics.horizontalAdvance(line));
        EXPECT_GE(titleWidth, wanted - 3);
        EXPECT_LE(bands.size(), c.titleLines + 1);
        EXPECT_NEAR(bands.last().right - bands.last().left + 1, metrics.horizontalAdvance(QStringLiteral("P001")), 3)
            << "the page ID's line";
        testsupport::SaveScreenshot(list.get(), QStringLiteral("pagelist_thumbnail_captions_%1").arg(&c - cases));
    }
}

TEST_F(PageListTest, ControlLooksRight)
{
    list->SetCategoryEditingAllowed(true);
    list->SetViewMode(pvsThumbnails);
    list->CategoryNode(categoryIds[0])->setExpanded(true);
    list->show();
    EXPECT_FALSE(testsupport::SaveScreenshot(list.get(), "pagelist_thumbnails").isEmpty());
    list->SetViewMode(pvsDetails);
    EXPECT_FALSE(testsupport::SaveScreenshot(list.get(), "pagelist_details").isEmpty());
    EXPECT_EQ(list->Model()->data(list->Model()->index(1, 3), Qt::BackgroundRole).value<QColor>(), QColor(236, 235, 255))
        << "odd rows of the details view";
    EXPECT_EQ(list->Model()->data(list->Model()->index(2, 3), Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));
}

}  // namespace
