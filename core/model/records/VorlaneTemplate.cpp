/*
 * Stores page layouts in the tables layouts and layoutdata and copies them onto pages. A layout is
 * filled by Load, directly or through LoadByName, which finds the id first; isNew then decides
 * whether a save inserts a row or updates the one named by id. Save and SaveReplacing write the
 * layout row, rebuild its item rows and, on request, drop another layout, within one transaction.
 * ApplyToProduct works in memory: it overwrites the page's settings and items, scaled by the ratio
 * of page size to layout size. tTemplateList holds names and ids, and the tVorlaneSession methods
 * at the end create these objects for the session.
 */
#include "core/model/records/VorlaneTemplate.h"

#include "core/model/items/EditingGuidesManager.h"
#include "core/model/base/ModelTransaction.h"
#include "core/model/base/OwnedItems.h"
#include "core/model/items/StringInfo.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/net/sqlObjects.h"

#include <QFont>

#include <cmath>

// Reads the layout row by id, then its item rows in depth order. The items are dropped before
// anything is checked, so a false return leaves the layout empty while its other fields keep their
// former values. Success clears isNew, which makes a later Save update this row instead of
// inserting another.
bool tVorlaneTemplate::Load(int templateId)
{
    items.clear();
    tSQLSession* sql = session_ ? session_->GetSQLSession() : nullptr;
    if (!sql)
        return false;
    const auto r = sql->Query(QStringLiteral("select * from layouts where id=") + QString::number(templateId));
    if (!r || r->RowCount() == 0)
        return false;
    r->SetRow(0);
    auto field = [&](const char* column) { return r->FieldByName(QLatin1String(column)); };
    isNew = false;
    name = DbFieldText(field("name"));
    background = DbFieldText(field("bg"));
    id = templateId;
    {
        // The first cell that is not an integer ends the loop, so that field and the ones after it
        // keep the values they had. With an empty width, for example, time is taken over but
        // width, height, transin and transtime stay as they were.
        bool ok = false;
        for (auto [column, target] : {std::pair{"time", &time}, {"width", &width}, {"height", &height},
                                      {"transin", &transin}, {"transtime", &transtime}}) {
            const int v = field(column).trimmed().toInt(&ok);
            if (!ok)
                break;
            *target = v;
        }
    }
    if (transtime < 0)
        transtime = 0;
    pageGuides = field("pageguides");
    miscsettings = field("miscsettings");
    keyPressEvents.SetText(field("adv_onkeypress"));
    entryEvents.SetText(field("adv_onentry"));
    exitEvents.SetText(field("adv_onexit"));
    timeoutEvents.SetText(field("adv_ontimeout"));
    ontimeout = DbFieldText(field("ontimeout"));
    // Kept, so that saving the layout again leaves it in its project.
    projectId = field("ProjectID").toInt();

    const auto rows = sql->Query(QStringLiteral("select * from layoutdata where lid=") + QString::number(templateId) +
                                 QStringLiteral(" order by depth"));
    for (qint64 row = 0; rows && row < rows->RowCount(); ++row) {
        rows->SetRow(row);
        auto cell = [&](const char* column) { return rows->FieldByName(QLatin1String(column)); };
        auto item = std::make_unique<tTemplateItem>();
        item->filename = cell("filename");
        item->name = cell("name");
        item->params = cell("params");
        item->params2 = DbFieldText(cell("params2"));
        item->clickEvents.SetText(cell("adv_onclick"));
        item->params3 = cell("params3");
        item->timeline = cell("timeline");
        item->mediacrop = cell("mediacrop");
        // Works like the layout's own numbers above: reading stops at the first cell that is no
        // integer, and the remaining fields keep the zeros of a new item.
        bool ok = false;
        for (auto [column, target] : {std::pair{"x", &item->x}, {"y", &item->y}, {"w", &item->w}, {"h", &item->h},
                                      {"depth", &item->depth}, {"loopcount", &item->loopCount}}) {
            const int v = cell(column).trimmed().toInt(&ok);
            if (!ok)
                break;
            *target = v;
        }
        // Every item keeps a depth of its own.
        for (bool clash = true; clash;) {
            // A raised depth may hit an item that was already passed, so the scan repeats until
            // one pass finds no clash. Rows with depths 3, 3, 3, 4 come out as 3, 4, 5, 6: the
            // last one meets 4, then 5, and ends at 6. The rows arrive sorted by depth, so their
            // stacking order survives the change.
            clash = false;
            for (const auto& earlier : items)
                if (earlier->depth == item->depth) {
                    ++item->depth;
                    clash = true;
                }
        }
        item->onclick = cell("onClick");
        items.push_back(std::move(item));
    }
    return true;
}

