/*
 * Runs the dialog that edits one project record. The first showing copies the record into the
 * controls with tag_ at 1, which keeps the change handlers quiet; afterwards MRootChange copies
 * the controls back into project_ at each edit, while the size limit has its own handlers. So
 * project_ must be set before the dialog is shown, and it holds the edits before OK is pressed. OK
 * settles the size limit, refuses the reserved name and closes with mrOk. Meanwhile a message
 * window answers helper programs from the folder boxes as they stand.
 */
#include "editor/library/project/ProjED.h"

#include "core/controls/forms/TextBoxTab.h"
#include "core/controls/dialogs/DialogButtons.h"
#include "core/controls/dialogs/PleaseWaitForm.h"
#include "core/model/records/UserSettings.h"
#include "core/model/records/VorlaneProject.h"
#include "editor/library/EditorSettings.h"
#include "editor/library/VLNInformationExtractor.h"
#include "editor/library/dialogs/frmCustom.h"
#include "editor/library/pagelist/ChoosePageScript.h"
#include "editor/library/project/ProjectAnalysis.h"
#include "editor/library/project/ProjectHelpers.h"
#include "platform/gui/MessageBox.h"
#include "platform/files/Paths.h"
#include "platform/process/Process.h"
#include "platform/gui/SystemColors.h"
#include "platform/win/Atoms.h"
#include "platform/win/Messages.h"
#include "platform/win/MessageWindow.h"
#include "scripts/DurationCalculator.h"
#include "text/ProjectRecord.h"
#include "platform/gui/OpenUrl.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <limits>

namespace {

constexpr win::UINT kProjectQueryMessage = win::WM_USER + 55;  // 1079
constexpr int kHelperRowHeight = 36;
// btnOKClick compares the trimmed name with this without regard to case.
const QString kReservedName = QStringLiteral("Default Project");
// A project with this guid gets a disabled name box, and btnOKClick skips the reserved-name test
// for a disabled box, so the default project can still be closed with OK.
const QString kProtectedGuid = QStringLiteral("0-0-0-0-0-0-0-0-0-0-0-0-0");

// "Name|*.a;*.b|All Files|*.*" as a file dialog's filter list.
QString ProjEdFilter(const QString& pairs)
{
    // "WAVE Files|*.wav|All Files|*.*" splits into four parts and comes out as "WAVE Files
    // (*.wav);;All Files (*)".
    const QStringList parts = pairs.split(u'|');
    QStringList filters;
    // Names sit at even places with their patterns after them; the bound leaves out a last name
    // that has no pattern.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        // A plain "*" also matches names without a dot, which are common outside Windows. Only a
        // part that is exactly "*.*" is changed.
        if (patterns == QLatin1String("*.*"))
            patterns = QStringLiteral("*");
        filters << parts[i] + QStringLiteral(" (") + patterns + u')';
    }
    return filters.join(QStringLiteral(";;"));
}

QColor ProjEdColour(platform::TColor colour)
{
    // The result carries red in its low byte and blue in its third, the reverse of the usual
    // RRGGBB order: 0xFF8000 gives red 0, green 128, blue 255.
    const uint32_t rgb = platform::ColorToRGB(colour);
    return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
}

// A value box and its time look editable exactly while their choice uses them.
void ProjEdSetLive(QWidget* widget, bool live, bool coloured)
{
    // Labels and buttons are passed with coloured false and stop after this, since the toolkit
    // greys them by itself.
    widget->setEnabled(live);
    if (!coloured)
        return;
    QPalette palette = widget->palette();
    const QColor base = ProjEdColour(live ? platform::clWindow : platform::clBtnFace);
    // All three groups get the same colour because the widget changes group as it is enabled or
    // disabled and as its window gains or loses focus; a group left out would show the old ground.
    palette.setColor(QPalette::Active, QPalette::Base, base);
    palette.setColor(QPalette::Inactive, QPalette::Base, base);
    palette.setColor(QPalette::Disabled, QPalette::Base, base);
    widget->setPalette(palette);
}

QSpinBox* ProjEdSpin(int minimum, int maximum, QWidget* parent)
{
    auto* spin = new QSpinBox(parent);
    // A spin box pulls a value set from code into this range without a word, so what is read back
    // can differ from what was set. FormShow ends with a run of MRootChange that stores the shown
    // value.
    spin->setRange(minimum, maximum);
    spin->setAccelerated(true);
    return spin;
}

QPushButton* ProjEdDots(QWidget* parent)
{
    auto* button = new QPushButton(QStringLiteral("..."), parent);
    button->setFixedWidth(28);
    return button;
}

// Three fifths of the text colour and two of the ground: black on white gives a grey of 102
// (about 5.7:1).
QColor ProjEdQuietText(const QColor& text, const QColor& ground)
{
    // The weights add up to five, so the result stays between the two inputs and within 0 to 255.
    // White on black gives (3 * 255 + 0) / 5 = 153.
    const auto mix = [](int t, int g) { return (3 * t + 2 * g) / 5; };
    return QColor(mix(text.red(), ground.red()), mix(text.green(), ground.green()), mix(text.blue(), ground.blue()));
}

// Each helper on two lines beside its icon: title and version, then the description.
class ProjEdHelperDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // The height must agree with the offsets in paint: 2 above, two lines of 16 or an icon of
        // 32, and 2 below make 36.
        return {option.rect.width(), kHelperRowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The item text is three fields parted by character 1: file name, one mark character
        // followed by the description, and version. "clock", "?Shows the time" and "2.0" draw as a
        // title, "Shows the time" and "2.0". The mark is dropped here and read by
        // btnHelperSettingsClick. A missing field comes back empty from value() and draws nothing.
        const QStringList parts = index.data(Qt::DisplayRole).toString().split(QChar(1));
        const QString fileName = parts.value(0);
        const QString description = parts.value(1).mid(1);
        const QString version = parts.value(2);
        const bool selected = option.state & QStyle::State_Selected;
        // The painter is shared by all the rows, so the pen and font changed below are put back by
        // the restore at the end.
        painter->save();
        const QRect r = option.rect;
        painter->fillRect(r, selected ? option.palette.highlight() : option.palette.base());
        const QPixmap icon = index.data(Qt::DecorationRole).value<QPixmap>();
        // A row without an icon keeps the same text indent, so the titles stay in line.
        if (!icon.isNull())
            painter->drawPixmap(QRect(r.left() + 2, r.top() + 2, 32, 32), icon);
        painter->setPen(selected ? option.palette.highlightedText().color() : option.palette.text().color());
        // Text starts 38 in, past the 2 + 32 of the icon and a gap of 4, and ends 2 before the
        // right edge: a row 300 wide leaves 260.
        const QRect line1(r.left() + 38, r.top() + 2, r.width() - 40, 16);
        QFont bold = option.font;
        bold.setBold(true);
        painter->setFont(bold);
        painter->drawText(line1, Qt::AlignLeft | Qt::AlignVCenter, TidyName(fileName, true));
        painter->setFont(option.font);
        // The version and the description are quieter than the title, yet read as well as
        // ordinary text must (4.5:1 and more on the list's ground): the text colour taken a
        // little towards the ground, never the pale grey of disabled text.
        if (!selected)
            painter->setPen(ProjEdQuietText(option.palette.text().color(), option.palette.base().color()));
        // The version shares the title's line at its right end; the added space holds it off the
        // edge.
        painter->drawText(line1, Qt::AlignRight | Qt::AlignVCenter, version + u' ');
        const QRect line2(r.left() + 38, r.top() + 18, r.width() - 40, 16);
        // The description is cut to fit using the metrics of the painter's current font, so the
        // normal font has to be back in place before this call.
        painter->drawText(line2, Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(description, Qt::ElideRight, line2.width()));
        painter->restore();
    }
};

}  // namespace

