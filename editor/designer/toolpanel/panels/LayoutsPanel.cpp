#include "editor/designer/toolpanel/panels/LayoutsPanel.h"

#include "core/controls/forms/ControlTypes.h"
#include "core/controls/items/PictureFitting.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/model/records/VorlaneProject.h"
#include "core/model/records/VorlaneTemplate.h"
#include "editor/designer/toolpanel/CtrlPanel.h"
#include "editor/designer/toolpanel/common/PanelErrors.h"
#include "editor/library/dialogs/frmCustom.h"
#include "editor/pages/layouts/LaySel.h"
#include "editor/pages/layouts/stemplate.h"
#include "platform/gui/MessageBox.h"
#include "platform/win/MessageBus.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

void ScalePageContent(tVorlaneProduct& page, int newWidth, int newHeight)
{
    const double fx = page.width > 0 ? double(newWidth) / page.width : 1.0;
    const double fy = page.height > 0 ? double(newHeight) / page.height : 1.0;
    for (int i = 0; i < page.ItemCount(); ++i) {
        tDisplayItem* item = page.GetItem(i);
        item->x = RoundHalfEven(item->x * fx);
        item->w = RoundHalfEven(item->w * fx);
        item->y = RoundHalfEven(item->y * fy);
        item->h = RoundHalfEven(item->h * fy);
    }
    for (int i = 0; i < page.guides.Count(); ++i) {
        tGuide* guide = page.guides.GetGuide(i);
        guide->Position = quint16(std::clamp(RoundHalfEven(guide->Position * (guide->Flag ? fy : fx)), 0, 65535));
    }
    page.width = newWidth;
    page.height = newHeight;
}

void FillLayoutFromPage(tVorlaneTemplate& layout, const tVorlaneProduct& page, const QString& name, int projectId)
{
    layout.name = name;
    layout.background = page.background;
    layout.time = page.time;
    layout.width = page.width;
    layout.height = page.height;
    layout.transin = page.transin;
    layout.entryEvents.SetText(page.entryEvents.GetText());
    layout.exitEvents.SetText(page.exitEvents.GetText());
    layout.timeoutEvents.SetText(page.timeoutEvents.GetText());
    layout.ontimeout = page.ontimeout;
    layout.projectId = projectId;
    layout.transtime = page.transtime;
    layout.pageGuides = page.guides.SaveToText();
    layout.miscsettings = page.miscsettings;
    layout.ClearItems();
    for (int i = 0; i < page.ItemCount(); ++i) {
        const tDisplayItem& source = *page.GetItem(i);
        auto item = std::make_unique<tTemplateItem>();
        item->params = source.params;
        item->x = source.x;
        item->y = source.y;
        item->w = source.w;
        item->h = source.h;
        item->filename = source.filename;
        item->depth = source.depth;
        item->name = source.name;
        item->clickEvents.SetText(source.clickEvents.GetText());
        item->params2 = source.params2;
        item->onclick = source.onclick;
        item->params3 = source.params3;
        item->timeline = source.timeline;
        item->mediacrop = source.mediacrop;
        layout.AddItem(std::move(item));
    }
}

