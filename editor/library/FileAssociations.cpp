#include "editor/library/FileAssociations.h"

#include "editor/library/VLNInformationExtractor.h"
#include "platform/files/Paths.h"
#include "platform/files/SaveFile.h"
#include "platform/settings/Registry.h"
#include "platform/process/Process.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>

namespace {

const QString kMediaClass = QStringLiteral("vorlane.mediafile");
const QString kScriptClass = QStringLiteral("vorlane.scriptfile");
const QString kMediaMime = QStringLiteral("application/x-vorlane-mediafile");
const QString kScriptMime = QStringLiteral("application/x-vorlane-scriptfile");
const QString kScriptIcon = QStringLiteral("application-x-vorlane-scriptfile");
constexpr int kToolWaitMs = 20000;

std::function<void()>& Notifier()
{
    static std::function<void()> notifier;
    return notifier;
}

// The program the script file type takes its icon from (and that opens scripts).
QString ScriptProgram()
{
    return platform::ExeFolder() + QStringLiteral("Quillory");
}

// Runs a database tool when this system has it; its absence or failure is no error.
void RunTool(const QString& tool, const QStringList& arguments)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return;
    QProcess p;
    p.setProgram(program);
    p.setArguments(arguments);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    // The tool gets nothing of ours beyond its standard streams.
    p.setChildProcessModifier([] { platform::KeepDescriptorsFromChildren(); });
    p.start();
    if (p.waitForStarted() && !p.waitForFinished(kToolWaitMs)) {
        p.kill();
        p.waitForFinished();
    }
}

void RebuildDesktopDatabases()
{
    const QString data = UserDataFolder();
    RunTool(QStringLiteral("update-mime-database"), {data + QStringLiteral("mime")});
    RunTool(QStringLiteral("update-desktop-database"), {data + QStringLiteral("applications")});
}

// Writes the file unless it already holds exactly these bytes; true when it was (re)written.
bool WriteIfChanged(const QString& path, const QByteArray& bytes)
{
    QFile current(path);
    if (current.open(QIODevice::ReadOnly) && current.readAll() == bytes)
        return false;
    current.close();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    return platform::SaveFile(path, bytes);
}

QByteArray XmlText(const QString& text)
{
    return text.toHtmlEscaped().toUtf8();
}

QByteArray MimePackage()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
           "  <mime-type type=\"" + XmlText(kMediaMime) + "\">\n"
           "    <comment>Vorlane Media Plugin File</comment>\n"
           "    <generic-icon name=\"application-x-sharedlib\"/>\n"
           "    <glob pattern=\"*.vln\"/>\n"
           "  </mime-type>\n"
           "  <mime-type type=\"" + XmlText(kScriptMime) + "\">\n"
           "    <comment>Vorlane Scripting File</comment>\n"
           "    <icon name=\"" + XmlText(kScriptIcon) + "\"/>\n"
           "    <generic-icon name=\"text-x-script\"/>\n"
           "    <glob pattern=\"*.vls\"/>\n"
           "  </mime-type>\n"
           "</mime-info>\n";
}

// One argument of a desktop entry's Exec line, quoted as that format asks.
QString ExecArgument(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        // Escaped once for the quoting and once more for the file's string rules.
        if (c == u'\\')
            out += QStringLiteral("\\\\\\\\");
        else if (c == u'"' || c == u'`' || c == u'$')
            out += QStringLiteral("\\\\") + c;
        else if (c == u'%')
            out += QStringLiteral("%%");
        else
            out += c;
    }
    return u'"' + out + u'"';
}

QByteArray DesktopEntry()
{
    const QString program = ScriptProgram();
    QString entry = QStringLiteral("[Desktop Entry]\n"
                                   "Type=Application\n"
                                   "Name=Vorlane Scripting File\n"
                                   "NoDisplay=true\n");
    entry += QStringLiteral("TryExec=") + program + u'\n';
    entry += QStringLiteral("Exec=") + ExecArgument(program) + QStringLiteral(" %f\n");
    entry += QStringLiteral("Icon=") + kScriptIcon + u'\n';
    entry += QStringLiteral("MimeType=") + kScriptMime + QStringLiteral(";\n");
    return entry.toUtf8();
}

// The script type's icon: the one the script program carries, when it is there.
bool WriteScriptIcon(const QString& data)
{
    tVLNData info;
    ReadFileVersionInfo(ScriptProgram(), info);
    if (info.Icon.isNull())
        return false;
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!info.Icon.save(&buffer, "PNG"))
            return false;
    }
    const QString size = QStringLiteral("%1x%1").arg(std::max(info.Icon.width(), info.Icon.height()));
    return WriteIfChanged(data + QStringLiteral("icons/hicolor/") + size + QStringLiteral("/mimetypes/") + kScriptIcon
                              + QStringLiteral(".png"),
                          png);
}

// One key's default value; true when it held something else before.
bool WriteDefault(platform::Registry& reg, const QString& key, const QString& value, bool& failed)
{
    if (failed || !reg.OpenKey(u'\\' + key, true)) {
        failed = true;
        return false;
    }
    const bool differs = reg.ReadString(QString()) != value;
    reg.WriteString(QString(), value);
    failed = !reg.LastError().isEmpty();
    reg.CloseKey();
    return differs;
}

}  // namespace

QString UserDataFolder()
{
    // A relative XDG_DATA_HOME is not valid and counts as unset.
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return platform::IncludeTrailingSlash(xdg);
    return platform::IncludeTrailingSlash(QDir::homePath()) + QStringLiteral(".local/share/");
}

void SetFileAssociationNotifier(std::function<void()> notifier)
{
    Notifier() = std::move(notifier);
}

void RegisterFileAssociations()
{
    bool changed = false;
    bool failed = false;
    platform::Registry reg(platform::RootKey::HKEY_CLASSES_ROOT);
    // A ".vln" that was pointed elsewhere is reason enough; ".vls" is only asked when not.
    changed = WriteDefault(reg, QStringLiteral(".vln"), kMediaClass, failed);
    WriteDefault(reg, kMediaClass, QStringLiteral("Vorlane Media Plugin File"), failed);
    WriteDefault(reg, kMediaClass + QStringLiteral("\\DefaultIcon"), QStringLiteral("%1"), failed);
    const bool scriptDiffers = WriteDefault(reg, QStringLiteral(".vls"), kScriptClass, failed);
    changed = changed || scriptDiffers;
    WriteDefault(reg, kScriptClass, QStringLiteral("Vorlane Scripting File"), failed);
    WriteDefault(reg, kScriptClass + QStringLiteral("\\DefaultIcon"), u'"' + ScriptProgram() + u'"', failed);

    // This desktop's own record of the types; a folder that cannot be written is skipped.
    const QString data = UserDataFolder();
    if (WriteIfChanged(data + QStringLiteral("mime/packages/vorlane.xml"), MimePackage()))
        changed = true;
    if (WriteIfChanged(data + QStringLiteral("applications/vorlane-scriptfile.desktop"), DesktopEntry()))
        changed = true;
    if (WriteScriptIcon(data))
        changed = true;

    if (!changed)
        return;
    if (Notifier())
        Notifier()();
    else
        RebuildDesktopDatabases();
}
