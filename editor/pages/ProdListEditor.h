#pragma once
// The page list editor of one project: its pages with categories and thumbnails, and the
// commands new, edit, copy, delete, preview, media import and project settings. In sign-off mode
// "editing" a page previews it in the player and records a sign-off decision.
#include "core/controls/forms/classVorlaneForm.h"
#include "editor/pages/PageCopying.h"
#include "platform/win/WinTypes.h"

#include <QRect>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;
class QToolButton;
struct TPageDesignerRequest;
class TVorlanePageList;
class TWindowsWaitingGradient;
class TfrmPleaseWait;
class tRSSInterface;
class tSerialBarcodeReader;
class tUserSettings;
class tVorlaneProduct;
class tVorlaneProject;
class tVorlaneSession;
namespace win {
class MessageWindow;
}

// The message with which the page designer asks its caller to step aside.
inline constexpr unsigned kHideCallerMessage = 0x0400 + 292;  // 1316

// The size report of a project: whether size exceeds the limit (in megabytes), and the warning's
// text. A limit of 1024 MB or more is compared and shown in gigabytes.
struct TProjectSizeReport {
    bool Exceeded = false;
    QString Text;
};
TProjectSizeReport ProjectSizeReport(qint64 bytes, int limitMegabytes);

class TProdListEditor : public TVorlaneForm {
    Q_OBJECT
public:
    explicit TProdListEditor(QWidget* owner = nullptr);
    ~TProdListEditor() override;

    // Handed in before the window is shown; none of them is owned.
    tUserSettings* User = nullptr;
    tVorlaneSession* Session = nullptr;
    tSerialBarcodeReader* BarcodeReader = nullptr;
    tVorlaneProject* Project = nullptr;
    tRSSInterface* Feeds = nullptr;
    bool SignOffMode = false;

    // Shows the window maximised and waits until it is closed. The window may hide itself
    // meanwhile (while the designer or a preview is up) without ending the run.
    void Run();

    // How a page and the project are previewed in the player (by default the preview waiting
    // window, which starts the player and waits for it). Tests may stand in for the player.
    std::function<void(int pageId, const QString& mediaFolder, bool secondMode)> PreviewPage;
    std::function<void(int projectId)> PreviewProject;
    // How the import asks for the source project and its pages.
    TPageCopier::ProjectChooser ChooseProject;
    TPageCopier::PageChooser ChoosePages;

    // Commands.
    void btNewClick();
    void btEditClick();
    void btDeleteClick();
    void btPreviewClick();
    void PreviewProject1Click();
    void btnImportMediaClick();
    // Brings the files chosen for "Import Media..." into the project's media folder, asking
    // before one replaces a different file of its name; says when not all are there.
    void ImportMedia(const QStringList& files);
    void btnEditProjectClick();
    void ddClick();
    void pFromPClick();
    // View menu: 1 icons, 2 list, 3 details, 4 thumbnails.
    void VM3Click(int tag);
    // A scanned code while this window receives them.
    void BarcodeScanned(const QString& code);
    // What the timers do.
    void searchChangeTimer();
    void ProjectSizeShowTimer();
    // The enabled states of the buttons for the current selection.
    void UpdateButtons();
    // Offers to make missing thumbnails (once per window).
    void OfferMissingThumbnails();

    TVorlanePageList* Prods() const { return prods_; }
    QPushButton* btNew = nullptr;
    QPushButton* btEdit = nullptr;
    QToolButton* btCopy = nullptr;
    QPushButton* btDelete = nullptr;
    QToolButton* btPreview = nullptr;
    QPushButton* btnImportMedia = nullptr;
    QPushButton* btnEditProject = nullptr;
    QLineEdit* txtSearch = nullptr;
    QPushButton* ViewMode = nullptr;
    QPushButton* btnClose = nullptr;
    QMenu* CopyMenu = nullptr;
    QAction* SelectedPage1 = nullptr;
    QAction* PageFromProject1 = nullptr;
    QMenu* PreviewMenu = nullptr;
    QMenu* ViewMenu = nullptr;
    QMenu* ListMenu = nullptr;
    QWidget* pnlBusy = nullptr;
    QTimer* searchChange = nullptr;
    QTimer* ProjectSizeShow = nullptr;
    TfrmPleaseWait* PleaseWait() const { return pleaseWait_.get(); }
    bool CopyInProgress() const { return copying_; }
    win::HWND Handle() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // When the editor has a feed client: starts the project's feed helper when none runs, and
    // tells the helper that runs that this editor uses it.
    void StartFeedHelper();
    // The window steps aside while the designer or a preview is up, and comes back as the user
    // left it: a window manager forgets the state of a window that is hidden, and a maximised
    // page list would come back unmaximised, at its frame's offset and partly off the screen.
    void StepAside();
    void ComeBack();
    void FormShow();
    void SetBusy(bool busy);
    void ReceiveBarcodes();
    void SetCurrentProject();
    void SetProjectCaption();
    tVorlaneProduct* NewPage(int width, int height);
    bool EditPage(tVorlaneProduct* page);
    TPageDesignerRequest DesignerRequest(tVorlaneProduct* page);
    void SignOffPage(tVorlaneProduct* page);
    void RunCopy(const std::function<void(TPageCopier&)>& command);
    void Trail(const QString& section, const QString& text);
    TPageCopier::Context CopyContext();

    TVorlanePageList* prods_;
    std::unique_ptr<TfrmPleaseWait> pleaseWait_;
    std::unique_ptr<win::MessageWindow> window_;
    TWindowsWaitingGradient* busyBar_ = nullptr;
    QLabel* searchLabel_ = nullptr;
    bool shown_ = false;
    Qt::WindowStates asideState_;
    QRect asidePlace_;
    bool copying_ = false;
    bool thumbnailsOffered_ = false;
};
