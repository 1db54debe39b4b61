#pragma once
// A real vlndb with both schemas, a model session, and a logged-in user whose trail lines can be
// read back, for the tests of the page list editor and its dialogs.
#include "core/model/records/UserSettings.h"
#include "core/model/testdata/ModelDatabase.h"
#include "testsupport/env/QtPrinters.h"

class PagesDatabaseTest : public ModelDatabaseTest {
protected:
    void SetUp() override
    {
        ModelDatabaseTest::SetUp();
        if (HasFatalFailure())
            return;
        QString error;
        ASSERT_TRUE(InstallLoginsSchema(QStringLiteral("127.0.0.1"), QStringLiteral("root"), QString(), error))
            << error.toStdString();
        logins = std::make_unique<tVorlaneSession>(QStringLiteral("127.0.0.1"), QStringLiteral("root"), QString(),
                                                   QStringLiteral("vorlanelogins"));
        ASSERT_NE(logins->GetSQLSession(), nullptr);
        user = std::make_unique<tUserSettings>(logins->GetSQLSession());
        user->Name = QStringLiteral("bob");
        user->SetPassword(QStringLiteral("pw"));
        user->Rights = 0xFFFF;
        ASSERT_TRUE(user->Save()) << user->LastError().toStdString();
    }
    void TearDown() override
    {
        user.reset();
        logins.reset();
        ModelDatabaseTest::TearDown();
    }
    // The trail's messages of one section, oldest first.
    QStringList Trail(const QString& section)
    {
        return QueryColumn(logins->GetSQLSession(), QStringLiteral("select message from trail where section=\"") + section +
                                                        QStringLiteral("\" order by rowid"));
    }

    std::unique_ptr<tVorlaneSession> logins;
    std::unique_ptr<tUserSettings> user;
};
