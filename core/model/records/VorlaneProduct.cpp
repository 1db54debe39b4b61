/*
 * Moves pages, their display items and their settings between memory and the tables products and
 * dispitem, and keeps the pages of one project in a list. A load reads the page row first and the
 * item rows second, because the row supplies the id by which the items are found. A save writes in
 * the same order through one tModelTransaction and restores the id, the new flag and the creation
 * date when it fails. Feed controls travel inside the miscsettings text. The session functions at
 * the end create pages and lists that the session owns until they are freed.
 */
#include "core/model/records/VorlaneProduct.h"

#include "core/model/base/ModelTransaction.h"
#include "core/model/base/OwnedItems.h"
#include "core/model/items/StringInfo.h"
#include "core/model/base/TextConversions.h"
#include "core/net/sqlObjects.h"

#include <QHash>

#include <tuple>

namespace {

const QString kExtAdvSection = QStringLiteral("extadv");
const QString kPageErrorsSection = QStringLiteral("PageErrors");

// Parses trimmed decimal text. When the text is empty, not a number or too large for an int, field
// keeps the value it had, so a caller sets its default beforehand.
bool ReadInt(const QString& text, qint32& field)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (ok)
        field = v;
    return ok;
}

}  // namespace

QSize PageScreenSize()
{
    return lang::LanguageEnvironment().PrimaryScreenSize();
}

QString DbDateText(const QDateTime& dateTime)
{
    // An invalid date becomes the all-zero text, which LoadFromResults recognises by its leading
    // 0000 and does not parse.
    return dateTime.isValid() ? DateTimeToDbText(dateTime) : QStringLiteral("0000-00-00 00:00:00");
}

QString BoolToDigitText(bool flag)
{
    return flag ? QStringLiteral("1") : QStringLiteral("0");
}

// ---------------------------------------------------------------------------------------------
// Feed controls

QString TFeedControlItem::ToText() const
{
    // Feed 12 with action 3 and amount 40 becomes 12=3-40.
    return QString::number(feedId) + QLatin1Char('=') + QString::number(action) + QLatin1Char('-') +
           QString::number(amount);
}

void TFeedControlItem::FromText(const QString& text)
{
    // Cuts at the first "=" and then at the first "-" after it, so 12=3-40 gives 12, 3 and 40. A
    // part that is not a number leaves its field unchanged.
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    ReadInt(text.left(equals), feedId);
    const QString rest = text.mid(equals + 1);
    const qsizetype dash = rest.indexOf(QLatin1Char('-'));
    ReadInt(rest.left(dash), action);
    ReadInt(rest.mid(dash + 1), amount);
}

TFeedControlItem* TFeedControList::GetItem(int index) const
{
    return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr;
}

int TFeedControList::IndexOfFeed(qint32 feedId) const
{
    // Only the low 16 bits are compared, so asking for feed 1 also finds feed 65537. With
    // duplicates the first one wins.
    for (int i = 0; i < Count(); ++i)
        if ((items_[size_t(i)]->feedId & 0xFFFF) == (feedId & 0xFFFF))
            return i;
    return -1;
}

QString FeedControlsToText(const TFeedControList& list)
{
    QStringList pieces;
    for (int i = 0; i < list.Count(); ++i)
        pieces << list.GetItem(i)->ToText();
    return pieces.join(QLatin1Char('|'));
}

// Does not check the form of the text; FeedControlsFromText does that before it calls here.
void AddFeedControlEntry(TFeedControList& list, const QString& text)
{
    auto item = std::make_unique<TFeedControlItem>();
    item->FromText(text);
    list.Add(std::move(item));
}

void FeedControlsFromText(TFeedControList& list, const QString& text)
{
    // Replaces the whole list. Splitting an empty text yields one empty piece, which the test for
    // "=" and "-" drops, so an empty text gives an empty list.
    list.Clear();
    for (const QString& piece : text.split(QLatin1Char('|'))) {
        const QString trimmed = piece.trimmed();
        if (trimmed.contains(QLatin1Char('=')) && trimmed.contains(QLatin1Char('-')))
            AddFeedControlEntry(list, trimmed);
    }
}

