#pragma once
// The start screen: the editor's main window in interactive use. Its start-up run connects to
// the database, brings both schemas up to date, starts barcode input, logs the user in and lists
// the projects; its commands add, edit and delete projects and open their pages, scripts and
// preview, by the logged-in user's rights.
#include <QImage>
#include <QMap>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QTimer;
class QTreeWidget;
class TVorlaneButton;
class TWindowsWaitingGradient;
class tSerialBarcodeReader;
class tSizingStrip;
class tUserSettings;
class tVorlaneProject;
class tVorlaneProjectList;
class tVorlaneSession;
namespace vln::flash {
class TShockwaveFlash;
}

class TMenuScreen : public QWidget {
    Q_OBJECT
public:
    // List item data: the project (owned by the project list) and the columns of the report view.
    enum ItemRole {
        RoleProject = Qt::UserRole,
        RoleId,
        RoleGuid,
        RoleWidth,
        RoleHeight,
        RoleNotes,
        RoleFullName,
    };

    // showHidden: list the system's hidden projects too (the command line's "SHOWHIDDEN").
    explicit TMenuScreen(bool showHidden, QWidget* parent = nullptr);
    ~TMenuScreen() override;

    // The start-up run; also run again after a project was added and after the settings changed.
    void SysStartupTimer();
    void SetBusy(bool busy);
    // Bracket a change of what shows below the header, so that it shows as one blend.
    void BeginFade();
    void EndFade();

    // The intro movie beside the program, when the settings ask for it and it is there; empty
    // otherwise.
    static QString WantedIntroMovie();

    // Commands.
    void btnAddClick();
    void btnEditClick();
    void btnDeleteClick();
    void btnPageEditorClick();
    void ScrEdClick();
    void btnPreviewClick();
    void btnLogOutClick();
    void btnSettingsClick();
    void listProjectsDblClick();
    void listProjectsSelectItem();
    // Switches the project list between icons and a report of rows with columns.
    void ToggleView();
    // Shows the grey snapshot of the screen below the header, for a modal dialog on top.
    void GrabAndGray();
    void HideGreyOverlay();

    // What the screen holds now, for its owner and tests.
    tUserSettings* User() const { return user_.get(); }
    tVorlaneSession* MainSession() const { return mainSession_.get(); }
    tVorlaneProjectList* Projects() const { return projects_.get(); }
    tSerialBarcodeReader* BarcodeReader() const { return reader_.get(); }
    QListWidget* listProjects() const { return list_; }
    QTreeWidget* listProjectsReport() const { return report_; }
    bool ReportView() const { return reportView_; }
    QLabel* lblProjects() const { return lblProjects_; }
    QWidget* pnlHideProjectList() const { return hideList_; }
    QLabel* lblLoggedIn() const { return loggedIn_; }
    QWidget* pnlPleaseWait() const { return pleaseWait_; }
    QLabel* GreyOverlay() const { return grey_; }
    QLabel* FadeOverlay() const { return fade_; }
    QWidget* PanelIntro() const { return introPanel_; }
    // The strips along the top and the bottom edge that size the screen.
    QWidget* TopSizingStrip() const;
    QWidget* BottomSizingStrip() const;
    vln::flash::TShockwaveFlash* IntroControl() const { return intro_; }
    QTimer* SysStartup() const { return startup_; }
    TVorlaneButton* btnAddProject() const { return add_; }
    TVorlaneButton* btnEditProject() const { return edit_; }
    TVorlaneButton* btnDeleteProject() const { return delete_; }
    TVorlaneButton* btnPageEditor() const { return pages_; }
    TVorlaneButton* btnScriptEditor() const { return scripts_; }
    TVorlaneButton* btnPreviewProject() const { return preview_; }
    TVorlaneButton* btnLogOut() const { return logOut_; }
    TVorlaneButton* btnSettings() const { return settings_; }
    // The selected project, null when none.
    tVorlaneProject* SelectedProject() const;
    // The list item of a project's row id, null when not listed.
    QListWidgetItem* ItemOfProject(int projectId) const;
    // How many start-up runs have begun; when the last one began (ms since the first show).
    int RunCount() const { return runs_; }
    qint64 LastRunStartMs() const { return lastRunMs_; }
    // The run ended the program: a schema check failed, the database or its user list could not
    // be read, or the login was cancelled.
    bool Terminated() const { return terminated_; }
    // What a fade would blend from: set while a fade is prepared and not yet run.
    bool FadePrepared() const { return fadePrepared_; }
    // How many blends ran.
    int FadeCount() const { return fadeCount_; }
    QString ScriptEditorPath() const { return scriptEditor_; }
    QString IntroMoviePath() const { return introMovie_; }

