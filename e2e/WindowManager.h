#pragma once
// A window manager on a virtual screen, as a desktop has one. Three that follow the desktop's window
// rules, each framing every window with a title bar, placing windows that ask for no place and
// reading their Motif hints and _NET_WM properties, and each with a panel at the bottom of the
// screen when a test asks for one (a panel that takes the bottom rows out of the work area), else
// none (whose place would depend on its theme):
//   icewm, with its own task bar;
//   openbox, with the tint2 panel (a separate program, as desktops built on openbox run it);
//   fluxbox, with its own toolbar.
// Their own settings only, never the user's. Each can be restarted as a person restarts it, a new
// one taking over from the running one (`--replace`): every window is let go and framed anew.
#include "e2e/PlaynorRig.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStandardPaths>
#include <QStringList>

#include <memory>

#include <signal.h>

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

enum class tWindowManagerKind { IceWM, Openbox, Fluxbox };

inline const char* WindowManagerName(tWindowManagerKind kind)
{
    switch (kind) {
    case tWindowManagerKind::Openbox:
        return "openbox";
    case tWindowManagerKind::Fluxbox:
        return "fluxbox";
    case tWindowManagerKind::IceWM:
        break;
    }
    return "icewm";
}

class tWindowManager {
public:
    ~tWindowManager() { Stop(); }

    static bool Installed(tWindowManagerKind kind = tWindowManagerKind::IceWM)
    {
        if (QStandardPaths::findExecutable(QString::fromLatin1(WindowManagerName(kind))).isEmpty())
            return false;
        return kind != tWindowManagerKind::Openbox || !QStandardPaths::findExecutable(QStringLiteral("tint2")).isEmpty();
    }

    // Starts icewm on display, its settings in home; true once it names itself on the root window.
    bool Start(const QString& display, const QString& home, const QString& workingFolder, bool taskBar, QString& error)
    {
        return Start(tWindowManagerKind::IceWM, display, home, workingFolder, taskBar, error);
    }

    // Starts the window manager of that kind, with its panel when taskBar (tint2 beside openbox):
    // true once the manager names itself on the root window and, with a panel, once the panel has
    // taken its rows out of the work area.
    bool Start(tWindowManagerKind kind, const QString& display, const QString& home, const QString& workingFolder, bool taskBar,
               QString& error)
    {
        kind_ = kind;
        display_ = display;
        workingFolder_ = workingFolder;
        const QString config = home + QStringLiteral("/wm-config");
        QDir().mkpath(config);
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(QStringLiteral("DISPLAY"), display);
        environment_.insert(QStringLiteral("HOME"), home);
        environment_.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        switch (kind) {
        case tWindowManagerKind::IceWM:
            // A task bar that stands still (no clock, no load meters, no blinking buttons of windows
            // that ask for the focus), so that a screen can settle.
            if (!WriteConfig(config + QStringLiteral("/preferences"),
                             taskBar ? "ShowTaskBar=1\nTaskBarAutoHide=0\nTaskBarAtTop=0\nTaskBarShowClock=0\nTaskBarShowCPUStatus=0\n"
                                       "TaskBarShowNetStatus=0\nTaskBarShowMEMStatus=0\nTaskBarShowMailboxStatus=0\n"
                                       "TaskBarShowAPMStatus=0\nFocusRequestFlashInterval=0\n"
                                     : "ShowTaskBar=0\nTaskBarAutoHide=0\n",
                             error))
                return false;
            environment_.insert(QStringLiteral("ICEWM_PRIVCFG"), config);
            arguments_ = {QStringLiteral("--config=") + config + QStringLiteral("/preferences")};
            break;
        case tWindowManagerKind::Openbox:
            // The system's own rc.xml (its theme and key bindings), the user's never read.
            arguments_ = {QStringLiteral("--config-file"), QStringLiteral("/etc/xdg/openbox/rc.xml")};
            // A panel of window buttons only (no clock, no launcher, no tray), 30 rows at the
            // bottom, kept above windows and out of the work area.
            if (taskBar && !WriteConfig(config + QStringLiteral("/tint2rc"),
                                        "panel_items = T\npanel_size = 100% 30\npanel_position = bottom center horizontal\n"
                                        "panel_layer = top\nstrut_policy = follow_size\npanel_dock = 0\nwm_menu = 0\n"
                                        "autohide = 0\ntaskbar_mode = single_desktop\n",
                                        error))
                return false;
            break;
        case tWindowManagerKind::Fluxbox: {
            // The toolbar with window buttons only (no clock), at the bottom, out of the work area.
            // Its settings where it looks for them first: a file elsewhere is replaced by its
            // defaults at its first start. The style sets no background: that would start a
            // wallpaper setter which, finding none, puts up a message window of its own.
            QDir().mkpath(home + QStringLiteral("/.fluxbox"));
            const QString rc = home + QStringLiteral("/.fluxbox/init");
            const QString overlay = home + QStringLiteral("/.fluxbox/overlay");
            const QByteArray lines = QByteArray(taskBar ? "session.screen0.toolbar.visible: true\nsession.screen0.toolbar.placement: BottomCenter\n"
                                                          "session.screen0.toolbar.widthPercent: 100\nsession.screen0.toolbar.maxOver: false\n"
                                                          "session.screen0.toolbar.autoHide: false\nsession.screen0.toolbar.tools: iconbar\n"
                                                          "session.screen0.toolbar.layer: Dock\n"
                                                        : "session.screen0.toolbar.visible: false\n")
                                     + "session.styleOverlay: " + overlay.toUtf8() + '\n';
            if (!WriteConfig(overlay, "background: unset\n", error) || !WriteConfig(rc, lines.constData(), error))
                return false;
            arguments_ = {QStringLiteral("-rc"), rc};
            break;
        }
        }
        if (!Launch({}, error))
            return false;
        if (kind == tWindowManagerKind::Openbox && taskBar && !StartPanel(config + QStringLiteral("/tint2rc"), error))
            return false;
        if (taskBar && !tPlaynorRig::WaitFor([&] {
                const QRect work = WorkArea();
                return !work.isNull() && work.bottom() < ScreenHeight() - 1;
            }, 10000, 100)) {
            error = QStringLiteral("%1 shows no panel: the work area keeps the bottom rows").arg(QLatin1String(WindowManagerName(kind)));
            return false;
        }
        return true;
    }

