#pragma once
// Pages (products in the tables): the page row, its display items, its feed controls and the
// list of a project's pages.

#include "core/lang/AdvancedEvents.h"
#include "core/model/items/DisplayItem.h"
#include "core/model/items/EditingGuidesManager.h"
#include "core/model/base/vorlanedb.h"

#include <QDateTime>
#include <QSize>
#include <QString>

#include <array>
#include <memory>
#include <vector>

class tSQLResults;

// One feed control of a page: what the player's feed client does with a feed while the page shows.
class TFeedControlItem {
public:
    qint32 feedId = 0;
    qint32 action = 0;
    qint32 amount = 0;

    // feed id "=" action "-" amount
    QString ToText() const;
    // A part that is not a number leaves its field as it was.
    void FromText(const QString& text);
};

class TFeedControList {
public:
    int Count() const { return int(items_.size()); }
    TFeedControlItem* GetItem(int index) const;
    void Add(std::unique_ptr<TFeedControlItem> item) { items_.push_back(std::move(item)); }
    void Clear() { items_.clear(); }
    // The first entry whose feed id matches in its low 16 bits; -1 when none.
    int IndexOfFeed(qint32 feedId) const;

private:
    std::vector<std::unique_ptr<TFeedControlItem>> items_;
};

QString FeedControlsToText(const TFeedControList& list);
// Clears the list, then adds one entry per "|"-separated piece holding both "=" and "-".
void FeedControlsFromText(TFeedControList& list, const QString& text);
void AddFeedControlEntry(TFeedControList& list, const QString& text);
QString BoolToDigitText(bool flag);

using tTargetingMasks = std::array<qint64, 32>;

class tVorlaneProduct : public tVorlaneObject {
public:
    explicit tVorlaneProduct(tVorlaneSession* session);
    ~tVorlaneProduct() override;

    bool Load(int rowId, bool byBarcode = false, const QString& barcode = QString());
    bool LoadByBarcode(const QString& pageId);
    bool QueryPageRow(bool byBarcode, const QString& barcode);
    void LoadFromResults(const tSQLResults& results);
    bool LoadItems();
    // The page row and every item row in one transaction: on any failure nothing is changed in
    // the database, the page keeps its id and new state, and the result is false. Without its own
    // transaction the save runs inside the caller's, under a savepoint of its own.
    bool Save(bool updateEditDate = true, bool useTransaction = true);
    // The item rows and the page row, all or nothing.
    bool Delete(bool useTransaction = true);
    // Copies into target, or into a new page on the same session when target is null.
    tVorlaneProduct* CopyTo(tVorlaneProduct* target = nullptr) const;
    // Whether the two pages hold the same design: every value a copy carries, items included,
    // except the row's identity (id, new state, dates) and the values worked out from the rest
    // (approximate length, icon id).
    bool SameContentAs(const tVorlaneProduct& other) const;

    tDisplayItem* GetItem(int index) const;
    int ItemCount() const { return int(items.size()); }
    void AddItem(std::unique_ptr<tDisplayItem> item);
    void SwapItems(int i, int j);
    void DeleteItem(int index);
    void ClearItems() { items.clear(); }
    void SortItemsByDepth();
    void UpdateIconId();
    QString GetBackgroundFile() const;
    bool GetPageErrors() const;
    void SetPageErrors(bool on);
    int GetTimeoutAction() const;
    QString GetTimeoutTarget() const;
    void SetTimeoutAction(int action);
    void SetTimeoutTarget(const QString& target);
    void ResetItemLoops();

    std::vector<std::unique_ptr<tDisplayItem>> items;
    TFeedControList feedControls;
    QString ontimeout;
    qint32 id = 0;
    QString title;
    QString info;
    QString background;
    qint32 time = 0;
    bool isNew = true;
    QString pageId;
    qint32 width = 0, height = 0;
    qint32 transin = 0;
    qint32 signedoff = 0;
    QDateTime signoffdate;  // invalid: never
    QString signoffby;
    qint32 project = 0;
    QDateTime editdate;
    QDateTime creationdate;
    tTargetingMasks masks;
    bool aireditorenable = true;
    qint32 iconid = 0;
    qint32 approxlength = 0;
    qint32 category = 0;
    QString rules;
    lang::tAdvancedEvents keyPressEvents, entryEvents, exitEvents, timeoutEvents;
    QString miscsettings;
    tGuidesManager guides;
    qint32 transtime = 0;
    bool countdownEnabled = false;
    qint32 countdownTicks = 20;
    bool pageFormFlag = true;

private:
    bool WriteRow(class tModelTransaction& transaction);
    bool WriteItems(tModelTransaction& transaction);
};

class tVorlaneProductList : public tVorlaneObject {
public:
    explicit tVorlaneProductList(tVorlaneSession* session);
    ~tVorlaneProductList() override;

    void LoadProject(int projectId);
    tVorlaneProduct* GetItem(int index) const;
    int Count() const { return int(pages_.size()); }
    void Add(std::unique_ptr<tVorlaneProduct> page);
    // Hands the page back to the caller; nullptr when it is not listed.
    std::unique_ptr<tVorlaneProduct> Extract(tVorlaneProduct* page);
    int IndexOfPageId(const QString& pageId) const;
    QString MakeUniquePageId(const QString& wanted);
    QString PageIdOfPage(int rowId);
    int ProjectId() const { return projectId_; }

private:
    std::vector<std::unique_ptr<tVorlaneProduct>> pages_;
    int projectId_ = 0;
};

// The text of a date column: the stored form, or zeros for a date never set.
QString DbDateText(const QDateTime& dateTime);
// The primary screen's size, which a page without a stored size takes; empty without a screen.
QSize PageScreenSize();