// Answers helpers as a running player's control window would: atoms for the text queries, and the
// project record, built from the folder edits as they are typed, for wParam 7.
class TProjectEditor::TMainControl : public win::MessageWindow {
public:
    // The window keeps a reference to the editor and reads its folder boxes when asked, so it must
    // not outlive the editor.
    explicit TMainControl(TProjectEditor& editor)
        : win::MessageWindow(QStringLiteral("TMainControl"), QStringLiteral("Vorlane Control Screen"), true),
          editor_(editor)
    {
    }
    ~TMainControl() override
    {
        SetCaption(QString());  // no longer found by its caption while it goes
    }

protected:
    win::LRESULT WndProc(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) override
    {
        // Everything but the one query message goes to the base class, which keeps ordinary window
        // handling working.
        if (msg != kProjectQueryMessage)
            return win::MessageWindow::WndProc(msg, wParam, lParam);
        // An atom is 16 bits wide, so only the low word of lParam is taken. It has meaning for
        // queries 1 to 3 alone.
        const auto atom = win::ATOM(lParam & 0xFFFF);
        switch (wParam) {
        case 1:
            // The atom that came with the question is released on this side, and the answer goes
            // back as a new atom in the message result.
            win::GlobalDeleteAtom(atom);
            return win::LRESULT(win::GlobalAddAtom(QString()));
        // These two carry an atom but want no answer; releasing it is all that is done, or the
        // global atom table would keep it.
        case 2:
        case 3:
            win::GlobalDeleteAtom(atom);
            return 0;
        // This query brings no atom, so there is nothing to release before answering.
        case 6:
            return win::LRESULT(win::GlobalAddAtom(QString()));
        // Here lParam is the window handle of the asker, not an atom, and is used whole. The
        // record goes back as a WM_COPYDATA message, and the result of the query itself is 0.
        case 7: {
            QByteArray record = editor_.ProjectRecord();
            win::COPYDATASTRUCT data{0, win::DWORD(record.size()), record.data()};
            // SendMessage returns after the receiver has handled the message, so the local byte
            // array lives long enough. A posted message would leave the receiver with a pointer to
            // freed memory.
            win::SendMessage(win::HWND(lParam), win::WM_COPYDATA, Handle(), win::LPARAM(&data));
            return 0;
        }
        default:
            return 0;
        }
    }

private:
    TProjectEditor& editor_;
};

TProjectEditor::TProjectEditor(QWidget* owner) : TVorlaneForm(owner)
{
    setWindowTitle(QStringLiteral("Project Editor"));
    SetHeaderCaption(QStringLiteral("Project Settings"));
    // Over the window it was opened from and whole on the screen, frame and all: left to the
    // toolkit, a frameless owner made it guess the frame and put the title bar above the screen.
    SetPosition(poMainFormCenter);

    auto* layout = new QVBoxLayout(Body());
    Pages = new QTabWidget(Body());
    layout->addWidget(Pages);
    // The order matters beyond looks: HideSetupTabs hides the last two by their index, 2 and 3.
    const char* titles[] = {"Project Options", "Project Folders", "Screens and Pages", "Helper Configuration"};
    QWidget* tabs[4];
    for (int i = 0; i < 4; ++i) {
        tabs[i] = new QWidget(Pages);
        Pages->addTab(tabs[i], QString::fromLatin1(titles[i]));
    }
    BuildProjectOptions(tabs[0]);
    BuildProjectFolders(tabs[1]);
    BuildScreensAndPages(tabs[2]);
    BuildHelpers(tabs[3]);

    auto* bottom = new QHBoxLayout();
    btnIntegrity = new QPushButton(QStringLiteral("Integrity Checker..."), Body());
    bottom->addWidget(btnIntegrity);
    bottom->addStretch(1);
    // Ok runs btnOKClick, which closes the dialog itself when the name is accepted, so a refusal
    // can keep it open.
    const tOkCancelButtons okCancel =
        AddOkCancelButtons(bottom, Body(), this, [this] { btnOKClick(); }, mrCancel, QStringLiteral("&Ok"));
    btnOK = okCancel.ok;
    btnCancel = okCancel.cancel;
    layout->addLayout(bottom);

    // Stays hidden; ShowProjectSize hands it to the project analysis as its host.
    HostPanel = new QWidget(Body());
    HostPanel->hide();
    // FormShow starts this timer instead of counting the size directly, so the count begins from
    // the event loop after the show event has returned and the dialog can appear first.
    SizeTimer = new QTimer(this);
    SizeTimer->setSingleShot(true);
    SizeTimer->setInterval(50);
    connect(SizeTimer, &QTimer::timeout, this, [this] { ShowProjectSize(); });

    Pages->setCurrentIndex(0);
    programHelpers_ = platform::ExeFolder() + QStringLiteral("helpers/");
    checkerPath_ = platform::ExeFolder() + QStringLiteral("Verimont");
    const QFileInfo checker(checkerPath_);
    // Tested once, while the dialog is being built; a checker that appears later is noticed the
    // next time the dialog is created.
    const bool checkerThere = checker.isFile() && checker.isExecutable();
    btnIntegrity->setEnabled(checkerThere);
    // The checker is a separate program; without it in the program folder the button says why
    // it cannot be used.
    btnIntegrity->setToolTip(checkerThere ? QStringLiteral("Checks the project with the integrity checker")
                                          : QStringLiteral("The integrity checker (Verimont) is not installed in the "
                                                           "program folder."));
    // Created after the tabs are built, since a query can arrive as soon as the window exists and
    // ProjectRecord reads the folder boxes.
    queryWindow_ = std::make_unique<TMainControl>(*this);

    connect(btnIntegrity, &QPushButton::clicked, this, &TProjectEditor::btnIntegrityClick);
    // Refilling the list on each visit to its tab picks up a helpers folder changed on the folders
    // tab. The tab is recognised by holding the list, not by its index.
    connect(Pages, &QTabWidget::currentChanged, this, [this](int index) {
        if (Pages->widget(index) && Pages->widget(index)->isAncestorOf(lstHelpers))
            RefreshHelpers();
    });
    resize(620, 500);
}

