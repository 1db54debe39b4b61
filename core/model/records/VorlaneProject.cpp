/*
 * Moves projects between objects and the projects table through the SQL connection of their
 * session; without a connection the calls fail or find nothing. Loading clears isNew, and saving
 * uses that flag to choose between an insert and an update. Deleting a project takes its pages and
 * their items along in one transaction. The project list reads the ids first, then loads each
 * project with a query of its own and owns the results. Folder fields get their closing delimiter
 * both on loading and on saving, so the rest of the program can append file names directly.
 */
#include "core/model/records/VorlaneProject.h"

#include "core/model/base/ModelTransaction.h"
#include "core/net/sqlObjects.h"
#include "platform/files/Paths.h"

#include <QDir>

namespace {
// FindDefaultProjectId searches for this guid first. With another value here it would fall back on
// the project's name.
const QString kDefaultProjectGuid = QStringLiteral("0-0-0-0-0-0-0-0-0-0-0-0-0");

// Project folders are stored in the form the other programs read ("C:\media\"), so a missing
// delimiter is added as "\"; one that already ends in either delimiter, or an empty folder, is
// left as it is.
void EnsureStoredFolderDelimiter(QString& folder)
{
    // Changes the string in place. A second call adds nothing, so Load and Save can both apply it:
    // "C:\media" becomes "C:\media\" once and stays so.
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('\\');
}
}  // namespace