// Looks up the id and leaves the rest to Load. The query has no order, so when several layouts
// share the name, whichever row the server returns first is loaded. The items are cleared here
// too, because Load is not reached when the name is not found.
bool tVorlaneTemplate::LoadByName(const QString& layoutName)
{
    items.clear();
    tSQLSession* sql = session_ ? session_->GetSQLSession() : nullptr;
    if (!sql)
        return false;
    const auto r = sql->Query(QStringLiteral("select id from layouts where name=\"") + EscapeText(layoutName) +
                              QLatin1Char('"'));
    if (!r || r->RowCount() == 0)
        return false;
    r->SetRow(0);
    return Load(r->FieldByIndex(0).toInt());
}

bool tVorlaneTemplate::Save()
{
    // 0 names no layout to replace: SaveReplacing deletes one just for an id above 0.
    return SaveReplacing(0);
}

// Removes the item rows and then the layout row inside a transaction that the caller has begun and
// must commit. If the first statement fails, the second is not sent.
bool tVorlaneTemplate::DeleteRows(tModelTransaction& transaction, qint32 layoutId)
{
    return transaction.Exec(QStringLiteral("delete from layoutdata where lid=") + QString::number(layoutId)) &&
           transaction.Exec(QStringLiteral("delete from layouts where id=") + QString::number(layoutId));
}

// Writes the layout row first, since the item rows need its id as their lid, then the items, then
// deletes the replaced layout. A replacedId equal to the layout's own id is ignored, as it would
// delete what was just saved.
bool tVorlaneTemplate::SaveReplacing(qint32 replacedId)
{
    tSQLSession* sql = session_ ? session_->GetSQLSession() : nullptr;
    if (!sql)
        return false;
    // Text goes into the statement between double quotes, so each string has to pass through
    // EscapeText; numbers are written bare.
    auto q = [this](const QString& text) { return QLatin1Char('"') + EscapeText(text) + QLatin1Char('"'); };
    auto n = [](qint64 v) { return QString::number(v); };
    // Both are changed before the commit is known to succeed, so their old values are kept for the
    // failure path.
    const bool wasNew = isNew;
    const qint32 oldId = id;
    tModelTransaction transaction(sql, true);
    if (!transaction.Begin())
        return false;
    QString statement;
    if (isNew) {
        statement = QStringLiteral("insert into layouts(ProjectID,name,bg,time,width,height,transin,ontimeout,"
                                   "adv_onkeypress,adv_onentry,adv_onexit,adv_ontimeout,pageguides,miscsettings,"
                                   "transtime) values(") +
                    n(projectId) + ',' + q(name) + ',' + q(background) + ',' + n(time) + ',' + n(width) + ',' +
                    n(height) + ',' + n(transin) + ',' + q(ontimeout) + ',' + q(keyPressEvents.GetText()) + ',' +
                    q(entryEvents.GetText()) + ',' + q(exitEvents.GetText()) + ',' + q(timeoutEvents.GetText()) +
                    ',' + q(pageGuides) + ',' + q(miscsettings) + ',' + n(transtime) + ')';
    } else {
        statement = QStringLiteral("update layouts set name=") + q(name) + ", ProjectID=" + n(projectId) +
                    ", bg=" + q(background) + ", time=" + n(time) + ", width=" + n(width) + ", height=" + n(height) +
                    ", transin=" + n(transin) + ",adv_onkeypress=" + q(keyPressEvents.GetText()) +
                    ",adv_onentry=" + q(entryEvents.GetText()) + ",adv_onexit=" + q(exitEvents.GetText()) +
                    ",adv_ontimeout=" + q(timeoutEvents.GetText()) + ",pageguides=" + q(pageGuides) +
                    ",miscsettings=" + q(miscsettings) + ",transtime=" + n(transtime) +
                    ", onTimeOut=" + q(ontimeout) + " where id=" + n(id);
    }
    // A failure here can return at once: id and isNew have not been touched yet.
    const auto r = transaction.Query(statement);
    if (!r)
        return false;
    // Must be read before further inserts, and the item rows below take it as their lid.
    if (isNew)
        id = qint32(r->LastInsertID());
    // Items are not matched with their stored rows: the old rows go and the current list is
    // inserted afresh, so an item removed in memory also disappears from the table. The loop stops
    // at the first insert that fails.
    bool ok = transaction.Exec(QStringLiteral("delete from layoutdata where lid=") + n(id));
    for (size_t i = 0; ok && i < items.size(); ++i) {
        const tTemplateItem& item = *items[i];
        ok = transaction.Exec(
            QStringLiteral("insert into layoutdata(loopcount,params,lid,x,y,w,h,filename,name,depth,onclick,"
                           "adv_onclick,params2,params3,timeline,mediacrop) values(") +
            n(item.loopCount) + ',' + q(item.params) + ',' + n(id) + ',' + n(item.x) + ',' + n(item.y) + ',' +
            n(item.w) + ',' + n(item.h) + ',' + q(item.filename) + ',' + q(item.name) + ',' + n(item.depth) + ',' +
            q(item.onclick) + ',' + q(item.clickEvents.GetText()) + ',' + q(item.params2) + ',' + q(item.params3) +
            ',' + q(item.timeline) + ',' + q(item.mediacrop) + ')');
    }
    // The replaced layout goes after the new one is in, so that the new one never takes its id.
    if (ok && replacedId > 0 && replacedId != id)
        ok = DeleteRows(transaction, replacedId);
    // A failed step skips the commit. Restoring id and isNew lets the same object be saved again:
    // a new layout would otherwise keep the id of a row that was rolled back.
    if (!ok || !transaction.Commit()) {
        transaction.Rollback();
        id = oldId;
        isNew = wasNew;
        return false;
    }
    isNew = false;
    return true;
}

