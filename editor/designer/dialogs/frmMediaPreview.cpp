/*
 * Runs a modal dialog that plays a media file and, when editing is allowed, collects its volume,
 * fade and cue point settings. Execute fills the controls from the caller's settings and starts a
 * short timer; LoadTimer then builds the preview, whose players register themselves in MediaList,
 * and enables the controls that suit it. A repeating monitor moves the position sliders along with
 * playback and jumps back past the end mark. Tag, trackMuted_ and updating_ tell change handlers
 * that code, not the user, moved a control. OK copies the results back; closing releases the
 * players for good, so a form serves a single Execute.
 */
#include "editor/designer/dialogs/frmMediaPreview.h"

#include "core/controls/forms/DialogPlacement.h"
#include "core/controls/media/DisplayMedia.h"
#include "core/model/records/VorlaneProduct.h"
#include "editor/designer/controls/TimeSpinEdit.h"
#include "editor/designer/dialogs/changemediaform.h"
#include "editor/library/EditorSettings.h"
#include "editor/library/preview/PreviewDisplayItem.h"
#include "editor/library/select/EditingContext.h"
#include "editor/library/select/MediaSelector.h"
#include "platform/files/Paths.h"
#include "platform/media/MediaEngine.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QGridLayout>
#include <QImageReader>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Every change of the name restarts this wait, so typing a path does not load a file per letter.
constexpr int kPreviewLoadMs = 100;
// The first look at the position after loading comes sooner than the later ones, which follow at
// kMonitorMs.
constexpr int kMonitorFirstMs = 50;
constexpr int kMonitorMs = 100;
// After a seek by the user the monitor leaves the sliders alone for this long, so they do not jump
// back to a position read too early.
constexpr int kSeekQuietMs = 1000;
// The top of an unsigned 16-bit range: the volume slider's maximum and also the level used while
// volume control is off.
constexpr int kFullVolume = 65535;
// Also the dividing line when settings are opened: a fade time below it selects "Fast Fade".
constexpr int kSlowFadeMs = 2000;
constexpr int kFastFadeMs = 1000;

QSlider* PreviewSlider(QWidget* parent, int maximum)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(0, maximum);
    return slider;
}

QToolButton* PreviewSpeedButton(QWidget* parent, const QString& text)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

}  // namespace

TfrmMediaPreview::TfrmMediaPreview(QWidget* owner) : tVorlaneFrm(owner)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("Media Preview"));
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    // The window never grows, so opening the advanced panel takes its height from the preview
    // area.
    setFixedSize(776, 641);
    BuildForm();
    // Video previews draw the way the editor's settings ask.
    VMRWindowSwitch = EditorSettings().UseVMRWindow;
    // Dates the last seek two seconds back, beyond kSeekQuietMs, so the monitor may work at once.
    // At the very first call the clock gives about 2000, which makes this about 0.
    LastUserSeek = TickNow() - 2000;
}

// Covers a form destroyed without being closed; after a normal close the call returns at once.
TfrmMediaPreview::~TfrmMediaPreview()
{
    ReleaseMedia();
}

// The clock starts at the first call and is shared by all forms of this class. Its values mean
// something only when compared with each other.
qint64 TfrmMediaPreview::TickNow()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    // Never below 2000, so that "now - 2000" stays a tick.
    return clock.elapsed() + 2000;
}