bool tVorlaneProject::Load(int projectId)
{
    // errorFlag separates the two kinds of failure: it is set when there is no connection or the
    // query fails, but stays false when the project simply does not exist. In each of these cases
    // the fields and isNew keep their former values.
    lastError.clear();
    errorFlag = false;
    tSQLSession* sql = session_ ? session_->GetSQLSession() : nullptr;
    if (!sql) {
        lastError = QStringLiteral("No database session available");
        errorFlag = true;
        return false;
    }
    const auto r = sql->Query(QStringLiteral("select * from projects where id=") + QString::number(projectId) +
                              QStringLiteral(" limit 1"));
    if (!r) {
        lastError = QStringLiteral("Database returned NULL (") + sql->LastError() + QLatin1Char(')');
        errorFlag = true;
        return false;
    }
    if (r->RowCount() == 0) {
        lastError = QStringLiteral("Database returned no rows");
        return false;
    }
    r->SetRow(0);
    auto field = [&](const char* column) { return r->FieldByName(QLatin1String(column)); };
    id = field("id").toInt();
    media = DbFieldText(field("media"));
    scripts = DbFieldText(field("scripts"));
    helpers = DbFieldText(field("helpers"));
    name = DbFieldText(field("name"));
    startstr = DbFieldText(field("startstr"));
    nopagestr = DbFieldText(field("nopagestr"));
    stilltherestr = DbFieldText(field("stilltherestr"));
    ooostr = DbFieldText(field("ooostr"));
    guid = DbFieldText(field("guid"));
    scansound = DbFieldText(field("scansound"));
    // Numbers in this order; the first that does not read ends the step.
    [&] {
        // A return in this block leaves only the number step; the texts after it are still read
        // and Load still returns true. If transtime does not read, the six numbers before it are
        // new, while it and everything after it, up to productheight, keep their former values.
        const struct {
            const char* column;
            qint32* field;
        } numbers[] = {{"parentproject", &parentproject}, {"startmode", &startmode}, {"nopagemode", &nopagemode},
                       {"stilltheremode", &stilltheremode}, {"pagenotfoundtime", &pagenotfoundtime},
                       {"stilltheretime", &stilltheretime}, {"transtime", &transtime}, {"projectsize", &projectsize}};
        bool ok = false;
        for (const auto& n : numbers) {
            // Parsed into a local first, because toInt gives 0 on failure and would otherwise
            // overwrite the field.
            const int v = field(n.column).trimmed().toInt(&ok);
            if (!ok)
                return;
            *n.field = v;
        }
        // Accepts the words true and false in any case, or a number, where anything but 0 is true.
        // The -1 that Save writes therefore reads back as true.
        const QString check = field("checkprojectsize").trimmed();
        if (check.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            checkprojectsize = true;
        else if (check.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            checkprojectsize = false;
        else {
            const int v = check.toInt(&ok);
            if (!ok)
                return;
            checkprojectsize = v != 0;
        }
        for (auto [column, target] : {std::pair{"productwidth", &productwidth}, {"productheight", &productheight}}) {
            const int v = field(column).trimmed().toInt(&ok);
            if (!ok)
                return;
            *target = v;
        }
    }();
    iconfile = field("iconfile");
    notes = field("notes");
    // Only the exact text "1" counts as true, which is what Save writes.
    scansoundalways = field("scansoundalways") == QLatin1String("1");
    EnsureStoredFolderDelimiter(helpers);
    EnsureStoredFolderDelimiter(scripts);
    EnsureStoredFolderDelimiter(media);
    // From now on Save updates this row instead of inserting another.
    isNew = false;
    return true;
}

bool tVorlaneProject::Save()
{
    tSQLSession* sql = session_ ? session_->GetSQLSession() : nullptr;
    if (!sql)
        return false;
    // The delimiters are added to the object's own fields, so they stay there even if the
    // statement fails.
    EnsureStoredFolderDelimiter(media);
    EnsureStoredFolderDelimiter(scripts);
    EnsureStoredFolderDelimiter(helpers);
    // A project with a blank guid is treated as new: it receives a guid and is inserted, whatever
    // isNew said before.
    if (guid.trimmed().isEmpty()) {
        isNew = true;
        guid = NewObjectGuid();
    }
    // Each text value goes into the statement through q, which escapes it before adding the
    // quotes. A text field added later has to do the same, or a quote in it would end the value
    // early.
    auto q = [this](const QString& text) { return QLatin1Char('"') + EscapeText(text) + QLatin1Char('"'); };
    auto n = [](qint64 v) { return QString::number(v); };
    const QString check = checkprojectsize ? QStringLiteral("-1") : QStringLiteral("0");
    const QString always = scansoundalways ? QStringLiteral("1") : QStringLiteral("0");
    QString statement;
    if (isNew) {
        // The values have to stay in the order of the column list, 24 of each. The id is left out
        // because the database assigns it.
        statement = QStringLiteral("insert into projects(parentproject,scansound,guid,name,media,scripts,helpers,startstr,"
                                   "ooostr,nopagestr,stilltherestr,startmode,nopagemode,stilltheremode,"
                                   "pagenotfoundtime,stilltheretime,transtime,projectsize,checkprojectsize,"
                                   "productwidth,productheight,scansoundalways,notes,iconfile) values(") +
                    n(parentproject) + ',' + q(scansound) + ',' + q(guid) + ',' + q(name) + ',' + q(media) + ',' +
                    q(scripts) + ',' + q(helpers) + ',' + q(startstr) + ',' + q(ooostr) + ',' + q(nopagestr) + ',' +
                    q(stilltherestr) + ',' + n(startmode) + ',' + n(nopagemode) + ',' + n(stilltheremode) + ',' +
                    n(pagenotfoundtime) + ',' + n(stilltheretime) + ',' + n(transtime) + ',' + n(projectsize) + ',' +
                    check + ',' + n(productwidth) + ',' + n(productheight) + ',' + always + ',' + q(notes) + ',' +
                    q(iconfile) + ')';
    } else {
        statement = QStringLiteral("update projects set guid=") + q(guid) + ",scansound=" + q(scansound) +
                    ",name=" + q(name) + ",media=" + q(media) + ",scripts=" + q(scripts) + ",helpers=" + q(helpers) +
                    ",startstr=" + q(startstr) + ",ooostr=" + q(ooostr) + ",nopagestr=" + q(nopagestr) +
                    ",stilltherestr=" + q(stilltherestr) + ",scansoundalways=" + always +
                    ",startmode=" + n(startmode) + ",nopagemode=" + n(nopagemode) +
                    ",stilltheremode=" + n(stilltheremode) + ",pagenotfoundtime=" + n(pagenotfoundtime) +
                    ",stilltheretime=" + n(stilltheretime) + ",transtime=" + n(transtime) +
                    ",projectsize=" + n(projectsize) + ",checkprojectsize=" + check +
                    ",productwidth=" + n(productwidth) + ",productheight=" + n(productheight) +
                    ",notes=" + q(notes) + ",iconfile=" + q(iconfile) + ",parentproject=" + n(parentproject) +
                    " where id=" + n(id);
    }
    const auto r = sql->Query(statement);
    if (!r)
        return false;
    // Reached only after the insert has worked. After a failure isNew is still true and the guid
    // is kept, so another Save tries the same insert again.
    if (isNew) {
        isNew = false;
        id = qint32(r->LastInsertID());
    }
    return true;
}

bool tVorlaneProject::Delete()
{
    tSQLSession* sql = session_ ? session_->GetSQLSession() : nullptr;
    // A project that was never stored has no row to delete, and id 0 stands for no project.
    if (isNew || !sql || id == 0)
        return false;
    tModelTransaction transaction(sql, true);
    if (!transaction.Begin())
        return false;
    // Item rows know only their page, not the project, so the page ids have to be read and the
    // items deleted while the page rows still exist.
    const auto pages = transaction.Query(QStringLiteral("select id from products where project=") + QString::number(id));
    if (!pages)
        return false;  // the transaction rolls back as it goes
    for (qint64 row = 0; row < pages->RowCount(); ++row) {
        pages->SetRow(row);
        if (!transaction.Exec(QStringLiteral("delete from dispitem where prodid=") + pages->FieldByIndex(0)))
            return false;
    }
    // Layouts and categories are left as they are: the layout chooser offers every project's
    // layouts to every project.
    const QString project = QString::number(id);
    // The first failure ends the chain before Commit, so the deletes already made are rolled back
    // with the transaction.
    return transaction.Exec(QStringLiteral("delete from products where project=") + project) &&
           transaction.Exec(QStringLiteral("delete from projects where id=") + project) && transaction.Commit();
}

int tVorlaneProject::FindDefaultProjectId()
{
    tSQLSession* sql = session_ ? session_->GetSQLSession() : nullptr;
    if (!sql)
        return 0;
    // Tried from the most specific to the most general: the fixed guid, then the name, then the
    // lowest id in the table.
    const QString statements[] = {
        QStringLiteral("select id from projects where guid=\"") + EscapeText(kDefaultProjectGuid) +
            QStringLiteral("\" limit 1"),
        QStringLiteral("select id from projects where name=\"Default Project\" limit 1"),
        QStringLiteral("select min(id) as id from projects"),
    };
    for (const QString& statement : statements) {
        const auto r = sql->Query(statement);
        // A failed query counts like one without a match, and the next statement is tried.
        if (!r || r->RowCount() == 0)
            continue;
        r->SetRow(0);
        bool ok = false;
        const int found = r->FieldByName(QStringLiteral("id")).toInt(&ok);
        // On an empty table min(id) still returns one row, holding NULL. That does not convert to
        // a number, so the search ends with 0 and not with a false id.
        if (ok)
            return found;
    }
    return 0;
}

tVorlaneProjectList::tVorlaneProjectList(tVorlaneSession* session) : tVorlaneObject(session)
{
    // The list is filled on construction, so creating one already queries the database.
    LoadAll();
}

tVorlaneProjectList::~tVorlaneProjectList() = default;

void tVorlaneProjectList::LoadAll()
{
    // Frees the projects held so far, so pointers obtained from GetItem are invalid after a
    // reload.
    projects_.clear();
    tSQLSession* sql = session_ ? session_->GetSQLSession() : nullptr;
    if (!sql)
        return;
    const auto r = sql->Query(QStringLiteral("select id from projects"));
    if (!r)
        return;
    for (qint64 row = 0; row < r->RowCount(); ++row) {
        r->SetRow(row);
        // A new project registers with the session, which would then own it. TakeOver moves the
        // ownership into this pointer, so that only the list frees it.
        auto project = session_->TakeOver(new tVorlaneProject(session_));
        // A project that cannot be loaded, for instance because its row has gone since the ids
        // were read, is freed here and left out.
        if (project->Load(r->FieldByIndex(0).toInt()) && !project->isNew)
            projects_.push_back(std::move(project));
    }
}

tVorlaneProject* tVorlaneProjectList::GetItem(int index) const
{
    // The project still belongs to the list; an index out of range gives a null pointer.
    return index >= 0 && index < Count() ? projects_[size_t(index)].get() : nullptr;
}

void tVorlaneProjectList::Add(std::unique_ptr<tVorlaneProject> project)
{
    // Null is ignored, so callers can rely on the entries being real objects.
    if (project)
        projects_.push_back(std::move(project));
}

void tVorlaneProjectList::Remove(tVorlaneProject* project)
{
    // Erasing frees the project, so the caller's pointer must not be used afterwards. The database
    // row stays, and a project that is not listed changes nothing.
    std::erase_if(projects_, [project](const auto& p) { return p.get() == project; });
}

tVorlaneProjectList* tVorlaneSession::GetProjectList()
{
    // Each call builds a separate list from the database, so a project added to one list does not
    // appear in another.
    return new tVorlaneProjectList(this);  // registered: the session owns it until freed
}

QString ProjectFolderPath(const QString& stored)
{
    return platform::StoredFolderPath(stored);
}
