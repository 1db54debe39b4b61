#pragma once
// Page categories of a project, with their good-word and bad-word rules and targeting masks.

#include "core/model/base/vorlanedb.h"

#include <QString>
#include <QStringList>

#include <array>
#include <vector>

class tSQLResults;

class tVorlaneCategory : public tVorlaneObject {
public:
    // Id 0 (not stored yet), every targeting bit set.
    explicit tVorlaneCategory(tVorlaneSession* session);

    bool Save();
    bool Delete();
    bool LoadFromResults(const tSQLResults& results);
    void GetRuleWords(QStringList& good, QStringList& bad) const;
    void SetRuleWords(const QStringList& good, const QStringList& bad);

    qint32 id = 0;
    qint32 project = 0;
    QString name;
    QString info;
    qint32 iconid = 0;
    std::array<qint64, 32> masks;
    QString rules;
    QString miscsettings;
};

// Categories of one project. It lists them without owning them: they stay in the session's
// registry and go with the session (or when a caller frees one).
class TVorlaneCategoryList {
public:
    // Fills the list, only over a connection the session has already made.
    TVorlaneCategoryList(int projectId, tVorlaneSession* session);

    int Count() const { return int(categories_.size()); }
    tVorlaneCategory* GetCategory(int index) const;
    QString GetCategoryName(int categoryId) const;
    // The category of that id, or nullptr.
    tVorlaneCategory* FindCategory(int categoryId) const;
    // Lists one more category (still owned by its session) or stops listing one.
    void Add(tVorlaneCategory* category);
    void Remove(tVorlaneCategory* category);

private:
    std::vector<tVorlaneCategory*> categories_;  // owned by the session
};

// The pieces between "[" characters; a piece before a "[" even when empty, the last one only when not.
void SplitAtOpenBrackets(const QString& text, QStringList& list);
QString BracketsToParentheses(const QString& text);
