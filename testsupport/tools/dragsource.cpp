// A small window that a test drags files from, as a person drags them from a file manager:
// dragsource <x> <y> <file>... shows a 120 x 80 window at (x, y); a press on it starts a drag of
// the files' addresses.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

namespace {

class tDragSource : public QWidget {
public:
    explicit tDragSource(QList<QUrl> urls) : urls_(std::move(urls)) { setWindowTitle(QStringLiteral("Drag Source")); }

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setUrls(urls_);
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction);
    }

private:
    QList<QUrl> urls_;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 4)
        return 2;
    QList<QUrl> urls;
    for (int i = 3; i < args.size(); ++i)
        urls << QUrl::fromLocalFile(args[i]);
    tDragSource source(urls);
    source.setGeometry(args[1].toInt(), args[2].toInt(), 120, 80);
    source.setAutoFillBackground(true);
    source.setPalette(QPalette(Qt::darkYellow));
    source.show();
    return app.exec();
}