// ---------------------------------------------------------------------------------------------
// tVorlaneProduct

tVorlaneProduct::tVorlaneProduct(tVorlaneSession* session) : tVorlaneObject(session)
{
    // -1 sets every bit of a mask, so a new page starts with no targeting bit cleared.
    masks.fill(-1);
}

tVorlaneProduct::~tVorlaneProduct() = default;

// The order matters: in a load by bar the id starts as 0 and gets its real value from the row, and
// LoadItems selects by that id. A load by bar also needs project set beforehand, since the query
// filters on it.
bool tVorlaneProduct::Load(int rowId, bool byBarcode, const QString& barcode)
{
    isNew = false;
    id = rowId;
    return QueryPageRow(byBarcode, barcode) && LoadItems();
}

bool tVorlaneProduct::LoadByBarcode(const QString& pageId)
{
    return Load(0, true, pageId);
}

bool tVorlaneProduct::QueryPageRow(bool byBarcode, const QString& barcode)
{
    // The old items are destroyed even when the query then fails, so pointers obtained from
    // GetItem do not survive a load.
    items.clear();
    tSQLSession* sql = session_ ? session_->GetSQLSession() : nullptr;
    if (!sql)
        return false;
    const QString statement =
        byBarcode ? QStringLiteral("select * from products where bar=\"") + EscapeText(barcode) +
                        QStringLiteral("\" and project=") + QString::number(project) + QStringLiteral(" limit 1")
                  : QStringLiteral("select * from products where id=") + QString::number(id) +
                        QStringLiteral(" limit 1");
    const auto results = sql->Query(statement);
    if (!results)
        return false;
    if (results->RowCount() > 0) {
        results->SetRow(0);
        LoadFromResults(*results);
        return true;
    }
    // A missing row is a failure when searching by bar. When searching by id, the fields are reset
    // to those of a blank page and the call succeeds.
    if (byBarcode)
        return false;
    isNew = true;
    title.clear();
    info.clear();
    background.clear();
    pageId.clear();
    signoffby.clear();
    rules.clear();
    miscsettings.clear();
    time = 5000;
    width = PageScreenSize().width();
    height = PageScreenSize().height();
    transin = signedoff = project = transtime = 0;
    signoffdate = editdate = QDateTime();
    ontimeout.clear();
    // On the emptied ontimeout this call produces "0", and the next one rebuilds it as "0"
    // followed by an empty target.
    SetTimeoutAction(0);
    SetTimeoutTarget(QString());
    guides.Clear();
    keyPressEvents.SetText(QString());
    entryEvents.SetText(QString());
    exitEvents.SetText(QString());
    timeoutEvents.SetText(QString());
    return true;
}

