#include "core/controls/forms/VSTreeAdv.h"

#include "core/controls/forms/MiniIcons.h"
#include "testsupport/screen/DialogDriver.h"

#include <gtest/gtest.h>

#include <memory>

#include <QLabel>
#include <QItemSelectionModel>
#include <QPainter>
#include <QTest>

namespace {

TEST(TNodeData, IndexesOutsideZeroToThreeAreEmptyAndIgnored)
{
    TNodeData d;
    for (int i = -1; i <= 4; ++i) {
        d.SetText(i, QString::number(i));
        d.SetValue(i, 10 + i);
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(d.GetText(i), QString::number(i));
        EXPECT_EQ(d.GetValue(i), 10 + i);
    }
    EXPECT_EQ(d.GetText(4), QString());
    EXPECT_EQ(d.GetText(-1), QString());
    EXPECT_EQ(d.GetValue(4), 0);
}

TEST(TVSTreeAdv, ColumnsShowTheNodeTextOneAfterThem)
{
    TVSTreeAdv tree;
    tree.setColumnCount(4);
    tree.setHeaderHidden(false);
    QTreeWidgetItem* parent = tree.AddChild();
    QTreeWidgetItem* node = tree.AddChild(parent);
    TNodeData* d = tree.GetNodeData(node);
    ASSERT_NE(d, nullptr);
    for (int i = 0; i < 4; ++i)
        d->SetText(i, QStringLiteral("text %1").arg(i));

    EXPECT_EQ(node->text(0), QString()) << "node texts are off at creation";
    tree.SetNodeTexts(true);
    EXPECT_EQ(node->text(0), "text 1");
    EXPECT_EQ(node->text(1), "text 2");
    EXPECT_EQ(node->text(2), "text 3");
    EXPECT_EQ(node->text(3), QString());

    // The usual text handling runs afterwards and may change the text.
    tree.SetOnGetText([](QTreeWidgetItem*, int column, QString& text) {
        if (column == 1)
            text += " (edited)";
    });
    EXPECT_EQ(node->text(1), "text 2 (edited)");

    // A node the tree did not make has no data and shows only what the handler gives.
    auto* foreign = new QTreeWidgetItem(parent);
    EXPECT_EQ(tree.GetNodeData(foreign), nullptr);
    EXPECT_EQ(foreign->text(0), QString());
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    tree.expandAll();
    testsupport::SaveScreenshot(&tree, "VSTreeAdv");
}

TEST(TVSTreeAdv, TreeWithoutColumnsShowsTextZero)
{
    TVSTreeAdv tree;  // one column, no header
    QTreeWidgetItem* node = tree.AddChild();
    tree.GetNodeData(node)->SetText(0, "zero");
    tree.GetNodeData(node)->SetText(1, "one");
    tree.SetNodeTexts(true);
    EXPECT_EQ(node->text(0), "zero");
}

TEST(TVSTreeAdv, ATreeGoingAwayDoesNotTellItsOwnerOfSelectionChanges)
{
    // An owner form handles the tree's selection changes; when the form goes, its tree goes after
    // the form's own part is gone, so a change reported then would run a handler of nothing.
    auto tree = std::make_unique<TVSTreeAdv>();
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    QTreeWidgetItem* first = tree->AddChild();
    tree->AddChild();
    first->setSelected(true);
    tree->setCurrentItem(first);
    int told = 0;
    QObject::connect(tree.get(), &QTreeWidget::itemSelectionChanged, [&] { ++told; });
    QObject::connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged, [&] { ++told; });
    QObject::connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, [&] { ++told; });
    tree.reset();
    EXPECT_EQ(told, 0);
}

TEST(LoadMiniIcons, SetsGiveTheirCodesIconsInOrder)
{
    struct Case { int set; int count; };
    for (const Case& c : {Case{0, 11}, Case{1, 14}, Case{2, 14}, Case{3, 3}, Case{4, 0}, Case{-1, 0}}) {
        TImageList list;
        list.Add(QPixmap(16, 16));  // emptied first
        LoadMiniIcons(list, c.set);
        EXPECT_EQ(list.Count(), c.count) << c.set;
        EXPECT_FALSE(list.Masked);
    }
    TImageList set0;
    LoadMiniIcons(set0, 0);
    const QImage first = set0.Images[0].toImage(), second = set0.Images[1].toImage(), third = set0.Images[2].toImage();
    EXPECT_EQ(first, second) << "\"77...\": the first two are the same picture";
    EXPECT_NE(first, third);
    EXPECT_EQ(first.size(), QSize(16, 16));
    // Drawn over white, no transparency left.
    EXPECT_FALSE(first.hasAlphaChannel());

    // Every set side by side, one row each, for a person to look at.
    QImage sheet(16 * 14, 16 * 4, QImage::Format_RGB32);
    sheet.fill(Qt::lightGray);
    QPainter p(&sheet);
    for (int set = 0; set < 4; ++set) {
        TImageList list;
        LoadMiniIcons(list, set);
        for (int i = 0; i < list.Count(); ++i)
            p.drawPixmap(16 * i, 16 * set, list.Images[i]);
    }
    p.end();
    QLabel view;
    view.setPixmap(QPixmap::fromImage(sheet));
    view.resize(sheet.size());
    testsupport::SaveScreenshot(&view, "MiniIcons");
}

TEST(LoadCategoryIcons, ThirtyTwoIconsCutFromTheStrip)
{
    TImageList list;
    LoadCategoryIcons(list);
    ASSERT_EQ(list.Count(), 32);
    const QImage strip = QImage(":/vorlane/bitmaps/CATEGORY_ICONS").convertToFormat(QImage::Format_RGB32);
    for (int i : {0, 7, 31}) {
        const QImage icon = list.Images[i].toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(icon, strip.copy(16 * i, 0, 16, 16)) << i;
    }
}

}  // namespace
