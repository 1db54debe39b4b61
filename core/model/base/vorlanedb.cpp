#include "core/model/base/vorlanedb.h"

#include "core/net/sqlObjects.h"
#include "platform/process/Process.h"

#include <QFileInfo>
#include <QFont>
#include <QUuid>
#include <QtEndian>

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------------------------
// tVorlaneSession

tVorlaneSession::tVorlaneSession(const QString& host, const QString& user, const QString& password,
                                 const QString& database, bool useNotifyWindow)
    : user_(user),
      password_(password),
      host_(host),
      database_(database.isEmpty() ? QStringLiteral("vorlane") : database),
      useNotifyWindow_(useNotifyWindow)
{
}

tVorlaneSession::~tVorlaneSession()
{
    destroying_ = true;
    // One object at a time, out of the registry before it is freed: an object whose destructor
    // frees another registered object then finds it gone from the list, never freed twice.
    while (!registry_.empty()) {
        std::unique_ptr<tVorlaneObject> object = std::move(registry_.back());
        registry_.pop_back();
        object.reset();
    }
    for (tVorlaneObject* object : attached_)
        object->session_ = nullptr;
    attached_.clear();
    // Closing the socket is enough; the server rolls back whatever this connection left open.
    sqlSession_.reset();
}

tSQLSession* tVorlaneSession::GetSQLSession()
{
    if (!sqlSession_) {
        sqlSession_ = std::make_unique<tSQLSession>(useNotifyWindow_);
        if (waitHandler_)
            sqlSession_->SetWaitHandler(waitHandler_);
        connected_ = sqlSession_->Connect(host_, user_, password_, database_);
    }
    return connected_ ? sqlSession_.get() : nullptr;
}

QString tVorlaneSession::ConnectStatus() const
{
    return sqlSession_ ? sqlSession_->ServerName() + QStringLiteral(": ") + sqlSession_->ConnectStatus() : QString();
}

void tVorlaneSession::RegisterObject(tVorlaneObject* object)
{
    if (!object || IsRegistered(object))
        return;
    registry_.emplace_back(object);
}

void tVorlaneSession::UnregisterObject(tVorlaneObject* object)
{
    // Also while the session is being destroyed: the object being freed is already out of the
    // list, and any other one freed on the way must leave it so that it is not freed again.
    // From the back: the object let go of is most often one just made (a list taking over what
    // it loaded).
    auto it = std::find_if(registry_.rbegin(), registry_.rend(),
                           [object](const std::unique_ptr<tVorlaneObject>& p) { return p.get() == object; });
    if (it == registry_.rend())
        return;
    (void)it->release();
    registry_.erase(std::next(it).base());
}

void tVorlaneSession::Attach(tVorlaneObject* object)
{
    // A new object: it cannot be registered yet, so no search is needed.
    attached_.insert(object);
    registry_.emplace_back(object);
}

void tVorlaneSession::Detach(tVorlaneObject* object)
{
    UnregisterObject(object);
    attached_.erase(object);
}

bool tVorlaneSession::IsRegistered(const tVorlaneObject* object) const
{
    return std::any_of(registry_.begin(), registry_.end(),
                       [object](const std::unique_ptr<tVorlaneObject>& p) { return p.get() == object; });
}

void tVorlaneSession::SetWaitHandler(std::function<void()> handler)
{
    waitHandler_ = std::move(handler);
    if (sqlSession_)
        sqlSession_->SetWaitHandler(waitHandler_);
}

bool tVorlaneSession::HasLostConnection()
{
    if (!sqlSession_)
        return false;
    return sqlSession_->ErrorState() != 0;
}

// ---------------------------------------------------------------------------------------------
// tVorlaneObject

tVorlaneObject::tVorlaneObject(tVorlaneSession* session) : session_(session)
{
    if (session_)
        session_->Attach(this);
}

tVorlaneObject::~tVorlaneObject()
{
    if (session_)
        session_->Detach(this);
}

QString tVorlaneObject::EscapeText(const QString& text) const
{
    if (!session_ || !session_->GetSQLSession())
        return text;
    return EscapeSQLText(text);
}

// ---------------------------------------------------------------------------------------------
// Helpers

QString DbFieldText(const QString& text)
{
    return text;
}

