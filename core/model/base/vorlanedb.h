#pragma once
// The database session that every model object lives on, the base of those objects, and the
// small helpers all model classes share (date-time texts, object identifiers, program start).

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

class QFont;
class tSQLSession;
class tVorlaneObject;
class tVorlaneProjectList;
class tVorlaneProductList;
class tVorlaneProduct;
class tTemplateList;
class tVorlaneTemplate;

// One database on the server, with its connection settings. The SQL session is opened on first
// use, once: a session whose first connect failed stays without a database (make a new session
// to retry); once connected, the SQL session reconnects by itself after a lost link.
//
// Ownership: a model object made on a session is owned by that session until it is freed
// (`delete`, which takes it out of the registry first) or taken over (UnregisterObject, or
// TakeOver into a std::unique_ptr). Freeing the session frees every object still registered.
// An object that is still registered must therefore never also sit in a std::unique_ptr.
class tVorlaneSession {
public:
    // An empty database name means "vorlane". Does not connect.
    tVorlaneSession(const QString& host, const QString& user, const QString& password,
                    const QString& database = QString(), bool useNotifyWindow = false);
    ~tVorlaneSession();
    tVorlaneSession(const tVorlaneSession&) = delete;
    tVorlaneSession& operator=(const tVorlaneSession&) = delete;

    // The SQL session when the one connect succeeded, else nullptr. The first call connects.
    tSQLSession* GetSQLSession();

    // Adds the object to the registry unless it is already there; the session owns it from now on.
    void RegisterObject(tVorlaneObject* object);
    // Takes the object out of the registry without freeing it; the caller owns it from now on.
    void UnregisterObject(tVorlaneObject* object);
    // UnregisterObject, with the object handed over in a unique_ptr.
    template <class T>
    std::unique_ptr<T> TakeOver(T* object)
    {
        UnregisterObject(object);
        return std::unique_ptr<T>(object);
    }
    bool IsRegistered(const tVorlaneObject* object) const;
    int RegisteredCount() const { return static_cast<int>(registry_.size()); }

    // Factories. Each returns a new object registered in this session (so the session frees it
    // unless the caller does first), or nullptr. They are defined beside their model classes.
    tVorlaneProjectList* GetProjectList();
    tVorlaneProductList* GetProductList(int projectId);
    tVorlaneProduct* LoadProduct(int productId);
    tTemplateList* GetTemplateList();
    tVorlaneTemplate* LoadTemplate(int templateId);
    tVorlaneTemplate* LoadTemplateByName(const QString& name);
    tVorlaneProduct* LoadProductByKey(const QString& pageId, int projectId);

    // False while no SQL session was made; then true when its error state is not 0.
    bool HasLostConnection();
    // Work of the calling thread while a statement of this session waits for the server
    // (tSQLSession::SetWaitHandler), for the SQL session made now or later.
    void SetWaitHandler(std::function<void()> handler);

    QString Host() const { return host_; }
    // What the server answered the connect ("host:port: text"); empty before the first connect.
    QString ConnectStatus() const;
    QString User() const { return user_; }
    QString Password() const { return password_; }
    QString Database() const { return database_; }
    bool UseNotifyWindow() const { return useNotifyWindow_; }
    bool Connected() const { return connected_; }
    bool Destroying() const { return destroying_; }

private:
    friend class tVorlaneObject;
    // Every live object made on this session, registered or taken over: those still alive when
    // the session goes are cut loose from it, so none keeps a link to a freed session. Attach
    // also registers the new object.
    void Attach(tVorlaneObject* object);
    void Detach(tVorlaneObject* object);

    std::vector<std::unique_ptr<tVorlaneObject>> registry_;
    std::unordered_set<tVorlaneObject*> attached_;  // not owned
    QString user_;
    QString password_;
    QString host_;
    bool destroying_ = false;
    std::unique_ptr<tSQLSession> sqlSession_;
    bool connected_ = false;
    QString database_;
    bool useNotifyWindow_ = false;
    std::function<void()> waitHandler_;
};

// The base of every database-backed model class. Made on a session it registers itself there
// (the session owns it); made with a null session it is unregistered and talks to no database.
class tVorlaneObject {
public:
    explicit tVorlaneObject(tVorlaneSession* session);
    virtual ~tVorlaneObject();
    tVorlaneObject(const tVorlaneObject&) = delete;
    tVorlaneObject& operator=(const tVorlaneObject&) = delete;

    tVorlaneSession* Session() const { return session_; }
    // The text in the server's escaped form; unchanged when there is no database.
    QString EscapeText(const QString& text) const;

protected:
    friend class tVorlaneSession;
    tVorlaneSession* session_;  // not owned; cleared when the session goes first
};

// Every text column read by the model passes through here: the one place to transform stored text.
QString DbFieldText(const QString& text);
// "yyyy-mm-dd hh:nn:ss" in local time.
QString DateTimeToDbText(const QDateTime& dateTime);
// Reads that form back. Never fails: fields from the first unreadable one on keep the current
// time's values, and a text that makes no valid moment gives the current time.
QDateTime DbTextToDateTime(const QString& text);
QDateTime NowRetrying();
// A new identifier of 26 characters from "0123456789ABCDEFGHIJKLMNOPQRSTUV".
QString NewObjectGuid();
// The identifier of the given 16 GUID bytes (in memory order).
QString ObjectGuidFromBytes(const unsigned char bytes[16]);
void EnsureTrailingPathDelimiter(QString& folder);
// 1-based position of the last occurrence of part in text; 0 when none.
int LastPos(const QString& part, const QString& text);
// Scales the font's height by to/from (truncated); nothing when from is 0.
void ScaleFontHeight(QFont& font, int from, int to);
// Starts a program from an argument vector (never through a shell), in the program's own folder.
// With wait, returns once it ended, Qt events being handled meanwhile, and hands out its exit
// code. False when it could not be started.
bool RunProcess(const QString& programPath, const QStringList& parameters, bool wait, int* exitCode = nullptr);
