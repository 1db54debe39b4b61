// Building and showing a 1920x1080 page of 20 items (8 pictures, 6 still texts, 6 shapes), up to
// its first frame, beside decoding the same pictures alone: the difference is the page's own cost.
#include "core/model/items/DisplayItem.h"
#include "core/model/records/VorlaneProduct.h"
#include "platform/imaging/Jpeg.h"
#include "player/page/form/VorlaneForm.h"

#include "bench/PlayerBenchMain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

namespace {

// The pictures are written on the first call only; the static folder keeps them until the program
// ends, so later calls just return it.
QTemporaryDir& Media()
{
    static QTemporaryDir dir;
    static const bool made = [] {
        for (int i = 0; i < 8; ++i) {
            QImage img(640, 360, QImage::Format_RGB32);
            img.fill(QColor::fromHsv(i * 40, 200, 220));
            // The painter is a temporary that ends with this statement, so the drawing is finished
            // before the picture is saved.
            QPainter(&img).fillRect(100, 100, 200, 100, Qt::white);
            img.save(dir.filePath(QStringLiteral("pic%1.png").arg(i)));
        }
        return true;
    }();
    (void)made;
    return dir;
}

std::unique_ptr<tVorlaneProduct> Page()
{
    auto page = std::make_unique<tVorlaneProduct>(nullptr);
    page->pageId = QStringLiteral("BENCH");
    page->width = 1920;
    page->height = 1080;
    page->background = QStringLiteral("COLOUR:0");
    // Counts on through all three loops, so no two items share a depth: pictures get 1 to 8, texts
    // 9 to 14, shapes 15 to 20.
    int depth = 0;
    for (int i = 0; i < 8; ++i) {
        auto item = std::make_unique<tDisplayItem>();
        item->SetItemType(itMedia);
        item->SetMediaFileName(QStringLiteral("pic%1.png").arg(i));
        // Two rows of four fill the top 540 pixels: picture 5 lands at x = 480, y = 270. Each
        // 640x360 file is shown at 480x270, so the page has scaling to do besides decoding.
        item->x = (i % 4) * 480;
        item->y = (i / 4) * 270;
        item->w = 480;
        item->h = 270;
        item->depth = ++depth;
        page->AddItem(std::move(item));
    }
    for (int i = 0; i < 6; ++i) {
        auto text = std::make_unique<tDisplayItem>();
        text->SetItemType(itText);
        text->SetText(QStringLiteral("Headline number %1 with some words").arg(i));
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPointSize(28);
        tTextEffects effects;
        // Texts 0, 2 and 4 are outlined, so both ways of drawing are in the figure.
        effects.outlineOn = i % 2 == 0;
        effects.outlineWidth = 2;
        text->SetTextFormat(font, 0xFFFFFF, 2, false, effects, 1);
        // Two rows of three below the pictures: text 4 lands at x = 640, y = 720, and the lower
        // row ends at 820, above the shapes at 860.
        text->x = (i % 3) * 640;
        text->y = 600 + (i / 3) * 120;
        text->w = 640;
        text->h = 100;
        text->depth = ++depth;
        page->AddItem(std::move(text));
    }
    for (int i = 0; i < 6; ++i) {
        auto shape = std::make_unique<tDisplayItem>();
        shape->SetItemType(itMedia);
        shape->SetShapeMode();
        tShapeSettings s;
        s.kind = i % 2 ? tShapeSettings::RoundedRectangle : tShapeSettings::Rectangle;
        s.fillColour1 = 0x2040C0;
        shape->SetShape(s);
        shape->x = i * 320;
        shape->y = 860;
        shape->w = 300;
        shape->h = 200;
        shape->depth = ++depth;
        page->AddItem(std::move(shape));
    }
    return page;
}

void BM_BuildAndFirstFrame(benchmark::State& state)
{
    tSettingsValues settings;
    settings.fastresize = int(state.range(0));
    // Fetched before the loop so that writing the pictures is not timed.
    const QString folder = Media().path();
    for (auto _ : state) {
        TVorlaneFrm form(tPageFormHost{}, settings);
        form.resize(1920, 1080);
        form.SetMediaFolder(folder);
        // The form takes over the page, so each iteration builds a new one, and that building is
        // part of the time.
        form.SetProduct(Page());
        form.ShowPage();
        // Grabbing renders the form and its child widgets at once, without waiting for the event
        // loop to paint them.
        QImage frame = form.grab().toImage();
        benchmark::DoNotOptimize(frame.constBits());
        // Only freeing the media is left out of the time; the form itself is destroyed at the end
        // of the loop body, with the clock running again.
        state.PauseTiming();
        form.FreeMedia();
        state.ResumeTiming();
    }
}

// One iteration decodes all eight files, so its time can be subtracted from that of one whole
// page.
void BM_DecodeTheSamePictures(benchmark::State& state)
{
    const QString folder = Media().path();
    for (auto _ : state)
        for (int i = 0; i < 8; ++i) {
            QImage img = platform::LoadPicture(folder + QStringLiteral("/pic%1.png").arg(i));
            benchmark::DoNotOptimize(img.constBits());
        }
}

}  // namespace

BENCHMARK(BM_BuildAndFirstFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeTheSamePictures)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    return RunQtBenchmarks(argc, argv);
}