QString DateTimeToDbText(const QDateTime& dateTime)
{
    return dateTime.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime DbTextToDateTime(const QString& text)
{
    // 0-based start and length of year, month, day, hour, minute and second.
    static const int kSpans[6][2] = {{0, 4}, {5, 2}, {8, 2}, {11, 2}, {14, 2}, {17, 2}};
    const QStringView trimmed = QStringView(text).trimmed();
    int fields[7] = {};
    int parsed = 0;
    for (; parsed < 6; ++parsed) {
        const QStringView piece = trimmed.mid(kSpans[parsed][0], kSpans[parsed][1]);
        bool ok = false;
        const int value = piece.trimmed().size() == piece.size() ? piece.toInt(&ok) : 0;
        if (!ok)
            break;
        fields[parsed] = value;
    }
    // What the text leaves out is taken from the clock (read only then: it costs a look at the
    // time zone each time).
    if (parsed < 6) {
        const QDateTime now = QDateTime::currentDateTime();
        const QDate today = now.date();
        const QTime time = now.time();
        const int current[7] = {today.year(), today.month(), today.day(), time.hour(), time.minute(), time.second(),
                                time.msec()};
        for (int i = parsed; i < 7; ++i)
            fields[i] = current[i];
    }
    const QDate date(fields[0], fields[1], fields[2]);
    const QTime clock(fields[3], fields[4], fields[5], fields[6]);
    if (fields[0] < 1 || !date.isValid() || !clock.isValid())
        return QDateTime::currentDateTime();
    return QDateTime(date, clock);
}

QDateTime NowRetrying()
{
    // Reading the clock cannot fail here, so there is nothing to retry.
    return QDateTime::currentDateTime();
}

QString ObjectGuidFromBytes(const unsigned char bytes[16])
{
    static const char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
    // The 128 bits, lowest bit of each byte first, read as groups of 5 whose first bit is the
    // lowest of the value; the last group has only 3 bits.
    QString out;
    out.reserve(26);
    for (int start = 0; start < 128; start += 5) {
        int value = 0;
        for (int k = 0; k < 5 && start + k < 128; ++k) {
            const int bit = start + k;
            if (bytes[bit / 8] & (1u << (bit % 8)))
                value |= 1 << k;
        }
        out += QLatin1Char(kAlphabet[value]);
    }
    return out;
}

QString NewObjectGuid()
{
    const QUuid id = QUuid::createUuid();
    // The GUID's memory layout: three little-endian words, then eight bytes.
    unsigned char bytes[16];
    qToLittleEndian<quint32>(id.data1, bytes);
    qToLittleEndian<quint16>(id.data2, bytes + 4);
    qToLittleEndian<quint16>(id.data3, bytes + 6);
    std::copy(std::begin(id.data4), std::end(id.data4), bytes + 8);
    return ObjectGuidFromBytes(bytes);
}

void EnsureTrailingPathDelimiter(QString& folder)
{
    // A folder taken from data may still end in the stored form's "\". An empty folder stays
    // empty: a lone "/" would turn names below it into names at the file system's root.
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
}

int LastPos(const QString& part, const QString& text)
{
    if (part.isEmpty() || text.isEmpty() || part.size() > text.size())
        return 0;
    return static_cast<int>(text.lastIndexOf(part)) + 1;
}

void ScaleFontHeight(QFont& font, int from, int to)
{
    if (from == 0)
        return;
    if (font.pixelSize() > 0) {
        const int height = static_cast<int>(std::trunc(static_cast<double>(font.pixelSize()) * to / from));
        font.setPixelSize(std::max(1, height));
    } else {
        const double height = std::trunc(font.pointSizeF() * to / from);
        font.setPointSizeF(std::max(1.0, height));
    }
}

bool RunProcess(const QString& programPath, const QStringList& parameters, bool wait, int* exitCode)
{
    try {
        const QString folder = QFileInfo(programPath).absolutePath();
        const qint64 pid = platform::StartProcess(programPath, parameters, folder);
        if (pid == 0)
            return false;
        if (wait) {
            const int code = platform::WaitForProcess(pid, -1, true);
            if (exitCode)
                *exitCode = code;
        }
        return true;
    } catch (...) {
        return false;
    }
}
