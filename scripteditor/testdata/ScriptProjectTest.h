#pragma once
// The project the script editor's tests open on a real vlndb: "Shop" with one page "P1", its
// scripts in a fresh temporary folder, and the editor's settings as the script editor logs in
// with them. Base is the database fixture the test stands on.
#include "core/model/records/VorlaneProject.h"
#include "editor/library/EditorSettings.h"
#include "testsupport/env/TestEnv.h"

#include <gtest/gtest.h>

template <class Base>
class tScriptProjectTest : public Base {
protected:
    // Called by SetUp after the base's; folderName names the scripts folder.
    void MakeScriptProject(const QString& folderName)
    {
        folder = testsupport::MakeTempFolder(folderName) + QStringLiteral("/");
        tVorlaneProject* project = this->AddProjectWithPages(QStringLiteral("Shop"), {"P1"});
        ASSERT_NE(project, nullptr);
        project->scripts = folder;
        ASSERT_TRUE(project->Save());
        projectId = project->id;
        EditorSettings() = tEditorSettings();
        EditorSettings().server = QStringLiteral("localhost");
        EditorSettings().user = QStringLiteral("root");
    }

    QString folder;  // with a trailing "/"
    int projectId = 0;
};
