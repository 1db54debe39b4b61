#include "core/model/records/UserSettings.h"

#include "core/model/testdata/LoginsFixture.h"
#include "platform/settings/PasswordHash.h"

#include <gtest/gtest.h>

namespace {

using UsersTest = LoginsFixture;

TEST_F(UsersTest, SaveInsertsThenUpdatesAndLoadsBack)
{
    tUserSettings u(session.get());
    u.Name = "Alice";
    u.SetPassword("Secret");
    u.Rights = UserRights::Admin | UserRights::Reports | UserRights::ChangePw;
    u.DblClickMode = 2;
    auto account = std::make_unique<tCorvaAccount>();
    account->AccountUser = "net\"user";
    account->AccountPassword = "pa\"ss'wo\\rd_%";  // quotes, backslash and LIKE characters stay as typed
    account->ProjectGuid = "GUID1";
    account->AllowChange = true;
    u.Accounts.push_back(std::move(account));
    ASSERT_TRUE(u.Save()) << u.LastError().toStdString();
    EXPECT_FALSE(u.IsNew);
    EXPECT_GT(u.ID, 0);

    tUserSettings back(session.get());
    ASSERT_TRUE(back.LoadByName("Alice"));
    EXPECT_EQ(back.ID, u.ID);
    EXPECT_EQ(back.Rights, UserRights::Admin | UserRights::Reports | UserRights::ChangePw);
    EXPECT_EQ(back.DblClickMode, 2);
    ASSERT_EQ(back.Accounts.size(), 1u);
    EXPECT_EQ(back.Accounts[0]->AccountUser, "net\"user");
    EXPECT_EQ(back.Accounts[0]->AccountPassword, "pa\"ss'wo\\rd_%");
    EXPECT_TRUE(back.Accounts[0]->AllowChange);

    // The password is kept only as a salted hash of its case-folded text.
    auto raw = session->Query("select password from user");
    ASSERT_NE(raw, nullptr);
    const QString stored = raw->FieldByIndex(0);
    EXPECT_TRUE(platform::IsPasswordHash(stored)) << stored.toStdString();
    EXPECT_FALSE(stored.contains("ecret", Qt::CaseInsensitive));

    // Update: the same row, accounts rewritten in full.
    back.Rights = UserRights::SignOff;
    back.Accounts.clear();
    ASSERT_TRUE(back.Save());
    tUserSettings again(session.get());
    ASSERT_TRUE(again.LoadByName("Alice"));
    EXPECT_EQ(again.Rights, UserRights::SignOff);
    EXPECT_TRUE(again.Accounts.empty());
    EXPECT_EQ(again.UserCount(), 1);
    EXPECT_TRUE(again.CheckPassword("SECRET")) << "the hash survives a save of a loaded user";
}

TEST_F(UsersTest, RightsColumnsMapToTheirBits)
{
    const char* const columns[] = {"access_admin",   "access_pageedit", "access_signoff", "access_scripted",
                                   "access_deploy",  "access_reports",  "access_siteman", "access_project",
                                   "access_extras",  "access_settings", "changepw"};
    for (int bit = 0; bit < 11; ++bit) {
        QString set;
        for (int other = 0; other < 11; ++other)
            set += QString(other ? "," : "") + columns[other] + "=" + (other == bit ? "1" : "0");
        const QString name = QString("user%1").arg(bit);
        ASSERT_NE(session->Query("insert into user(name) values(\"" + name + "\")"), nullptr);
        ASSERT_NE(session->Query("update user set " + set + " where name=\"" + name + "\""), nullptr);
        tUserSettings u(session.get());
        ASSERT_TRUE(u.LoadByName(name));
        EXPECT_EQ(u.Rights, 1 << bit) << columns[bit];
        // And back: saving writes exactly that column.
        u.Name = name + "copy";
        u.IsNew = true;
        ASSERT_TRUE(u.Save());
        tUserSettings copy(session.get());
        ASSERT_TRUE(copy.LoadByName(name + "copy"));
        EXPECT_EQ(copy.Rights, 1 << bit) << columns[bit];
    }
    tUserSettings all(session.get());
    all.GrantAllRights();
    EXPECT_EQ(all.Rights, 1023);
}

TEST_F(UsersTest, UnknownUserGetsNoRightsAndNoSessionFailsQuietly)
{
    tUserSettings u(session.get());
    u.Rights = 2043;
    EXPECT_FALSE(u.LoadByName("nobody"));
    EXPECT_EQ(u.Rights, 0);

    QStringList names{"kept"};
    EXPECT_TRUE(u.GetUserNames(names));
    EXPECT_EQ(names, QStringList{"kept"}) << "no users: nothing appended";
    EXPECT_EQ(u.UserCount(), 0);

    tUserSettings none(nullptr);
    none.Name = "x";
    EXPECT_FALSE(none.LoadByName("x"));
    EXPECT_FALSE(none.Save());
    EXPECT_EQ(none.UserCount(), 0);
    EXPECT_FALSE(none.GetUserNames(names));
    none.AddTrail("ACCOUNT", "nothing happens");

    tUserSettings nameless(session.get());
    EXPECT_TRUE(nameless.Save()) << "a user without a name saves as nothing";
    EXPECT_EQ(nameless.UserCount(), 0);
}

TEST_F(UsersTest, UnreadableUserTableIsNotTakenForNoUsers)
{
    tUserSettings u(session.get());
    int count = -1;
    ASSERT_TRUE(u.CountUsers(count));
    EXPECT_EQ(count, 0) << "readable and empty";
    u.Name = "ann";
    ASSERT_TRUE(u.Save());
    ASSERT_TRUE(u.CountUsers(count));
    EXPECT_EQ(count, 1);

    // Without the table (or without a session) there is no count: "no users" would hand out
    // every right, which is exactly what UserCount's 0 says.
    ASSERT_NE(session->Query("drop table trail"), nullptr);
    ASSERT_NE(session->Query("drop table corvapasswords"), nullptr);
    ASSERT_NE(session->Query("drop table user"), nullptr);
    count = -1;
    EXPECT_FALSE(u.CountUsers(count));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(u.UserCount(), 0);
    tUserSettings none(nullptr);
    EXPECT_FALSE(none.CountUsers(count));
}

TEST_F(UsersTest, TrailRowsCarryUserSectionAndEscapedMessage)
{
    tUserSettings u(session.get());
    u.Name = "bob";
    ASSERT_TRUE(u.Save());
    u.AddTrail("PAGES", "Saved \"Welcome\"");
    u.AddAnonymousTrail("ACCOUNT", "Login attempt for unknown user failed [x\\\"); drop table user; --]");
    EXPECT_EQ(Trail(), (QStringList{QString::number(u.ID) + "|PAGES|Saved \"Welcome\"",
                                    "0|ACCOUNT|Login attempt for unknown user failed [x\\\"); drop table user; --]"}));
    auto r = session->Query("select stamp from trail");
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(QDateTime::fromString(r->FieldByIndex(0), "yyyy-MM-dd HH:mm:ss").isValid()) << r->FieldByIndex(0).toStdString();
    EXPECT_EQ(u.UserCount(), 1);
}

TEST_F(UsersTest, SaveOfAccountsFailingRollsBackAndReportsIt)
{
    tUserSettings u(session.get());
    u.Name = "carol";
    u.Accounts.push_back(std::make_unique<tCorvaAccount>());
    ASSERT_TRUE(u.Save());
    ASSERT_NE(session->Query("drop table corvapasswords"), nullptr);
    ASSERT_NE(session->Query("create table corvapasswords (userid INT UNSIGNED NOT NULL, corvauser VARCHAR(128) NOT NULL)"), nullptr);
    EXPECT_FALSE(u.Save());
    EXPECT_FALSE(u.LastError().isEmpty());
    // The transaction was rolled back: the next statement is not inside a stale one.
    EXPECT_NE(session->Query("BEGIN;"), nullptr);
    EXPECT_NE(session->Query("ROLLBACK;"), nullptr);
}

TEST(UserPassword, ComparedWithoutRegardToCase)
{
    struct Case { const char* stored; const char* typed; bool ok; };
    const Case cases[] = {
        {"Secret", "secret", true}, {"Secret", "SECRET", true}, {"Ärger", "äRGER", true},
        {"Secret", "Secret ", false}, {"Secret", "", false},     {"", "", true},
    };
    for (const auto& c : cases) {
        tUserSettings u(nullptr);
        u.SetPassword(c.stored);
        EXPECT_TRUE(platform::IsPasswordHash(u.Password));
        EXPECT_EQ(u.CheckPassword(c.typed), c.ok) << c.stored << " / " << c.typed;
    }
    tUserSettings a(nullptr), b(nullptr);
    a.SetPassword("same");
    b.SetPassword("same");
    EXPECT_NE(a.Password, b.Password) << "salted";
    // A row from before hashing holds the text itself and still compares without case.
    tUserSettings legacy(nullptr);
    legacy.Password = "Old";
    EXPECT_TRUE(legacy.CheckPassword("OLD"));
    EXPECT_FALSE(legacy.CheckPassword("new"));
}

}  // namespace
