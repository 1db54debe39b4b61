#include "core/controls/dialogs/VistaAltFixUnit.h"

#include "core/controls/devices/RunProgram.h"
#include "platform/gui/MessageBox.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/screen/MessageBoxAnswerer.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/env/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <array>

using namespace platform;

namespace {

// Which of the style's standard box icons the box shows, told from its picture.
char ShownIcon(const TTaskDialog* box)
{
    const QImage shown = box->Icon->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    const std::pair<QStyle::StandardPixmap, char> kinds[] = {{QStyle::SP_MessageBoxCritical, 'e'},
                                                             {QStyle::SP_MessageBoxWarning, 'w'},
                                                             {QStyle::SP_MessageBoxQuestion, 'q'},
                                                             {QStyle::SP_MessageBoxInformation, 'i'}};
    for (const auto& [pixmap, kind] : kinds)
        if (box->style()->standardIcon(pixmap).pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32) == shown)
            return kind;
    return '?';
}

// The box as a person meets it: the caption as title and main instruction, the text below, the
// buttons and icon of the style word, and the answer of the button pressed.
TEST(TaskDialogMessageBox, ButtonsIconAndAnswerByStyle)
{
    struct Case {
        unsigned type;
        QStringList buttons;  // shown, in order
        char icon;            // 'e' error, 'w' warning, 'q' question, 'i' information
        int press;           // the button pressed (its id), or 0 for Escape
        int expected;
    };
    const Case cases[] = {
        {MB_OK, {"Close"}, 'i', IDCLOSE, IDCLOSE},
        {MB_OK | MB_ICONWARNING, {"Close"}, 'w', 0, IDCLOSE},
        {MB_OK | MB_ICONINFORMATION, {"Close"}, 'i', IDCLOSE, IDCLOSE},
        {MB_OKCANCEL | MB_ICONQUESTION, {"OK", "Cancel"}, 'q', IDOK, IDOK},
        {MB_OKCANCEL, {"OK", "Cancel"}, 'i', 0, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_ICONHAND, {"OK", "Retry", "Cancel"}, 'e', IDRETRY, IDRETRY},
        {MB_ABORTRETRYIGNORE, {"OK", "Retry", "Cancel"}, 'i', IDCANCEL, IDIGNORE},
        {MB_YESNOCANCEL | MB_ICONEXCLAMATION, {"Yes", "No", "Cancel"}, 'w', IDNO, IDNO},
        {MB_YESNO, {"Yes", "No"}, 'i', IDYES, IDYES},
        {MB_YESNO | MB_ICONQUESTION, {"Yes", "No"}, 'q', IDNO, IDNO},
        {MB_YESNO | MB_ICONASTERISK, {"Yes", "No"}, 'i', IDNO, IDNO},
        {MB_RETRYCANCEL, {"Retry", "Cancel"}, 'i', IDRETRY, IDRETRY},
        {6, {"Close"}, 'i', IDCLOSE, 0},
        {7 | MB_ICONHAND, {"Close"}, 'e', IDCLOSE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        QStringList shown;
        QString title, instruction, content;
        char icon = '?';
        testsupport::WhenModalOpens(
            [&](QWidget* modal) {
                auto* box = qobject_cast<TTaskDialog*>(modal);
                ASSERT_NE(box, nullptr);
                for (QPushButton* b : box->Buttons)
                    shown << b->text();
                title = box->windowTitle();
                instruction = box->MainInstruction->text();
                content = box->Content->text();
                icon = ShownIcon(box);
                if (c.press == 0) {
                    QTest::keyClick(box, Qt::Key_Escape);
                } else {
                    for (QPushButton* b : box->Buttons)
                        if (b->objectName() == "Button" + QString::number(c.press))
                            b->click();
                }
                if (box->isVisible())
                    box->done(-1);
            },
            5000, "TTaskDialog");
        EXPECT_EQ(TaskDialogMessageBox(nullptr, "Delete the page?", "Pages", c.type), c.expected);
        EXPECT_EQ(shown, c.buttons);
        EXPECT_EQ(icon, c.icon);
        EXPECT_EQ(title, "Pages");
        EXPECT_EQ(instruction, "Pages") << "the caption is the main instruction too";
        EXPECT_EQ(content, "Delete the page?");
    }
}

// Each kind of box tells itself by its icon's colour, as a person reads it at a glance: an error
// red, a warning amber and never red, a question or a notice blue. Counted on the icon's pixels.
TEST(TaskDialogMessageBox, EachKindOfBoxShowsTheColourOfItsKind)
{
    // Pixels of the icon by hue: red, amber, blue (strong colours only).
    const auto tally = [](const QImage& picture) {
        std::array<int, 3> t{};
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = QColor::fromRgba(picture.pixel(x, y));
                if (c.alpha() < 128 || c.hsvSaturation() < 110 || c.value() < 90)
                    continue;
                const int hue = c.hsvHue();
                t[0] += hue < 18 || hue > 340;
                t[1] += hue >= 30 && hue <= 65;
                t[2] += hue >= 190 && hue <= 250;
            }
        return t;
    };
    const char* const colours[] = {"red", "amber", "blue"};
    const struct {
        const char* kind;
        unsigned type;
        int colour;  // its index in colours
    } kinds[] = {{"error", MB_OK | MB_ICONERROR, 0},
                 {"warning", MB_OK | MB_ICONWARNING, 1},
                 {"question", MB_YESNO | MB_ICONQUESTION, 2},
                 {"information", MB_OK | MB_ICONINFORMATION, 2}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        QImage icon;
        testsupport::WhenModalOpens(
            [&](QWidget* modal) {
                auto* box = static_cast<TTaskDialog*>(modal);
                icon = box->Icon->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
                box->Buttons.first()->click();
            },
            5000, "TTaskDialog");
        // Through the editors' start-up, as the program shows every box.
        InstallVistaAltFix();
        MessageBox(nullptr, "The page is larger than the screen.", "Warning", k.type);
        SetMessageBoxPresenter({});
        ASSERT_FALSE(icon.isNull());
        const std::array<int, 3> t = tally(icon);
        const QString counts = QStringLiteral("red %1, amber %2, blue %3").arg(t[0]).arg(t[1]).arg(t[2]);
        EXPECT_GT(t[k.colour], icon.width() * icon.height() / 20) << "too little " << colours[k.colour] << ": " << counts.toStdString();
        for (int other = 0; other < 3; ++other) {
            if (other != k.colour) {
                EXPECT_LT(t[other], t[k.colour] / 4) << colours[other] << " shows: " << counts.toStdString();
            }
        }
    }
}