// Creates the controls first and connects them last, so the ranges and states set on the way
// trigger no handler while members are still unset.
void TfrmMediaPreview::BuildForm()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    topBar_ = new QWidget(this);
    topBar_->setAutoFillBackground(true);
    topBar_->setBackgroundRole(QPalette::Button);
    auto* top = new QHBoxLayout(topBar_);
    top->setContentsMargins(4, 4, 4, 4);
    pnlPlay_ = new QWidget(topBar_);
    auto* play = new QHBoxLayout(pnlPlay_);
    play->setContentsMargins(0, 0, 0, 0);
    sbPlay_ = PreviewSpeedButton(pnlPlay_, QStringLiteral("Play"));
    sbPause_ = PreviewSpeedButton(pnlPlay_, QStringLiteral("Pause"));
    for (QToolButton* b : {sbPlay_, sbPause_}) {
        b->setCheckable(true);
        play->addWidget(b);
    }
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    group->addButton(sbPlay_);
    group->addButton(sbPause_);
    // Play and pause react to clicked, which setChecked does not emit, so this sets the look
    // alone.
    sbPause_->setChecked(true);
    pnlTrack_ = new QWidget(topBar_);
    auto* trackRow = new QHBoxLayout(pnlTrack_);
    trackRow->setContentsMargins(0, 0, 0, 0);
    // The ranges given to the position and mark sliders here last until LoadTimer puts the length
    // of the media in their place.
    track_ = PreviewSlider(pnlTrack_, 1000);
    track_->setSingleStep(10);
    track_->setPageStep(100);
    trackRow->addWidget(track_);
    btnAdvanced_ = new QPushButton(QStringLiteral("&Advanced >>"), topBar_);
    btnOK_ = new QPushButton(QStringLiteral("&OK"), topBar_);
    btnClose_ = new QPushButton(QStringLiteral("&Close"), topBar_);
    top->addWidget(pnlPlay_);
    top->addWidget(pnlTrack_, 1);
    // Without a position track the buttons keep their size at the right.
    top->addStretch(0);
    for (QPushButton* b : {btnAdvanced_, btnOK_, btnClose_})
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    top->addWidget(btnAdvanced_);
    top->addWidget(btnOK_);
    top->addWidget(btnClose_);
    column->addWidget(topBar_);

    pnlAdvanced_ = new QWidget(this);
    pnlAdvanced_->setAutoFillBackground(true);
    pnlAdvanced_->setBackgroundRole(QPalette::Button);
    auto* grid = new QGridLayout(pnlAdvanced_);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setVerticalSpacing(4);
    grid->addWidget(new QLabel(QStringLiteral("Media:"), pnlAdvanced_), 0, 0);
    fName_ = new QLineEdit(pnlAdvanced_);
    btnBrowse_ = new QPushButton(QStringLiteral("..."), pnlAdvanced_);
    btnBrowse_->setFixedWidth(30);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(fName_, 1);
    fileRow->addWidget(btnBrowse_);
    grid->addLayout(fileRow, 0, 1, 1, 4);

    cboVolume_ = new QCheckBox(QStringLiteral("Enable Volume Control"), pnlAdvanced_);
    lblSilent_ = new QLabel(QStringLiteral("Silent"), pnlAdvanced_);
    trackVol_ = PreviewSlider(pnlAdvanced_, kFullVolume);
    trackVol_->setPageStep(4096);
    lblLoud_ = new QLabel(QStringLiteral("Loud"), pnlAdvanced_);
    grid->addWidget(cboVolume_, 1, 0, 1, 2);
    // The slider's handle stops at its ends: the words beside it keep clear of it there.
    auto* volRow = new QHBoxLayout;
    volRow->setSpacing(10);
    volRow->addWidget(lblSilent_);
    volRow->addWidget(trackVol_, 1);
    volRow->addWidget(lblLoud_);
    grid->addLayout(volRow, 1, 2, 1, 3);

    cboFadeIn_ = new QCheckBox(QStringLiteral("Fade In"), pnlAdvanced_);
    cboFadeOut_ = new QCheckBox(QStringLiteral("Fade Out"), pnlAdvanced_);
    // Radio buttons with the same parent exclude each other by default, so these two need no
    // button group.
    rFadeSlow_ = new QRadioButton(QStringLiteral("Slow Fade"), pnlAdvanced_);
    rFadeFast_ = new QRadioButton(QStringLiteral("Fast Fade"), pnlAdvanced_);
    auto* fadeRow = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{cboFadeIn_, cboFadeOut_, rFadeSlow_, rFadeFast_})
        fadeRow->addWidget(w);
    fadeRow->addStretch(1);
    grid->addLayout(fadeRow, 2, 0, 1, 5);

    cboLimits_ = new QCheckBox(QStringLiteral("Enable Media Time Restrictions (Cue Points)"), pnlAdvanced_);
    grid->addWidget(cboLimits_, 3, 0, 1, 5);

    lblStart_ = PreviewSpeedButton(pnlAdvanced_, QStringLiteral("Start:"));
    trackTop_ = PreviewSlider(pnlAdvanced_, 10);
    tStart_ = new TTimeSpinEdit(pnlAdvanced_);
    goStart_ = new QPushButton(QStringLiteral("Go"), pnlAdvanced_);
    lblEnd_ = PreviewSpeedButton(pnlAdvanced_, QStringLiteral("End:"));
    trackBot_ = PreviewSlider(pnlAdvanced_, 10);
    tStop_ = new TTimeSpinEdit(pnlAdvanced_);
    goEnd_ = new QPushButton(QStringLiteral("Go"), pnlAdvanced_);
    const std::tuple<QToolButton*, QSlider*, TTimeSpinEdit*, QPushButton*> rows[] = {
        {lblStart_, trackTop_, tStart_, goStart_}, {lblEnd_, trackBot_, tStop_, goEnd_}};
    // Rows 0 to 3 are taken. The loop fills 4 and 5 and leaves row at 6, which the position line
    // below it uses.
    int row = 4;
    for (const auto& [label, slider, spin, go] : rows) {
        label->setMinimumWidth(50);
        spin->setFixedWidth(110);
        go->setFixedWidth(40);
        grid->addWidget(label, row, 0);
        grid->addWidget(slider, row, 1, 1, 2);
        grid->addWidget(spin, row, 3);
        grid->addWidget(go, row, 4);
        ++row;
    }
    // Shows the position in steps of 100, a coarser scale than track_. It stays disabled because
    // it follows playback and is not meant to be dragged.
    track2_ = PreviewSlider(pnlAdvanced_, 10);
    track2_->setEnabled(false);
    // Never shown: TrackChanged uses it to turn a position into the text of the label.
    currentTime_ = new TTimeSpinEdit(pnlAdvanced_);
    currentTime_->hide();
    lblCurrentTime_ = new QLabel(QStringLiteral("00:00:00.000"), pnlAdvanced_);
    grid->addWidget(track2_, row, 1, 1, 2);
    grid->addWidget(lblCurrentTime_, row, 3, 1, 2);
    grid->setColumnStretch(2, 1);
    pnlAdvanced_->hide();
    column->addWidget(pnlAdvanced_);

    // The item is built at this area's size.
    mainArea_ = new QWidget(this);
    mainArea_->setObjectName(QStringLiteral("pnlMainArea"));
    mainArea_->installEventFilter(this);
    column->addWidget(mainArea_, 1);

    load_ = new QTimer(this);
    load_->setSingleShot(true);
    load_->setInterval(kPreviewLoadMs);
    trackMonitor_ = new QTimer(this);
    trackMonitor_->setInterval(kMonitorFirstMs);

    connect(load_, &QTimer::timeout, this, &TfrmMediaPreview::LoadTimer);
    connect(trackMonitor_, &QTimer::timeout, this, &TfrmMediaPreview::TrackMonitorTimer);
    // Starting a running timer begins its wait again, so loading happens after the last change,
    // not after the first.
    connect(fName_, &QLineEdit::textChanged, this, [this] { load_->start(kPreviewLoadMs); });
    connect(sbPlay_, &QToolButton::clicked, this, [this] {
        for (tPageMedia* m : MediaList)
            PlayDisplayMedia(m);
    });
    connect(sbPause_, &QToolButton::clicked, this, [this] {
        for (tPageMedia* m : MediaList)
            PauseDisplayMedia(m, true);
    });
    connect(track_, &QSlider::valueChanged, this, &TfrmMediaPreview::TrackChanged);
    connect(btnAdvanced_, &QPushButton::clicked, this, &TfrmMediaPreview::btnAdvancedClick);
    connect(btnBrowse_, &QPushButton::clicked, this, &TfrmMediaPreview::btnBrowseClick);
    // Unlike clicked, valueChanged also fires when Execute sets the slider; ApplyVolume then
    // returns because no media is loaded yet.
    connect(trackVol_, &QSlider::valueChanged, this, &TfrmMediaPreview::ApplyVolume);
    connect(cboVolume_, &QCheckBox::clicked, this, [this] {
        EnableControls();
        ApplyVolume();
    });
    for (QCheckBox* box : {cboFadeIn_, cboFadeOut_, cboLimits_})
        connect(box, &QCheckBox::clicked, this, &TfrmMediaPreview::EnableControls);
    connect(goStart_, &QPushButton::clicked, this, &TfrmMediaPreview::GoStartClick);
    connect(goEnd_, &QPushButton::clicked, this, &TfrmMediaPreview::GoEndClick);
    // The "Start:" and "End:" buttons mark the current position. The value passes through the
    // slider's handler, so it obeys the same no-crossing rule as a dragged mark.
    connect(lblStart_, &QToolButton::clicked, this, [this] { trackTop_->setValue(track_->value()); });
    connect(lblEnd_, &QToolButton::clicked, this, [this] { trackBot_->setValue(track_->value()); });
    connect(trackTop_, &QSlider::valueChanged, this, &TfrmMediaPreview::TrackTopChanged);
    connect(trackBot_, &QSlider::valueChanged, this, &TfrmMediaPreview::TrackBotChanged);
    const std::pair<TTimeSpinEdit*, QSlider*> marks[] = {{tStart_, trackTop_}, {tStop_, trackBot_}};
    for (const auto& [spin, slider] : marks) {
        // Tag breaks the circle in which field and slider would keep setting each other. With Tag
        // raised the slider's handler stores nothing, so the mark is stored here, read from the
        // slider after its limits applied. With the end at 6000, a typed start of 9000 leaves 9000
        // in the field but 6000 in the slider and in settings_.
        spin->OnChange = [this, spin = spin, slider = slider](QObject*) {
            if (Tag)
                return;
            ++Tag;
            slider->setValue(spin->Time());
            --Tag;
            // A typed mark is the one playback keeps to, as far as its track lets it go.
            (slider == trackTop_ ? settings_.cueStart : settings_.cueStop) = slider->value();
        };
    }
    connect(btnOK_, &QPushButton::clicked, this, [this] { CloseWith(mrOk); });
    connect(btnClose_, &QPushButton::clicked, this, [this] { CloseWith(mrCancel); });
}