// Deletes the stored rows alone; the object keeps its fields and items, and its id then names no
// row.
bool tVorlaneTemplate::Delete()
{
    tSQLSession* sql = session_ ? session_->GetSQLSession() : nullptr;
    if (!sql)
        return false;
    tModelTransaction transaction(sql, true);
    return transaction.Begin() && DeleteRows(transaction, id) && transaction.Commit();
}

// Existing page items are cleared first, so applying a layout twice does not double them. The
// page's key-press events and the items' loop counts are not copied, and nothing is written to the
// database.
void tVorlaneTemplate::ApplyToProduct(tVorlaneProduct& page)
{
    page.background = background;
    page.time = time;
    page.ClearItems();
    // A missing size is taken from the page, then from the screen, and stays in the layout's own
    // fields after the call. A layout of width 0 on a page 1024 wide becomes 1024 wide and scales
    // by 1.0.
    if (width <= 0)
        width = page.width;
    if (height <= 0)
        height = page.height;
    if (width <= 0)
        width = PageScreenSize().width();
    if (height <= 0)
        height = PageScreenSize().height();
    const double scaleX = width > 0 ? double(page.width) / width : 1.0;
    const double scaleY = height > 0 ? double(page.height) / height : 1.0;
    page.transin = transin;
    page.entryEvents.SetText(entryEvents.GetText());
    page.exitEvents.SetText(exitEvents.GetText());
    page.timeoutEvents.SetText(timeoutEvents.GetText());
    page.transtime = transtime;
    page.guides.LoadFromText(pageGuides);
    // Guides with Flag set follow the vertical scale, the others the horizontal one. Positions are
    // rounded, unlike the item boxes below, which are truncated: a guide at 51 scaled by 0.5 lands
    // on 26, an item at y 3 on 1.
    for (int i = 0; i < page.guides.Count(); ++i) {
        tGuide* guide = page.guides.GetGuide(i);
        guide->Position = quint16(std::lround(guide->Position * (guide->Flag ? scaleY : scaleX)));
    }
    page.miscsettings = miscsettings;
    // The feed controls are derived from the extadv entry of the settings just copied. Without
    // such an entry they are cleared, or the page would keep those it had before.
    QStringList extadv;
    ReadPropList(page.miscsettings, QStringLiteral("extadv"), extadv);
    if (extadv.isEmpty())
        page.feedControls.Clear();
    else
        FeedControlsFromText(page.feedControls, extadv.first());
    page.ontimeout = ontimeout;
    for (const auto& source : items) {
        auto item = std::make_unique<tDisplayItem>();
        item->filename = source->filename;
        item->params = source->params;
        item->x = qint32(std::trunc(source->x * scaleX));
        item->y = qint32(std::trunc(source->y * scaleY));
        item->w = qint32(std::trunc(source->w * scaleX));
        item->h = qint32(std::trunc(source->h * scaleY));
        item->depth = source->depth;
        item->clickEvents.SetText(source->clickEvents.GetText());
        item->params2 = source->params2;
        item->name = source->name;
        item->selected = false;
        // A text's box is scaled above, but its font size is part of the text format, so that is
        // read, scaled and written back. The width ratio alone decides: 20 points on a layout 800
        // wide become 40 on a page 1600 wide.
        if (item->GetItemType() == itText) {
            QFont font;
            quint32 colour = 0;
            int hAlign = 0, vAlign = 0;
            bool rightToLeft = false;
            tTextEffects effects = DefaultTextEffects();
            item->GetTextFormat(font, colour, hAlign, rightToLeft, effects, vAlign);
            ScaleFontHeight(font, width, page.width);
            item->SetTextFormat(font, colour, hAlign, rightToLeft, effects, vAlign);
        }
        item->onclick = source->onclick;
        item->params3 = source->params3;
        item->timeline = source->timeline;
        item->mediacrop = source->mediacrop;
        page.AddItem(std::move(item));
    }
    page.SortItemsByDepth();
}

