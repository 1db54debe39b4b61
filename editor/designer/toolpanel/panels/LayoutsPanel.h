#pragma once
// The tool panel's "Layouts" panel: makes the page a copy of a stored layout, stores the page as a
// layout (replacing one of the same name when the user agrees), and changes the page size with or
// without scaling its content.
#include "editor/designer/toolpanel/ContentPanel.h"

class QPushButton;
class tVorlaneProduct;
class tVorlaneTemplate;

// Scales the page's items (x and w by newWidth / width, y and h by newHeight / height) and guides to
// the new size, rounding halves to even, and gives the page that size.
void ScalePageContent(tVorlaneProduct& page, int newWidth, int newHeight);
// Fills a layout's fields and items from the page (everything but its key-press script and the
// items' loop counts).
void FillLayoutFromPage(tVorlaneTemplate& layout, const tVorlaneProduct& page, const QString& name, int projectId);

class TLayoutsPanel : public tContentPanel {
public:
    explicit TLayoutsPanel(TCtrlPanel& panel);

    void Button1Click();
    void Button2Click();
    void btnPageSizeClick();

    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* btnPageSize = nullptr;

private:
    // What every command does after the page was replaced or resized.
    void AfterPageReplaced();
};