// Returns an invalid size when the file is absent, is of another kind or reports no dimensions;
// PreviewRect then uses the whole area.
QSize TfrmMediaPreview::MediaPictureSize(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return {};
    switch (MediaKindOfFile(path)) {
    case 1:
    case 9: {
        // The reader gets the size without decoding the picture, which keeps large files quick.
        QImageReader reader(path);
        reader.setAutoTransform(true);
        return reader.size();
    }
    case 3:
    case 5:
    case 10: {
        int w = 0, h = 0;
        qint64 length = 0;
        // The probe must run first, since it fills w and h; the && order guarantees that.
        return platform::ProbeMedia(path, w, h, length) && w > 0 && h > 0 ? QSize(w, h) : QSize();
    }
    default:
        return {};
    }
}

// Small pictures are enlarged as well. In an area of 776 x 600, a 1920 x 1080 video is limited by
// the width: 776 * 1080 / 1920 gives 436, and the top margin is (600 - 436) / 2 = 82.
QRect TfrmMediaPreview::PreviewRect() const
{
    const QRect area = mainArea_->rect();
    if (!naturalSize_.isValid() || naturalSize_.isEmpty() || area.isEmpty())
        return area;
    // The picture keeps its own shape: as large as the area lets it be, in the middle of it.
    const QSize fitted = naturalSize_.scaled(area.size(), Qt::KeepAspectRatio);
    return QRect(QPoint((area.width() - fitted.width()) / 2, (area.height() - fitted.height()) / 2), fitted);
}

