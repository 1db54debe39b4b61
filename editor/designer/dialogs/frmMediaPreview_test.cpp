// The media preview dialog driven with media made on the spot: what it shows for each kind, the
// cue marks, the volume and fade settings it writes, and its not-editable form.
#include "editor/designer/dialogs/frmMediaPreview.h"

#include "core/controls/media/DisplayMedia.h"
#include "editor/designer/controls/TimeSpinEdit.h"
#include "platform/imaging/GifWriter.h"
#include "platform/media/MediaEngine.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/fixtures/TestMedia.h"
#include "testsupport/env/WaitUntil.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class MediaPreview : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new QString(testsupport::MakeTempFolder(QStringLiteral("mediapreview")) + u'/');
        QImage picture(320, 240, QImage::Format_RGB32);
        picture.fill(QColor(30, 120, 200));
        picture.save(*folder + QStringLiteral("still.png"));
        const std::vector<QRgb> palette = {qRgb(255, 0, 0), qRgb(0, 0, 255)};
        // No frames at all: the GIF control's length is 1 ms.
        WriteFile(QStringLiteral("empty.gif"), platform::MakeGif(QSize(8, 8), palette, {}));
        WriteFile(QStringLiteral("anim.gif"), platform::MakeGif(QSize(8, 8), palette,
                                                                {platform::SolidGifFrame(QRect(0, 0, 8, 8), 0, 50),
                                                                 platform::SolidGifFrame(QRect(0, 0, 8, 8), 1, 50)}));
    }
    static void WriteFile(const QString& name, const QByteArray& bytes)
    {
        QFile f(*folder + name);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
        video.clear();
    }
    // Runs the dialog; inspect runs once its preview is built, and closes it (or not).
    bool Run(QString& file, tMediaSettings& settings, bool editable, const std::function<void(TfrmMediaPreview&)>& inspect)
    {
        TfrmMediaPreview form;
        testsupport::WhenModalOpens([&](QWidget*) {
            // The preview is built by the load timer once the dialog shows.
            EXPECT_TRUE(testsupport::WaitUnderLoad([&] { return !form.Load()->isActive(); }, 2000));
            inspect(form);
            if (form.isVisible())
                form.btnClose()->click();
        });
        return form.Execute(*folder, file, editable, settings);
    }
    // The test video with cue points on between start and stop; settings take what OK wrote.
    bool RunCued(int start, int stop, tMediaSettings& settings, const std::function<void(TfrmMediaPreview&)>& inspect)
    {
        QString file = Video();
        settings.cuePointsOn = true;
        settings.cueStart = start;
        settings.cueStop = stop;
        return Run(file, settings, true, inspect);
    }
    // The test video, made on first use (a few seconds of work that most tests do not need).
    static QString Video()
    {
        if (video.isEmpty()) {
            testsupport::TestMediaSpec spec;
            spec.kind = testsupport::TestMediaKind::WebM;
            spec.seconds = 4;
            if (!testsupport::MakeTestMedia(*folder, QStringLiteral("clip.webm"), spec).isEmpty())
                video = QStringLiteral("clip.webm");
        }
        return video;
    }
    static QString* folder;
    static QString video;
};
QString* MediaPreview::folder = nullptr;
QString MediaPreview::video;

TEST_F(MediaPreview, OnlyMediaLongerThanOneMillisecondShowThePositionTrack)
{
    const struct {
        const char* file;
        bool shown;
    } cases[] = {{"still.png", false}, {"empty.gif", false}, {"anim.gif", true}};
    for (const auto& c : cases) {
        QString file = QString::fromLatin1(c.file);
        tMediaSettings settings;
        Run(file, settings, true, [&](TfrmMediaPreview& form) {
            for (tPageMedia* m : form.MediaList)
                EXPECT_EQ(GetDisplayMediaLength(m) > 1, c.shown) << c.file;
            EXPECT_EQ(form.pnlPlay()->isVisible(), c.shown) << c.file;
            EXPECT_EQ(form.pnlTrack()->isVisible(), c.shown) << c.file;
            EXPECT_EQ(form.cboLimits()->isEnabled(), c.shown) << c.file;
            EXPECT_EQ(form.TrackMonitor()->isActive(), c.shown) << c.file;
        });
    }
}

