// The control form's out-of-order screen: entered on a fault or on command, left on command or
// by a reload.
#include "player/app/control/MainControl.h"

#include "player/AppSettings.h"
#include "player/page/parts/PlayerHost.h"
#include "player/page/form/VorlaneForm.h"

#include "core/controls/forms/GradientPanel.h"
#include "core/model/records/VorlaneProject.h"
#include "platform/files/Paths.h"
#include "platform/flash/ShockwaveFlash.h"
#include "platform/gui/Stacking.h"
#include "platform/imaging/Jpeg.h"

#include <QLabel>

void TMainControl::LeaveOutOfOrder()
{
    tAppSettings* s = Settings();
    if (!outOfOrder_ && !(s && s->wasooo))
        return;
    outOfOrder_ = false;
    OOORestartTimer->stop();
    FreeOOOScreen();
    if (OOODefault)
        OOODefault->hide();
    // The next page logs the minutes out of order and tells the others the player works again.
    if (s)
        s->wasooo = true;
    PutAside();
}

void TMainControl::FreeOOOScreen()
{
    if (OOODefault)
        OOODefault->hide();
    delete oooPicture_;
    oooPicture_ = nullptr;
    delete oooMovie_;
    oooMovie_ = nullptr;
}

void TMainControl::BuildOOOScreen()
{
    FreeOOOScreen();
    try {
        const QString file = Project() ? Project()->ooostr.trimmed() : QString();
        if (file.isEmpty())
            return;
        // Picked in a form, the file is stored with its full name (the default project's names the
        // program's own "gfx" folder); a relative name lies in the media folder.
        const QString path = platform::ResolveFileName(Settings()->Project.MediaFolder, file);
        if (file.endsWith(QLatin1String(".swf"), Qt::CaseInsensitive)) {
            // A looping movie stretched over the whole form, stopped until it is shown.
            if (path.isEmpty())
                return;
            oooMovie_ = new vln::flash::TShockwaveFlash(this);
            oooMovie_->hide();
            oooMovie_->setGeometry(rect());
            oooMovie_->Quality = Settings()->FlashQuality;
            oooMovie_->ScaleMode = 2;
            oooMovie_->Menu = false;
            oooMovie_->Loop = true;
            oooMovie_->SetPlaying(false);
            if (oooMovie_->Movie() != path && !oooMovie_->SetMovie(path)) {
                Log(0, QStringLiteral("Out-of-order movie not shown: %1 (%2)").arg(path, oooMovie_->LastError()));
                delete oooMovie_;
                oooMovie_ = nullptr;
            }
            return;
        }
        // Read only as a regular file: a pipe or a device put in the picture's place would hold
        // the player in the read for good, with a black screen and its restart timer never firing.
        QString reason;
        const QImage image = path.isEmpty() ? QImage() : platform::LoadPicture(path, &reason);
        if (image.isNull()) {
            const QString tried = platform::TriedFileName(Settings()->Project.MediaFolder, file);
            Log(0, QStringLiteral("Out-of-order picture not shown: ") + tried +
                       (reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + u')'));
            return;
        }
        oooPicture_ = new QLabel(this);
        oooPicture_->setScaledContents(true);
        oooPicture_->setPixmap(QPixmap::fromImage(image));
        oooPicture_->setGeometry(rect());
        oooPicture_->hide();
    } catch (...) {
        FreeOOOScreen();
    }
}

void TMainControl::ShowOOOScreen()
{
    BuildOOOScreen();
    if (oooMovie_) {
        oooMovie_->setGeometry(rect());
        oooMovie_->show();
        oooMovie_->raise();
        oooMovie_->Play();
        OOODefault->hide();
    } else if (oooPicture_) {
        oooPicture_->setGeometry(rect());
        oooPicture_->show();
        oooPicture_->raise();
        OOODefault->hide();
    } else {
        OOODefault->setGeometry(rect());
        OOODefault->show();
        OOODefault->raise();
    }
    show();
    platform::RaisePage(this);
}

void TMainControl::EnterOutOfOrder()
{
    tAppSettings* s = Settings();
    outOfOrder_ = true;
    if (s)
        s->BarcodesEnabled = false;
    FitToDisplay(this);
    SetInteractive(false);
    Log(759, QStringLiteral("Out of order"));
    Log(2, QStringLiteral("Out of order"));
    if (s && s->OOORestart > 0 && !(lastCommand_ == 1 && lastCommandInteractive_)) {
        OOORestartTimer->setInterval(s->OOORestart * 1000);
        OOORestartTimer->start();
    }
    lastCommand_ = -1;
    if (s && !s->wasooo) {
        s->oot = QDateTime::currentDateTime();
        s->wasooo = true;
        s->SaveSettings();
        Broadcast(msgOutOfOrder_, 0, 0);
    }
    KillPageForOutOfOrder();
    ShowOOOScreen();
}

void TMainControl::KillPageForOutOfOrder()
{
    if (!page_)
        return;
    for (int attempt = 0; attempt < 2 && page_; ++attempt) {
        try {
            page_->SetClosing(true);
            page_->StopMedia(true, true);
            page_->KillPage();
            page_.reset();
        } catch (...) {
        }
    }
    page_.reset();
}

void TMainControl::KeepOutOfOrderOverNewPage()
{
    // Out of order came while the page was being changed (its message is handled while the new
    // page is built and its transition runs): it wins, and the page that was coming goes again.
    if (!outOfOrder_ || !page_)
        return;
    Log(999, QStringLiteral("Out of order during the page change: the new page is taken down"));
    KillPageForOutOfOrder();
    show();
    platform::RaisePage(this);
}
