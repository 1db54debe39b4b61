#pragma once
// The Flash control: the surface of the Shockwave Flash control that the player uses, over a web
// page that plays the movie with Ruffle. The version it reports is the SWF version of its movie.
#include <QElapsedTimer>
#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace vln::flash {

class RufflePage;

class TShockwaveFlash : public QWidget {
    Q_OBJECT
public:
    explicit TShockwaveFlash(QWidget* parent = nullptr);
    ~TShockwaveFlash() override;

    // Keeps one page with Ruffle started for the next control (the start takes seconds), or
    // frees it. A control takes the kept page (warm or still warming up); its replacement starts
    // once that control's movie has shown its first frame.
    static void KeepWarmPage(bool keep);
    // The end of a program's run, while the application still exists: frees the kept page and
    // every page freed with deleteLater meanwhile. Web pages go before the web engine's profile,
    // which goes with the application; a page the engine tears down after its profile takes the
    // ending process down with it. A run that ends before its event loop (or after it, on a path
    // that never entered one) still holds the kept page, and no loop is left to free the others.
    static void FreeWebPages();
    // The kept page is warm: Ruffle's code compiled and the page idle.
    static bool WarmPageReady();
    // A page is kept, warm or still warming up.
    static bool HasWarmPage();
    // The longest a taken warm page waits for its replacement when the taker's movie shows no
    // first frame.
    static constexpr int kWarmReplacementLatestMs = 10000;

    // Properties, set before Movie as the player does.
    bool Menu = false;
    bool Loop = true;
    int ScaleMode = 0;   // 0 show all, 1 no border, 2 exact fit, 3 no scale
    int Quality = 1;     // 0 Low, 1 High, 2 Auto Low, 3 Auto High
    QString AllowScriptAccess = QStringLiteral("sameDomain");
    QString AllowNetworking;  // empty: not set (the movie may use the network)
    bool DisableLocalSecurity = false;

    // The movie file; setting it loads the movie. False (and LastError) when it is no movie.
    bool SetMovie(const QString& path);
    QString Movie() const { return movie_; }
    // The SWF version of the movie, as the control's version number (9 -> 0x90000); 0 before one.
    int FlashVersion() const { return version_ << 16; }
    QString LastError() const { return error_; }

    bool Playing() const { return playing_; }
    void SetPlaying(bool playing);
    void Play();
    void Stop();
    void Rewind();

    // The movie has run its first frame (root properties known, variables reachable).
    bool IsReady() const { return ready_; }
    // Properties of the root ("/" or ""): 8 _width, 9 _height, 5 _totalframes; 0 before ready.
    double TGetPropertyNum(const QString& target, int property);
    // Variables of the movie's root timeline (paths as the movie writes them). Values set
    // before the movie is ready are set when it is.
    void SetVariable(const QString& name, const QString& value);
    // Waits up to timeoutMs for the answer.
    QString GetVariable(const QString& name, int timeoutMs = 2000);
    // Calls a function that the movie exposed with ExternalInterface.addCallback; the request is
    // "<invoke name=...><arguments><string>...</string></arguments></invoke>".
    QString CallFunction(const QString& request, int timeoutMs = 2000);

    // What the control shows now, at its size: black before the movie's first frame, null when
    // the control has no area.
    QImage Grab();

    // A control that is not on screen yet (on a page made ready behind the one showing) still
    // plays its movie's first frame and keeps a picture of it, so that the page can come in with
    // the movie drawn. Drawn: that picture was taken (or could not be), or the movie failed.
    bool FirstFrameDrawn() const;
    // The picture of the first frame at the control's size; null while there is none.
    QImage FirstFramePicture() const;

    // Events: FSCommand (command, arguments) and external calls (the request, answered by the
    // handler's return value, the control's SetReturnValue).
    std::function<void(TShockwaveFlash&, const QString&, const QString&)> OnFSCommand;
    std::function<QString(TShockwaveFlash&, const QString&)> OnFlashCall;

signals:
    void movieReady();
    // The movie cannot be played: Ruffle's files are broken, it cannot read the movie, or it
    // stopped with an error. The control shows nothing of the movie then.
    void movieFailed(const QString& message);
    // The movie's bytes have been handed to the player (the step before its first frame).
    void movieFetched();
    // FirstFrameDrawn() has become true.
    void firstFrameDrawn();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void AttachPage(std::unique_ptr<RufflePage> page);
    QString OptionsJson() const;
    QVariant WaitForCall(const QString& name, const QStringList& args, int timeoutMs);
    // Lets the warm page this control took be replaced, after delayMs (once per take).
    void ReleaseWarmReplacement(int delayMs);
    // Puts the page's view into the control (it runs in a window of its own until then).
    void Dock();
    // Reads the first frame back from the page while it is not on screen yet; blankBefore: the
    // last read of the player's surface was blank.
    void TakeFirstFramePicture(int triesLeft, bool blankBefore = false);

    std::unique_ptr<RufflePage> page_;
    QString movie_;
    QString error_;
    int version_ = 0;
    bool playing_ = true;
    bool ready_ = false;
    bool pictureDone_ = false;  // the first frame's picture was taken, or cannot be (the movie failed)
    QImage firstFrame_;
    int loadSerial_ = 0;  // movies set so far: a late picture of a replaced one is dropped
    int pictureAsk_ = 0;  // asks for the first frame's picture so far: only the latest counts
    QElapsedTimer firstFrameWait_;  // since the movie's first frame ran
    int warmTake_ = 0;  // the hand-over this control took the warm page in; 0: none pending
    double rootWidth_ = 0, rootHeight_ = 0, totalFrames_ = 0;
    QList<std::pair<QString, QString>> pendingVariables_;
};

}  // namespace vln::flash
