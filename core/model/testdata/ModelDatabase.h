#pragma once
// A real vlndb with the main schema installed, and a model session on it.
#include "core/model/base/DatabaseSyncDBEngine.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/model/records/VorlaneProject.h"
#include "core/model/testdata/QueryColumn.h"
#include "core/model/base/vorlanedb.h"
#include "core/net/sqlObjects.h"
#include "testsupport/servers/VlndbServer.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

class ModelDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Start());
        tSQLSession::SetDefaultPort(server.Port());
        QStringList lines;
        QString error;
        ASSERT_TRUE(LoadSchemaResource(QStringLiteral("VORLANESQLITE"), lines, error)) << error.toStdString();
        ASSERT_TRUE(SyncDatabaseSchema(QStringLiteral("127.0.0.1"), QStringLiteral("root"), QString(),
                                       QStringLiteral("vorlane"), lines, error))
            << error.toStdString();
        session = NewSession();
        ASSERT_NE(session->GetSQLSession(), nullptr);
    }
    void TearDown() override
    {
        session.reset();
        tSQLSession::SetDefaultPort(3307);
    }

    static std::unique_ptr<tVorlaneSession> NewSession()
    {
        return std::make_unique<tVorlaneSession>(QStringLiteral("127.0.0.1"), QStringLiteral("root"), QString(),
                                                 QString());
    }
    // The first column of every row of a statement, for checks beside the model.
    QStringList Column(const QString& statement)
    {
        bool ok = false;
        const QStringList values = QueryColumn(session->GetSQLSession(), statement, &ok);
        EXPECT_TRUE(ok) << statement.toStdString();
        return values;
    }
    bool Exec(const QString& statement) { return session->GetSQLSession()->Query(statement) != nullptr; }
    // A saved project (the session owns it) with one saved page per id, titled "Title " + id; null
    // when a save fails.
    tVorlaneProject* AddProjectWithPages(const QString& name, std::initializer_list<const char*> pageIds)
    {
        auto* project = new tVorlaneProject(session.get());
        project->name = name;
        if (!project->Save())
            return nullptr;
        for (const char* id : pageIds) {
            tVorlaneProduct page(session.get());
            page.project = project->id;
            page.title = QStringLiteral("Title ") + id;
            page.pageId = QString::fromLatin1(id);
            if (!page.Save())
                return nullptr;
        }
        return project;
    }

    testsupport::VlndbServer server;
    std::unique_ptr<tVorlaneSession> session;
};