void tVorlaneTemplate::AddItem(std::unique_ptr<tTemplateItem> item)
{
    AddOwnedItem(items, std::move(item));
}

// Returns null for an index out of range. The layout keeps ownership of the item.
tTemplateItem* tVorlaneTemplate::GetItem(int index) const
{
    return index >= 0 && index < ItemCount() ? items[size_t(index)].get() : nullptr;
}

// projectFilter is still false here, so the first load covers the layouts of every project. To
// narrow the list, set projectFilter and projectId, then call Reload.
tTemplateList::tTemplateList(tVorlaneSession* session) : tVorlaneObject(session)
{
    Reload();
}

void tTemplateList::Reload()
{
    names_.clear();
    ids_.clear();
    tSQLSession* sql = session_ ? session_->GetSQLSession() : nullptr;
    if (!sql)
        return;
    // Sorting by upper(name) ignores case, so "Alpha" stands between "aardvark" and "beta".
    const auto r = sql->Query(projectFilter ? QStringLiteral("select id,name from layouts where ProjectID=") +
                                                  QString::number(projectId) + QStringLiteral(" order by upper(name)")
                                            : QStringLiteral("select id,name from layouts order by upper(name)"));
    for (qint64 row = 0; r && row < r->RowCount(); ++row) {
        r->SetRow(row);
        bool ok = false;
        const int layoutId = r->FieldByName(QStringLiteral("id")).toInt(&ok);
        // A row without a usable id is skipped before either list grows, because names_ and ids_
        // are matched by index.
        if (!ok)
            continue;
        ids_.push_back(layoutId);
        names_ << DbFieldText(r->FieldByName(QStringLiteral("name")));
    }
}

tTemplateList* tVorlaneSession::GetTemplateList()
{
    return new tTemplateList(this);  // registered: the session owns it until freed
}

tVorlaneTemplate* tVorlaneSession::LoadTemplate(int templateId)
{
    auto* layout = new tVorlaneTemplate(this);  // registered: the session owns it until freed
    if (layout->Load(templateId))
        return layout;
    // The new object is already registered with the session, so a failed load frees it here
    // instead of leaving an empty layout there.
    delete layout;
    return nullptr;
}

tVorlaneTemplate* tVorlaneSession::LoadTemplateByName(const QString& layoutName)
{
    auto* layout = new tVorlaneTemplate(this);  // registered: the session owns it until freed
    if (layout->LoadByName(layoutName))
        return layout;
    delete layout;
    return nullptr;
}