void TfrmMediaPreview::FitPreview()
{
    QWidget* panel = itemPanel_.data();
    if (!panel)
        return;
    // The old rectangle has to be taken before the panel is resized, as it tells which children
    // filled the panel. Both it and a child's geometry count from the panel's corner, so they
    // compare directly; children of another size keep their place.
    const QRect before = panel->rect();
    const QRect shown = PreviewRect();
    panel->setGeometry(shown);
    // The controls that filled the item (a video's window) fill it again.
    for (QWidget* child : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->geometry() == before)
            child->setGeometry(QRect(QPoint(0, 0), shown.size()));
}

bool TfrmMediaPreview::eventFilter(QObject* watched, QEvent* event)
{
    // The area shrinks and grows with the advanced panel: the preview stays inside it.
    if (watched == mainArea_ && event->type() == QEvent::Resize)
        FitPreview();
    // The event is passed on in any case, so the area still handles its own resize.
    return tVorlaneFrm::eventFilter(watched, event);
}

// The pointer is kept as it is and dropped in ReleasePreview. Order matters: the first control
// registered is the one that the position track, seeking and volume work on.
void TfrmMediaPreview::RegisterMediaControl(tPageMedia* control)
{
    MediaList.push_back(control);
}

// Held through a QPointer, because the object may be destroyed along with another one before
// ReleasePreview reaches it.
void TfrmMediaPreview::RegisterOwnedObject(QObject* object)
{
    ownedObjects_.emplace_back(object);
}

