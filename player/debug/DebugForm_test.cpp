#include "player/debug/DebugForm.h"

#include "core/controls/forms/GradientPanel.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QTest>
#include <QTreeWidget>

namespace {

// A debug window on a variable store and a clock of the test's own.
struct DebugFixture {
    TDebugForm form;
    QStringList variables;
    bool changed = false;
    qint64 now = 0;

    DebugFixture()
    {
        form.Timer1->stop();
        form.ListVariables = [this] { return variables; };
        form.TakeVariablesChanged = [this] { return std::exchange(changed, false); };
        form.Clock = [this] { return now; };
    }
    QList<QPair<QString, QString>> Rows() const
    {
        QList<QPair<QString, QString>> rows;
        for (int i = 0; i < form.VarList->topLevelItemCount(); ++i)
            rows.append({form.VarList->topLevelItem(i)->text(0), form.VarList->topLevelItem(i)->text(1)});
        return rows;
    }
    void TickAt(qint64 at)
    {
        now = at;
        form.Timer1Timer();
    }
};

using Rows = QList<QPair<QString, QString>>;

TEST(DebugForm, ShowsLogLinesAndTheCountersItIsGiven)
{
    TDebugForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Vorlane Debug Window"));
    EXPECT_EQ(form.PageControl1->tabText(0), QStringLiteral("Recent Logs"));
    EXPECT_EQ(form.PageControl1->tabText(1), QStringLiteral("Variables"));
    form.AddLogLine(QStringLiteral("10:00:00.000 902 Database sucessfully connected."));
    form.AddLogLine(QStringLiteral("10:00:01.250 50 Page welcome"));
    EXPECT_EQ(form.LogLines(), QStringList({"10:00:00.000 902 Database sucessfully connected.", "10:00:01.250 50 Page welcome"}));
    EXPECT_TRUE(form.Logz->isReadOnly());

    form.SetPageID(QStringLiteral("welcome"));
    form.SetTimeout(QStringLiteral("3/10"));
    EXPECT_EQ(form.PageID->text(), QStringLiteral("welcome"));
    EXPECT_EQ(form.pto->text(), QStringLiteral("3/10"));

    form.show();
    EXPECT_FALSE(form.CancelEvents->isVisible());
    form.ShowCancelEvents(true);
    EXPECT_TRUE(form.CancelEvents->isVisible());
    EXPECT_EQ(form.CancelEvents->geometry(), form.GradientPanel2->rect()) << "it covers the header";
    form.ShowCancelEvents(false);
    EXPECT_FALSE(form.CancelEvents->isVisible());
}

TEST(DebugForm, VariablesAppearOnChangeOrEverySecondAndDeletedOnesKeepTheirRow)
{
    DebugFixture f;
    f.variables = {"b=2", "a=1"};
    f.TickAt(500);
    EXPECT_TRUE(f.Rows().isEmpty()) << "no change and under a second: no refresh";

    f.changed = true;
    f.TickAt(600);
    EXPECT_EQ(f.Rows(), (Rows{{"$$a", "1"}, {"$$b", "2"}}));

    f.variables = {"a=10", "c=3"};  // b deleted, a changed, c new
    f.TickAt(1500);
    EXPECT_EQ(f.Rows().size(), 2) << "the change flag is spent and a second has not passed";
    f.TickAt(1601);
    EXPECT_EQ(f.Rows(), (Rows{{"$$a", "10"}, {"$$b", "2"}, {"$$c", "3"}}));

    // A change shows at the next 100 ms tick.
    f.variables = {"a=11", "c=3"};
    f.changed = true;
    f.TickAt(1700);
    EXPECT_EQ(f.Rows().at(0).second, QStringLiteral("11"));
}

TEST(DebugForm, SkipGoesToItsTargetAndIndicatorsGoOutAfterAQuarterSecond)
{
    DebugFixture f;
    f.form.show();
    QTest::mouseClick(f.form.btnSkip, Qt::LeftButton);  // no target yet: nothing happens
    int skips = 0;
    f.form.SetSkipTarget([&] { ++skips; });
    QTest::mouseClick(f.form.btnSkip, Qt::LeftButton);
    EXPECT_EQ(skips, 1);

    f.now = 1000;
    f.form.LightRX();
    f.now = 1200;
    f.form.LightTX();
    f.TickAt(1250);
    EXPECT_TRUE(f.form.RX->property("lit").toBool());
    f.TickAt(1251);
    EXPECT_FALSE(f.form.RX->property("lit").toBool());
    EXPECT_TRUE(f.form.TX->property("lit").toBool());
    f.TickAt(1451);
    EXPECT_FALSE(f.form.TX->property("lit").toBool());
}

}  // namespace
