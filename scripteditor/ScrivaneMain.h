#pragma once
// The script editor program's body: the command line, the settings, the file type, and the main
// window for the project it names.
#include <QString>
#include <QStringList>

// What the command line asks for: "SCRIPT" (exactly), the project id, the user name and the
// password's place. The password comes from the environment (VORLANE_PASSWORD); one given on the
// command line is still taken when the environment has none, for callers that pass it there.
struct tScrivaneCommandLine {
    bool valid = false;  // the first argument is "SCRIPT"
    QString projectId;
    QString userName;
    QString password;
    bool passwordOnCommandLine = false;  // a password stood on the command line
};

// arguments: the program first.
tScrivaneCommandLine ParseScrivaneCommandLine(const QStringList& arguments, const QString& environmentPassword);
// Whether the program does anything: the first argument is exactly "SCRIPT".
bool IsScrivaneCommandLine(const QStringList& arguments);

// Runs the program; its exit code: 0 after the window closed, 1 when the project, the log-in or
// the user's rights refused it.
int ScrivaneMain(const QStringList& arguments);
