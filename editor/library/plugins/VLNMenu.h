#pragma once
// The editor's list of the media plug-ins in the program folder's "vln" folder, each described by
// the version sections of its file (no plug-in code runs), and the chooser dialog in which a
// plug-in is picked for a plug-in item: tiles in collapsible categories, sorted by name or by
// category, a search box, import of new plug-in files and a link to each plug-in's manual.
#include <QDialog>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QTimer;
class QToolButton;

// One plug-in file; its strings are its categories.
class TVLNInfo : public QStringList {
public:
    QString PluginFile;       // without folder
    QString VersionText;      // "unknown" for a placeholder
    QString DisplayName;
    QString Description;
    QString LongDescription;
    quint32 FileDate = 0;     // DOS date-time when read; 0 for a placeholder
    QString ManualUrl;
    QImage IconHandle;
};

inline constexpr const char* kUnknownPluginsCategory = ">>> Unknown VLNs";
inline constexpr const char* kAllPluginsCategory = "All VLNs";

// Brings the list up to date with the "vln" folder: new files are read, files whose date changed
// are read again, files that went stay listed for the session.
void ScanPluginFolder();
int PluginInfoCount();
TVLNInfo* PluginInfoAt(int index);
// Case-insensitive on PluginFile; -1 when missing.
int FindPluginInfo(const QString& file);
// A placeholder for a plug-in that is not installed, unless the file is listed.
void AddUnknownPluginInfo(const QString& file);
// Empties the list (a new session, for tests).
void ClearPluginInfoList();
// The maker's download address of a plug-in file.
QString PluginDownloadUrl(const QString& file);
// The catalogue page of the maker's plug-ins.
QString PluginCatalogueUrl();

// Opens a web address for the user, only when it is http or https; false otherwise.
bool OpenPluginUrl(const QString& url);
// Who opens addresses; tests set their own. Null restores the desktop's.
void SetPluginUrlOpener(std::function<void(const QString& url)> opener);

// Copies the ".vln" files that are plug-in libraries for this machine (as every host checks them
// before loading) into the plug-in folder; returns the names copied. Each file is read once
// through the regular-file reader, so a pipe never holds the editor. refused, when given, gets one
// line for each file left out: its name and why.
QStringList ImportPluginFiles(const QStringList& files, const QString& pluginFolder, QStringList* refused = nullptr);

class TVLNBox : public QWidget {
public:
    using tSelect = std::function<void(const QString& file, int category, bool close)>;
    TVLNBox(QWidget* parent, const TVLNInfo& info, int category, tSelect select);

    const TVLNInfo& Info() const { return *info_; }
    bool Selected() const { return selected_; }
    void SetSelected(bool selected);
    // Places the parts for the current width and takes the height they need.
    void Relayout();
    QLabel* ManualLink() const { return manual_; }
    QLabel* VersionLabel() const { return version_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const TVLNInfo* info_;
    int category_;
    tSelect select_;
    bool selected_ = false;
    QLabel* icon_;
    QLabel* name_;
    QLabel* description_;
    QLabel* version_;
    QLabel* manual_;
    QLabel* long_;
};

class TVLNCategory : public QWidget {
public:
    TVLNCategory(QWidget* parent, const QString& name, int index, bool expanded);

    QString Name() const { return name_; }
    // The caption as shown: without a leading ">>> ".
    QString Caption() const;
    int Index() const { return index_; }
    bool Expanded() const { return expanded_; }
    void SetExpanded(bool expanded);
    void AddPlugin(const TVLNInfo& info, TVLNBox::tSelect select);
    const std::vector<TVLNBox*>& Tiles() const { return tiles_; }
    void Relayout();
    std::function<void()> OnChange;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString name_;
    int index_;
    bool expanded_;
    QLabel* picture_;
    QLabel* caption_;
    std::vector<TVLNBox*> tiles_;
};

class TfrmVlnChooser : public QDialog {
public:
    explicit TfrmVlnChooser(QWidget* owner = nullptr);

    QString ChosenPlugin;
    int ChosenCategory = -1;
    int CursorCategory = 0;
    int CursorIndex = -1;
    QString PluginFolder;
    // The edited project's media folder (a path of this file system), where "Import VLN..."
    // opens; empty: the program folder.
    QString MediaFolder;

    void SetChosenPlugin(const QString& file);
    void BuildList();
    void LocateChosen();
    void ShowChosen();
    void SelectPlugin(const QString& file, int category, bool close);
    void LayoutCategories();
    void SetListMode(int mode);
    void ImportPlugins(const QStringList& files);

    const std::vector<TVLNCategory*>& Categories() const { return categories_; }
    QLineEdit* SearchBox() const { return search_; }
    QPushButton* OkButton() const { return ok_; }
    QScrollArea* Container() const { return container_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void MoveCursor(int step);
    void AddCategory(const QString& name, const QStringList& files);

    QLineEdit* search_;
    QTimer* searchTimer_;
    QScrollArea* container_;
    QWidget* stack_;
    QToolButton* viewButton_;
    QMenu* sortMenu_;
    QPushButton* import_;
    QLabel* more_;
    QPushButton* ok_;
    QPushButton* cancel_;
    std::vector<TVLNCategory*> categories_;
    std::vector<QWidget*> stacked_;  // categories and spacers in display order
};

// Shows the chooser preset to file; on OK true with the chosen file name (without folder).
// mediaFolder (a path of this file system) is where "Import VLN..." opens its file chooser.
bool ChoosePlugin(QString& file, const QString& mediaFolder = QString());
