#include "core/model/records/VorlaneCategory.h"

#include "core/model/base/TextConversions.h"
#include "core/net/sqlObjects.h"

tVorlaneCategory::tVorlaneCategory(tVorlaneSession* session) : tVorlaneObject(session)
{
    masks.fill(-1);
}

bool tVorlaneCategory::Save()
{
    tSQLSession* sql = session_ ? session_->GetSQLSession() : nullptr;
    if (!sql)
        return false;
    auto q = [this](const QString& text) { return QLatin1Char('"') + EscapeText(text) + QLatin1Char('"'); };
    if (id == 0) {
        const auto r = sql->Query(QStringLiteral("insert into category(project,name) values(") +
                                  QString::number(project) + QStringLiteral(",\"\")"));
        if (!r)
            return false;
        id = qint32(r->LastInsertID());
    }
    QString statement = QStringLiteral("update category set name=") + q(name) + ",info=" + q(info) +
                        ",rules=" + q(rules) + ",miscsettings=" + q(miscsettings) +
                        ",project=" + QString::number(project) + ",iconid=" + QString::number(iconid);
    for (int i = 0; i < 32; ++i)
        statement += QStringLiteral(",demo") + QString::number(i + 1) + '=' + QString::number(masks[size_t(i)]);
    statement += QStringLiteral(" where id=") + QString::number(id);
    return sql->Query(statement) != nullptr;
}

bool tVorlaneCategory::Delete()
{
    if (id < 1)
        return true;
    tSQLSession* sql = session_ ? session_->GetSQLSession() : nullptr;
    if (!sql)
        return false;
    return sql->Query(QStringLiteral("delete from category where id=") + QString::number(id)) != nullptr;
}

bool tVorlaneCategory::LoadFromResults(const tSQLResults& r)
{
    bool ok = false;
    auto number = [&](const char* column, qint32& field) {
        field = r.FieldByName(QLatin1String(column)).trimmed().toInt(&ok);
        return ok;
    };
    if (!number("id", id) || !number("project", project))
        return false;
    name = DbFieldText(r.FieldByName(QStringLiteral("name")));
    info = DbFieldText(r.FieldByName(QStringLiteral("info")));
    if (!number("iconid", iconid))
        return false;
    rules = DbFieldText(r.FieldByName(QStringLiteral("rules")));
    miscsettings = DbFieldText(r.FieldByName(QStringLiteral("miscsettings")));
    for (int i = 0; i < 32; ++i)
        masks[size_t(i)] = ParseInt64Text(r.FieldByName(QStringLiteral("demo") + QString::number(i + 1)));
    return true;
}

void tVorlaneCategory::GetRuleWords(QStringList& good, QStringList& bad) const
{
    const qsizetype split = rules.indexOf(QLatin1Char(']'));
    SplitAtOpenBrackets(split < 0 ? rules : rules.left(split), good);
    SplitAtOpenBrackets(split < 0 ? QString() : rules.mid(split + 1), bad);
}

void tVorlaneCategory::SetRuleWords(const QStringList& good, const QStringList& bad)
{
    QStringList goodWords, badWords;
    for (const QString& word : good)
        goodWords << BracketsToParentheses(word);
    for (const QString& word : bad)
        badWords << BracketsToParentheses(word);
    rules = goodWords.join(QLatin1Char('[')) + QLatin1Char(']') + badWords.join(QLatin1Char('['));
}

void SplitAtOpenBrackets(const QString& text, QStringList& list)
{
    list.clear();
    const QStringList pieces = text.split(QLatin1Char('['));
    for (qsizetype i = 0; i < pieces.size(); ++i)
        if (i + 1 < pieces.size() || !pieces[i].isEmpty())
            list << pieces[i];
}

QString BracketsToParentheses(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('['), QLatin1Char('('));
    out.replace(QLatin1Char(']'), QLatin1Char(')'));
    return out;
}

TVorlaneCategoryList::TVorlaneCategoryList(int projectId, tVorlaneSession* session)
{
    // Only over a connection already made: listing categories never opens one.
    if (!session || !session->Connected())
        return;
    tSQLSession* sql = session->GetSQLSession();
    if (!sql)
        return;
    const auto r = sql->Query(QStringLiteral("select * from category where project=") + QString::number(projectId));
    if (!r)
        return;
    for (qint64 row = 0; row < r->RowCount(); ++row) {
        r->SetRow(row);
        auto* category = new tVorlaneCategory(session);  // registered: the session owns it
        if (category->LoadFromResults(*r))
            categories_.push_back(category);
        else
            delete category;
    }
}

tVorlaneCategory* TVorlaneCategoryList::GetCategory(int index) const
{
    return index >= 0 && index < Count() ? categories_[size_t(index)] : nullptr;
}

QString TVorlaneCategoryList::GetCategoryName(int categoryId) const
{
    for (const tVorlaneCategory* category : categories_)
        if (category->id == categoryId)
            return category->name;
    return {};
}

tVorlaneCategory* TVorlaneCategoryList::FindCategory(int categoryId) const
{
    for (tVorlaneCategory* category : categories_)
        if (category->id == categoryId)
            return category;
    return nullptr;
}

void TVorlaneCategoryList::Add(tVorlaneCategory* category)
{
    if (category)
        categories_.push_back(category);
}

void TVorlaneCategoryList::Remove(tVorlaneCategory* category)
{
    std::erase(categories_, category);
}