// Reads the current row of the results, so the caller has to pick it with SetRow first. Numbers
// that cannot be parsed leave their members as they were, and the items are not touched.
void tVorlaneProduct::LoadFromResults(const tSQLResults& r)
{
    auto field = [&](const char* column) { return r.FieldByName(QLatin1String(column)); };
    guides.LoadFromText(field("pageguides"));
    rules = DbFieldText(field("rules"));
    miscsettings = DbFieldText(field("miscsettings"));
    ReadInt(field("id"), id);
    title = DbFieldText(field("title"));
    info = DbFieldText(field("info"));
    ontimeout = DbFieldText(field("ontimeout"));
    background = DbFieldText(field("background"));
    ReadInt(field("category"), category);
    ReadInt(field("approxlength"), approxlength);
    ReadInt(field("iconid"), iconid);
    aireditorenable = field("aireditorenable") == QLatin1String("1");
    signoffby = DbFieldText(field("signoffby"));
    const struct {
        const char* column;
        QDateTime* date;
    } dates[] = {{"signoffdate", &signoffdate}, {"editdate", &editdate}, {"creationDate", &creationdate}};
    // A full date and time text has 19 characters. Text of another length and the zero date are
    // skipped, and the member then keeps its value.
    for (const auto& d : dates) {
        const QString text = field(d.column);
        if (text.size() == 19 && !text.startsWith(QLatin1String("0000")))
            *d.date = DbTextToDateTime(text);
    }
    ReadInt(field("transin"), transin);
    ReadInt(field("time"), time);
    ReadInt(field("width"), width);
    ReadInt(field("height"), height);
    entryEvents.SetText(field("adv_onentry"));
    exitEvents.SetText(field("adv_onexit"));
    timeoutEvents.SetText(field("adv_ontimeout"));
    keyPressEvents.SetText(field("adv_onkeypress"));
    // Built once, on first use, because a project load passes through here for each page. Index 0
    // names demo1 and index 31 names demo32.
    static const std::array<QString, 32> kMaskColumns = [] {
        std::array<QString, 32> names;
        for (int i = 0; i < 32; ++i)
            names[size_t(i)] = QStringLiteral("demo") + QString::number(i + 1);
        return names;
    }();
    for (int i = 0; i < 32; ++i)
        masks[size_t(i)] = ParseInt64Text(r.FieldByName(kMaskColumns[size_t(i)]));
    ReadInt(field("signedoff"), signedoff);
    ReadInt(field("project"), project);
    ReadInt(field("transtime"), transtime);
    // A stored 0 or negative number is raised, so a page read from a row has a transtime of at
    // least 1.
    if (transtime <= 0)
        transtime = 1;
    isNew = false;
    pageId = DbFieldText(field("bar"));
    // Feed controls have no column of their own: they are the first value of the extadv section,
    // so miscsettings has to be read before this step. Without that section the list is cleared,
    // or controls from an earlier load would remain.
    QStringList extadv;
    ReadPropList(miscsettings, kExtAdvSection, extadv);
    if (extadv.isEmpty())
        feedControls.Clear();
    else
        FeedControlsFromText(feedControls, extadv.first());
}

bool tVorlaneProduct::LoadItems()
{
    isNew = false;
    items.clear();
    tSQLSession* sql = session_ ? session_->GetSQLSession() : nullptr;
    if (!sql)
        return false;
    // Rows come in ascending depth, the same order that SortItemsByDepth produces.
    const auto results = sql->Query(QStringLiteral("select * from dispitem where prodid=") + QString::number(id) +
                                    QStringLiteral(" order by depth limit 2147483647"));
    if (!results)
        return false;
    items.reserve(size_t(results->RowCount()));
    for (qint64 row = 0; row < results->RowCount(); ++row) {
        results->SetRow(row);
        auto item = std::make_unique<tDisplayItem>();
        item->LoadFromResults(*results);
        items.push_back(std::move(item));
    }
    return true;
}

