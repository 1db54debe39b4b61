#pragma once
// A window manager on a virtual screen, as a desktop has one: icewm, which frames every window with
// a title bar, places windows that ask for no place and reads their Motif hints and _NET_WM
// properties; with its task bar at the bottom of the screen when a test asks for one (a panel that
// takes the bottom rows out of the work area), else none (whose place would depend on its theme).
// Its own settings only, never the user's. It can be restarted as a person restarts it, a new one
// taking over from the running one (`icewm --replace`): every window is let go and framed anew.
#include "e2e/PlaynorRig.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStandardPaths>
#include <QStringList>

#include <memory>

namespace playnor_rig {

// A property of a window ("-root" for the root window) as xprop prints it, name and all; empty
// when it cannot be read.
inline QString XPropOf(const QString& display, const QString& id, const QString& property)
{
    QProcess prop;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    prop.setProcessEnvironment(env);
    const QStringList target = id == QLatin1String("-root") ? QStringList{id} : QStringList{QStringLiteral("-id"), id};
    prop.start(QStringLiteral("xprop"), target + QStringList{property});
    prop.waitForFinished(10000);
    return QString::fromUtf8(prop.readAllStandardOutput()).trimmed();
}

class tWindowManager {
public:
    ~tWindowManager() { Stop(); }

    static bool Installed() { return !QStandardPaths::findExecutable(QStringLiteral("icewm")).isEmpty(); }

    // Starts it on display, its settings in home; true once it names itself on the root window.
    bool Start(const QString& display, const QString& home, const QString& workingFolder, bool taskBar, QString& error)
    {
        display_ = display;
        workingFolder_ = workingFolder;
        const QString config = home + QStringLiteral("/wm-config");
        QDir().mkpath(config);
        QFile preferences(config + QStringLiteral("/preferences"));
        if (!preferences.open(QIODevice::WriteOnly)) {
            error = QStringLiteral("cannot write ") + preferences.fileName();
            return false;
        }
        // A task bar that stands still (no clock, no load meters, no blinking buttons of windows
        // that ask for the focus), so that a screen can settle.
        preferences.write(taskBar ? "ShowTaskBar=1\nTaskBarAutoHide=0\nTaskBarAtTop=0\nTaskBarShowClock=0\nTaskBarShowCPUStatus=0\n"
                                    "TaskBarShowNetStatus=0\nTaskBarShowMEMStatus=0\nTaskBarShowMailboxStatus=0\nTaskBarShowAPMStatus=0\n"
                                    "FocusRequestFlashInterval=0\n"
                                  : "ShowTaskBar=0\nTaskBarAutoHide=0\n");
        preferences.close();
        preferences_ = preferences.fileName();
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(QStringLiteral("DISPLAY"), display);
        environment_.insert(QStringLiteral("HOME"), home);
        environment_.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        environment_.insert(QStringLiteral("ICEWM_PRIVCFG"), config);
        return Launch({}, error);
    }

    // A second window manager takes over from the running one, which ends: true once the new one
    // names itself on the root window.
    bool Restart(QString& error)
    {
        std::unique_ptr<QProcess> old = std::move(process_);
        const bool started = Launch({QStringLiteral("--replace")}, error);
        if (old) {
            if (!old->waitForFinished(10000 * tPlaynorRig::kLoadAllowance)) {
                old->kill();
                old->waitForFinished(3000);
            }
        }
        return started;
    }

    void Stop()
    {
        if (!process_)
            return;
        process_->kill();
        process_->waitForFinished(3000);
        process_.reset();
    }

    // The window manager's check window on the root window, as xprop names it; empty without one.
    QString CheckWindow() const
    {
        const QString check = XPropOf(display_, QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK"));
        return check.contains(QLatin1String("window id")) ? check.section(u'#', 1).trimmed() : QString();
    }

    // The work area the window manager states (_NET_WORKAREA of the first desktop); null when it
    // states none.
    QRect WorkArea() const
    {
        const QStringList v = XPropOf(display_, QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")).section(u'=', 1).split(u',');
        return v.size() >= 4 ? QRect(v[0].trimmed().toInt(), v[1].trimmed().toInt(), v[2].trimmed().toInt(), v[3].trimmed().toInt())
                             : QRect();
    }

private:
    bool Launch(const QStringList& more, QString& error)
    {
        const QString before = CheckWindow();
        process_ = std::make_unique<QProcess>();
        process_->setProcessEnvironment(environment_);
        process_->setWorkingDirectory(workingFolder_);
        process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_->setStandardOutputFile(QProcess::nullDevice());
        process_->start(QStandardPaths::findExecutable(QStringLiteral("icewm")),
                        QStringList{QStringLiteral("--config=") + preferences_} + more);
        if (!process_->waitForStarted(10000)) {
            error = QStringLiteral("icewm did not start");
            return false;
        }
        // Running once it names itself on the root window (a new check window when it replaces one).
        if (!tPlaynorRig::WaitFor([&] {
                const QString now = CheckWindow();
                return !now.isEmpty() && now != before;
            }, 10000, 100)) {
            error = QStringLiteral("the window manager did not start");
            return false;
        }
        return true;
    }

    std::unique_ptr<QProcess> process_;
    QProcessEnvironment environment_;
    QString display_, workingFolder_, preferences_;
};

}  // namespace playnor_rig
