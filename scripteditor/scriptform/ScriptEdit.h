#pragma once
// The script edit form: one script file of a project, locked while it is open. The "Script
// Settings" tab edits how the script plays; the "Script Entries" tab lists its lines in a grid
// with their pictures, durations and a timeline of when each is active, from which lines are
// added, edited, copied, deleted, reordered and previewed. "&Save" writes the file; any other
// way out discards the changes after asking.
#include "core/controls/forms/ControlTypes.h"
#include "core/controls/forms/MiniIcons.h"
#include "core/controls/forms/classVorlaneForm.h"
#include "scripteditor/scriptform/ScriptTimeline.h"
#include "scripts/VorlaneScriptEngine.h"

#include <QDateTime>
#include <QHash>
#include <QPixmap>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTimeEdit;
class QToolButton;
class TProjectDurationManager;
class TScriptGrid;
class TScrollHandle;
class tThumbnailManager;
class tUserSettings;
class tVorlaneProductList;
class tVorlaneProject;

// What the form edits against: the caller's play lengths, project, user and page list.
struct tScriptEditContext {
    TProjectDurationManager* Durations = nullptr;
    tVorlaneProject* Project = nullptr;
    tVorlaneProductList* Pages = nullptr;
    tUserSettings* User = nullptr;
    QString Password;  // the user's log-in password, which the page editor checks again
};

// The only way in: true when the script was saved; description then holds its Name.
// scriptsBeingEdited (may be null) lists the scripts open above this one.
bool EditScript(const tScriptEditContext& context, const QString& fileName, QString& description,
                const QStringList* scriptsBeingEdited, bool descriptionEditable, QWidget* owner = nullptr);

// The file a preview of this process writes in the scripts folder: a name of its own per
// process, so that two editors previewing at once never play each other's lines.
QString ScriptPreviewFileName();

class TScriptEdit : public TVorlaneForm {
    Q_OBJECT
public:
    explicit TScriptEdit(QWidget* owner = nullptr);
    ~TScriptEdit() override;

    // Everything before the form is shown: the lock, loading, the controls and the grid. False
    // (the user told why, nothing kept) when the script is locked by someone else or unreadable.
    bool Open(const tScriptEditContext& context, const QString& fileName, const QStringList* scriptsBeingEdited,
              bool descriptionEditable);
    // "&Save": the settings go into the script and the file is written. On success the form
    // closes with OK; on failure the user is told why and the form stays open with the changes.
    bool SaveClick();
    // "&Cancel", Esc and the close box ask first.
    void reject() override;

    // The commands of the buttons and menus.
    void AddLineClick();
    void AddMediaClick();
    void AddPagesClick(bool scripts);
    void EditLineClick();
    void DeleteLinesClick();
    void CopyLinesClick();
    void MoveUpClick();
    void MoveDownClick();
    void PreviewSelectionClick();
    void PreviewScriptClick();
    enum class tTool { Merger = 0, Viewer = 1, Randomiser = 2 };
    void RunToolClick(tTool tool);
    void SetViewMode(int mode);
    void SetScale(tTimeScale scale);
    void TodayClick();
    // Inserts the lines before the first selected row, or appends them; they are selected after.
    void InsertLines(std::vector<std::unique_ptr<TVorlaneScriptLine>> lines);
    void UpdatePlayTime();

    // What the commands open, unless a test answers: the line editor (several: the timing of
    // several lines; hideAction: one line for several pages), the page and script picker, the
    // new-page maker, the preview and the sibling tools.
    std::function<bool(TVorlaneScriptLine& line, QStringList* scriptsBeingEdited, bool several, bool hideAction)>
        EditLine;
    std::function<bool(bool scripts, QStringList& chosen)> PickPagesOrScripts;
    std::function<bool(QStringList& pageIds)> MakeNewPages;
    std::function<void(const QString& scriptFileName, int projectId)> ShowPreview;
    std::function<bool(const QString& program, const QStringList& arguments)> RunTool;

    tVorlaneScript& Script() { return *script_; }
    QString FileName() const { return fileName_; }
    QStringList ScriptsBeingEdited() const { return editing_; }
    int ViewMode() const { return viewMode_; }
    bool LockTaken() const { return locked_; }
    QString PreviewFile() const;
    // What the grid's "Display" column shows for a line.
    QString RowText(const TVorlaneScriptLine& line);