// isNew chooses between insert and update. A new column has to be added to both statements, and to
// LoadFromResults if it is to be read back.
bool tVorlaneProduct::WriteRow(tModelTransaction& transaction)
{
    auto q = [this](const QString& text) { return QLatin1Char('"') + EscapeText(text) + QLatin1Char('"'); };
    auto n = [](qint64 v) { return QString::number(v); };
    auto d = [](const QDateTime& date) { return QLatin1Char('"') + DbDateText(date) + QLatin1Char('"'); };
    QString statement;
    if (isNew) {
        // Columns and values are matched by position alone, so both texts must name the fields in
        // the same order right up to transtime.
        QString columns = QStringLiteral(
            "insert into products(approxlength,iconid,aireditorenable,title,info,background,time,width,height,"
            "transin,category,bar,signedoff,signoffby,signoffdate,project,editdate,ontimeout,creationdate");
        QString values = n(approxlength) + ',' + n(iconid) + ',' + BoolToDigitText(aireditorenable) + ',' + q(title) +
                         ',' + q(info) + ',' + q(background) + ',' + n(time) + ',' + n(width) + ',' + n(height) +
                         ',' + n(transin) + ',' + n(category) + ',' + q(pageId) + ',' + n(signedoff) + ',' +
                         q(signoffby) + ',' + d(signoffdate) + ',' + n(project) + ',' + d(editdate) + ',' +
                         q(ontimeout) + ',' + d(creationdate);
        // masks[0] goes to demo1 and masks[31] to demo32, the pairing that LoadFromResults uses.
        for (int i = 0; i < 32; ++i) {
            columns += QStringLiteral(",demo") + n(i + 1);
            values += ',' + n(masks[size_t(i)]);
        }
        columns += QStringLiteral(",adv_onkeypress,adv_onentry,adv_onexit,adv_ontimeout,pageguides,rules,"
                                  "miscsettings,transtime) values(");
        values += ',' + q(keyPressEvents.GetText()) + ',' + q(entryEvents.GetText()) + ',' + q(exitEvents.GetText()) +
                  ',' + q(timeoutEvents.GetText()) + ',' + q(guides.SaveToText()) + ',' + q(rules) + ',' +
                  q(miscsettings) + ',' + n(transtime) + ')';
        statement = columns + values;
    } else {
        // creationdate is not in this list, so the row keeps the value written by its insert.
        statement = QStringLiteral("update products set title=") + q(title) + ",info=" + q(info) +
                    ",background=" + q(background) + ",time=" + n(time) + ",width=" + n(width) +
                    ",height=" + n(height) + ",transin=" + n(transin) + ",category=" + n(category) +
                    ",project=" + n(project) + ",bar=" + q(pageId) + ", signedoff=" + n(signedoff) +
                    ", signoffby=" + q(signoffby) + ", signoffdate=" + d(signoffdate) + ", editdate=" + d(editdate) +
                    ", ontimeout=" + q(ontimeout) + ", approxlength=" + n(approxlength) + ", iconid=" + n(iconid) +
                    ", aireditorenable=" + BoolToDigitText(aireditorenable) +
                    ",adv_onkeypress=" + q(keyPressEvents.GetText()) + ",adv_onentry=" + q(entryEvents.GetText()) +
                    ",adv_onexit=" + q(exitEvents.GetText()) + ",adv_ontimeout=" + q(timeoutEvents.GetText());
        for (int i = 0; i < 32; ++i)
            statement += QStringLiteral(",demo") + n(i + 1) + '=' + n(masks[size_t(i)]);
        statement += ",pageguides=" + q(guides.SaveToText()) + ",rules=" + q(rules) +
                     ",miscsettings=" + q(miscsettings) + ",transtime=" + n(transtime) + " where id=" + n(id);
    }
    const auto results = transaction.Query(statement);
    if (!results)
        return false;
    // The id is needed at once, because WriteItems stores it as prodid. The page counts as stored
    // before the commit, so Save puts both members back if a later step fails.
    if (isNew) {
        id = qint32(results->LastInsertID());
        isNew = false;
    }
    return true;
}

// Deletes the page's item rows and inserts the current items afresh, so removed, added and changed
// items need no tracking. It must run after WriteRow, which gives a new page its id. If an insert
// fails, the deleted rows come back only through the caller's transaction.
bool tVorlaneProduct::WriteItems(tModelTransaction& transaction)
{
    if (!transaction.Exec(QStringLiteral("delete from dispitem where prodid=") + QString::number(id)))
        return false;
    auto q = [this](const QString& text) { return QLatin1Char('"') + EscapeText(text) + QLatin1Char('"'); };
    auto n = [](qint64 v) { return QString::number(v); };
    for (const auto& item : items) {
        const QString statement =
            QStringLiteral("insert into dispitem(onclick,loopcount,prodid,filename,x,y,w,h,depth,name,params,params2,"
                           "adv_onclick,params3,timeline,mediacrop) values (") +
            q(item->onclick) + ',' + n(item->loopCount) + ',' + n(id) + ',' + q(item->filename) + ',' + n(item->x) +
            ',' + n(item->y) + ',' + n(item->w) + ',' + n(item->h) + ',' + n(item->depth) + ',' + q(item->name) +
            ',' + q(item->params) + ',' + q(item->params2) + ',' + q(item->clickEvents.GetText()) + ',' +
            q(item->params3) + ',' + q(item->timeline) + ',' + q(item->mediacrop) + ')';
        if (!transaction.Exec(statement))
            return false;
    }
    return true;
}

