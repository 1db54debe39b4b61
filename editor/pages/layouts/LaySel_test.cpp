// The layout selector over a real server: how it reports the ways it was closed, the choice of a
// layout, deleting one and the other tab's reload, and the save-layout dialog's name rule.
#include "editor/pages/layouts/LaySel.h"

#include "core/model/records/VorlaneTemplate.h"
#include "core/model/testdata/ModelDatabase.h"
#include "editor/pages/layouts/stemplate.h"
#include "platform/gui/MessageBox.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/screen/MessageBoxAnswerer.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace {

class LaySelTest : public ModelDatabaseTest {
protected:
    void SetUp() override
    {
        ModelDatabaseTest::SetUp();
        if (HasFatalFailure())
            return;
        // Project 7 has "Beta" and "alpha"; project 8 has "Gamma".
        for (const auto& [name, project] : {std::pair{"Beta", 7}, {"alpha", 7}, {"Gamma", 8}}) {
            tVorlaneTemplate layout(session.get());
            session->UnregisterObject(&layout);
            layout.isNew = true;
            layout.name = QString::fromLatin1(name);
            layout.projectId = project;
            ASSERT_TRUE(layout.Save());
            ids[layout.name] = layout.id;
        }
    }
    static QStringList Names(const QListWidget* list)
    {
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            names << list->item(i)->text();
        return names;
    }
    // Runs the selector for project 7 and lets act work on it while it is up.
    int RunWith(TLaySel& selector, const std::function<void(TLaySel&)>& act)
    {
        testsupport::WhenModalOpens([&](QWidget*) { act(selector); }, 10000, "TLaySel");
        return selector.Execute(session.get(), 7, true);
    }
    QMap<QString, int> ids;
};

TEST_F(LaySelTest, ReportsHowItWasClosed)
{
    {
        // Enter presses the default button, Cancel, whatever its caption.
        TLaySel selector;
        selector.btnCancel->setText(QStringLiteral("&Start Blank"));
        EXPECT_EQ(RunWith(selector,
                          [](TLaySel& s) {
                              s.Layouts->setCurrentRow(0);
                              QTest::keyClick(&s, Qt::Key_Return);
                          }),
                  TLaySel::ResultCancelButton);
    }
    {
        TLaySel selector;
        EXPECT_EQ(RunWith(selector, [](TLaySel& s) { s.close(); }), TLaySel::ResultClosed);
    }
    {
        TLaySel selector;
        EXPECT_EQ(RunWith(selector, [](TLaySel& s) { s.btnCancel->click(); }), TLaySel::ResultCancelButton);
    }
    {
        // Escape clicks the Cancel button, whatever its caption.
        TLaySel selector;
        selector.btnCancel->setText(QStringLiteral("&Start Blank"));
        bool stayedOpen = false;
        testsupport::EscapeWhenModalOpens(&stayedOpen, "TLaySel");
        EXPECT_EQ(selector.Execute(session.get(), 7, true), TLaySel::ResultCancelButton);
        EXPECT_FALSE(stayedOpen);
    }
    {
        // OK without a choice says so and stays; with one it hands the layout back.
        TLaySel selector;
        testsupport::MessageBoxAnswerer answers;
        QStringList shown;
        EXPECT_EQ(RunWith(selector,
                          [&](TLaySel& s) {
                              shown = Names(s.Layouts);
                              s.btnOK->click();
                              EXPECT_TRUE(s.isVisible());
                              s.Layouts->setCurrentRow(1);
                              s.btnOK->click();
                          }),
                  TLaySel::ResultChosen);
        EXPECT_EQ(shown, (QStringList{"alpha", "Beta"})) << "this project's only, by name without regard to case";
        ASSERT_EQ(answers.Asked().size(), 1);
        EXPECT_EQ(answers.Asked()[0].text, "You must select a layout first...");
        EXPECT_EQ(selector.LayoutName, "Beta");
        EXPECT_EQ(selector.LayoutId, ids["Beta"]);
    }
}

TEST_F(LaySelTest, DeletingALayoutReloadsTheOtherTabFromTheDatabase)
{
    TLaySel selector;
    selector.PageWidth = 1280;
    selector.PageHeight = 720;
    QStringList allBefore, allAfter, projectAfter;
    testsupport::MessageBoxAnswerer answers({platform::IDOK});
    RunWith(selector, [&](TLaySel& s) {
        EXPECT_EQ(s.cSize->text(), "1280 x 720");
        EXPECT_TRUE(s.pnlSize->isVisible());
        s.Pages->setCurrentIndex(1);
        allBefore = Names(s.AllLayouts);
        s.Pages->setCurrentIndex(0);
        s.Layouts->setCurrentRow(0);  // alpha
        s.btnDel->click();
        projectAfter = Names(s.Layouts);
        s.Pages->setCurrentIndex(1);
        allAfter = Names(s.AllLayouts);
        s.btnCancel->click();
    });
    EXPECT_EQ(allBefore, (QStringList{"alpha", "Beta", "Gamma"}));
    EXPECT_EQ(projectAfter, QStringList{"Beta"});
    EXPECT_EQ(allAfter, (QStringList{"Beta", "Gamma"}));
    ASSERT_EQ(answers.Asked().size(), 1);
    EXPECT_EQ(answers.Asked()[0].caption, "Delete Layout?");
    EXPECT_EQ(Column(QStringLiteral("select count(*) from layouts where id=%1").arg(ids["alpha"])), QStringList{"0"});
    testsupport::SaveScreenshot(&selector, QStringLiteral("LayoutSelector"));
}

TEST(SaveTemplateTest, ANameNeedsTwoCharactersBlanksIncluded)
{
    const struct {
        const char* name;
        bool accepted;
    } cases[] = {{"", false}, {"A", false}, {" ", false}, {"AB", true}, {"  ", true}, {"Menu board", true}};
    for (const auto& c : cases) {
        Tstemplate dialog;
        testsupport::MessageBoxAnswerer answers;
        dialog.Edit1->setText(QString::fromLatin1(c.name));
        dialog.show();
        dialog.OKClick();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << '"' << c.name << '"';
        EXPECT_EQ(answers.Asked().size(), c.accepted ? 0 : 1) << c.name;
        if (!c.accepted && !answers.Asked().isEmpty()) {
            EXPECT_EQ(answers.Asked()[0].text, "The template name you have entered is not long enough");
        }
    }
    Tstemplate dialog;
    dialog.Edit1->setText(QStringLiteral("Lobby"));
    dialog.show();
    testsupport::SaveScreenshot(&dialog, QStringLiteral("SaveTemplate"));

    // Escape is Cancel.
    Tstemplate escaped;
    escaped.Edit1->setText(QStringLiteral("Lobby"));
    bool stayedOpen = false;
    EXPECT_EQ(testsupport::ExecPressingEscape(escaped, &stayedOpen), mrCancel);
    EXPECT_FALSE(stayedOpen);
}

}  // namespace