    tWindowManagerKind Kind() const { return kind_; }

    // The window manager restarts as a person restarts it: a second one takes over from the running
    // one, which ends (fluxbox, which cannot replace another, restarts itself on SIGHUP): true once
    // the new one names itself on the root window. Every window is let go and framed anew.
    bool Restart(QString& error)
    {
        if (kind_ == tWindowManagerKind::Fluxbox) {
            // The restarted fluxbox comes back on the X connection slot it left, so its check window
            // has the same id as before: its start is seen as the check window property set anew.
            QProcess spy;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("DISPLAY"), display_);
            spy.setProcessEnvironment(env);
            spy.start(QStringLiteral("xprop"), {QStringLiteral("-spy"), QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
            QByteArray said;
            const auto lines = [&] {
                spy.waitForReadyRead(100);
                said += spy.readAllStandardOutput();
                return said.count('\n');
            };
            // The first line is the property as it stands.
            const bool spying = spy.waitForStarted(10000) && tPlaynorRig::WaitFor([&] { return lines() >= 1; }, 10000, 0);
            ::kill(static_cast<pid_t>(process_->processId()), SIGHUP);
            const bool restarted = spying && tPlaynorRig::WaitFor([&] { return lines() >= 2 && !CheckWindow().isEmpty(); }, 10000, 0);
            spy.kill();
            spy.waitForFinished(3000);
            if (!restarted)
                error = QStringLiteral("fluxbox did not restart");
            return restarted;
        }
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
        for (std::unique_ptr<QProcess>* p : {&panel_, &process_}) {
            if (!*p)
                continue;
            (*p)->kill();
            (*p)->waitForFinished(3000);
            p->reset();
        }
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
    static bool WriteConfig(const QString& name, const char* text, QString& error)
    {
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) < 0) {
            error = QStringLiteral("cannot write ") + name;
            return false;
        }
        return true;
    }

    int ScreenHeight() const
    {
        // _NET_DESKTOP_GEOMETRY(CARDINAL) = 1366, 768
        const QStringList v = XPropOf(display_, QStringLiteral("-root"), QStringLiteral("_NET_DESKTOP_GEOMETRY")).section(u'=', 1).split(u',');
        return v.size() >= 2 ? v[1].trimmed().toInt() : 0;
    }

    std::unique_ptr<QProcess> StartQuiet(const QString& program, const QStringList& arguments) const
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment_);
        process->setWorkingDirectory(workingFolder_);
        // Their chatter (fluxbox reports every setting it did not find) stays out of the test's output.
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        process->start(QStandardPaths::findExecutable(program), arguments);
        return process;
    }

    bool StartPanel(const QString& config, QString& error)
    {
        panel_ = StartQuiet(QStringLiteral("tint2"), {QStringLiteral("-c"), config});
        if (!panel_->waitForStarted(10000)) {
            error = QStringLiteral("tint2 did not start");
            return false;
        }
        return true;
    }

    bool Launch(const QStringList& more, QString& error)
    {
        const QString before = CheckWindow();
        const QString name = QString::fromLatin1(WindowManagerName(kind_));
        process_ = StartQuiet(name, arguments_ + more);
        if (!process_->waitForStarted(10000)) {
            error = name + QStringLiteral(" did not start");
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

    tWindowManagerKind kind_ = tWindowManagerKind::IceWM;
    std::unique_ptr<QProcess> process_, panel_;
    QProcessEnvironment environment_;
    QStringList arguments_;
    QString display_, workingFolder_;
};

}  // namespace playnor_rig
