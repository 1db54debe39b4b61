#pragma once
// A virtual X display of its own (Xvfb), for programs that must draw as on a screen: a display
// number of its own on this machine, and its screen kept in a file that can be read at any time.
#include "testsupport/env/TestEnv.h"
#include "testsupport/env/WaitUntil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QThread>

#include <cstring>
#include <memory>

namespace testsupport {

// Runs xdotool on a display (mouse, keys, window search) and answers its output.
inline QString XDoTool(const QString& display, const QStringList& arguments)
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral("xdotool"), arguments);
    tool.waitForFinished(10000);
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// A window's client area on the screen as the X server has it (xwininfo's absolute place and
// size, a window manager's frame left out); null when it cannot say.
inline QRect XClientRect(const QString& display, const QString& windowId)
{
    QProcess info;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    info.setProcessEnvironment(env);
    info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), windowId});
    info.waitForFinished(10000);
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    bool whole = true;
    auto field = [&](const char* name) {
        const qsizetype at = text.indexOf(QLatin1String(name));
        bool number = false;
        const int value = at < 0 ? 0 : text.mid(at + qsizetype(std::strlen(name))).section(u'\n', 0, 0).trimmed().toInt(&number);
        whole = whole && number;
        return value;
    };
    const int x = field("Absolute upper-left X:"), y = field("Absolute upper-left Y:");
    const int width = field("Width:"), height = field("Height:");
    return whole && width > 0 && height > 0 ? QRect(x, y, width, height) : QRect();
}

class tVirtualDisplay {
public:
    tVirtualDisplay() = default;
    ~tVirtualDisplay() { Stop(); }
    tVirtualDisplay(const tVirtualDisplay&) = delete;
    tVirtualDisplay& operator=(const tVirtualDisplay&) = delete;

    static bool Available() { return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty(); }

    // Starts the server with one screen of that size (24 bits); false when it did not come up.
    // The display number is one that no X server of this machine uses, whatever its network
    // namespace (see VirtualDisplay.cpp). Until Stop, a server that ends gives up every wait of
    // this thread at once, with a failure that says so (testsupport::tWaitGuard).
    bool Start(int width, int height);
    void Stop();
    // The server's process id while it runs, else 0.
    qint64 ServerPid() const { return server_.state() == QProcess::NotRunning ? 0 : server_.processId(); }

    // The display name for DISPLAY, e.g. ":5".
    const QString& Display() const { return display_; }

    // What the screen shows now (RGB32), read from the server's screen file; null on failure.
    QImage Screen() const
    {
        QFile file(folder_ + QStringLiteral("/Xvfb_screen0"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray data = file.readAll();
        // The file is a window dump: a header of 32-bit fields in the server's byte order.
        if (data.size() < 100)
            return {};
        auto field = [&](int index) {
            quint32 v;
            std::memcpy(&v, data.constData() + index * 4, 4);
            return v;
        };
        auto swap = [](quint32 v) {
            return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
        };
        const bool swapped = field(1) != 7;  // file version 7
        auto get = [&](int index) { return swapped ? swap(field(index)) : field(index); };
        const quint32 headerSize = get(0);
        const quint32 width = get(4);
        const quint32 height = get(5);
        const quint32 bitsPerPixel = get(11);
        const quint32 bytesPerLine = get(12);
        const quint32 colours = get(19);
        const qint64 pixels = qint64(headerSize) + qint64(colours) * 12;
        if (bitsPerPixel != 32 || width == 0 || height == 0 || pixels + qint64(bytesPerLine) * height > data.size())
            return {};
        pixelsAt_ = pixels;
        bytesPerLine_ = bytesPerLine;
        QImage screen(int(width), int(height), QImage::Format_RGB32);
        for (quint32 y = 0; y < height; ++y)
            std::memcpy(screen.scanLine(int(y)), data.constData() + pixels + qint64(y) * bytesPerLine, width * 4);
        return screen;
    }

    // One pixel of the screen now (0x00RRGGBB), read without the rest of the screen; 0xFFFFFFFF
    // when the screen file cannot be read. Cheap enough to poll every millisecond.
    quint32 Pixel(int x, int y)
    {
        if (!screenFile_.isOpen()) {
            const QImage probe = Screen();  // checks the layout once
            if (probe.isNull())
                return 0xFFFFFFFFu;
            screenFile_.setFileName(folder_ + QStringLiteral("/Xvfb_screen0"));
            if (!screenFile_.open(QIODevice::ReadOnly))
                return 0xFFFFFFFFu;
        }
        quint32 value = 0xFFFFFFFFu;
        if (!screenFile_.seek(pixelsAt_ + qint64(y) * bytesPerLine_ + qint64(x) * 4) ||
            screenFile_.read(reinterpret_cast<char*>(&value), 4) != 4)
            return 0xFFFFFFFFu;
        return value & 0xFFFFFFu;
    }

private:
    QFile screenFile_;
    // Where the pixels start in the screen file and the bytes of a line, as the last read found.
    mutable qint64 pixelsAt_ = 0;
    mutable qint64 bytesPerLine_ = 0;
    QProcess server_;
    // The lock file by which this display holds its number, while it does.
    QString lockFile_;
    QString folder_;
    QString display_;
    std::unique_ptr<tWaitGuard> guard_;
};

}  // namespace testsupport