// What a person sees: a white part with the icon, the blue main instruction and the content, over
// a grey strip holding the buttons at its right.
TEST(TaskDialogMessageBox, LooksLikeATaskDialog)
{
    QImage picture;
    QRect instruction, strip, lastButton;
    testsupport::WhenModalOpens(
        [&](QWidget* modal) {
            auto* box = static_cast<TTaskDialog*>(modal);
            testsupport::SaveScreenshot(box, "task-dialog");
            picture = box->grab().toImage();
            instruction = QRect(box->MainInstruction->mapTo(box, QPoint()), box->MainInstruction->size());
            QWidget* buttons = box->Buttons.last()->parentWidget();
            strip = QRect(buttons->mapTo(box, QPoint()), buttons->size());
            lastButton = QRect(box->Buttons.last()->mapTo(box, QPoint()), box->Buttons.last()->size());
            box->Buttons.last()->click();
        },
        5000, "TTaskDialog");
    TaskDialogMessageBox(nullptr,
                         "The page could not be saved because the database went away while it was written. "
                         "Your changes are kept; try again once the server is back.",
                         "Save Page", MB_RETRYCANCEL | MB_ICONWARNING);
    ASSERT_FALSE(picture.isNull());
    const qreal ratio = picture.devicePixelRatio();
    const auto at = [&](QPoint p) { return picture.pixelColor(QPoint(int(p.x() * ratio), int(p.y() * ratio))); };
    EXPECT_EQ(at(QPoint(2, 2)), QColor(Qt::white)) << "the upper part is white";
    EXPECT_EQ(at(strip.topLeft() + QPoint(2, 2)), QColor(240, 240, 240)) << "the button strip is grey";
    int blue = 0;
    for (int y = instruction.top(); y <= instruction.bottom(); ++y)
        for (int x = instruction.left(); x <= instruction.right(); ++x) {
            const QColor c = at(QPoint(x, y));
            blue += c.blue() > 120 && c.red() < 100 && c.green() < 120;
        }
    EXPECT_GT(blue, 20) << "the main instruction is written in blue";
    EXPECT_GT(lastButton.right(), strip.right() - 30) << "the buttons sit at the strip's right";
}