bool tVorlaneProduct::Save(bool updateEditDate, bool useTransaction)
{
    // WriteRow stores miscsettings, not the feed control list, so the list has to be put into that
    // text first or the row would keep the old controls.
    WritePropList(miscsettings, kExtAdvSection, {FeedControlsToText(feedControls)});
    tSQLSession* sql = session_ ? session_->GetSQLSession() : nullptr;
    if (!sql)
        return false;
    if (updateEditDate)
        editdate = NowRetrying();
    // Sorts the items by depth as well as setting iconid, so it has to come before both writes.
    UpdateIconId();
    // What a failed save must give back: the database is rolled back, so the page stays as new
    // (or keeps its id) as it was before.
    const bool wasNew = isNew;
    const qint32 oldId = id;
    const QDateTime oldCreation = creationdate;
    if (isNew)
        creationdate = NowRetrying();
    tModelTransaction transaction(sql, useTransaction);
    // Each step runs only if the ones before it succeeded, so nothing is committed after a failed
    // write.
    bool ok = transaction.Begin() && WriteRow(transaction) && WriteItems(transaction) && transaction.Commit();
    if (!ok) {
        transaction.Rollback();
        isNew = wasNew;
        id = oldId;
        creationdate = oldCreation;
    }
    return ok;
}

// Item rows are deleted before the page row they refer to. Only the database changes: the object
// keeps its id, fields and items.
bool tVorlaneProduct::Delete(bool useTransaction)
{
    tSQLSession* sql = session_ ? session_->GetSQLSession() : nullptr;
    if (!sql)
        return false;
    tModelTransaction transaction(sql, useTransaction);
    return transaction.Begin() &&
           transaction.Exec(QStringLiteral("delete from dispitem where prodid=") + QString::number(id)) &&
           transaction.Exec(QStringLiteral("delete from products where id=") + QString::number(id)) &&
           transaction.Commit();
}

// The copy takes over id and isNew, so saving a copy of a stored page writes to the same row. The
// target must be a different object, because its items are cleared before the source's items are
// cloned.
tVorlaneProduct* tVorlaneProduct::CopyTo(tVorlaneProduct* target) const
{
    if (!target)
        target = new tVorlaneProduct(session_);  // registered: the session owns it until freed
    target->ontimeout = ontimeout;
    target->id = id;
    target->title = title;
    target->info = info;
    target->background = background;
    target->time = time;
    target->isNew = isNew;
    target->pageId = pageId;
    target->width = width;
    target->height = height;
    target->transin = transin;
    target->signedoff = signedoff;
    target->signoffdate = signoffdate;
    target->signoffby = signoffby;
    target->project = project;
    target->masks = masks;
    target->aireditorenable = aireditorenable;
    target->iconid = iconid;
    target->approxlength = approxlength;
    target->category = category;
    target->rules = rules;
    // Events, feed controls and guides are carried over through the same text forms that are used
    // for storing them.
    target->keyPressEvents.SetText(keyPressEvents.GetText());
    target->entryEvents.SetText(entryEvents.GetText());
    target->exitEvents.SetText(exitEvents.GetText());
    target->timeoutEvents.SetText(timeoutEvents.GetText());
    target->miscsettings = miscsettings;
    FeedControlsFromText(target->feedControls, FeedControlsToText(feedControls));
    target->guides.LoadFromText(guides.SaveToText());
    target->transtime = transtime;
    target->countdownEnabled = countdownEnabled;
    target->countdownTicks = countdownTicks;
    target->items.clear();
    for (const auto& item : items)
        target->items.push_back(item->Clone());
    return target;
}

