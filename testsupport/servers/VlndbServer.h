#pragma once
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QProcess;

namespace testsupport {

// A real vlndb from build/bin, on a free loopback port, with its own program folder (settings
// file, logs) and data folder. Point clients at Port().
class VlndbServer {
public:
    VlndbServer();
    ~VlndbServer();
    VlndbServer(const VlndbServer&) = delete;
    VlndbServer& operator=(const VlndbServer&) = delete;

    // Starts the server and waits until it listens. Port 0 picks a free port; a restart passes
    // the old port to come back where clients expect it.
    bool Start(quint16 port = 0);
    // Starts the server on the machine's standard port 3307, which the editors' log-in is fixed
    // to. Under ctest the tests that take the port hold its lock (the PORT_3307_TESTS of their
    // folder's vln_module, see cmake/VorlaneModule.cmake), so the port is free or freed within
    // moments; a test run by hand waits up to 90 s for one beside it. False when the server did
    // not start: whyNot says why (naming what holds the port), and mayPassOver whether the test
    // may skip for it: only when the port was taken by something else and this is not CI
    // (VORLANE_CI), where a skipped test would hide that it tested nothing.
    bool StartOnStandardPort(QString& whyNot, bool& mayPassOver);
    // Ends the server at once, as a crash would (nothing is rolled back or closed politely).
    void Kill();
    // Asks the server to stop and waits for it: true when it ended by itself within 5 s (else it
    // is killed).
    bool Stop();
    bool Running() const;

    quint16 Port() const { return port_; }
    // The server's process id while it runs (0 otherwise), for tests that watch its memory.
    qint64 ProcessId() const;
    QString HomeFolder() const { return home_; }  // holds vlndb.ini and the "logs" folder
    QString DataFolder() const { return home_ + QStringLiteral("/data"); }
    QString IniPath() const { return home_ + QStringLiteral("/vlndb.ini"); }
    // Writes one value of vlndb.ini before Start. A settings file that exists is not given the
    // default account, so a test that writes settings also writes its accounts.
    void SetSetting(const QString& section, const QString& key, const QString& value);
    // The descriptor limit the server is started with (soft and hard alike, so it cannot raise
    // it); 0 leaves the one this process has.
    void SetDescriptorLimit(qint64 limit) { descriptorLimit_ = limit; }
    // The largest file the server may write, in bytes (as a full disk would stop it); 0: no limit.
    void SetFileSizeLimit(qint64 bytes) { fileSizeLimit_ = bytes; }
    // Starts the server in a mount namespace of its own with its data folder on a small disk that
    // is full from the start (the rest of its files where they are). False, and nothing changes,
    // where this system cannot make such a namespace (unshare -rm).
    bool UseFullDataDisk();
    // Starts the server through this command, which runs the program and arguments that follow
    // it (setpriv with its options and "--", say); empty: the program itself.
    void SetWrapper(const QStringList& command) { wrapper_ = command; }
    // Starts the server in a network namespace of its own where this machine's loopback is up and
    // one more interface holds the address given (192.0.2.1, say), which is no loopback address.
    // False, and nothing changes, where this system cannot make one (unshare -n, a veth pair).
    bool UseOwnNetwork(const QString& address);
    // Runs work on a thread of this process that is in the server's network namespace (the one
    // UseOwnNetwork made, while the server runs), so that its sockets reach the server there and
    // nothing else; waits for it. False when the namespace could not be entered (work not run).
    bool InServerNetwork(const std::function<void()>& work) const;
    // Stores an account through the server's own --set-password.
    bool SetPassword(const QString& user, const QString& password);
    // The text of every log file the server wrote.
    QString LogText() const;

private:
    QString home_;
    quint16 port_ = 0;
    qint64 descriptorLimit_ = 0;
    qint64 fileSizeLimit_ = 0;
    bool fullDataDisk_ = false;
    QStringList wrapper_;
    std::unique_ptr<QProcess> process_;
};

}  // namespace testsupport