QString TfrmMediaPreview::BrowseExtensions()
{
    // The same kinds as a media row of "Change Media": plug-ins are items of their own kind.
    return TfrmChangeMedia::MediaRowExtensions();
}

// Returns true on OK, and fileName and settings are written in that case alone. Tag stays raised
// while the controls are filled, so their handlers do not take the loading of values for edits.
bool TfrmMediaPreview::Execute(const QString& mediaFolder, QString& fileName, bool editable, tMediaSettings& settings)
{
    ++Tag;
    btnAdvanced_->setVisible(editable);
    btnAdvanced_->setEnabled(editable);
    btnOK_->setVisible(editable);
    btnOK_->setEnabled(editable);
    btnOK_->setDefault(editable);
    btnClose_->setText(editable ? QStringLiteral("&Cancel") : QStringLiteral("&Close"));
    btnClose_->setDefault(!editable);
    settings_ = settings;
    mediaFolder_ = mediaFolder;
    // Either kind of slash counts as an ending; an empty folder stays empty and does not turn into
    // a root path.
    if (!mediaFolder_.isEmpty() && !mediaFolder_.endsWith(u'/') && !mediaFolder_.endsWith(u'\\'))
        mediaFolder_ += u'/';
    fName_->setText(fileName);
    // setText emits nothing when the text is unchanged, as with an empty name, so the timer is
    // also started here.
    load_->start(kPreviewLoadMs);
    cboVolume_->setChecked(settings_.volumeControlOn);
    // The volume is stored in signed 16 bits but means 0 to 65535. The cast turns a stored -1 into
    // 65535; on OK the reverse turns 40000 into -25536.
    trackVol_->setValue(quint16(settings_.volume));
    cboFadeIn_->setChecked(settings_.fadeIn);
    cboFadeOut_->setChecked(settings_.fadeOut);
    cboLimits_->setChecked(settings_.cuePointsOn);
    tStart_->SetTime(settings_.cueStart);
    tStop_->SetTime(settings_.cueStop);
    (settings_.fadeTime < kSlowFadeMs ? rFadeFast_ : rFadeSlow_)->setChecked(true);
    // Settings already in use open the advanced panel at once, so that they are not overlooked.
    if ((settings_.cuePointsOn || settings_.volumeControlOn) && editable)
        btnAdvancedClick();
    --Tag;
    // The load timer fires inside this call, which runs the event loop. The players are gone when
    // it returns, but the controls still hold what the user chose.
    const bool ok = ShowModal() == mrOk;
    trackMonitor_->stop();
    if (ok) {
        fileName = fName_->text();
        settings_.volumeControlOn = cboVolume_->isChecked();
        settings_.volume = qint16(quint16(trackVol_->value()));
        settings_.fadeIn = cboFadeIn_->isChecked();
        settings_.fadeOut = cboFadeOut_->isChecked();
        settings_.cuePointsOn = cboLimits_->isChecked();
        // Typed marks can cross; a start after the end would cue nothing.
        settings_.cueStart = std::min(tStart_->Time(), tStop_->Time());
        settings_.cueStop = tStop_->Time();
        // Other fade times are not kept: 1500 opens as fast and comes back as 1000, while 3000
        // opens as slow and comes back as 2000.
        settings_.fadeTime = rFadeFast_->isChecked() ? kFastFadeMs : kSlowFadeMs;
        // settings_ began as a copy of the caller's values, so fields without a control here
        // return unchanged.
        settings = settings_;
    }
    ReleaseMedia();
    return ok;
}

