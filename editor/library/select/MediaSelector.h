#pragma once
// The dialog through which both editors pick media files of a project: a folder tree of one or
// more media roots, a file list filtered by the caller's extensions, import by dialog or by
// drop, new folders, seven views (three of them thumbnails from the project's media cache) and
// an optional preview panel. Results are paths relative to the root they were picked under,
// with "\" between folders, as pages store them.
#include <QDialog>
#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

class QComboBox;
class QLabel;
class QListView;
class QMenu;
class QModelIndex;
class QMovie;
class QPushButton;
class QSplitter;
class QStandardItem;
class QStandardItemModel;
class QTimer;
namespace vln::flash {
class TShockwaveFlash;
}
class QToolButton;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class tMediaCache;
namespace platform {
class MediaEngine;
}

class TMediaSelector : public QDialog {
    Q_OBJECT
public:
    enum { kViewCount = 7 };
    static constexpr int kPreviewGrowth = 260;
    // How long one turn of the event loop makes thumbnails before it lets the dialog answer.
    static constexpr int kThumbnailSliceMs = 40;
    static constexpr const char* kNotFoundKey = "---FileNotFound---";

    explicit TMediaSelector(QWidget* owner = nullptr);
    ~TMediaSelector() override;

    // One root "Media Root" on folder; multi-select as asked.
    bool ExecuteInFolder(const QString& folder, const QString& caption, bool multiSelect, bool allowAutoSize,
                         const QString& extensions);
    // rootList: "name=folder" lines. Extensions "|"-separated with their dots (".jpg|.png").
    // False at once for an empty root list; else whether the dialog closed with OK.
    bool Execute(const QStringList& rootList, const QString& caption, bool allowAutoSize, const QString& extensions);

    // Results after OK. A preset ChosenFile survives Cancel.
    QString ChosenFile;
    bool AutoSizeRequested = false;
    QStringList SelectedFiles;

    // State, readable for the callers and tests.
    QStringList RootList;
    QStringList FilterList;
    QString CurrentFolder;   // full path with a trailing "/"
    QString RelativeFolder;  // below its root, "\" between folders, no trailing one
    QString LastFolder;
    int ViewIndex = 5;
    int SortColumn = 0;
    bool SortDescending = false;
    bool MultiSelectAllowed = false;
    bool PreviewOn = false;
    int PreviewKind = 0;
    bool PreviewPlaying = false;
    QStringList ThumbnailKeys;

    // The view menu's handler for view 0-6.
    void SetView(int view);
    // Files of a thumbnail view whose thumbnail is still to be made (they show the default one
    // meanwhile); the open dialog makes them from its event loop.
    bool ThumbnailsPending() const;
    void ClickColumn(int column);
    // The OK buttons and the double click; autoSize for "&OK and Auto-Size".
    void ChooseOK(bool autoSize);
    // Copies files into the shown folder, lists it again and selects them; false when a copy failed.
    bool ImportFiles(const QStringList& files);
    // Makes the folder under the selected tree node and selects it; false (with the message) when
    // the name is not a plain folder name or the folder could not be made.
    bool NewFolder(const QString& name);
    void TogglePreview();
    void ShowPreview();
    void StopPreview();
    void PlayPreview();
    void PausePreview();
    void FreePreview();

