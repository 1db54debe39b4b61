#include "platform/media/SoundOutput.h"
#include "platform/settings/SettingsProblems.h"

#include <QDir>
#include <QFileInfo>

#include <gst/gst.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// One choice at a time. Never freed: a choice that hangs in an output still refers to it while
// the process ends.
struct tSoundChoice {
    std::mutex lock;
    std::condition_variable answered;
    // Counts the choices begun; a late answer of an earlier one is dropped.
    int round = 0;
    bool begun = false;
    bool done = false;
    QByteArray factory;
    // The output the choice is opening now: the one named when it does not answer.
    QByteArray trying;
    Clock::time_point deadline;
    bool toldLate = false;
};

tSoundChoice& Choice()
{
    static auto* choice = new tSoundChoice;
    return *choice;
}

// Sinks that are no device: the fake ones, and the automatic one, which would choose again.
bool IsNoDevice(const gchar* name)
{
    return qstrcmp(name, "fakesink") == 0 || qstrcmp(name, "fakeaudiosink") == 0 || qstrcmp(name, "autoaudiosink") == 0;
}

// The outputs the automatic choice would try, best first: every audio sink ranked at least
// marginal, without the fake ones, and without JACK's when no JACK server is there.
QList<QByteArray> Candidates()
{
    QList<QByteArray> names;
    GList* factories = gst_element_factory_list_get_elements(
        GST_ELEMENT_FACTORY_TYPE_SINK | GST_ELEMENT_FACTORY_TYPE_MEDIA_AUDIO, GST_RANK_MARGINAL);
    factories = g_list_sort(factories, gst_plugin_feature_rank_compare_func);
    const bool jack = JackServerPresent();
    for (GList* item = factories; item; item = item->next) {
        const gchar* name = gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(item->data));
        if (!name || IsNoDevice(name))
            continue;
        if (!jack && QByteArray(name).startsWith("jack"))
            continue;
        names << QByteArray(name);
    }
    gst_plugin_feature_list_free(factories);
    return names;
}

// Opens each candidate in turn; the first that opens is the answer.
void Choose(int round)
{
    QByteArray chosen;
    for (const QByteArray& name : Candidates()) {
        {
            tSoundChoice& c = Choice();
            const std::lock_guard guard(c.lock);
            if (c.round != round)
                return;
            c.trying = name;
        }
        GstElement* sink = nullptr;
        {
            const auto loading = BackgroundPluginLoad();
            sink = gst_element_factory_make(name.constData(), nullptr);
        }
        if (!sink)
            continue;
        gst_object_ref_sink(sink);
        const bool opens = gst_element_set_state(sink, GST_STATE_READY) == GST_STATE_CHANGE_SUCCESS;
        gst_element_set_state(sink, GST_STATE_NULL);
        gst_object_unref(sink);
        if (opens) {
            chosen = name;
            break;
        }
    }
    tSoundChoice& c = Choice();
    {
        const std::lock_guard guard(c.lock);
        if (c.round != round)
            return;
        c.factory = chosen;
        c.trying.clear();
        c.done = true;
    }
    c.answered.notify_all();
}

// Begins a choice with the lock held.
void BeginLocked(tSoundChoice& c)
{
    c.begun = true;
    c.done = false;
    c.factory.clear();
    c.trying.clear();
    c.toldLate = false;
    c.deadline = Clock::now() + std::chrono::milliseconds(kSoundOutputChoiceLimitMs);
    const int round = ++c.round;
    try {
        // Detached: a choice that hangs must never hold the process's end.
        std::thread([round] { Choose(round); }).detach();
    } catch (...) {
        // Without a thread there is no choice: sound goes to the fake output.
        c.done = true;
    }
}

std::timed_mutex& PluginLoadLock()
{
    // Never freed: threads may wait on it while the process ends.
    static auto* lock = new std::timed_mutex;
    return *lock;
}

void TakePluginLoadLockForGood()
{
    // A load that has not ended in this time hangs; the process ends beside it.
    (void)PluginLoadLock().try_lock_for(std::chrono::seconds(2));
}

}  // namespace

std::unique_lock<std::timed_mutex> BackgroundPluginLoad()
{
    return std::unique_lock<std::timed_mutex>(PluginLoadLock());
}

void HoldBackgroundPluginLoadsAtExit()
{
    static std::once_flag once;
    std::call_once(once, [] { std::atexit(&TakePluginLoadLockForGood); });
}

void StartSoundOutputChoice()
{
    tSoundChoice& c = Choice();
    const std::lock_guard guard(c.lock);
    if (!c.begun)
        BeginLocked(c);
}

QByteArray ChosenSoundOutput()
{
    tSoundChoice& c = Choice();
    std::unique_lock guard(c.lock);
    if (!c.begun)
        BeginLocked(c);
    if (c.answered.wait_until(guard, c.deadline, [&c] { return c.done; }))
        return c.factory;
    QString notice;
    if (!c.toldLate) {
        c.toldLate = true;
        notice = c.trying.isEmpty()
                     ? QStringLiteral("The sound outputs were not listed within %1 ms: sound plays into a fake output")
                           .arg(kSoundOutputChoiceLimitMs)
                     : QStringLiteral("Sound output %1 did not answer within %2 ms: sound plays into a fake output")
                           .arg(QString::fromLatin1(c.trying))
                           .arg(kSoundOutputChoiceLimitMs);
    }
    guard.unlock();
    // Told outside the choice's lock: the program's log may take a while.
    if (!notice.isEmpty())
        ReportPlatformProblem(notice);
    return {};
}

GstElement* MakeSoundOutput(bool& real)
{
    real = false;
    const QByteArray factory = ChosenSoundOutput();
    if (!factory.isEmpty()) {
        if (GstElement* sink = gst_element_factory_make(factory.constData(), nullptr)) {
            real = true;
            return sink;
        }
    }
    return MakeFakeSoundOutput();
}

GstElement* MakeFakeSoundOutput()
{
    GstElement* fake = gst_element_factory_make("fakesink", nullptr);
    if (fake)
        g_object_set(fake, "sync", TRUE, nullptr);
    return fake;
}

void ForgetSoundOutput()
{
    tSoundChoice& c = Choice();
    const std::lock_guard guard(c.lock);
    // Only an answer is forgotten: a choice still under way keeps its deadline.
    if (c.begun && c.done)
        c.begun = false;
}

bool JackServerPresent(const QString& sharedMemoryFolder)
{
    // JACK 2 puts its sockets beside its metadata folder ("jack_db-<uid>", which a killed client
    // leaves behind and which says nothing of a server); JACK 1 a folder "jack-<uid>".
    const QFileInfoList entries = QDir(sharedMemoryFolder).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (name.startsWith(QLatin1String("jack_db")))
            continue;
        if (name.startsWith(QLatin1String("jack_")) || (name.startsWith(QLatin1String("jack-")) && entry.isDir()))
            return true;
    }
    return false;
}

}  // namespace platform