TProjectEditor::~TProjectEditor()
{
    // The window goes first, while the folder boxes it reads through its reference are still
    // there.
    queryWindow_.reset();
}

void TProjectEditor::BuildProjectOptions(QWidget* page)
{
    auto* grid = new QGridLayout(page);
    txtName = new QLineEdit(page);
    txtName->setMaxLength(40);
    txtIcon = new QLineEdit(page);
    txtIcon->setMaxLength(255);
    btnIcon = ProjEdDots(page);
    chkSizeLimit = new QCheckBox(QStringLiteral("&Enabled.  Max Size:"), page);
    // The number has no unit of its own; SizeFromControls combines it with the unit box next to
    // it.
    spnMaxSize = ProjEdSpin(0, std::numeric_limits<int>::max(), page);
    cboSizeUnit = new QComboBox(page);
    cboSizeUnit->addItems({QStringLiteral("Megabytes"), QStringLiteral("Gigabytes")});
    lblCurrentSizeCaption = new QLabel(QStringLiteral("Current Size:"), page);
    lblCurrentSize = new QLabel(QStringLiteral("N/A"), page);
    btnReCheck = new QPushButton(QStringLiteral("&Re-Check"), page);
    memNotes = new QPlainTextEdit(page);
    SetTabMovesFocus(memNotes);

    grid->addWidget(new QLabel(QStringLiteral("Name:"), page), 0, 0);
    grid->addWidget(txtName, 0, 1, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Icon:"), page), 1, 0);
    grid->addWidget(txtIcon, 1, 1, 1, 3);
    grid->addWidget(btnIcon, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Size Limit:"), page), 2, 0);
    grid->addWidget(chkSizeLimit, 2, 1);
    grid->addWidget(spnMaxSize, 2, 2);
    grid->addWidget(cboSizeUnit, 2, 3, 1, 2);
    grid->addWidget(lblCurrentSizeCaption, 3, 1);
    grid->addWidget(lblCurrentSize, 3, 2);
    grid->addWidget(btnReCheck, 3, 3, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Notes:"), page), 4, 0, Qt::AlignTop);
    grid->addWidget(memNotes, 4, 1, 1, 4);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(4, 1);

    connect(txtName, &QLineEdit::textChanged, this, &TProjectEditor::MRootChange);
    connect(txtIcon, &QLineEdit::textChanged, this, &TProjectEditor::MRootChange);
    connect(memNotes, &QPlainTextEdit::textChanged, this, [this] {
        // The notes keep to their column's room.
        if (memNotes->toPlainText().size() > 65000) {
            QString text = memNotes->toPlainText().left(65000);
            // Setting the text fires textChanged again. The inner run finds exactly 65000
            // characters, skips this branch and stores the text, so the recursion ends after one
            // step.
            memNotes->setPlainText(text);
        }
        MRootChange();
    });
    connect(btnIcon, &QPushButton::clicked, this, [this] {
        ChooseFileInto(txtIcon, QStringLiteral("Graphics Files|*.png;*.jpg;*.jpeg;*.bmp|All Files|*.*"), false);
    });
    // The three size limit controls have handlers of their own because MRootChange leaves
    // projectsize and checkprojectsize alone.
    connect(chkSizeLimit, &QCheckBox::toggled, this, &TProjectEditor::SizeLimitClick);
    connect(spnMaxSize, &QSpinBox::valueChanged, this, &TProjectEditor::SizeChanged);
    connect(cboSizeUnit, &QComboBox::currentIndexChanged, this, &TProjectEditor::SizeChanged);
    connect(btnReCheck, &QPushButton::clicked, this, &TProjectEditor::ReCheckClick);
}

void TProjectEditor::BuildProjectFolders(QWidget* page)
{
    auto* grid = new QGridLayout(page);
    // The rows hold addresses of the member pointers, not the pointers themselves, as the widgets
    // do not exist until the loop below creates them and fills the members in.
    struct Row {
        const char* label;
        QLineEdit** edit;
        QPushButton** browse;
        QPushButton** explore;
        const char* title;
    } rows[] = {
        {"Media Root:", &MRoot, &btnMRoot, &btnExploreMRoot, "Please select a folder for the media root"},
        {"Helpers Folder:", &HRoot, &btnHRoot, &btnExploreHRoot, "Please select a folder for helpers"},
        {"Scripts Folder:", &SRoot, &btnSRoot, &btnExploreSRoot, "Please select a folder for scripts"},
    };
    int r = 0;
    for (const Row& row : rows) {
        QLineEdit* edit = *row.edit = new QLineEdit(page);
        edit->setMaxLength(255);
        QPushButton* browse = *row.browse = ProjEdDots(page);
        QPushButton* explore = *row.explore = new QPushButton(QStringLiteral("Explore..."), page);
        grid->addWidget(new QLabel(QString::fromLatin1(row.label), page), r, 0);
        grid->addWidget(edit, r, 1);
        grid->addWidget(browse, r, 2);
        grid->addWidget(explore, r, 3);
        const QString title = QString::fromLatin1(row.title);
        connect(edit, &QLineEdit::textChanged, this, &TProjectEditor::MRootChange);
        // The box and title are captured by value because the row table is gone once this method
        // returns.
        connect(browse, &QPushButton::clicked, this, [this, edit, title] { ChooseFolderInto(edit, title); });
        connect(explore, &QPushButton::clicked, this, [this, edit] { Explore(edit); });
        ++r;
    }
    grid->setColumnStretch(1, 1);
    // The empty row under the last one takes up the spare height, which keeps the three folder
    // rows together at the top.
    grid->setRowStretch(r, 1);
}

void TProjectEditor::BuildScreensAndPages(QWidget* page)
{
    auto* grid = new QGridLayout(page);
    // The position in this list is the number stored in startmode, and btnStartupClick switches on
    // it. Reordering the entries would change the meaning of projects already saved.
    const QStringList startChoices = {QStringLiteral("Show Graphic/Flash File:"), QStringLiteral("Show Page with Page ID:"),
                                      QStringLiteral("Run and Loop Script:")};
    // Positions are stored here too, as nopagemode and stilltheremode. Position 2 is the one
    // MRootChange treats as switched off.
    const QStringList missingChoices = {QStringLiteral("Show Graphic/Flash File:"),
                                        QStringLiteral("Show Page with Page ID:"), QStringLiteral("Disabled")};
    const QString pictureFilter = QStringLiteral("Graphics Files|*.png;*.jpg;*.jpeg;*.bmp;*.swf|All Files|*.*");
    int r = 0;

    cboStartup = new QComboBox(page);
    cboStartup->addItems(startChoices);
    txtStartup = new QLineEdit(page);
    btnStartup = ProjEdDots(page);
    grid->addWidget(new QLabel(QStringLiteral("On Startup:"), page), r, 0);
    grid->addWidget(cboStartup, r, 1);
    grid->addWidget(txtStartup, r, 2, 1, 3);
    grid->addWidget(btnStartup, r, 5);
    ++r;

    txtOutOfOrder = new QLineEdit(page);
    btnOutOfOrder = ProjEdDots(page);
    grid->addWidget(new QLabel(QStringLiteral("On Out Of Order Show:"), page), r, 0);
    grid->addWidget(txtOutOfOrder, r, 1, 1, 4);
    grid->addWidget(btnOutOfOrder, r, 5);
    ++r;

    // Page not found and are-you-still-there share one shape: choice, value, "...", time.
    const auto missingRow = [&](const QString& label, QComboBox*& choice, QLineEdit*& value, QPushButton*& dots,
                                QLabel*& timeLabel, QSpinBox*& time, QLabel*& secs) {
        // The arguments are references to members, so these assignments fill the dialog's own
        // fields. The row counter is shared as well and moves on by two in each call: page not
        // found takes rows 2 and 3, still there rows 4 and 5.
        choice = new QComboBox(page);
        choice->addItems(missingChoices);
        value = new QLineEdit(page);
        dots = ProjEdDots(page);
        timeLabel = new QLabel(QStringLiteral("Time:"), page);
        // Zero cannot be shown, so a stored time of 0 appears as 1 and is stored as 1 when
        // FormShow finishes.
        time = ProjEdSpin(1, 255, page);
        secs = new QLabel(QStringLiteral("secs"), page);
        grid->addWidget(new QLabel(label, page), r, 0);
        grid->addWidget(choice, r, 1);
        grid->addWidget(value, r, 2, 1, 3);
        grid->addWidget(dots, r, 5);
        ++r;
        auto* timeRow = new QHBoxLayout();
        timeRow->addWidget(timeLabel);
        timeRow->addWidget(time);
        timeRow->addWidget(secs);
        timeRow->addStretch(1);
        grid->addLayout(timeRow, r, 1, 1, 5);
        ++r;
    };
    missingRow(QStringLiteral("On Page Not Found:"), cboNoPage, txtNoPage, btnNoPage, lblNoPageTime, spnNoPageTime,
               lblNoPageSecs);
    missingRow(QStringLiteral("On Are You Still There:"), cboStillThere, txtStillThere, btnStillThere,
               lblStillThereTime, spnStillThereTime, lblStillThereSecs);

    // The limits amount to a tenth of a second and 100 seconds.
    spnTransTime = ProjEdSpin(100, 100000, page);
    auto* transRow = new QHBoxLayout();
    transRow->addWidget(spnTransTime);
    transRow->addWidget(new QLabel(QStringLiteral("milliseconds"), page));
    transRow->addStretch(1);
    grid->addWidget(new QLabel(QStringLiteral("Transition Time:"), page), r, 0);
    grid->addLayout(transRow, r, 1, 1, 5);
    ++r;

    txtScanSound = new QLineEdit(page);
    btnScanSound = ProjEdDots(page);
    grid->addWidget(new QLabel(QStringLiteral("Barcode Scan Sound:"), page), r, 0);
    grid->addWidget(txtScanSound, r, 1, 1, 4);
    grid->addWidget(btnScanSound, r, 5);
    ++r;
    chkScanAlways = new QCheckBox(page);
    grid->addWidget(new QLabel(QStringLiteral("Always Play Scan Sound:"), page), r, 0);
    grid->addWidget(chkScanAlways, r, 1);
    ++r;

    spnWidth = ProjEdSpin(100, 32767, page);
    spnHeight = ProjEdSpin(100, 32767, page);
    btnScreenSize = ProjEdDots(page);
    auto* sizeRow = new QHBoxLayout();
    sizeRow->addWidget(spnWidth);
    sizeRow->addWidget(new QLabel(QStringLiteral("X"), page));
    sizeRow->addWidget(spnHeight);
    sizeRow->addWidget(btnScreenSize);
    sizeRow->addStretch(1);
    grid->addWidget(new QLabel(QStringLiteral("Screen Size:"), page), r, 0);
    grid->addLayout(sizeRow, r, 1, 1, 5);
    ++r;
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(r, 1);

    // These boxes report each keystroke, so project_ follows the typing.
    for (QLineEdit* box : {txtStartup, txtOutOfOrder, txtNoPage, txtStillThere, txtScanSound})
        connect(box, &QLineEdit::textChanged, this, &TProjectEditor::MRootChange);
    for (QComboBox* choice : {cboStartup, cboNoPage, cboStillThere})
        connect(choice, &QComboBox::currentIndexChanged, this, &TProjectEditor::MRootChange);
    for (QSpinBox* time : {spnNoPageTime, spnStillThereTime})
        connect(time, &QSpinBox::valueChanged, this, &TProjectEditor::MRootChange);
    // These three report when editing ends, by Enter or by leaving the box, so half-typed numbers
    // are not stored. The signal does not fire for a value set from code, which is why
    // ScreenSizeClick calls MRootChange itself.
    for (QSpinBox* left : {spnTransTime, spnWidth, spnHeight})
        connect(left, &QSpinBox::editingFinished, this, &TProjectEditor::MRootChange);
    connect(chkScanAlways, &QCheckBox::toggled, this, &TProjectEditor::MRootChange);

    connect(btnStartup, &QPushButton::clicked, this, &TProjectEditor::btnStartupClick);
    connect(btnOutOfOrder, &QPushButton::clicked, this,
            [this, pictureFilter] { ChooseFileInto(txtOutOfOrder, pictureFilter, true); });
    connect(btnNoPage, &QPushButton::clicked, this, &TProjectEditor::btnNoPageClick);
    connect(btnStillThere, &QPushButton::clicked, this, &TProjectEditor::btnStillThereClick);
    connect(btnScanSound, &QPushButton::clicked, this,
            [this] { ChooseFileInto(txtScanSound, QStringLiteral("WAVE Files|*.wav|All Files|*.*"), true); });
    connect(btnScreenSize, &QPushButton::clicked, this, &TProjectEditor::ScreenSizeClick);
}

void TProjectEditor::BuildHelpers(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    lstHelpers = new QListWidget(page);
    // The view does not take ownership of a delegate; giving it the list as parent gets it deleted
    // with the list.
    lstHelpers->setItemDelegate(new ProjEdHelperDelegate(lstHelpers));
    lstHelpers->setUniformItemSizes(true);
    layout->addWidget(lstHelpers, 1);
    auto* buttons = new QHBoxLayout();
    btnAddHelper = new QPushButton(QStringLiteral("&Add..."), page);
    btnRemoveHelper = new QPushButton(QStringLiteral("&Remove"), page);
    btnHelperSettings = new QPushButton(QStringLiteral("&Settings..."), page);
    buttons->addWidget(btnAddHelper);
    buttons->addWidget(btnRemoveHelper);
    buttons->addStretch(1);
    buttons->addWidget(btnHelperSettings);
    layout->addLayout(buttons);
    connect(btnAddHelper, &QPushButton::clicked, this, &TProjectEditor::btnAddHelperClick);
    connect(btnRemoveHelper, &QPushButton::clicked, this, &TProjectEditor::btnRemoveHelperClick);
    connect(btnHelperSettings, &QPushButton::clicked, this, &TProjectEditor::btnHelperSettingsClick);
    connect(lstHelpers, &QListWidget::itemDoubleClicked, this, [this] { btnHelperSettingsClick(); });
}

void TProjectEditor::HideSetupTabs()
{
    // The tabs are hidden, not removed: FormShow and MRootChange still load and read their
    // controls, so the values pass through unchanged apart from range limits.
    Pages->setTabVisible(2, false);
    Pages->setTabVisible(3, false);
}

win::HWND TProjectEditor::QueryWindowHandle() const
{
    // The result is 0 before the constructor has made the window and after the destructor has
    // dropped it.
    return queryWindow_ ? queryWindow_->Handle() : 0;
}

QByteArray TProjectEditor::ProjectRecord() const
{
    // As a running player answers: the folders as paths, a relative one taken from the program
    // folder, since the helper asking runs from another working directory.
    return MakeProjectRecord(project_ ? project_->id : 0, ProjectFolderPath(MRoot->text()),
                             ProjectFolderPath(SRoot->text()), ProjectFolderPath(HRoot->text()));
}

void TProjectEditor::showEvent(QShowEvent* event)
{
    // A window can receive further show events, for example after being minimised. The flag keeps
    // those from loading the controls again and starting another size count. A project set after
    // the first showing is therefore not loaded.
    TVorlaneForm::showEvent(event);
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TProjectEditor::FormShow()
{
    if (!project_)
        return;
    // Without this, the first setText below would run MRootChange, which would write the still
    // empty folder boxes over p.media, p.helpers and p.scripts before they had been read.
    tag_ = 1;
    tVorlaneProject& p = *project_;
    txtName->setText(p.name);
    setWindowTitle(QStringLiteral("Project Editor: ") + p.name);
    // The built-in default project keeps its name.
    txtName->setEnabled(p.guid != kProtectedGuid);
    txtIcon->setText(p.iconfile);
    memNotes->setPlainText(p.notes);
    // The play lengths are read when the picker first needs them (Durations): their cache, made
    // in the scripts folder, must not appear for a dialog that only looked, nor for a new project
    // that is cancelled, whose folders do not exist yet.
    durations_.reset();
    MRoot->setText(p.media);
    HRoot->setText(p.helpers);
    SRoot->setText(p.scripts);

    // Taking the remainder twice folds any number into 0 to 2, negative ones included: 4 becomes
    // 1, and -1 gives -1 + 3 = 2. The two modes after it fall back to 0 instead when out of range.
    cboStartup->setCurrentIndex(((p.startmode % 3) + 3) % 3);
    cboNoPage->setCurrentIndex(p.nopagemode >= 0 && p.nopagemode <= 2 ? p.nopagemode : 0);
    cboStillThere->setCurrentIndex(p.stilltheremode >= 0 && p.stilltheremode <= 2 ? p.stilltheremode : 0);
    txtStartup->setText(p.startstr);
    txtOutOfOrder->setText(p.ooostr);
    txtNoPage->setText(p.nopagestr);
    txtStillThere->setText(p.stilltherestr);
    spnNoPageTime->setValue(p.pagenotfoundtime);
    spnStillThereTime->setValue(p.stilltheretime);
    spnTransTime->setValue(p.transtime);
    txtScanSound->setText(p.scansound);
    chkScanAlways->setChecked(p.scansoundalways);

    chkSizeLimit->setChecked(p.checkprojectsize);
    // Whole gigabytes show as gigabytes; anything else in megabytes, so that OK without a change
    // stores the same number.
    if (p.projectsize >= 1024 && p.projectsize % 1024 == 0) {
        // A stored 2048 shows as 2 gigabytes, and SizeFromControls turns that back into 2 * 1024 =
        // 2048.
        spnMaxSize->setValue(p.projectsize / 1024);
        cboSizeUnit->setCurrentIndex(1);
    } else {
        // 1536 lands here because it is not a whole number of gigabytes, and so does 512. A
        // negative limit shows as 0, which OK then stores.
        spnMaxSize->setValue(std::max(0, p.projectsize));
        cboSizeUnit->setCurrentIndex(0);
    }

    // One missing side is enough to replace both, so a half-filled size such as 1024 by 0 becomes
    // the complete default size. A project with id 0 takes the defaults in memory without being
    // saved.
    if (p.productwidth == 0 || p.productheight == 0) {
        p.productwidth = EditorSettings().DefaultWidth;
        p.productheight = EditorSettings().DefaultHeight;
        if (p.id != 0)
            p.Save();  // errors of this save are not the dialog's to report
    }
    spnWidth->setValue(p.productwidth);
    spnHeight->setValue(p.productheight);

    lblCurrentSize->setText(QStringLiteral("N/A"));
    // With the limit off no count is made and the label keeps its N/A.
    if (p.checkprojectsize)
        SizeTimer->start();

    // The fields copied hold what was just loaded, except where a control cannot show a stored
    // value (a time out of its range): the project then takes what the control shows.
    tag_ = 0;
    // This run also sets which boxes look editable. The signals cannot be relied on for that,
    // because they were held off during loading and do not fire when a value equals the one
    // already shown.
    MRootChange();
    tag_ = 1;
    // With tag_ back at 1 the call enables or disables the size controls and stores nothing. It is
    // needed because a box that was already unchecked sends no toggled signal.
    SizeLimitClick();
    tag_ = 0;
}

void TProjectEditor::MRootChange()
{
    // Does nothing while FormShow is loading. Past this point all the listed fields are rewritten,
    // whichever control changed, so a control added to the list must also be loaded in FormShow,
    // or its initial value would overwrite the stored one.
    if (tag_ == 1 || !project_)
        return;
    const struct {
        QComboBox* choice;
        QWidget* value;
        QWidget* dots;
        QWidget* label;
        QWidget* time;
        QWidget* secs;
    } missing[] = {
        {cboNoPage, txtNoPage, btnNoPage, lblNoPageTime, spnNoPageTime, lblNoPageSecs},
        {cboStillThere, txtStillThere, btnStillThere, lblStillThereTime, spnStillThereTime, lblStillThereSecs},
    };
    for (const auto& m : missing) {
        // Position 2 is "Disabled": neither the value, its button nor the time applies then. The
        // text and the time are still stored below, so they return when another choice is made.
        const bool live = m.choice->currentIndex() != 2;
        ProjEdSetLive(m.value, live, true);
        ProjEdSetLive(m.dots, live, false);
        ProjEdSetLive(m.label, live, false);
        ProjEdSetLive(m.time, live, true);
        ProjEdSetLive(m.secs, live, false);
    }

    // The values go into the project at once and are not held back until OK, so leaving with
    // Cancel does not restore them in this object.
    tVorlaneProject& p = *project_;
    p.media = MRoot->text();
    p.name = txtName->text();
    p.helpers = HRoot->text();
    p.scripts = SRoot->text();
    p.startmode = cboStartup->currentIndex();
    p.nopagemode = cboNoPage->currentIndex();
    p.stilltheremode = cboStillThere->currentIndex();
    p.startstr = txtStartup->text();
    p.ooostr = txtOutOfOrder->text();
    p.nopagestr = txtNoPage->text();
    p.stilltherestr = txtStillThere->text();
    p.pagenotfoundtime = spnNoPageTime->value();
    p.stilltheretime = spnStillThereTime->value();
    p.transtime = spnTransTime->value();
    p.scansound = txtScanSound->text();
    p.iconfile = txtIcon->text();
    p.notes = memNotes->toPlainText();
    p.productwidth = spnWidth->value();
    p.productheight = spnHeight->value();
    p.scansoundalways = chkScanAlways->isChecked();
}

void TProjectEditor::SizeLimitClick()
{
    const bool on = chkSizeLimit->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(spnMaxSize), static_cast<QWidget*>(cboSizeUnit),
                       static_cast<QWidget*>(lblCurrentSizeCaption), static_cast<QWidget*>(lblCurrentSize)})
        w->setEnabled(on);
    // Enabling above happens even while loading; storing waits until tag_ is 0 and a project is
    // present.
    if (tag_ == 0 && project_)
        project_->checkprojectsize = on;
}

qint32 TProjectEditor::SizeFromControls() const
{
    // The product is formed in 64 bits. 3,000,000 gigabytes are 3,072,000,000 megabytes, more than
    // the 2,147,483,647 a qint32 can hold, and would overflow if multiplied as int.
    const qint64 megabytes = qint64(spnMaxSize->value()) * (cboSizeUnit->currentIndex() == 1 ? 1024 : 1);
    // A size in gigabytes too large for the column keeps to the largest value it holds.
    return qint32(std::min<qint64>(megabytes, std::numeric_limits<qint32>::max()));
}

void TProjectEditor::SizeChanged()
{
    // FormShow sets the number before the unit. Loading 2048 passes through "2 Megabytes" for a
    // moment, and without the tag_ test that 2 would be stored.
    if (tag_ == 0 && project_)
        project_->projectsize = SizeFromControls();
}

void TProjectEditor::ReCheckClick()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // With the limit off there is nothing to compare, so the button leaves the label as it is.
    if (chkSizeLimit->isChecked())
        ShowProjectSize();
    QApplication::restoreOverrideCursor();
}

bool TProjectEditor::ShowProjectSize()
{
    // The result is false only when the warning has been shown. No project, a limit that is off
    // and a size within the limit all give true.
    if (!project_)
        return true;
    // Declared outside the block so that the count outlives the wait window, which is gone before
    // any warning opens.
    qint64 bytes = 0;
    {
        TfrmPleaseWait wait(this);
        wait.setWindowTitle(QStringLiteral("Please Wait"));
        wait.SetMessage(QStringLiteral("Calculating project size..."));
        wait.show();
        TProjectAnalysis analysis(project_->Session(), HostPanel, project_->id);
        // The callback handles pending events so that the progress window repaints while the count
        // holds up this thread. Other events of the program are handled too, so code that calls
        // ShowProjectSize must allow for that.
        bytes = analysis.TotalProjectSize([&wait](int position, int maximum) {
            wait.SetProgress(position, maximum);
            QCoreApplication::processEvents();
        });
        wait.CloseDialog();
    }
    // The size is worked out in the unit chosen in the box, so it can be compared directly with
    // the number beside it. 1,610,612,736 bytes are 1.500 gigabytes or 1536.000 megabytes.
    const bool gigabytes = cboSizeUnit->currentIndex() == 1;
    const double size = double(bytes) / (gigabytes ? 1073741824.0 : 1048576.0);
    const QString shown = QString::number(size, 'f', 3);
    lblCurrentSize->setText(shown + u' ' + cboSizeUnit->currentText());
    // The comparison uses the full value, not the three decimals shown: one byte over a 1 gigabyte
    // limit displays as 1.000 and still warns. A size equal to the limit passes.
    if (!chkSizeLimit->isChecked() || size <= double(spnMaxSize->value()))
        return true;
    const QString unit = gigabytes ? QStringLiteral(" GB") : QStringLiteral(" MB");
    platform::MessageBox(this,
                         QStringLiteral("The project currently exceeds the maximum file size limit.\r\n"
                                        "Please remove some files from the media folder to avoid storage\r\n"
                                        "problems on the players.\r\n"
                                        "\r\n"
                                        "Current Size=") +
                             shown + unit + QStringLiteral("\r\nMaximum Size=") + QString::number(spnMaxSize->value()) +
                             unit,
                         QStringLiteral("Warning"), platform::MB_OK | platform::MB_ICONWARNING);
    return false;
}

QString TProjectEditor::MediaFolder() const
{
    return ProjectFolderPath(MRoot->text());
}

QString TProjectEditor::NamedFile(const QLineEdit* box) const
{
    // Each name is looked for where its reader looks: the special screens' pictures as the
    // player and the size check find them, the start-up graphic failing that in the program
    // folder, the icon and the scan sound in the program folder.
    if (box == txtOutOfOrder || box == txtNoPage || box == txtStillThere)
        return ProjectPicturePath(MediaFolder(), box->text());
    if (box == txtStartup)
        return ProjectStartupFilePath(MediaFolder(), box->text());
    return platform::StoredPath(box->text());
}

void TProjectEditor::ChooseFileInto(QLineEdit* box, const QString& filter, bool)
{
    // A modal dialog cannot step aside here without ending its own run, so it stays under the
    // file dialog. It opens where the named file lies, else in the media folder.
    const QString start = platform::ChooserFolder(NamedFile(box), false, MediaFolder());
    // Cancelling gives an empty name, and the box then keeps its text.
    const QString file = QFileDialog::getOpenFileName(this, QString(), start, ProjEdFilter(filter));
    if (!file.isEmpty())
        box->setText(file);
    MRootChange();
}

TProjectDurationManager* TProjectEditor::Durations()
{
    // The play-length cache lives in the scripts folder as typed: without one there is no cache.
    const QString scripts = ProjectFolderPath(SRoot->text());
    // Callers get a null pointer here and pass it on to the picker as it is.
    if (scripts.isEmpty())
        return nullptr;
    // A change of the scripts folder replaces the manager, since it was made for the old folder.
    // The member owns it, so a pointer returned earlier ends with the next replacement or with the
    // reset in FormShow.
    if (!durations_ || durationsFolder_ != scripts) {
        durations_ = std::make_unique<TProjectDurationManager>(scripts, nullptr);
        durationsFolder_ = scripts;
    }
    return durations_.get();
}

void TProjectEditor::PickInto(QLineEdit* box, bool scripts)
{
    if (!project_)
        return;
    TPageScriptPick pick(this);
    // The scripts flag decides whether scripts or pages are offered. Cancelling or picking an
    // empty name leaves the box as it was.
    if (pick.Execute(ProjectFolderPath(SRoot->text()), scripts, Durations(), false, project_->id) &&
        !pick.Name.isEmpty())
        box->setText(pick.Name);
    MRootChange();
}

void TProjectEditor::btnStartupClick()
{
    const QString pictureFilter = QStringLiteral("Graphics Files|*.png;*.jpg;*.jpeg;*.bmp;*.swf|All Files|*.*");
    // The case numbers follow the order of the choices in BuildScreensAndPages: a file, a page, a
    // script.
    switch (cboStartup->currentIndex()) {
    case 0:
        ChooseFileInto(txtStartup, pictureFilter, true);
        break;
    case 1:
        PickInto(txtStartup, false);
        break;
    case 2:
        PickInto(txtStartup, true);
        break;
    default:
        break;
    }
}

void TProjectEditor::btnNoPageClick()
{
    // For the third choice, "Disabled", neither branch applies; MRootChange has also disabled the
    // button then.
    if (cboNoPage->currentIndex() == 0)
        ChooseFileInto(txtNoPage, QStringLiteral("Graphics Files|*.png;*.jpg;*.jpeg;*.bmp;*.swf|All Files|*.*"), true);
    else if (cboNoPage->currentIndex() == 1)
        PickInto(txtNoPage, false);
}

void TProjectEditor::btnStillThereClick()
{
    if (cboStillThere->currentIndex() == 0)
        ChooseFileInto(txtStillThere, QStringLiteral("Graphics Files|*.png;*.jpg;*.jpeg;*.bmp;*.swf|All Files|*.*"),
                       true);
    else if (cboStillThere->currentIndex() == 1)
        PickInto(txtStillThere, false);
}

void TProjectEditor::ChooseFolderInto(QLineEdit* box, const QString& title)
{
    // At the folder named, else the media folder, as the file choosers open.
    const QString start = platform::ChooserFolder(platform::StoredPath(box->text()), true, MediaFolder());
    QString folder = QFileDialog::getExistingDirectory(this, title, start);
    // Cancelling keeps the old folder. On success no call to MRootChange is needed, as setText
    // below triggers it through textChanged.
    if (folder.isEmpty())
        return;
    // A folder chosen here is a path of this system, written with its one separator.
    if (!folder.endsWith(u'\\') && !folder.endsWith(u'/'))
        folder += u'/';
    // "/data/media" arrives here as "/data/media/", while a root folder "/" already ends in a
    // separator and stays as it is.
    box->setText(folder);
}

void TProjectEditor::Explore(QLineEdit* box)
{
    const QString folder = platform::StoredPath(box->text());
    if (!folder.isEmpty())
        platform::OpenUrl(QUrl::fromLocalFile(folder));
}

void TProjectEditor::ScreenSizeClick()
{
    TfrmCustom sizes(this);
    sizes.PageWidthValue = spnWidth->value();
    sizes.PageHeightValue = spnHeight->value();
    if (sizes.ShowModal() != mrOk)
        return;
    // The spin boxes limit both sides to 100 to 32767, so a size chosen in the other dialog may be
    // adjusted here.
    spnWidth->setValue(sizes.PageWidthValue);
    spnHeight->setValue(sizes.PageHeightValue);
    // Values set from code do not send editingFinished, the one signal these boxes are connected
    // to; without this call the new size would not reach the project.
    MRootChange();
}

void TProjectEditor::btnIntegrityClick()
{
    if (!project_)
        return;
    // The password travels in the checker's environment, never on its command line, where any
    // user of the machine could read it; its argument stays in place, empty.
    platform::StartInfo start;
    start.program = checkerPath_;
    // The position of each argument carries its meaning: project id, project name, user name, and
    // the empty fourth. Without a user the third is empty too, but it keeps its place.
    start.arguments = {QString::number(project_->id), project_->name, user_ ? user_->Name : QString(), QString()};
    start.workingFolder = platform::ExeFolder();
    start.extraEnvironment.insert(QStringLiteral("VORLANE_PASSWORD"), user_ ? user_->Password : QString());
    setWindowState(windowState() | Qt::WindowMinimized);
    const qint64 pid = platform::StartProcess(start);
    // A pid of 0 means that no process was started; the wait is skipped and the window comes
    // straight back.
    if (pid != 0)
        platform::WaitForProcess(pid, -1, true);
    // Only the minimised bit is cleared, so a maximised window comes back maximised.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    // Other windows of the program may have gone down with this one. The loop brings back all
    // minimised top-level windows, whatever minimised them.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isWindow() && (w->windowState() & Qt::WindowMinimized))
            w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

void TProjectEditor::btnOKClick()
{
    // Counting the size handles events while it runs, so the button is switched off to keep a
    // second click from starting this method again inside itself.
    btnOK->setEnabled(false);
    if (project_) {
        // Stored again here because a size that was adjusted during loading has not been written:
        // the size handlers were held off, and MRootChange leaves this field out.
        project_->projectsize = SizeFromControls();
        if (chkSizeLimit->isChecked())
            ShowProjectSize();  // a warning may appear; the dialog closes anyway
        // " default PROJECT " is refused, as spaces at the ends and case do not count. The name
        // has already reached project_ through MRootChange; the refusal just keeps the dialog open
        // until it is changed.
        if (txtName->isEnabled() && txtName->text().trimmed().compare(kReservedName, Qt::CaseInsensitive) == 0) {
            platform::MessageBox(this, QStringLiteral("Error: The \"Default Project\" name is reserved internally."),
                                 QStringLiteral("Error"), platform::MB_OK | platform::MB_ICONERROR);
            btnOK->setEnabled(true);
            return;
        }
    }
    btnOK->setEnabled(true);
    // Nothing is saved at this point; the caller receives mrOk and finds the edits in project_.
    done(mrOk);
}

void TProjectEditor::RefreshHelpers()
{
    // The folder comes from the project, which MRootChange keeps in step with the box. Without a
    // project it is empty.
    const QString folder = project_ ? project_->helpers : QString();
    // Adding and removing are offered only when the project's helpers folder counts as its own and
    // not as the program's.
    const bool own = ProjectHasOwnHelpers(folder, programHelpers_);
    btnAddHelper->setEnabled(own);
    btnRemoveHelper->setEnabled(own);
    // Clearing deletes the items, so an item pointer obtained before this call must not be used
    // after it.
    lstHelpers->clear();
    for (const THelperEntry& entry : ReadHelperEntries(folder)) {
        // Constructing the item with the list as parent adds it at the end and hands over
        // ownership.
        auto* item = new QListWidgetItem(entry.Text(), lstHelpers);
        // The delegate reads this role as a QPixmap, so the image is converted first. Without an
        // icon the role stays unset and the delegate draws none.
        if (!entry.Icon.isNull())
            item->setData(Qt::DecorationRole, QPixmap::fromImage(entry.Icon));
        item->setSizeHint(QSize(0, kHelperRowHeight));
        item->setToolTip(entry.Description);
    }
}

void TProjectEditor::btnAddHelperClick()
{
    if (!project_)
        return;
    // The program's own helpers are offered first; without that folder, the project's media folder.
    const QString start = platform::ChooserFolder(platform::NativePath(programHelpers_), true, MediaFolder());
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Select a helper"), start,
                                                      QStringLiteral("Helpers (*);;All Files (*)"));
    if (file.isEmpty())
        return;
    // On success the list is read again from disk, so the new helper appears as any other would.
    if (ImportHelper(file, project_->helpers)) {
        RefreshHelpers();
        return;
    }
    // The folder is looked at only after a failure, to choose the message that explains it.
    const QString helpers = ProjectFolderPath(project_->helpers);
    const bool folderThere = !helpers.isEmpty() && QFileInfo(helpers).isDir();
    platform::MessageBox(this,
                         folderThere ? QStringLiteral("An error occured importing this helper")
                                     : QStringLiteral("An error occured importing this helper.  The helpers folder "
                                                      "for this project could not be found."),
                         QStringLiteral("Error"), platform::MB_OK | platform::MB_ICONWARNING);
}

void TProjectEditor::btnRemoveHelperClick()
{
    // Null when no row is current, for instance in an empty list; the method then ends without
    // asking.
    QListWidgetItem* item = lstHelpers->currentItem();
    if (!project_ || !item)
        return;
    if (platform::MessageBox(this, QStringLiteral("Are you sure you want to remove this helper?"),
                             QStringLiteral("Remove Helper"), platform::MB_OKCANCEL | platform::MB_ICONQUESTION) !=
        platform::IDOK)
        return;
    // The first field of the item text is the file name. It has to be taken before RefreshHelpers,
    // which deletes the item.
    RemoveProjectHelper(project_->helpers, item->text().section(QChar(1), 0, 0), programHelpers_);
    RefreshHelpers();
}

void TProjectEditor::btnHelperSettingsClick()
{
    QListWidgetItem* item = lstHelpers->currentItem();
    if (!project_ || !item)
        return;
    // The first character of the second field tells whether the helper can be configured. "?"
    // shows a note and goes on to start it, "-" shows a message and stops, and any other mark
    // starts it without a message.
    const QString mark = item->text().section(QChar(1), 1, 1).left(1);
    if (mark == QLatin1String("?"))
        platform::MessageBox(this,
                             QStringLiteral("Please note that not all helpers support configuration\r\n"
                                            "Helpers that do not support this will do nothing after you press OK"),
                             QStringLiteral("Note"), platform::MB_OK | platform::MB_ICONINFORMATION);
    if (mark == QLatin1String("-")) {
        platform::MessageBox(this, QStringLiteral("This helper does not support configuration."),
                             QStringLiteral("Helper Configuration"), platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    // Helpers start only from the project's own helpers folder.
    const QString folder = ProjectFolderPath(project_->helpers);
    if (folder.isEmpty())
        return;
    // The bare file name from the list is joined to the project's folder, giving a full path that
    // does not depend on the current directory or a search path.
    const QString program = QDir(folder).filePath(item->text().section(QChar(1), 0, 0));
    // The helper gets the project's helpers folder as its working folder. Unlike the integrity
    // checker it is not waited for, so the dialog stays usable while the helper is open.
    platform::StartProcess(program, {QStringLiteral("/CONFIG")}, folder);
}