    QTabWidget* pcMain() const { return tabs_; }
    TScriptGrid* vtSchedules() const { return grid_; }
    TScrollHandle* ScrollHandle() const { return handle_; }
    QLineEdit* ScriptDesc() const { return desc_; }
    QLabel* lblDesc() const { return descLabel_; }
    QPlainTextEdit* mScriptNotes() const { return notes_; }
    QRadioButton* ScriptMode(int i) const { return modes_[i]; }
    QSpinBox* spnPlayLines1() const { return playLines1_; }
    QSpinBox* spnPlayLines2() const { return playLines2_; }
    QCheckBox* cboSkipEvery() const { return skipEvery_; }
    QSpinBox* SkipEveryX() const { return skipEveryX_; }
    QCheckBox* MaintainInstances() const { return maintain_; }
    QRadioButton* InfinatePageTimes() const { return infinite_; }
    QRadioButton* InfinatePageTimesForce() const { return infiniteForce_; }
    QSpinBox* InfinatePageTime() const { return infiniteTime_; }
    QCheckBox* RestrictPageLength() const { return restrict_; }
    QSpinBox* RestrictPageLengthTo() const { return restrictTo_; }
    QDateEdit* DisplayDate() const { return date_; }
    QTimeEdit* DisplayTime() const { return time_; }
    QComboBox* cboScale() const { return scale_; }
    QToolButton* btnAdd() const { return add_; }
    QPushButton* btnEdit() const { return edit_; }
    QPushButton* btnDelete() const { return delete_; }
    QPushButton* btnCopy() const { return copy_; }
    QToolButton* btnPreview() const { return preview_; }
    QPushButton* btnMoveUp() const { return moveUp_; }
    QPushButton* btnMoveDown() const { return moveDown_; }
    QPushButton* btnSave() const { return save_; }
    QPushButton* btnCancel() const { return cancel_; }
    QLabel* lblPlayTime() const { return playTime_; }
    QMenu* AddMenu() const { return addMenu_; }
    QMenu* PreviewMenu() const { return previewMenu_; }
    QMenu* IconMenu() const { return iconMenu_; }
    QMenu* AdvancedMenu() const { return advancedMenu_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildSettingsTab(QWidget* page);
    void BuildEntriesTab(QWidget* page);
    void UpdateSettingsControls();
    void FillSettings();
    void StoreSettings();
    void UpdateAddCaption();
    void DisplayChanged();
    void HandleTick();
    TScriptGrid* MakeGrid();
    QPixmap RowPicture(const TVorlaneScriptLine& line);
    QPixmap PageThumbnail(const QString& pageId, int iconId);
    bool SaveTo(const QString& file, const tVorlaneScript& script, QString& why) const;
    // Whether the form's script may be written to its file: not over a file a sibling tool left
    // unreadable, unless the user agrees.
    bool MaySaveOverFile();
    bool ConfirmDiscard();
    void EditNewLines(std::unique_ptr<TVorlaneScriptLine> first, const QStringList& ids, bool scripts);
    std::unique_ptr<TVorlaneScriptLine> NewLine() const;
    void RunPreview(const tVorlaneScript& script);
    void ReleaseLock();

    // Replaced whole when the file is read again, so that a failed read never leaves half a script.
    std::unique_ptr<tVorlaneScript> script_ = std::make_unique<tVorlaneScript>();
    QString fileName_;
    QStringList editing_;
    tScriptEditContext context_;
    bool locked_ = false;
    bool filling_ = false;
    bool closing_ = false;
    int viewMode_ = 1;
    QDateTime fileStamp_;
    // The date of the file as a sibling tool left it when it could not be read; null while the
    // file holds what the form read or wrote.
    QDateTime unreadableStamp_;
    TImageList miniIcons_;
    QHash<QString, QPixmap> thumbnails_;
    std::unique_ptr<tThumbnailManager> thumbnailManager_;
    bool thumbnailManagerTried_ = false;

    QTabWidget* tabs_;
    QLineEdit* desc_;
    QLabel* descLabel_;
    QPlainTextEdit* notes_;
    QRadioButton* modes_[3];
    QSpinBox* playLines1_;
    QSpinBox* playLines2_;
    QCheckBox* skipEvery_;
    QSpinBox* skipEveryX_;
    QCheckBox* maintain_;
    QRadioButton* infinite_;
    QRadioButton* infiniteForce_;
    QSpinBox* infiniteTime_;
    QLabel* infiniteLabel_;
    QCheckBox* restrict_;
    QSpinBox* restrictTo_;
    QLabel* restrictLabel_;
    QDateEdit* date_;
    QTimeEdit* time_;
    QComboBox* scale_;
    QPushButton* iconMode_;
    TScriptGrid* grid_;
    TScrollHandle* handle_;
    QToolButton* add_;
    QPushButton* edit_;
    QPushButton* delete_;
    QPushButton* copy_;
    QToolButton* preview_;
    QPushButton* moveUp_;
    QPushButton* moveDown_;
    QLabel* playTime_;
    QPushButton* advanced_;
    QPushButton* save_;
    QPushButton* cancel_;
    QMenu* addMenu_;
    QMenu* previewMenu_;
    QMenu* iconMenu_;
    QMenu* advancedMenu_;
    QAction* iconActions_[4];
    QTimer scrollTimer_;
};

// The bar under the grid: a grip between two labelled panels. While the grip is away from the
// middle the display moves, faster the further it is; on release it springs back.
class TScrollHandle : public QWidget {
    Q_OBJECT
public:
    explicit TScrollHandle(QWidget* parent = nullptr);
    int RestPosition() const;
    int Position() const { return position_ < 0 ? RestPosition() : position_; }
    void SetPosition(int x);  // the grip's left edge; -1 returns it to rest
    static constexpr int kGripWidth = 40;

signals:
    void moved();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int position_ = -1;
    int grabOffset_ = -1;
};
