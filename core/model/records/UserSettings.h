#pragma once
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class tSQLSession;
class tSQLResults;

// Rights of a user, bit by bit.
namespace UserRights {
constexpr quint16 Admin = 1;        // access_admin
constexpr quint16 PageEdit = 2;     // access_pageedit
constexpr quint16 SignOff = 4;      // access_signoff
constexpr quint16 ScriptEd = 8;     // access_scripted
constexpr quint16 Deploy = 16;      // access_deploy
constexpr quint16 Reports = 32;     // access_reports
constexpr quint16 SiteMan = 64;     // access_siteman
constexpr quint16 Project = 128;    // access_project
constexpr quint16 Extras = 256;     // access_extras
constexpr quint16 Settings = 512;   // access_settings
constexpr quint16 ChangePw = 1024;  // changepw
}  // namespace UserRights

// One of a user's accounts of the maker's network service, per project.
class tCorvaAccount {
public:
    QString AccountUser;      // corvauser
    QString AccountPassword;  // corvapass
    QString ProjectGuid;      // project
    bool AllowChange = false; // allowchange
};

// A user of the editors, with the rights and the network-service accounts, kept in the logins
// database, and the audit trail the editors write there.
//
// The session is the logins database's SQL session (null: none). The stored password is a
// salted hash of the case-folded password, so that it still matches without regard to case.
class tUserSettings {
public:
    explicit tUserSettings(tSQLSession* session);
    ~tUserSettings();

    bool IsNew = true;
    std::vector<std::unique_ptr<tCorvaAccount>> Accounts;
    qint32 ID = 0;
    QString Name;
    QString Password;  // the stored form
    quint16 Rights = 0;
    quint8 DblClickMode = 0;

    // Stores the password in its stored form.
    void SetPassword(const QString& password);
    // Whether typed is the user's password, without regard to case.
    bool CheckPassword(const QString& typed) const;

    bool LoadByName(const QString& name);
    void LoadFromResults(tSQLResults& results);
    bool Save();
    void GrantAllRights();
    int UserCount();
    // The number of users in count; false when the user table cannot be read (count is then 0),
    // which must never pass for "no users": that would hand out every right without a login.
    bool CountUsers(int& count);
    bool GetUserNames(QStringList& list);
    void AddTrail(const QString& section, const QString& message);
    void AddAnonymousTrail(const QString& section, const QString& message);

    tSQLSession* SQLSession() const { return session_; }
    QString LastError() const { return lastError_; }

private:
    std::unique_ptr<tSQLResults> Run(const QString& statement);
    void WriteTrail(qint32 user, const QString& section, const QString& message);

    tSQLSession* session_;  // not owned
    QString lastError_;
};

// "yyyy-mm-dd hh:nn:ss" of a local date and time, as the database keeps them.
QString TrailStampText(const class QDateTime& when);
