#pragma once
// Layouts (templates in the model): stored page designs that new pages start from, scaled to the
// page they are applied to.

#include "core/lang/AdvancedEvents.h"
#include "core/model/base/vorlanedb.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class tVorlaneProduct;

class tTemplateItem {
public:
    qint32 x = 0, y = 0, w = 0, h = 0;
    QString filename, params, params2, name;
    qint32 depth = 0;
    qint32 loopCount = 0;
    QString onclick;
    lang::tAdvancedEvents clickEvents;
    QString params3, timeline, mediacrop;
};

class tVorlaneTemplate : public tVorlaneObject {
public:
    using tVorlaneObject::tVorlaneObject;

    bool Load(int templateId);
    bool LoadByName(const QString& name);
    // The layout row and its item rows in one transaction: all or nothing.
    bool Save();
    // Saves this layout (as a new one when isNew) and deletes the stored layout replacedId in the same
    // transaction, so that a save that fails keeps the layout it was to replace.
    bool SaveReplacing(qint32 replacedId);
    bool Delete();
    // Makes the page a copy of the layout, scaled to the page's size.
    void ApplyToProduct(tVorlaneProduct& page);

    void ClearItems() { items.clear(); }
    int ItemCount() const { return int(items.size()); }
    void AddItem(std::unique_ptr<tTemplateItem> item);
    tTemplateItem* GetItem(int index) const;

    std::vector<std::unique_ptr<tTemplateItem>> items;
    QString name;
    qint32 id = 0;
    QString background;
    qint32 time = 0;
    qint32 width = 0, height = 0;
    qint32 transin = 0;
    bool isNew = false;
    lang::tAdvancedEvents keyPressEvents, entryEvents, exitEvents, timeoutEvents;
    QString ontimeout;
    qint32 projectId = 0;
    qint32 transtime = 0;
    QString pageGuides;
    QString miscsettings;

private:
    static bool DeleteRows(class tModelTransaction& transaction, qint32 layoutId);
};

class tTemplateList : public tVorlaneObject {
public:
    // Loads every layout's name and id.
    explicit tTemplateList(tVorlaneSession* session);

    void Reload();
    int Count() const { return int(ids_.size()); }
    QString GetName(int index) const { return names_.value(index); }
    int GetId(int index) const { return index >= 0 && index < Count() ? ids_[size_t(index)] : 0; }

    qint32 projectId = 0;
    bool projectFilter = false;

private:
    QStringList names_;
    std::vector<int> ids_;
};