int TfrmMediaPreview::ShowModal()
{
    // Closing from the title bar sets no result, so the zero remains and is reported as mrCancel.
    modalResult_ = 0;
    PlaceDialog(this, poScreenCenter);
    show();
    raise();
    activateWindow();
    QEventLoop loop;
    // closeEvent ends the loop through this pointer. The loop lives on the stack, so the pointer
    // is cleared before this method returns.
    modalLoop_ = &loop;
    // If the form was closed while it was being shown, the quit came before the loop started and
    // had no effect; running the loop then would never end.
    if (isVisible())
        loop.exec();
    modalLoop_ = nullptr;
    return modalResult_ == mrOk ? mrOk : mrCancel;
}

void TfrmMediaPreview::CloseWith(int result)
{
    // The result is set before closing because ShowModal reads it as soon as the loop ends.
    modalResult_ = result;
    close();
}

void TfrmMediaPreview::closeEvent(QCloseEvent* event)
{
    // The players stop while their windows still exist; the loop is told to quit last, so Execute
    // continues with the media already released.
    ReleaseMedia();
    tVorlaneFrm::closeEvent(event);
    if (modalLoop_)
        modalLoop_->quit();
}

void TfrmMediaPreview::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        CloseWith(mrCancel);
        return;
    }
    // Without editing the OK button is hidden, so Enter presses Close instead.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        (btnOK_->isVisible() ? btnOK_ : btnClose_)->click();
        return;
    }
    tVorlaneFrm::keyPressEvent(event);
}

// Used both between two previews and at the end. The first pass stops all the media before the
// second pass, with both flags set, starts on the first one.
void TfrmMediaPreview::ReleasePreview()
{
    for (tPageMedia* m : MediaList)
        StopDisplayMedia(m, false, false);
    for (tPageMedia* m : MediaList)
        StopDisplayMedia(m, true, true);
    // The list is emptied before the controls are freed, so nothing can reach a freed player
    // through it.
    MediaList.clear();
    // Freeing a medium frees its control; the item panel may be one of them.
    FreeMediaControls(true);
    // Deleting one object can destroy a later one in the list, such as its child; the QPointer is
    // then null and the entry is skipped.
    for (QPointer<QObject>& object : ownedObjects_)
        if (object)
            delete object.data();
    ownedObjects_.clear();
    delete itemPanel_.data();
    itemPanel_ = nullptr;
}

// Closing, the end of Execute and the destructor all come here, and released_ lets the first
// through. Tag and trackMuted_ are left raised, so late signals from the controls change nothing,
// and LoadTimer refuses to load again.
void TfrmMediaPreview::ReleaseMedia()
{
    if (released_)
        return;
    released_ = true;
    trackMuted_ = true;
    ++Tag;
    // Both timers stop before the players go, since their handlers work on MediaList.
    load_->stop();
    trackMonitor_->stop();
    ReleasePreview();
}