// A question without Cancel must be answered: Escape leaves it up.
TEST(TaskDialogMessageBox, EscapeDoesNotAnswerAYesNoQuestion)
{
    bool stayed = false;
    testsupport::WhenModalOpens(
        [&](QWidget* modal) {
            auto* box = qobject_cast<TTaskDialog*>(modal);
            ASSERT_NE(box, nullptr);
            QTest::keyClick(box, Qt::Key_Escape);
            stayed = box->isVisible();
            box->Buttons.at(1)->click();
        },
        5000, "TTaskDialog");
    EXPECT_EQ(TaskDialogMessageBox(nullptr, "Keep it?", "Question", MB_YESNO), IDNO);
    EXPECT_TRUE(stayed);
}

// Once installed, every box of the process takes the form; a test's answerer still comes first.
TEST(TaskDialogMessageBox, InstalledItShowsEveryBoxOfTheProcess)
{
    InstallVistaAltFix();
    QString shownTitle;
    testsupport::WhenModalOpens(
        [&](QWidget* modal) {
            shownTitle = modal->windowTitle();
            static_cast<TTaskDialog*>(modal)->Buttons.first()->click();
        },
        5000, "TTaskDialog");
    EXPECT_EQ(MessageBox(nullptr, "Saved.", "Save Page", MB_OKCANCEL), IDOK);
    EXPECT_EQ(shownTitle, "Save Page");
    {
        testsupport::MessageBoxAnswerer answerer({IDCANCEL});
        EXPECT_EQ(MessageBox(nullptr, "Saved.", "Save Page", MB_OKCANCEL), IDCANCEL);
        EXPECT_EQ(answerer.Asked().size(), 1);
    }
    SetMessageBoxPresenter({});
}

class RunProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = testsupport::MakeTempFolder("run program") + "/my tools";
        ASSERT_TRUE(QDir().mkpath(folder));
        script = folder + "/echo args";
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Writes its working folder and arguments, one a line, after a pause far longer than a
        // loaded machine takes to start it.
        f.write("#!/bin/sh\nsleep 2\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; } > \"$0.out\"\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString Output()
    {
        QFile f(script + ".out");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QString folder, script;
};

TEST_F(RunProgramTest, WaitsWhileEventsRunAndPassesParametersAsGiven)
{
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(RunProgram(script, "one \"two words\" ;rm -rf x $(id)", true));
    EXPECT_GE(clock.elapsed(), 1950);
    EXPECT_GT(ticks, 3) << "the caller's events ran during the wait";
    EXPECT_EQ(Output(), folder + "\none\ntwo words\n;rm\n-rf\nx\n$(id)\n");
}

TEST_F(RunProgramTest, WithoutWaitReturnsAtOnceAndMissingProgramFails)
{
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(RunProgram(script, "", false));
    EXPECT_LT(clock.elapsed(), 1000) << "the program sleeps for 2 s: the caller did not wait for it";
    EXPECT_TRUE(Output().isEmpty());
    EXPECT_FALSE(RunProgram(folder + "/missing", "", true));
    EXPECT_FALSE(RunProgram(folder + "/missing", "", false));
    // It runs on by itself: its output comes while the test's folder still exists.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !Output().isEmpty(); }, 30000));
}

}  // namespace
