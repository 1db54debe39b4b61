/*
 * Starts a private vlndb server for each test, connects a session to it and builds the login
 * tables there, so tests run real SQL against an empty database. SetUp must succeed first:
 * googletest skips the test body when one of its assertions fails. Tests then work through the
 * shared session, and Trail turns the logged rows into strings that are easy to compare.
 */
#pragma once
// A logins database on a real vlndb for the tests of the users and the log-in dialog.
#include "core/net/sqlObjects.h"
#include "testsupport/servers/VlndbServer.h"

#include <gtest/gtest.h>

#include <memory>

class LoginsFixture : public ::testing::Test {
protected:
    // The statements run in list order on one session, because the tables land in the database
    // that the "use" statement selected.
    void SetUp() override
    {
        ASSERT_TRUE(server.Start());
        session = std::make_unique<tSQLSession>();
        session->SetPort(server.Port());
        ASSERT_TRUE(session->Connect("127.0.0.1", "root", "", "")) << session->ConnectStatus().toStdString();
        // The tables as the logins schema script makes them.
        const char* const statements[] = {
            "create database vorlanelogins",
            "use vorlanelogins",
            "create table user (id INTEGER PRIMARY KEY, name VARCHAR(64) NOT NULL default \"\", password VARCHAR(64) "
            "NOT NULL default \"\", dblclickmode INT UNSIGNED NOT NULL DEFAULT 0, changepw BOOLEAN NOT NULL DEFAULT 1, "
            "access_admin BOOLEAN NOT NULL DEFAULT 1, access_pageedit BOOLEAN NOT NULL DEFAULT 1, access_signoff "
            "BOOLEAN NOT NULL DEFAULT 1, access_scripted BOOLEAN NOT NULL DEFAULT 1, access_deploy BOOLEAN NOT NULL "
            "DEFAULT 1, access_reports BOOLEAN NOT NULL DEFAULT 1, access_siteman BOOLEAN NOT NULL DEFAULT 1, "
            "access_project BOOLEAN NOT NULL DEFAULT 1, access_extras BOOLEAN NOT NULL DEFAULT 1, access_settings "
            "BOOLEAN NOT NULL DEFAULT 1)",
            "create table corvapasswords (userid INT UNSIGNED NOT NULL references user(id), corvauser VARCHAR(128) NOT "
            "NULL, corvapass VARCHAR(128) NOT NULL, project VARCHAR(32) NOT NULL, allowchange BOOLEAN NOT NULL default 1)",
            "create table trail (user INT UNSIGNED NOT NULL REFERENCES user(id), stamp DATETIME, section VARCHAR(64), "
            "message VARCHAR(255))",
        };
        for (const char* s : statements)
            ASSERT_NE(session->Query(s), nullptr) << s << ": " << session->LastError().toStdString();
    }

    // Every trail row as "user|section|message", in order.
    QStringList Trail()
    {
        // The stamp is selected but left out of the text, so expected values do not depend on the
        // clock. A row with user 3, section "login" and message "ok" becomes "3|login|ok". A
        // failed query gives "<failed>", which a test can tell from an empty trail.
        QStringList rows;
        auto r = session->Query("select user, section, message, stamp from trail order by rowid");
        if (!r)
            return {"<failed>"};
        for (qint64 i = 0; i < r->RowCount(); ++i) {
            r->SetRow(i);
            rows << r->FieldByIndex(0) + "|" + r->FieldByIndex(1) + "|" + r->FieldByIndex(2);
        }
        return rows;
    }

    // Declared before the session, so it is destroyed after it and the session never outlives its
    // server.
    testsupport::VlndbServer server;
    std::unique_ptr<tSQLSession> session;
};