void TfrmMediaPreview::LoadTimer()
{
    load_->stop();
    if (released_)
        return;
    // Set after the early return above, so that each override is matched by the restore at the
    // end.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // PreviewRect reads naturalSize_, so the size must be known before the rectangle is asked for.
    naturalSize_ = MediaPictureSize(platform::ResolveFileName(mediaFolder_, fName_->text()));
    const QRect shown = PreviewRect();
    tVorlaneProduct page(nullptr);
    page.width = width();
    page.height = height();
    auto item = std::make_unique<tDisplayItem>();
    item->SetItemType(itMedia);
    item->SetMediaFileName(fName_->text());
    item->x = 0;
    item->y = 0;
    // The item is given the fitted size, so it is built in the picture's proportions from the
    // start.
    item->w = shown.width();
    item->h = shown.height();
    item->loopCount = 0;
    item->name = fName_->text();
    page.AddItem(std::move(item));

    // The old preview goes before the new one loads, because both register in the same MediaList.
    // Play and track stay hidden until a medium with a length turns up.
    trackMonitor_->stop();
    pnlPlay_->hide();
    pnlTrack_->hide();
    ReleasePreview();

    // A name from the item or typed by the user stays under the media folder.
    QWidget* panel = LoadPreviewDisplayItem(page, 0, *this, 0, mediaFolder_, true, nullptr, mainArea_);
    if (panel) {
        itemPanel_ = panel;
        // Giving a widget a new parent hides it, hence the show() that follows.
        panel->setParent(mainArea_);
        panel->setGeometry(shown);
        panel->show();
        // Off by default: a still picture has no timeline, so neither cue points nor volume apply
        // until the loop finds a length above 1.
        cboLimits_->setEnabled(false);
        cboVolume_->setEnabled(false);
        for (tPageMedia* m : MediaList) {
            const qint64 length = GetDisplayMediaLength(m);
            if (length <= 1)
                continue;
            // The length is 64 bits wide but sliders take int, so longer ones are cut to
            // 2147483647.
            const int max = int(std::min<qint64>(length, INT32_MAX));
            // The limits and marks change one at a time. updating_ stops the handlers from pulling
            // one mark to the other halfway, trackMuted_ stops the track from seeking, and Tag
            // protects settings_: if the old end mark was 90000 and the new file is 60000 long,
            // lowering the maximum moves the slider, which would otherwise overwrite the stored
            // mark.
            updating_ = true;
            ++Tag;
            trackMuted_ = true;
            track_->setMaximum(max);
            track_->setValue(0);
            track2_->setMaximum(max / 100);
            track2_->setValue(0);
            trackTop_->setMaximum(max);
            trackBot_->setMaximum(max);
            tStart_->MaxValue = max;
            tStop_->MaxValue = max;
            trackBot_->setValue(settings_.cueStop);
            trackTop_->setValue(settings_.cueStart);
            trackMuted_ = false;
            --Tag;
            updating_ = false;
            pnlPlay_->show();
            pnlTrack_->show();
            trackMonitor_->start(kMonitorFirstMs);
            cboLimits_->setEnabled(true);
            cboVolume_->setEnabled(true);
            if (settings_.cuePointsOn)
                SetDisplayMediaPosition(m, settings_.cueStart);
        }
        ApplyVolume();
        // Comes after the loop because it asks whether the two check boxes are enabled.
        EnableControls();
    }
    // track2_ counts in hundreds, so a mark at 12300 becomes 123.
    SetTrack2Selection(settings_.cueStart / 100, settings_.cueStop / 100);
    QApplication::restoreOverrideCursor();
}

void TfrmMediaPreview::TrackMonitorTimer()
{
    // The timer keeps running here, so the check is simply repeated at the next tick.
    if (trackMuted_ || Tag || TickNow() - LastUserSeek < kSeekQuietMs)
        return;
    trackMonitor_->setInterval(0);
    // Stopped while working and started again at the end, so that ticks cannot pile up or nest.
    trackMonitor_->stop();
    if (!MediaList.empty()) {
        // Moving the track from here must not count as a seek, even if the user happens to hold
        // the mouse button.
        trackMuted_ = true;
        tPageMedia* first = MediaList.front();
        qint64 position = GetDisplayMediaPosition(first);
        // Playback loops between the marks: with start 2000 and end 6000, a position of 6040 goes
        // back to 2000. The end itself still plays, as the comparison is strict.
        if (cboLimits_->isChecked() && qint64(settings_.cueStop) < position) {
            SetDisplayMediaPosition(first, settings_.cueStart);
            position = settings_.cueStart;
        }
        track_->setValue(int(std::min<qint64>(position, INT32_MAX)));
        track2_->setValue(int(position / 100));
        trackMuted_ = false;
    }
    // A form released in the meantime must not get its timer back.
    if (!released_)
        trackMonitor_->start(kMonitorMs);
}

// The time label is updated first, before the mute check, so it follows playback as well as the
// user.
void TfrmMediaPreview::TrackChanged()
{
    currentTime_->SetTime(track_->value());
    lblCurrentTime_->setText(currentTime_->TimeString());
    if (trackMuted_)
        return;
    const Qt::MouseButtons buttons = QApplication::mouseButtons();
    // A held left button covers a press on the groove, where the handle itself is not down. The
    // time is noted so that the monitor stays quiet for a while.
    if (track_->isSliderDown() || (buttons & Qt::LeftButton)) {
        LastUserSeek = TickNow();
        SeekFirst(track_->value());
    }
}

// Does nothing while no media is loaded, for example for a name that did not load.
void TfrmMediaPreview::SeekFirst(qint64 position)
{
    if (!MediaList.empty())
        SetDisplayMediaPosition(MediaList.front(), position);
}

void TfrmMediaPreview::btnAdvancedClick()
{
    // A child is not visible before its window is, so the call from Execute, made before showing,
    // opens the panel.
    const bool open = !pnlAdvanced_->isVisible();
    pnlAdvanced_->setVisible(open);
    btnAdvanced_->setText(open ? QStringLiteral("&Advanced <<") : QStringLiteral("&Advanced >>"));
}

