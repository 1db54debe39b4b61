#pragma once
// The Page panel of the tool panel: the settings of the page as a whole (name, notes, wallpaper or
// colour, page time, page ID, transition, category, timeout action, remote-editing lock, error
// policy) and the three commands that act on the whole page: OK, which checks the page ID (asking
// for one when there is none) and closes the designer; Cancel; and Preview, which shows the page
// in the player and then puts the stored page back as it was.
#include "editor/designer/toolpanel/ContentPanel.h"

#include <QString>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class TColourButton;
class tSerialBarcodeReader;
class tVorlaneProduct;
class tVorlaneSession;

class TPagePanel : public tContentPanel {
public:
    explicit TPagePanel(TCtrlPanel& panel);

    // The page time list's entries.
    enum { kInfinite = 0, kUntilMediaEnds = 1, kSeconds = 2 };

    QLineEdit* PName = nullptr;
    QPlainTextEdit* PInfo = nullptr;
    QLineEdit* PageBG = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    TColourButton* BGColor = nullptr;
    QComboBox* cboTime = nullptr;
    QSpinBox* TimeSec = nullptr;
    QLabel* lblSec = nullptr;
    QLineEdit* BCode = nullptr;
    QComboBox* ShowEffect = nullptr;
    QSpinBox* spTransTime = nullptr;
    QComboBox* cboCategory = nullptr;
    QComboBox* cbTimeout = nullptr;
    QLineEdit* OnTimeoutText = nullptr;
    QToolButton* spdTimeoutPage = nullptr;
    QCheckBox* AirEdit = nullptr;
    QCheckBox* cbxIgnoreErrors = nullptr;
    QPushButton* btnExt = nullptr;

    // Fills the controls from the page when the panel first shows; hands the bar-code reader its
    // handler.
    void FillFromPage() override;
    // The bottom of the timeout text box, the "External Source Controls..." button and its margin.
    int FittedHeight() const override;

    // Checks the page ID against the project's other pages and stores it; a duplicate is refused.
    // A check that cannot reach the database is reported when sayUnchecked.
    void BCodeChange(bool sayUnchecked = true);
    bool DuplicateFound() const { return duplicate_; }
    void OkSaveClick();
    void PreviewClick();
    // Writes the fields' last values into the page when the designer closes the panel.
    void FormClose();
    // Name, notes, page ID, page time and transition from their fields into the page (once the
    // fields were filled from it).
    void WriteFields();
    void OnBarcodeScanned(tSerialBarcodeReader* reader, const QString& code);
    // A reader that reads from the keyboard types into whatever has the focus: it is on only while a
    // field that takes scans has it, and that field only while takes() says so.
    void TakeScansWhileFocused(QWidget* field, std::function<bool()> takes);

    // A page ID proposal from the page's first media file (or "page"), free in every project.
    QString SuggestPageId();
    // The first of base's file name (12 characters) + "_" + n, cut to 18 characters, that no page of
    // any project uses; false (with a message) when the database keeps failing.
    static bool GenerateUniquePageId(const QString& base, tVorlaneSession* session, QString& pageId);

    // Shows the stored page in the player and returns when the player has ended; the player's
    // preview unless a test puts its own here.
    static inline std::function<void(int pageRow, const QString& mediaFolder)> ShowPreview;

private:
    tVorlaneProduct* Page() const;
    void WriteColourBackground();
    void EnableTimeControls();
    int TimeFromList() const;
    void FillCategories();
    void Connect();

    bool duplicate_ = false;
    // Whether the fields hold the page's values; until then they must not be written back.
    bool filled_ = false;
};
