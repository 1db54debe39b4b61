#pragma once
// The tool panel's Media panel: an item editor notebook with one page per kind of focused item
// ("Text", "Media File", "Shape"). The pages share the panel's helpers for the change pattern, the
// dialogs they open with the tool panel suspended.
#include "editor/designer/toolpanel/ContentPanel.h"

#include <QString>

#include <functional>

class QStackedWidget;
class QWidget;
class TMediaFilePage;
class TShapePage;
class TTextPage;

class TMediaPanel : public tContentPanel {
public:
    explicit TMediaPanel(TCtrlPanel& panel);

    void FillFromItem(tDisplayItem& item) override;
    // Opens the editor that fits the focused item (the designer's edit command and "Media Options...").
    void EditFocusedItem();
    // The media preview dialog in its editing form on a media item: on OK the item takes the cue,
    // volume and fade settings and the file name chosen there.
    void EditMediaSettings(tDisplayItem& item);

    // The item editor notebook and its pages.
    QStackedWidget* Page = nullptr;
    TTextPage* TextPage = nullptr;
    TMediaFilePage* MediaFilePage = nullptr;
    TShapePage* ShapePage = nullptr;
    void ShowEditorPage(QWidget* page);
    // "Text", "Media File" or "Shape".
    QString EditorPageName() const;

    // The focused item for a change, or null while the panel fills itself or no item is focused;
    // with undoSnapshot the designer copies the page first.
    tDisplayItem* ItemForChange(bool undoSnapshot);
    // Runs the in-place repaint of the focused item now.
    void RepaintAtOnce();
    // Rebuilds every item control, then the focused item's control anew.
    void ItemsChangedAndRebuild();
    // The project's media folder with a trailing separator; empty without a project.
    QString MediaFolder() const;
    // Runs a dialog with the tool panel hidden meanwhile.
    void Suspended(const std::function<void()>& dialog);
    // The media selector on the media folder; true on OK with the chosen name.
    bool ChooseMedia(const QString& caption, const QString& extensions, QString& chosen);
    // Enables or disables an entry field: window-coloured when enabled, button-face-coloured when not.
    static void SetFieldEnabled(QWidget* field, bool enabled);
};