// Compares content, not identity: id, isNew, iconid, approxlength and the creation and edit dates
// do not take part.
bool tVorlaneProduct::SameContentAs(const tVorlaneProduct& other) const
{
    auto fields = [](const tVorlaneProduct& p) {
        // std::tie holds references, so the strings and masks are compared without being copied.
        return std::tie(p.ontimeout, p.title, p.info, p.background, p.time, p.pageId, p.width, p.height, p.transin,
                        p.signedoff, p.signoffdate, p.signoffby, p.project, p.masks, p.aireditorenable, p.category,
                        p.rules, p.miscsettings, p.transtime, p.countdownEnabled, p.countdownTicks);
    };
    // Feed controls are compared separately from miscsettings, because a change to them reaches
    // that text only in Save.
    auto texts = [](const tVorlaneProduct& p) {
        return QStringList{p.keyPressEvents.GetText(), p.entryEvents.GetText(), p.exitEvents.GetText(),
                           p.timeoutEvents.GetText(), FeedControlsToText(p.feedControls), p.guides.SaveToText()};
    };
    if (fields(*this) != fields(other) || texts(*this) != texts(other) || items.size() != other.items.size())
        return false;
    // Items are compared by position, so the same items in another order count as different. The
    // size check above guarantees that other.items[i] exists.
    for (size_t i = 0; i < items.size(); ++i)
        if (!items[i]->SameContentAs(*other.items[i]))
            return false;
    return true;
}

tDisplayItem* tVorlaneProduct::GetItem(int index) const
{
    return index >= 0 && index < ItemCount() ? items[size_t(index)].get() : nullptr;
}

void tVorlaneProduct::AddItem(std::unique_ptr<tDisplayItem> item)
{
    AddOwnedItem(items, std::move(item));
}

// Swaps the places in the list but not the depths. The next save sorts by depth, so the swap lasts
// only between items of equal depth, or when the caller changes the depths too. An index out of
// range leaves the list as it is.
void tVorlaneProduct::SwapItems(int i, int j)
{
    if (i >= 0 && j >= 0 && i < ItemCount() && j < ItemCount())
        std::swap(items[size_t(i)], items[size_t(j)]);
}

void tVorlaneProduct::DeleteItem(int index)
{
    // Erasing destroys the item, so pointers to it become invalid. The items behind it move down
    // by one index.
    if (index >= 0 && index < ItemCount())
        items.erase(items.begin() + index);
}

void tVorlaneProduct::SortItemsByDepth()
{
    // A stable sort keeps items of equal depth in their present order.
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a->depth < b->depth; });
}

// The item with the highest depth that has a filename decides the icon. With a text item that has
// a filename at depth 2 and an item without one at depth 5, iconid becomes 7.
void tVorlaneProduct::UpdateIconId()
{
    SortItemsByDepth();
    iconid = 0;
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        const tDisplayItem& item = **it;
        if (item.filename.isEmpty())
            continue;
        if (item.GetItemType() == itText) {
            iconid = 7;
        } else if (item.GetItemType() == itMedia) {
            // A kind without a case of its own, such as 7, gives 0.
            switch (item.GetMediaKind()) {
            case 1: case 9: iconid = 6; break;
            case 2: iconid = 4; break;
            case 3: case 5: case 10: iconid = 3; break;
            case 4: iconid = 5; break;
            case 6: iconid = 8; break;
            case 8: iconid = 9; break;
            default: iconid = 0; break;
            }
        }
        // The search ends at the first item with a filename, even if its type left iconid at 0.
        return;
    }
}

QString tVorlaneProduct::GetBackgroundFile() const
{
    // A background is either a file or a text starting with "colour:", in upper or lower case. The
    // latter yields an empty string, so callers do not take it for a file name.
    return background.startsWith(QLatin1String("colour:"), Qt::CaseInsensitive) ? QString() : background;
}

