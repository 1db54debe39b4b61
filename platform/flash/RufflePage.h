#pragma once
// One web page that hosts the Ruffle player: its files come from the program folder's "ruffle"
// folder through the local scheme, the movie from memory, and the movie's calls come back
// through a web channel (events) and synchronous requests (external calls that wait for an
// answer). Starting Ruffle compiles its WebAssembly, which takes seconds; a page that has
// played the blank warm-up movie starts the next movie at once.
#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <functional>

class QWidget;

namespace vln::web {
class WebView;
}

namespace vln::flash {

// The folder that holds Ruffle's files: $VORLANE_RUFFLE_DIR, else "ruffle" beside the program.
QString RuffleFolder();

class RufflePage : public QObject {
    Q_OBJECT
public:
    explicit RufflePage(QWidget* viewParent = nullptr);
    ~RufflePage() override;

    vln::web::WebView* View() const { return view_; }
    // The page has started Ruffle's player element.
    bool IsPageReady() const { return pageReady_; }
    // A movie (the warm-up one included) has run its first frame.
    bool IsMovieReady() const { return movieReady_; }
    // Ruffle's WebAssembly is compiled and the page is idle: the blank warm-up movie has run its
    // first frame, been stopped, and the page has finished what followed; or a movie has played.
    bool IsWarm() const { return warm_; }
    // A load on this page has failed (after a failure Ruffle runs no further movie on the page).
    bool HasFailed() const { return failed_; }
    // The movie ran its first frame with the page at this size and the player's drawing surface
    // filling it: the page's pictures of the movie are of this size from then on.
    bool FirstFrameAtSize(const QSize& size) const;

    // Plays the blank warm-up movie as soon as the page is ready.
    void WarmUp();
    // Loads a movie with Ruffle's options (a JSON object). An ActionScript 1/2 movie gets the
    // page's callbacks in its first frame and, when it must not loop, a stop in its last.
    void Load(const class SwfMovie& movie, bool loop, const QString& optionsJson);
    // Suspends or resumes the player; before a movie's first frame, whether it stops there.
    void Pause(bool paused);
    // Calls a callback that the movie exposed; the result arrives later.
    void CallMovie(const QString& name, const QStringList& args, std::function<void(const QVariant&)> done = {});
    // The stage as the player has drawn it by its next animation frame, read from its drawing
    // surface (null before the movie's first frame, or where the surface cannot be read back),
    // and the surface's size in device pixels; arrives later. A later call replaces the waiting
    // one's done.
    void TakeStagePicture(std::function<void(const QImage&, QSize)> done);

    // Handlers set by the control.
    std::function<void(const QString&, const QString&)> onFSCommand;
    std::function<QString(const QString&)> onFlashCall;
    std::function<void(double, double, double)> onMovieReady;
    std::function<void(const QString&)> onLoadFailed;
    // The player has fetched the movie's bytes.
    std::function<void()> onMovieFetched;

public slots:
    // Called from the page.
    void pageReady();
    void movieReady(double generation, double width, double height, double frames, double pageWidth,
                    double pageHeight, double stageWidth, double stageHeight);
    void fsCommand(const QString& command, const QString& args);
    void loadFailed(double generation, const QString& message);
    void pageSettled(double generation);
    void stagePicture(double generation, double width, double height, const QString& dataUrl);

private:
    void LoadBytes(const QByteArray& movie, const QString& optionsJson);
    void StartPending();

    vln::web::WebView* view_ = nullptr;
    QByteArray movie_;
    QString pendingOptions_;
    std::function<void(const QImage&, QSize)> pictureDone_;
    bool pending_ = false;
    bool pageReady_ = false;
    bool movieReady_ = false;
    QSize readyPageSize_;   // the page's size at the movie's first frame
    QSizeF readyStageSize_;  // the player's drawing surface's then
    bool warm_ = false;
    bool warming_ = false;
    bool failed_ = false;
    bool startPaused_ = false;
    int generation_ = 0;  // loads so far; the movie's ready call names its load
};

}  // namespace vln::flash
