#include "player/page/parts/PlayerHost.h"

#include "player/machine/KioskModes.h"

#include "core/controls/devices/SerialBarcode.h"
#include "core/model/base/DatabaseSyncDBEngine.h"
#include "core/model/records/VorlaneProject.h"
#include "core/model/base/vorlanedb.h"
#include "core/net/sqlObjects.h"
#include "platform/files/Paths.h"
#include "platform/media/SoundPlayer.h"
#include "platform/win/Messages.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString StoredFolder(const QString& folder)
{
    // Rows written by the editors on this system keep "\" separators like every stored path.
    QString text = folder;
    text.replace(u'/', u'\\');
    if (!text.isEmpty() && !text.endsWith(u'\\'))
        text += u'\\';
    return text;
}

}  // namespace

bool FileInFolder(const QString& folder, const QString& name)
{
    if (name.isEmpty())
        return false;
    const QString path = platform::ResolveUnder(folder, name);
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool MediaFileExists(const QString& mediaFolder, const QString& name)
{
    if (name.trimmed().isEmpty())
        return false;
    const QString path = platform::ResolveFileName(mediaFolder, name);
    return !path.isEmpty() && QFileInfo(path).isFile();
}

tPlayerHost::tPlayerHost() = default;

tPlayerHost::~tPlayerHost()
{
    project_.reset();
    session_.reset();
}

bool tPlayerHost::CheckDatabase(const QString& server, const QString& user, const QString& password, QString& reason)
{
    quint16 port = tSQLSession::DefaultPort();
    const QString host = SplitServerAddress(server, &port);
    tSQLSession::SetDefaultPort(port);
    QString error;
    const bool ok = InstallMainSchema(host, user, password, error) && InstallLoginsSchema(host, user, password, error);
    if (!ok)
        reason = error;
    return ok;
}

void tPlayerHost::OpenSessions(const QString& server, const QString& user, const QString& password)
{
    CloseSessions();
    quint16 port = tSQLSession::DefaultPort();
    const QString host = SplitServerAddress(server, &port);
    tSQLSession::SetDefaultPort(port);
    session_ = std::make_unique<tVorlaneSession>(host, user, password);
    if (databaseWait_)
        session_->SetWaitHandler(databaseWait_);
}

void tPlayerHost::SetDatabaseWait(std::function<void()> handler)
{
    databaseWait_ = std::move(handler);
    if (session_)
        session_->SetWaitHandler(databaseWait_);
}

void tPlayerHost::CloseSessions()
{
    project_.reset();
    session_.reset();
}

std::unique_ptr<tVorlaneProject> tPlayerHost::NewProjectRow() const
{
    // Held in a unique_ptr, so the session must not own (and free) it as well.
    auto row = std::make_unique<tVorlaneProject>(session_.get());
    if (session_)
        session_->UnregisterObject(row.get());
    return row;
}

void tPlayerHost::Fill(const tVorlaneProject& row, tActiveProject& project) const
{
    project.ID = row.id;
    project.Guid = row.guid;
    project.Name = row.name;
    project.MediaFolder = ProjectFolderPath(row.media);
    project.ScriptsFolder = ProjectFolderPath(row.scripts);
    project.HelpersFolder = ProjectFolderPath(row.helpers);
    project.StartupMode = row.startmode;
    project.StartupValue = row.startstr;
    project.ScanSound = row.scansound;
    project.ScanSoundOnPageChange = row.scansoundalways;
    project.OutOfOrderFile = row.ooostr;
    project.NoPageMode = row.nopagemode;
    project.NoPageValue = row.nopagestr;
    project.StillThereMode = row.stilltheremode;
    project.StillThereValue = row.stilltherestr;
    project.PageNotFoundTime = row.pagenotfoundtime;
    project.StillThereTime = row.stilltheretime;
    project.TransitionTime = row.transtime;
}

bool tPlayerHost::LoadProject(int id, tActiveProject& project, QString& reason, bool& connectionLost)
{
    connectionLost = false;
    if (!session_ || !session_->GetSQLSession()) {
        reason = QStringLiteral("No connection to the database");
        connectionLost = true;
        return false;
    }
    auto row = NewProjectRow();
    if (!row->Load(id)) {
        reason = row->lastError.isEmpty() ? QStringLiteral("Project %1 does not exist").arg(id) : row->lastError;
        connectionLost = session_->HasLostConnection();
        return false;
    }
    Fill(*row, project);
    project_ = std::move(row);
    return true;
}

bool tPlayerHost::LoadDefaultProject(tActiveProject& project, QString& reason)
{
    if (!session_ || !session_->GetSQLSession()) {
        reason = QStringLiteral("No connection to the database");
        return false;
    }
    auto row = NewProjectRow();
    const int id = row->FindDefaultProjectId();
    if (id == 0 || !row->Load(id)) {
        reason = QStringLiteral("There is no project to play");
        return false;
    }
    Fill(*row, project);
    project_ = std::move(row);
    return true;
}

bool tPlayerHost::SaveProject(tActiveProject& project)
{
    auto row = NewProjectRow();
    row->isNew = true;
    row->name = project.Name;
    row->guid = project.Guid;
    row->media = StoredFolder(project.MediaFolder);
    row->scripts = StoredFolder(project.ScriptsFolder);
    row->helpers = StoredFolder(project.HelpersFolder);
    row->startmode = project.StartupMode;
    row->startstr = project.StartupValue;
    row->scansound = project.ScanSound;
    row->scansoundalways = project.ScanSoundOnPageChange;
    row->ooostr = project.OutOfOrderFile;
    row->nopagemode = project.NoPageMode;
    row->nopagestr = project.NoPageValue;
    row->stilltheremode = project.StillThereMode;
    row->stilltherestr = project.StillThereValue;
    row->pagenotfoundtime = project.PageNotFoundTime;
    row->stilltheretime = project.StillThereTime;
    row->transtime = project.TransitionTime;
    const bool saved = session_ && row->Save();
    if (saved)
        project.ID = row->id;
    project.MediaFolder = ProjectFolderPath(row->media);
    project.ScriptsFolder = ProjectFolderPath(row->scripts);
    project.HelpersFolder = ProjectFolderPath(row->helpers);
    project_ = std::move(row);
    return saved;
}

bool tPlayerHost::SetTriggerMode(tTriggerMode mode, int port, const QString& tcpAddress)
{
    mode_ = mode;
    if (mode == tTriggerMode::None) {
        serial_.reset();
        return true;
    }
    if (!serial_) {
        serial_ = std::make_unique<tSerialBarcodeReader>();
        serial_->OnBarcode = [this](tSerialBarcodeReader*, const QString& code) {
            if (OnBarcode)
                OnBarcode(code);
        };
        // A web page can make a browser knock on the trigger's port: such a client is turned away.
        serial_->OnRefusedClient = [](const QString& text) {
            if (tAppSettings* settings = AppSettings())
                settings->Log(902, text);
        };
    }
    // The reader opens a port only in its own mode, so the mode comes first and the port call's
    // answer tells whether the port could be opened.
    bool ok = true;
    switch (mode) {
    case tTriggerMode::Keyboard:
        serial_->SetMode(tSerialBarcodeReader::ModeKeyboard);
        break;
    case tTriggerMode::SerialPort:
        if (serial_->Mode() != tSerialBarcodeReader::ModeSerial)
            serial_->SetMode(tSerialBarcodeReader::ModeSerial);
        ok = serial_->SetComPort(port);
        break;
    case tTriggerMode::TcpIpPort:
        serial_->SetTcpBindAddress(tcpAddress);
        if (serial_->Mode() != tSerialBarcodeReader::ModeTcp)
            serial_->SetMode(tSerialBarcodeReader::ModeTcp);
        ok = serial_->SetTcpPort(port);
        break;
    case tTriggerMode::None:
        break;
    }
    serial_->SetEnabled(triggerEnabled_);
    return ok;
}

void tPlayerHost::EnableTrigger(bool enabled)
{
    triggerEnabled_ = enabled;
    if (serial_)
        serial_->SetEnabled(enabled);
}

void tPlayerHost::SetMasterVolume(int left, int right)
{
    ::SetMasterVolume(left, right);
}

void tPlayerHost::DisableDesktopComposition()
{
    DisableAeroOnce();
}

void tPlayerHost::PlaySoundAsync(const QString& file)
{
    platform::PlaySoundFile(file);
}

void tPlayerHost::PostToControlWindow(quint32 windowHandle, quint32 message)
{
    if (windowHandle)
        win::PostMessage(win::HWND(windowHandle), message, 0, 0);
}