TLayoutsPanel::TLayoutsPanel(TCtrlPanel& panel) : tContentPanel(panel, QStringLiteral("Layouts"))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* note = new QLabel(
        QStringLiteral("Templates allow you to load and save preset layouts so you can re-use it with other products."), this);
    note->setWordWrap(true);
    layout->addWidget(note);
    Button1 = new QPushButton(QStringLiteral("Load Layout from Template..."), this);
    Button2 = new QPushButton(QStringLiteral("Save Layout as Template..."), this);
    btnPageSize = new QPushButton(QStringLiteral("Change Page Size..."), this);
    for (QPushButton* b : {Button1, Button2, btnPageSize})
        layout->addWidget(b);
    layout->addStretch(1);
    connect(Button1, &QPushButton::clicked, this, [this] { RunPanelHandler(this, "Button1Click", [this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { RunPanelHandler(this, "Button2Click", [this] { Button2Click(); }); });
    connect(btnPageSize, &QPushButton::clicked, this,
            [this] { RunPanelHandler(this, "btnPageSizeClick", [this] { btnPageSizeClick(); }); });
}

void TLayoutsPanel::AfterPageReplaced()
{
    panel_.ShowSelectionState(TCtrlPanel::ssNone, 0);
    panel_.FocusedItem = -1;
    if (panel_.OnPageReplaced)
        panel_.OnPageReplaced();
    panel_.FillFromPage();
}

void TLayoutsPanel::Button1Click()
{
    tVorlaneProduct* page = panel_.EditedPage;
    if (!page || !panel_.Session)
        return;
    TCtrlPanel::tSuspension suspended(panel_);
    TLaySel selector(this);
    selector.PageWidth = page->width;
    selector.PageHeight = page->height;
    if (selector.Execute(panel_.Session, panel_.Project ? panel_.Project->id : 0, true) != TLaySel::ResultChosen)
        return;
    tVorlaneTemplate* loaded = panel_.Session->LoadTemplate(selector.LayoutId);
    if (!loaded) {
        platform::MessageBox(this, QStringLiteral("Error loading specified template."), QStringLiteral("Error"),
                             platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    const std::unique_ptr<tVorlaneTemplate> layout = panel_.Session->TakeOver(loaded);
    panel_.TakeUndoSnapshot();
    page->width = selector.PageWidth;
    page->height = selector.PageHeight;
    layout->ApplyToProduct(*page);
    AfterPageReplaced();
    if (panel_.DesignerWindow)
        win::SendMessage(panel_.DesignerWindow, designer_messages::kPageSize, 0, 0);
}

void TLayoutsPanel::Button2Click()
{
    tVorlaneProduct* page = panel_.EditedPage;
    if (!page || !panel_.Session)
        return;
    TCtrlPanel::tSuspension suspended(panel_);
    Tstemplate dialog(this);
    if (dialog.ShowModal() != mrOk)
        return;
    const QString name = dialog.Edit1->text();
    qint32 replacedId = 0;
    if (tVorlaneTemplate* existing = panel_.Session->LoadTemplateByName(name)) {
        replacedId = existing->id;
        delete existing;
        const int answer = platform::MessageBox(
            this, QStringLiteral("A template with this name already exists.\r\nWould you like to replace it?"),
            QStringLiteral("Save Template"), platform::MB_OKCANCEL | platform::MB_ICONQUESTION);
        if (answer != platform::IDOK)
            return;
    }
    // The replaced layout goes in the same transaction that stores the new one: a failed save keeps it.
    const std::unique_ptr<tVorlaneTemplate> stored = panel_.Session->TakeOver(new tVorlaneTemplate(panel_.Session));
    stored->isNew = true;
    FillLayoutFromPage(*stored, *page, name, panel_.Project ? panel_.Project->id : 0);
    if (stored->SaveReplacing(replacedId))
        platform::MessageBox(this, QStringLiteral("Template saved sucessfully."), QStringLiteral("Save Template"),
                             platform::MB_OK | platform::MB_ICONINFORMATION);
    else
        platform::MessageBox(this, QStringLiteral("Error saving template."), QStringLiteral("Save Template"),
                             platform::MB_OK | platform::MB_ICONWARNING);
}

void TLayoutsPanel::btnPageSizeClick()
{
    tVorlaneProduct* page = panel_.EditedPage;
    if (!page)
        return;
    TCtrlPanel::tSuspension suspended(panel_);
    TfrmCustom sizes(this);
    sizes.PageWidthValue = page->width;
    sizes.PageHeightValue = page->height;
    if (sizes.ShowModal() != mrOk)
        return;
    const int newWidth = sizes.PageWidthValue;
    const int newHeight = sizes.PageHeightValue;
    if (newWidth == page->width && newHeight == page->height)
        return;
    bool scale = false;
    if (page->ItemCount() > 0 || page->guides.Count() > 0) {
        const int answer =
            platform::MessageBox(this, QStringLiteral("Would you like the content on this page resized and scaled to the new size?"),
                                 QStringLiteral("Resize Page"), platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION);
        if (answer == platform::IDCANCEL)
            return;
        scale = answer == platform::IDYES;
    }
    panel_.TakeUndoSnapshot();
    if (scale)
        ScalePageContent(*page, newWidth, newHeight);
    page->width = newWidth;
    page->height = newHeight;
    AfterPageReplaced();
    if (panel_.DesignerWindow)
        win::SendMessage(panel_.DesignerWindow, designer_messages::kPageSize, 0, 0);
}