    // The user's double-click action for the given command (0 pages, 1 scripts, 4 preview, 6 edit);
    // saves the user record.
    void SetDoubleClickAction(int action);

    // How a program of the project commands is started and waited for (the script editor, the
    // player's preview); by default from its argument vector, waited for while this screen keeps
    // handling its events. extraEnvironment carries the password. The exit code, or -1 when the
    // program could not start.
    using ProgramRunner = std::function<int(const QString& program, const QStringList& arguments,
                                            const QMap<QString, QString>& environment)>;
    void SetProgramRunner(ProgramRunner runner) { runner_ = std::move(runner); }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void BuildControls();
    void CreateIntro();
    void StartRunSoon(int delayMs);
    void Terminate();
    void FreeRunObjects();
    bool LogIn();
    void ShowProjectList(const QString& loggedInText, bool changePassword);
    void FillProjectList();
    void RefreshItem(QListWidgetItem* item);
    void FillReport();
    void ForgetProjectImage(tVorlaneProject* project);
    QImage ProjectImage(const tVorlaneProject& project) const;
    void AddTrail(const QString& section, const QString& text);
    QImage BelowHeaderSnapshot();
    // Starts a program of a project command and waits for it, with trail lines before and after;
    // says missing when the program is not there.
    void RunBesideTheScreen(const QString& program, const QString& missing, const QStringList& arguments,
                            const QMap<QString, QString>& environment, const QString& section, const QString& entered,
                            const QString& exited);

    bool showHidden_;
    bool shown_ = false;
    bool terminated_ = false;
    bool introEnded_ = false;
    bool fadePrepared_ = false;
    int fadeCount_ = 0;
    int runs_ = 0;
    qint64 lastRunMs_ = -1;
    qint64 shownAtMs_ = 0;
    QString scriptEditor_;
    QString introMovie_;
    QString rememberedUser_;
    QString rememberedPassword_;  // as typed; kept in memory only
    QString rememberedStored_;    // the stored form at that login: a change elsewhere asks again
    ProgramRunner runner_;

    // Owned by the screen and replaced on every run; the project list before the sessions.
    std::unique_ptr<tVorlaneSession> mainSession_;
    std::unique_ptr<tVorlaneSession> loginsSession_;
    std::unique_ptr<tUserSettings> user_;
    std::unique_ptr<tVorlaneProjectList> projects_;
    std::unique_ptr<tSerialBarcodeReader> reader_;

    QTimer* startup_;
    QLabel* header_;
    QLabel* lblProjects_;
    QListWidget* list_;
    QTreeWidget* report_;
    bool reportView_ = false;
    bool syncingReport_ = false;
    bool filling_ = false;
    QWidget* hideList_;
    QLabel* loggedIn_;
    QWidget* pleaseWait_;
    TWindowsWaitingGradient* busyAnim_;
    QLabel* grey_;
    QLabel* fade_;
    QWidget* botarea_;
    QWidget* introPanel_;
    vln::flash::TShockwaveFlash* intro_ = nullptr;
    TVorlaneButton* add_;
    TVorlaneButton* edit_;
    TVorlaneButton* delete_;
    TVorlaneButton* pages_;
    TVorlaneButton* scripts_;
    TVorlaneButton* preview_;
    TVorlaneButton* logOut_;
    TVorlaneButton* settings_;
    TVorlaneButton* close_;
    TVorlaneButton* minimise_;
    tSizingStrip* topStrip_;
    tSizingStrip* bottomStrip_;
};