bool tVorlaneProduct::GetPageErrors() const
{
    QStringList values;
    ReadPropList(miscsettings, kPageErrorsSection, values);
    // Only the text 1 means on; a missing section reads as off.
    return !values.isEmpty() && values.first() == QLatin1String("1");
}

void tVorlaneProduct::SetPageErrors(bool on)
{
    WritePropList(miscsettings, kPageErrorsSection, {BoolToDigitText(on)});
}

// ontimeout packs two values: its first character is the action digit and the rest is the target.
// 3intro gives action 3 and target intro. Without a leading digit the action is 0.
int tVorlaneProduct::GetTimeoutAction() const
{
    return !ontimeout.isEmpty() && ontimeout[0].isDigit() ? ontimeout[0].digitValue() : 0;
}

QString tVorlaneProduct::GetTimeoutTarget() const
{
    return ontimeout.mid(1);
}

void tVorlaneProduct::SetTimeoutAction(int action)
{
    // An empty text gets a filler, so that there is a first character to replace. A target already
    // behind it is kept.
    if (ontimeout.isEmpty())
        ontimeout = QStringLiteral(" ");
    ontimeout[0] = QString::number(action).at(0);
}

void tVorlaneProduct::SetTimeoutTarget(const QString& target)
{
    // The action is read back first, since the whole text is rebuilt. The mask leaves the digits 0
    // to 9 unchanged. Setting the target intro on an empty ontimeout gives 0intro.
    ontimeout = QString::number(GetTimeoutAction() & 127) + target;
}

void tVorlaneProduct::ResetItemLoops()
{
    for (const auto& item : items)
        item->ResetLoopCount();
}

// ---------------------------------------------------------------------------------------------
// tVorlaneProductList

tVorlaneProductList::tVorlaneProductList(tVorlaneSession* session) : tVorlaneObject(session) {}
tVorlaneProductList::~tVorlaneProductList() = default;

void tVorlaneProductList::LoadProject(int projectId)
{
    // The list is emptied at once and filled only at the very end. If either query fails it stays
    // empty, and never shows pages whose items were not read.
    pages_.clear();
    projectId_ = projectId;
    tSQLSession* sql = session_ ? session_->GetSQLSession() : nullptr;
    if (!sql)
        return;
    // Two statements for the whole project (page rows, then every item row), not two per page:
    // a project of thousands of pages opens in a fraction of the time.
    const QString project = QString::number(projectId);
    const auto rows = sql->Query(QStringLiteral("select * from products where project=") + project +
                                 QStringLiteral(" limit 2147483647"));
    if (!rows)
        return;
    std::vector<std::unique_ptr<tVorlaneProduct>> loaded;
    QHash<qint32, tVorlaneProduct*> byId;
    loaded.reserve(size_t(rows->RowCount()));
    for (qint64 row = 0; row < rows->RowCount(); ++row) {
        rows->SetRow(row);
        // A new page is registered with the session. TakeOver passes it to this function, so that
        // the list becomes its one owner.
        auto page = session_->TakeOver(new tVorlaneProduct(session_));
        page->LoadFromResults(*rows);
        page->isNew = false;
        // The map points to the page objects and not to slots of the vector, so its pointers stay
        // valid while the owning pointers are moved.
        byId.insert(page->id, page.get());
        loaded.push_back(std::move(page));
    }
    // Within one prodid the rows come by depth, so appending them gives each page the same item
    // order as LoadItems.
    const auto items = sql->Query(QStringLiteral("select * from dispitem where prodid in (select id from products "
                                                 "where project=") +
                                  project + QStringLiteral(") order by prodid, depth limit 2147483647"));
    if (!items)
        return;
    for (qint64 row = 0; row < items->RowCount(); ++row) {
        items->SetRow(row);
        // An item whose page is not in the map is skipped. That can happen when another client
        // adds a page between the two queries.
        tVorlaneProduct* page = byId.value(items->FieldByName(QStringLiteral("prodid")).trimmed().toInt());
        if (!page)
            continue;
        auto item = std::make_unique<tDisplayItem>();
        item->LoadFromResults(*items);
        page->items.push_back(std::move(item));
    }
    pages_ = std::move(loaded);
}

