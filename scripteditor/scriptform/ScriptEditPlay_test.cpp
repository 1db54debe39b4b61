// A script put together in the script edit form is played by the real player in the form's order:
// the form writes the file, the player's script model reads it, and Playnor shows its pages.
#include "scripteditor/scriptform/ScriptEdit.h"

#include "e2e/PlaynorRig.h"
#include "scripteditor/ProductPageLookup.h"
#include "scripteditor/scriptform/ScriptGrid.h"
#include "scripts/DurationCalculator.h"

#include <gtest/gtest.h>

namespace {

using playnor_rig::tPlaynorRig;

TEST(ScriptEditPlay, TheFormsOrderIsTheOrderThePlayerShows)
{
    tPlaynorRig rig;
    QString error;
    ASSERT_TRUE(rig.StartDatabase(error)) << error.toStdString();
    rig.UseRunSettings();
    const int projectId = rig.MakeProject(2, QStringLiteral("main.vls"));
    ASSERT_GT(projectId, 0);
    for (const char* key : {"A", "B", "C", "D"})
        ASSERT_GT(rig.MakePage(projectId, QString::fromLatin1(key), 0x00FF00, 1), 0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("A")));

    auto* project = new tVorlaneProject(rig.session.get());  // the session frees it
    ASSERT_TRUE(project->Load(projectId));
    tVorlaneProductList* pages = rig.session->GetProductList(projectId);
    ASSERT_NE(pages, nullptr);
    const QString scripts = rig.home + QStringLiteral("/scripts/");
    tProductPageLookup lookup(pages);
    TProjectDurationManager durations(scripts, &lookup);
    {
        TScriptEdit form;
        form.EditLine = [](TVorlaneScriptLine&, QStringList*, bool, bool) { return true; };
        ASSERT_TRUE(form.Open({&durations, project, pages, nullptr, QString()}, scripts + QStringLiteral("main.vls"), nullptr, true));
        QStringList next;
        form.PickPagesOrScripts = [&](bool, QStringList& chosen) {
            chosen = next;
            return true;
        };
        // "C B" before A, then "D" at the end, then D moved up above A, and B switched off.
        form.vtSchedules()->SelectRows({0});
        next = {"C", "B"};
        form.AddPagesClick(false);
        form.vtSchedules()->SelectRows({});
        next = {"D"};
        form.AddPagesClick(false);
        form.vtSchedules()->SelectRows({3});
        form.MoveUpClick();
        form.Script().GetLine(1)->Enabled = false;
        ASSERT_TRUE(form.SaveClick());
    }

    tVorlaneScript written;
    ASSERT_TRUE(written.LoadFromFile(scripts + QStringLiteral("main.vls")));
    QStringList actions;
    for (int i = 0; i < written.Count(); ++i)
        actions << written.GetLine(i)->Action + (written.GetLine(i)->Enabled ? QString() : QStringLiteral("(off)"));
    EXPECT_EQ(actions, (QStringList{"JC", "JB(off)", "JD", "JA"}));

    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().size() >= 4; }, 15000)) << rig.LogDump().toStdString();
    EXPECT_EQ(rig.PagesShown().mid(0, 4), (QStringList{"C", "D", "A", "C"})) << rig.LogDump().toStdString();
}

}  // namespace