TEST_F(MediaPreview, APictureShowsNoPositionTrackAndNoPlayButtons)
{
    QString file = QStringLiteral("still.png");
    tMediaSettings settings;
    Run(file, settings, true, [](TfrmMediaPreview& form) {
        EXPECT_TRUE(form.MediaList.empty());
        EXPECT_FALSE(form.pnlPlay()->isVisible());
        EXPECT_FALSE(form.pnlTrack()->isVisible());
        EXPECT_FALSE(form.cboLimits()->isEnabled());
        EXPECT_FALSE(form.TrackMonitor()->isActive());
        // The picture fills the preview area.
        const QImage shot = form.pnlMainArea()->grab().toImage();
        EXPECT_TRUE(testsupport::CloseColour(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor(30, 120, 200)));
        testsupport::SaveScreenshot(&form, QStringLiteral("media_preview_picture"));
    });
}

TEST_F(MediaPreview, AMissingFileLeavesTheDialogUsableAndOkStillWritesTheSettings)
{
    QString file = QStringLiteral("nothing-here.webm");
    tMediaSettings settings;
    settings.cuePointsOn = true;
    const bool ok = Run(file, settings, true, [](TfrmMediaPreview& form) {
        EXPECT_TRUE(form.MediaList.empty());
        EXPECT_FALSE(form.pnlPlay()->isVisible());
        form.FName()->setText(QStringLiteral("other.webm"));
        form.Load()->stop();
        form.btnOK()->click();
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(file, QStringLiteral("other.webm"));
}

TEST_F(MediaPreview, AVideoShowsItsLengthAndTheMarksFromTheSettings)
{
    ASSERT_FALSE(Video().isEmpty());
    tMediaSettings settings;
    RunCued(1000, 2500, settings, [](TfrmMediaPreview& form) {
        ASSERT_EQ(form.MediaList.size(), 1u);
        const qint64 length = GetDisplayMediaLength(form.MediaList.front());
        EXPECT_NEAR(length, 4000, 300);
        EXPECT_TRUE(form.pnlPlay()->isVisible());
        EXPECT_TRUE(form.pnlTrack()->isVisible());
        EXPECT_EQ(form.Track()->maximum(), length);
        EXPECT_EQ(form.TrackTop()->value(), 1000);
        EXPECT_EQ(form.TrackBot()->value(), 2500);
        EXPECT_EQ(form.tStop()->MaxValue, length);
        EXPECT_EQ(form.Track2SelStart(), 10);
        EXPECT_EQ(form.Track2SelEnd(), 25);
        // Cue points on: the advanced panel opens, with the marks' controls enabled.
        EXPECT_TRUE(form.pnlAdvanced()->isVisible());
        EXPECT_TRUE(form.TrackTop()->isEnabled());
        EXPECT_EQ(form.btnAdvanced()->text(), QStringLiteral("&Advanced <<"));
        // Not started: the user presses play.
        EXPECT_FALSE(form.MediaList.front()->IsRunning());
        testsupport::SaveScreenshot(&form, QStringLiteral("media_preview_video"));
    });
}

TEST_F(MediaPreview, PlaybackPastTheEndMarkJumpsBackToTheStartMark)
{
    ASSERT_FALSE(Video().isEmpty());
    tMediaSettings settings;
    RunCued(500, 1500, settings, [](TfrmMediaPreview& form) {
        ASSERT_EQ(form.MediaList.size(), 1u);
        tPageMedia* media = form.MediaList.front();
        EXPECT_NEAR(GetDisplayMediaPosition(media), 500, 100);  // moved to the start mark
        form.sbPlay()->click();
        // Watch the medium: once it is past the end mark, the monitor takes it back.
        QElapsedTimer pastEnd;
        qint64 latest = 0;
        const bool jumped = testsupport::WaitUnderLoad(
            [&] {
                latest = GetDisplayMediaPosition(media);
                if (latest > 1500 && !pastEnd.isValid())
                    pastEnd.start();
                return pastEnd.isValid() && latest < 1500;
            },
            4000);
        ASSERT_TRUE(jumped) << "last position " << latest;
        // The monitor looks every 100 ms; a loaded machine may take far longer, but well before
        // the clip's end (4 s) it is back.
        EXPECT_LT(pastEnd.elapsed(), 2000);
        EXPECT_LT(latest, 1500);
        EXPECT_LE(form.Track()->value(), 1500 + 2000);
        form.sbPause()->click();
    });
}

TEST_F(MediaPreview, DraggingThePositionTrackAndTheGoButtonsSeekTheMedium)
{
    ASSERT_FALSE(Video().isEmpty());
    tMediaSettings settings;
    RunCued(1000, 3000, settings, [](TfrmMediaPreview& form) {
        ASSERT_EQ(form.MediaList.size(), 1u);
        tPageMedia* media = form.MediaList.front();
        form.Track()->setSliderDown(true);
        form.Track()->setValue(2000);
        form.Track()->setSliderDown(false);
        EXPECT_NEAR(GetDisplayMediaPosition(media), 2000, 150);
        // Stamped now: one never stamped stays 2 s before the dialog was made.
        EXPECT_LE(TfrmMediaPreview::TickNow() - form.LastUserSeek, 1500);
        EXPECT_EQ(form.lblCurrentTime()->text(), QStringLiteral("00:00:02.000"));
        // Moved by the program, the track shows a place but does not seek.
        form.Track()->setValue(500);
        EXPECT_NEAR(GetDisplayMediaPosition(media), 2000, 150);
        const struct {
            TTimeSpinEdit* mark;
            void (TfrmMediaPreview::*go)();
            int at;
        } cases[] = {{form.tStart(), &TfrmMediaPreview::GoStartClick, 1000}, {form.tStop(), &TfrmMediaPreview::GoEndClick, 3000}};
        for (const auto& c : cases) {
            (form.*c.go)();
            EXPECT_EQ(form.Track()->value(), c.at);
            EXPECT_NEAR(GetDisplayMediaPosition(media), c.at, 150);
        }
    });
}

TEST_F(MediaPreview, TheMarksNeverCross)
{
    ASSERT_FALSE(Video().isEmpty());
    tMediaSettings settings;
    const bool ok = RunCued(1000, 2000, settings, [](TfrmMediaPreview& form) {
        form.TrackTop()->setValue(3000);  // pulled back to the end mark
        EXPECT_EQ(form.TrackTop()->value(), 2000);
        EXPECT_EQ(form.tStart()->Time(), 2000);
        form.TrackTop()->setValue(800);
        form.TrackBot()->setValue(300);  // pushed up to the start mark
        EXPECT_EQ(form.TrackBot()->value(), 800);
        EXPECT_EQ(form.tStop()->Time(), 800);
        form.TrackBot()->setValue(2200);
        // "Start:" and "End:" take the position track's place.
        form.Track()->setValue(1200);
        form.lblStart()->click();
        EXPECT_EQ(form.TrackTop()->value(), 1200);
        form.Track()->setValue(100);
        form.lblEnd()->click();
        EXPECT_EQ(form.TrackBot()->value(), 1200);
        // A typed start beyond the end moves its track only up to the end mark.
        form.tStart()->SetTime(1900);
        EXPECT_EQ(form.TrackTop()->value(), 1200);
        EXPECT_EQ(form.Settings().cueStart, 1200);
        // A typed end mark is the one playback keeps to.
        form.tStop()->SetTime(2500);
        EXPECT_EQ(form.TrackBot()->value(), 2500);
        EXPECT_EQ(form.Settings().cueStop, 2500);
        form.tStop()->SetTime(1200);
        form.btnOK()->click();
    });
    ASSERT_TRUE(ok);
    EXPECT_LE(settings.cueStart, settings.cueStop);
    EXPECT_EQ(settings.cueStop, 1200);
}

TEST_F(MediaPreview, VolumeControlOffPlaysAtFullVolume)
{
    ASSERT_FALSE(Video().isEmpty());
    const struct {
        bool on;
        int level;
        double engineVolume;
    } cases[] = {{false, 0, 1.0}, {false, 20000, 1.0}, {true, 0, 0.0}, {true, 65535, 1.0}};
    for (const auto& c : cases) {
        QString file = Video();
        tMediaSettings settings;
        settings.volumeControlOn = c.on;
        settings.volume = qint16(quint16(c.level));
        Run(file, settings, true, [&](TfrmMediaPreview& form) {
            ASSERT_EQ(form.MediaList.size(), 1u);
            auto* graph = dynamic_cast<tGraphMedia*>(form.MediaList.front());
            ASSERT_NE(graph, nullptr);
            EXPECT_NEAR(graph->Engine().Volume(), c.engineVolume, 0.001) << c.on << " " << c.level;
            EXPECT_EQ(form.trackVol()->isEnabled(), c.on);
            EXPECT_EQ(form.cbofadeIn()->isEnabled(), c.on);
        });
    }
}

TEST_F(MediaPreview, FadeTimeChoosesTheFadeAndOkWritesItsTime)
{
    const struct {
        int fadeTime;
        bool fast;
        bool clickOther;
        int written;
    } cases[] = {
        {1999, true, false, 1000}, {2000, false, false, 2000}, {500, true, false, 1000},
        {5000, false, false, 2000}, {1999, true, true, 2000}, {2000, false, true, 1000},
    };
    for (const auto& c : cases) {
        QString file = QStringLiteral("still.png");
        tMediaSettings settings;
        settings.fadeTime = c.fadeTime;
        settings.fadeIn = true;
        settings.volumeControlOn = true;
        const bool ok = Run(file, settings, true, [&](TfrmMediaPreview& form) {
            EXPECT_EQ(form.rFadeFast()->isChecked(), c.fast) << c.fadeTime;
            EXPECT_EQ(form.rFadeSlow()->isChecked(), !c.fast) << c.fadeTime;
            if (c.clickOther)
                (c.fast ? form.rFadeSlow() : form.rFadeFast())->setChecked(true);
            form.btnOK()->click();
        });
        ASSERT_TRUE(ok);
        EXPECT_EQ(settings.fadeTime, c.written) << c.fadeTime;
    }
}

TEST_F(MediaPreview, CancelWritesNothing)
{
    QString file = QStringLiteral("still.png");
    tMediaSettings settings;
    settings.cueStart = 123;
    const tMediaSettings before = settings;
    const bool ok = Run(file, settings, true, [](TfrmMediaPreview& form) {
        form.cboVolume()->setChecked(true);
        form.FName()->setText(QStringLiteral("else.png"));
        form.btnClose()->click();
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(file, QStringLiteral("still.png"));
    EXPECT_TRUE(settings == before);
}

TEST_F(MediaPreview, NotEditableHidesOkAndAdvancedAndWidensThePositionTrack)
{
    ASSERT_FALSE(Video().isEmpty());
    int editableWidth = 0;
    int plainWidth = 0;
    for (const bool editable : {true, false}) {
        QString file = Video();
        tMediaSettings settings;
        settings.cuePointsOn = true;
        Run(file, settings, editable, [&](TfrmMediaPreview& form) {
            EXPECT_EQ(form.btnOK()->isVisible(), editable);
            EXPECT_EQ(form.btnAdvanced()->isVisible(), editable);
            // Cue points on open the advanced panel only when the settings can be edited.
            EXPECT_EQ(form.pnlAdvanced()->isVisible(), editable);
            EXPECT_EQ(form.btnClose()->text(), editable ? QStringLiteral("&Cancel") : QStringLiteral("&Close"));
            EXPECT_EQ(form.btnClose()->isDefault(), !editable);
            (editable ? editableWidth : plainWidth) = form.Track()->width();
            if (!editable)
                testsupport::SaveScreenshot(&form, QStringLiteral("media_preview_not_editable"));
        });
    }
    EXPECT_GT(plainWidth, editableWidth);
}

TEST_F(MediaPreview, TheBrowseButtonOffersNoPlugIns)
{
    const QString list = TfrmMediaPreview::BrowseExtensions();
    EXPECT_FALSE(list.contains(QStringLiteral(".vln"), Qt::CaseInsensitive));
    for (const char* ext : {".jpg|", ".mov|", ".wav|", ".html|", "|.au"})
        EXPECT_TRUE(list.contains(QString::fromLatin1(ext))) << ext;
    EXPECT_FALSE(list.contains(QStringLiteral("||")));
}

}  // namespace

namespace {

// The bounding box of the pixels close to colour in the picture; empty when none is.
QRect ColourBox(const QImage& image, QColor colour)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 24 && std::abs(c.green() - colour.green()) < 24 &&
                std::abs(c.blue() - colour.blue()) < 24)
                box = box.united(QRect(x, y, 1, 1));
        }
    return box;
}

// A picture shows in its own shape, whole, in the middle of the preview, with the advanced
// settings closed and open: 4 to 1 and 1 to 2, in a window of 776 x 641.
TEST_F(MediaPreview, APictureKeepsItsShapeAndStaysInsideTheWindowWithTheAdvancedSettingsOpen)
{
    const struct {
        const char* file;
        QSize size;
    } cases[] = {{"wide.png", QSize(800, 200)}, {"tall.png", QSize(150, 300)}};
    const QColor colour(230, 40, 40);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        QImage picture(c.size, QImage::Format_RGB32);
        picture.fill(colour);
        ASSERT_TRUE(picture.save(*folder + QString::fromLatin1(c.file)));
        QString file = QString::fromLatin1(c.file);
        tMediaSettings settings;
        Run(file, settings, true, [&](TfrmMediaPreview& form) {
            const double aspect = double(c.size.width()) / c.size.height();
            for (bool advanced : {false, true}) {
                SCOPED_TRACE(advanced ? "advanced open" : "advanced closed");
                if (advanced != form.pnlAdvanced()->isVisible())
                    form.btnAdvanced()->click();
                QApplication::processEvents();
                const QImage shot = form.grab().toImage();
                const QRect box = ColourBox(shot, colour);
                ASSERT_FALSE(box.isEmpty()) << "the picture does not show";
                const QRect area(form.pnlMainArea()->mapTo(&form, QPoint(0, 0)), form.pnlMainArea()->size());
                EXPECT_TRUE(area.contains(box)) << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
                EXPECT_LE(box.bottom(), form.height() - 1);
                EXPECT_NEAR(double(box.width()) / box.height(), aspect, aspect * 0.03);
                // As large as the area lets it be, in its middle; black round it.
                EXPECT_TRUE(box.width() >= area.width() - 2 || box.height() >= area.height() - 2);
                EXPECT_NEAR(box.center().x(), area.center().x(), 2);
                EXPECT_NEAR(box.center().y(), area.center().y(), 2);
                const QPoint corner = area.topLeft() + QPoint(1, 1);
                if (!box.contains(corner)) {
                    EXPECT_EQ(shot.pixelColor(corner), QColor(Qt::black));
                }
                if (advanced) {
                    // The volume's words keep clear of the slider's ends, where its handle stops.
                    QSlider* volume = form.trackVol();
                    const QRect slider(volume->mapTo(&form, QPoint()), volume->size());
                    for (QLabel* word : form.pnlAdvanced()->findChildren<QLabel*>()) {
                        const QRect at(word->mapTo(&form, QPoint()), word->size());
                        if (word->text() == "Loud") {
                            EXPECT_GE(at.left() - slider.right(), 6) << "\"Loud\" under the handle";
                        }
                        if (word->text() == "Silent") {
                            EXPECT_GE(slider.left() - at.left() - word->fontMetrics().horizontalAdvance("Silent"), 6);
                        }
                    }
                }
                testsupport::SaveScreenshot(&form, QStringLiteral("mediapreview_%1_%2")
                                                       .arg(QString::fromLatin1(c.file).section(u'.', 0, 0))
                                                       .arg(advanced ? QStringLiteral("advanced") : QStringLiteral("plain")));
            }
        });
    }
}

}  // namespace
