#pragma once
// Projects: one row of table projects each, and the list of all of them.

#include "core/model/base/vorlanedb.h"

#include <QString>

#include <memory>
#include <vector>

class tVorlaneProject : public tVorlaneObject {
public:
    using tVorlaneObject::tVorlaneObject;

    bool Load(int projectId);
    bool Save();
    // The project's item rows, pages and project row, all or nothing; its layouts and categories
    // stay.
    bool Delete();
    int FindDefaultProjectId();

    qint32 id = 0;
    QString media;
    QString scripts;
    QString helpers;
    qint32 startmode = 0;
    QString startstr;
    QString ooostr;
    QString scansound;
    qint32 nopagemode = 0;
    QString nopagestr;
    qint32 stilltheremode = 0;
    QString stilltherestr;
    qint32 pagenotfoundtime = 0;
    qint32 stilltheretime = 0;
    qint32 transtime = 0;
    QString name;
    bool isNew = false;
    QString guid;
    qint32 projectsize = 0;
    bool checkprojectsize = false;
    qint32 productwidth = 0, productheight = 0;
    bool scansoundalways = false;
    QString iconfile;
    QString notes;
    qint32 parentproject = 0;
    QString lastError;
    bool errorFlag = false;
};

class tVorlaneProjectList : public tVorlaneObject {
public:
    // Loads at once.
    explicit tVorlaneProjectList(tVorlaneSession* session);
    ~tVorlaneProjectList() override;

    void LoadAll();
    tVorlaneProject* GetItem(int index) const;
    int Count() const { return int(projects_.size()); }
    void Add(std::unique_ptr<tVorlaneProject> project);
    void Remove(tVorlaneProject* project);

private:
    std::vector<std::unique_ptr<tVorlaneProject>> projects_;
};

// A folder kept in a project row as a path of this file system (platform::StoredFolderPath): a
// relative one lies in the program folder, an absolute one stays; always with a trailing "/".
// Empty for an empty folder.
QString ProjectFolderPath(const QString& stored);