void TfrmMediaPreview::btnBrowseClick()
{
    TMediaSelector selector(this);
    selector.ChosenFile = fName_->text();
    // Setting the new name starts the load timer through textChanged; a cancelled choice leaves
    // name and preview alone.
    if (selector.ExecuteInFolder(mediaFolder_, QStringLiteral("Select New Media"), false, false, BrowseExtensions()))
        fName_->setText(selector.ChosenFile);
}

// With volume control off the slider's value is ignored and the media plays at full volume.
void TfrmMediaPreview::ApplyVolume()
{
    if (MediaList.empty())
        return;
    SetDisplayMediaVolume(MediaList.front(), cboVolume_->isChecked() ? trackVol_->value() : kFullVolume);
}

// Does nothing while Tag is raised, so Execute's filling of the controls leaves this to the call
// at the end of LoadTimer.
void TfrmMediaPreview::EnableControls()
{
    if (Tag)
        return;
    // A check mark alone is not enough: LoadTimer disables the box for items without a length, and
    // its dependants must then be off too.
    const bool volume = cboVolume_->isChecked() && cboVolume_->isEnabled();
    for (QWidget* w : std::initializer_list<QWidget*>{lblSilent_, lblLoud_, trackVol_, cboFadeIn_, cboFadeOut_})
        w->setEnabled(volume);
    // The speed choice needs volume control and at least one of the two fades.
    const bool fades = volume && (cboFadeIn_->isChecked() || cboFadeOut_->isChecked());
    rFadeSlow_->setEnabled(fades);
    rFadeFast_->setEnabled(fades);
    const bool limits = cboLimits_->isEnabled() && cboLimits_->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{lblStart_, lblEnd_, trackTop_, trackBot_, tStart_, tStop_, goStart_,
                                                      goEnd_, lblCurrentTime_})
        w->setEnabled(limits);
}

void TfrmMediaPreview::GoStartClick()
{
    track_->setValue(tStart_->Time());
    // By the time a click is reported the mouse button is up, so moving the track does not seek;
    // the seek has to be made here.
    SeekFirst(tStart_->Time());
}

void TfrmMediaPreview::GoEndClick()
{
    track_->setValue(tStop_->Time());
    // The jump can put playback at the end mark; once it runs past that, the monitor returns it to
    // the start if restrictions are on.
    SeekFirst(tStop_->Time());
}

// Both values are in the unit of track2_, a hundredth of the mark sliders'. A handler that moves
// one mark passes the other's stored value back in.
void TfrmMediaPreview::SetTrack2Selection(int start, int end)
{
    track2SelStart_ = start;
    track2SelEnd_ = end;
}

void TfrmMediaPreview::TrackTopChanged()
{
    if (!updating_) {
        // With the end at 6000, a start dragged to 9000 is set to 6000, and the nested call stores
        // that value. Equal marks are allowed.
        if (trackTop_->value() > trackBot_->value()) {
            trackTop_->setValue(trackBot_->value());
            return;  // the pulled-back value comes through here again
        }
        SetTrack2Selection(trackTop_->value() / 100, track2SelEnd_);
    }
    if (!Tag) {
        settings_.cueStart = trackTop_->value();
        // Raised so that the field's OnChange returns at once instead of setting this slider
        // again.
        ++Tag;
        tStart_->SetTime(trackTop_->value());
        --Tag;
    }
}

// The mirror of TrackTopChanged: with the start at 2000, an end dragged to 1500 goes back to 2000,
// so the mark being moved gives way and the other one stays.
void TfrmMediaPreview::TrackBotChanged()
{
    if (!updating_) {
        if (trackBot_->value() < trackTop_->value()) {
            trackBot_->setValue(trackTop_->value());
            return;
        }
        SetTrack2Selection(track2SelStart_, trackBot_->value() / 100);
    }
    // While Tag is raised the change came from the time field or from loading, and whoever raised
    // it looks after settings_.
    if (!Tag) {
        settings_.cueStop = trackBot_->value();
        ++Tag;
        tStop_->SetTime(trackBot_->value());
        --Tag;
    }
}