    // Controls, for the callers' tests.
    QTreeWidget* FolderTree() const { return tree_; }
    QComboBox* FilterBox() const { return filter_; }
    QListView* FileIcons() const { return icons_; }
    QTreeView* FileDetails() const { return details_; }
    QStandardItemModel* Files() const { return files_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* AutoSizeButton() const { return okAutoSize_; }
    QPushButton* NewFolderButton() const { return newFolder_; }
    QPushButton* PreviewButton() const { return preview_; }
    QWidget* PreviewArea() const { return previewOuter_; }
    QWidget* PreviewPanel() const { return previewInner_; }
    vln::flash::TShockwaveFlash* PreviewFlash() const { return previewFlash_; }
    QPushButton* PlayButton() const { return play_; }
    QLabel* PreviewPicture() const { return previewPicture_; }
    QLabel* HeaderLabel() const { return caption_; }
    // File names shown, in list order; the selected ones.
    QStringList ListedFiles() const;
    QStringList SelectedNames() const;
    // Selects the named files only.
    void SelectFiles(const QStringList& names);
    // The tree node of a root-relative path ("Root\Logos\2009"), null when missing.
    QTreeWidgetItem* FindNode(const QString& path) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // The preview area's resizes place its buttons and fit the preview above them.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildFilters(const QString& extensions);
    // The size and place kept in the settings (stored: a place is kept there), the window sized.
    QRect ReadPlacement(bool& stored);
    void WritePlacement();
    void LoadRoots();
    void AddFolderNodes(QTreeWidgetItem* parent, const QString& folder);
    void FolderChanged();
    void ListFolder();
    void SortFiles();
    void FillThumbnails();
    void MakePendingThumbnails();
    // The file's thumbnail, made when missing (which may take seconds and handles events).
    int ThumbnailIndex(const QString& fileName);
    // The listed file whose thumbnail is made next; empty when none is pending.
    QString NextPendingThumbnail();
    tMediaCache& ThumbnailCache();
    // The file's thumbnail when it has been made already; -1 otherwise.
    int KnownThumbnailIndex(const QString& fileName) const;
    QString ThumbnailKey(const QString& fileName) const;
    void ImportClicked();
    void NewFolderClicked();
    void SelectionChanged();
    // Sizes and centres the inner preview panel above the buttons for a preview of that size.
    void FitPreviewPanel(int innerW, int innerH, int buttonTop);
    // Play, Pause and Stop side by side along the bottom of the preview area, whatever its size.
    void PlacePreviewButtons();
    QString RootFolderOf(const QTreeWidgetItem* node) const;

    QLabel* caption_;
    QComboBox* filter_;
    QSplitter* splitter_;
    QTreeWidget* tree_;
    QStandardItemModel* files_;
    QListView* icons_;
    QTreeView* details_;
    QToolButton* viewButton_;
    QMenu* viewMenu_;
    QPushButton* newFolder_;
    QPushButton* import_;
    QPushButton* preview_;
    QPushButton* okAutoSize_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QWidget* previewOuter_;
    QWidget* previewInner_;
    QLabel* previewPicture_;
    QWidget* renderPanel_;
    std::unique_ptr<platform::MediaEngine> previewMedia_;  // sound and video previews
    QWidget* previewVideo_ = nullptr;
    QMovie* previewMovie_ = nullptr;  // animated GIF previews
    vln::flash::TShockwaveFlash* previewFlash_ = nullptr;  // Flash previews
    QPushButton* play_;
    QPushButton* pause_;
    QPushButton* stop_;
    QTimer* previewRefit_ = nullptr;  // builds the preview again once the area has its new size
    int previewHeight_ = -1;          // the area's height the shown preview was fitted to
    QString importFilter_;
    QStringList iconNames_;  // the icon name of each shown file, to restore icons after thumbnails
    std::unique_ptr<tMediaCache> thumbnailCache_;
    std::vector<QImage> thumbnails_[3];  // 32, 64 and 96 pixel lists
    std::recursive_mutex thumbnailLock_;
    QTimer* thumbnailTimer_ = nullptr;  // makes the thumbnails still missing, from the event loop
    bool makingThumbnails_ = false;
    bool executing_ = false;
    int listing_ = 0;  // counts the folder listings, so a thumbnail pass sees its list is gone
};

// The default picture of a thumbnail of side 32, 64 or 96: white, with the file picture of its
// size class (32, 48 or 64) at the top-left corner.
QImage DefaultThumbnail(int side);
// A snapshot scaled into a white square of that side, centred, keeping its aspect.
QImage ScaleThumbnail(const QImage& snapshot, int side);
// A name fit for a new folder: not empty, not "." or "..", no "/", "\" or control characters.
bool IsPlainFolderName(const QString& name);