tVorlaneProduct* tVorlaneProductList::GetItem(int index) const
{
    return index >= 0 && index < Count() ? pages_[size_t(index)].get() : nullptr;
}

void tVorlaneProductList::Add(std::unique_ptr<tVorlaneProduct> page)
{
    if (page)
        pages_.push_back(std::move(page));
}

std::unique_ptr<tVorlaneProduct> tVorlaneProductList::Extract(tVorlaneProduct* page)
{
    for (auto it = pages_.begin(); it != pages_.end(); ++it)
        if (it->get() == page) {
            // The pointer is moved out before the erase, which would otherwise destroy the page.
            // The caller then owns it; a page that is not in the list gives nullptr.
            auto out = std::move(*it);
            pages_.erase(it);
            return out;
        }
    return nullptr;
}

int tVorlaneProductList::IndexOfPageId(const QString& pageId) const
{
    // Case is ignored, so Home and home count as the same page id.
    for (int i = 0; i < Count(); ++i)
        if (pages_[size_t(i)]->pageId.compare(pageId, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Tries the wanted text first, then adds _1, _2 and so on up to _100000. With Home in the list,
// the wish home leads to home_1 if the database does not have that either. When every candidate is
// taken the result is empty.
QString tVorlaneProductList::MakeUniquePageId(const QString& wanted)
{
    tSQLSession* sql = session_ ? session_->GetSQLSession() : nullptr;
    for (int n = 0; n <= 100000; ++n) {
        const QString candidate = n == 0 ? wanted : wanted + QLatin1Char('_') + QString::number(n);
        if (IndexOfPageId(candidate) >= 0)
            continue;
        // The list is checked first because it costs no query. This count has no project
        // condition, so a page of another project also blocks the candidate. Without a connection
        // only the list decides.
        if (sql) {
            const auto results = sql->Query(QStringLiteral("select count(*) as total from products where bar=\"") +
                                            EscapeText(candidate) + QLatin1Char('"'));
            if (results && results->RowCount() > 0) {
                results->SetRow(0);
                if (results->FieldByName(QStringLiteral("total")).toLongLong() > 0)
                    continue;
            }
        }
        return candidate;
    }
    return {};
}

QString tVorlaneProductList::PageIdOfPage(int rowId)
{
    for (const auto& page : pages_)
        if (page->id == rowId) {
            // The page is read again from the database before its id is returned. This replaces
            // unsaved changes in memory and destroys the old items, so pointers to them must not
            // be kept across the call.
            page->Load(rowId);
            return page->pageId;
        }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Session factories for pages

tVorlaneProductList* tVorlaneSession::GetProductList(int projectId)
{
    auto* list = new tVorlaneProductList(this);  // registered: the session owns it until freed
    // The outcome is not reported: after a failed query the caller gets an empty list, just as for
    // a project without pages.
    list->LoadProject(projectId);
    return list;
}

tVorlaneProduct* tVorlaneSession::LoadProduct(int productId)
{
    auto* page = new tVorlaneProduct(this);  // registered: the session owns it until freed
    // nullptr means that there was no connection or a query failed. An id without a row still
    // returns a page, with blank fields.
    if (page->Load(productId))
        return page;
    delete page;
    return nullptr;
}

tVorlaneProduct* tVorlaneSession::LoadProductByKey(const QString& pageId, int projectId)
{
    auto* page = new tVorlaneProduct(this);  // registered: the session owns it until freed
    // Must be set before the load, because the search by bar is limited to this project. Here a
    // missing row does give nullptr.
    page->project = projectId;
    if (page->LoadByBarcode(pageId))
        return page;
    delete page;
    return nullptr;
}
