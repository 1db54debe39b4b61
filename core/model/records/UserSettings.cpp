#include "core/model/records/UserSettings.h"

#include "core/net/sqlObjects.h"
#include "platform/settings/PasswordHash.h"

#include <QDateTime>

namespace {

// The rights columns in bit order (bit 10 is the password-change permission).
const char* const kRightColumns[] = {"access_admin",   "access_pageedit", "access_signoff", "access_scripted",
                                     "access_deploy",  "access_reports",  "access_siteman", "access_project",
                                     "access_extras",  "access_settings", "changepw"};

QString Quoted(const QString& text)
{
    return QLatin1Char('"') + EscapeSQLText(text) + QLatin1Char('"');
}

QString Bit(quint16 rights, int bit)
{
    return (rights >> bit) & 1 ? QStringLiteral("1") : QStringLiteral("0");
}

}  // namespace

QString TrailStampText(const QDateTime& when)
{
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

tUserSettings::tUserSettings(tSQLSession* session) : session_(session) {}

tUserSettings::~tUserSettings() = default;

void tUserSettings::SetPassword(const QString& password)
{
    Password = platform::HashPassword(password.toCaseFolded());
}

bool tUserSettings::CheckPassword(const QString& typed) const
{
    if (platform::IsPasswordHash(Password))
        return platform::CheckPasswordHash(Password, typed.toCaseFolded());
    // A row written before passwords were hashed still holds the text itself.
    return Password.compare(typed, Qt::CaseInsensitive) == 0;
}

std::unique_ptr<tSQLResults> tUserSettings::Run(const QString& statement)
{
    std::unique_ptr<tSQLResults> r = session_->Query(statement);
    if (!r)
        lastError_ = session_->LastError();
    return r;
}

bool tUserSettings::LoadByName(const QString& name)
{
    // Until a user is found nobody holds any right.
    Rights = 0;
    if (!session_)
        return false;
    Accounts.clear();
    std::unique_ptr<tSQLResults> r = Run(QStringLiteral("select * from user where name=") + Quoted(name));
    if (!r || r->RowCount() == 0)
        return false;
    r->SetRow(0);
    IsNew = false;
    LoadFromResults(*r);
    return true;
}

void tUserSettings::LoadFromResults(tSQLResults& results)
{
    [&] {
        bool ok = false;
        ID = results.FieldByName(QStringLiteral("id")).toInt(&ok);
        if (!ok)
            return;
        DblClickMode = static_cast<quint8>(results.FieldByName(QStringLiteral("dblclickmode")).toUInt(&ok));
        if (!ok)
            return;
        Name = results.FieldByName(QStringLiteral("name"));
        Password = results.FieldByName(QStringLiteral("password"));
        Rights = 0;
        for (int bit = 0; bit < 11; ++bit)
            if (results.FieldByName(QLatin1String(kRightColumns[bit])) == QLatin1String("1"))
                Rights |= static_cast<quint16>(1u << bit);
    }();
    Accounts.clear();
    if (!session_)
        return;
    std::unique_ptr<tSQLResults> r = Run(QStringLiteral("select * from corvapasswords where userid=") + QString::number(ID));
    if (!r)
        return;
    for (qint64 row = 0; row < r->RowCount(); ++row) {
        r->SetRow(row);
        auto account = std::make_unique<tCorvaAccount>();
        account->AccountUser = r->FieldByName(QStringLiteral("corvauser"));
        account->AccountPassword = r->FieldByName(QStringLiteral("corvapass"));
        account->ProjectGuid = r->FieldByName(QStringLiteral("project"));
        account->AllowChange = r->FieldByName(QStringLiteral("allowchange")) == QLatin1String("1");
        Accounts.push_back(std::move(account));
    }
}

bool tUserSettings::Save()
{
    if (Name.isEmpty())
        return true;
    if (!session_)
        return false;
    QString statement;
    if (IsNew) {
        statement = QStringLiteral("insert into user(name,password");
        for (const char* column : kRightColumns)
            statement += QLatin1Char(',') + QLatin1String(column);
        statement += QStringLiteral(",dblclickmode) values(") + Quoted(Name) + QLatin1Char(',') + Quoted(Password);
        for (int bit = 0; bit < 11; ++bit)
            statement += QLatin1Char(',') + Bit(Rights, bit);
        statement += QLatin1Char(',') + QString::number(DblClickMode) + QLatin1Char(')');
    } else {
        statement = QStringLiteral("update user set name=") + Quoted(Name) + QStringLiteral(",password=") + Quoted(Password);
        for (int bit = 0; bit < 11; ++bit)
            statement += QLatin1Char(',') + QLatin1String(kRightColumns[bit]) + QLatin1Char('=') + Bit(Rights, bit);
        statement += QStringLiteral(",dblclickmode=") + QString::number(DblClickMode) + QStringLiteral(" where id=")
                     + QString::number(ID);
    }
    std::unique_ptr<tSQLResults> r = Run(statement);
    if (!r)
        return false;
    if (IsNew) {
        ID = static_cast<qint32>(r->LastInsertID());
        IsNew = false;
    }

    if (!Run(QStringLiteral("BEGIN;")))
        return false;
    bool ok = static_cast<bool>(Run(QStringLiteral("delete from corvapasswords where userid=") + QString::number(ID)));
    for (size_t i = 0; ok && i < Accounts.size(); ++i) {
        const tCorvaAccount& a = *Accounts[i];
        ok = static_cast<bool>(Run(QStringLiteral("insert into corvapasswords(userid,corvauser,corvapass,project,allowchange) values(")
                                   + QString::number(ID) + QLatin1Char(',') + Quoted(a.AccountUser) + QLatin1Char(',')
                                   + Quoted(a.AccountPassword) + QLatin1Char(',') + Quoted(a.ProjectGuid) + QLatin1Char(',')
                                   + (a.AllowChange ? QLatin1Char('1') : QLatin1Char('0')) + QLatin1Char(')')));
    }
    if (ok && Run(QStringLiteral("COMMIT;")))
        return true;
    const QString failure = lastError_;
    Run(QStringLiteral("ROLLBACK;"));
    lastError_ = failure;
    return false;
}

void tUserSettings::GrantAllRights()
{
    Rights = 1023;
}

int tUserSettings::UserCount()
{
    int count = 0;
    return CountUsers(count) ? count : 0;
}

bool tUserSettings::CountUsers(int& count)
{
    count = 0;
    if (!session_)
        return false;
    std::unique_ptr<tSQLResults> r = Run(QStringLiteral("select id from user"));
    if (!r)
        return false;
    count = static_cast<int>(r->RowCount());
    return true;
}

bool tUserSettings::GetUserNames(QStringList& list)
{
    if (!session_)
        return false;
    std::unique_ptr<tSQLResults> r = Run(QStringLiteral("select name from user order by name"));
    if (!r)
        return false;
    for (qint64 row = 0; row < r->RowCount(); ++row) {
        r->SetRow(row);
        list.append(r->FieldByIndex(0));
    }
    return true;
}

void tUserSettings::WriteTrail(qint32 user, const QString& section, const QString& message)
{
    if (!session_)
        return;
    Run(QStringLiteral("insert into trail(user,stamp,section,message) values(") + QString::number(user) + QLatin1Char(',')
        + Quoted(TrailStampText(QDateTime::currentDateTime())) + QLatin1Char(',') + Quoted(section) + QLatin1Char(',')
        + Quoted(message) + QLatin1Char(')'));
}

void tUserSettings::AddTrail(const QString& section, const QString& message)
{
    WriteTrail(ID, section, message);
}

void tUserSettings::AddAnonymousTrail(const QString& section, const QString& message)
{
    WriteTrail(0, section, message);
}
