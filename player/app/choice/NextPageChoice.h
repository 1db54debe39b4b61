#pragma once
#include <QString>

// The order in which the control form looks for the page to show next once the pending quit,
// reload and out-of-order bookkeeping is done: the script, the project's start-up page, its
// replacement for unknown pages, the "Nothing could be found to play." notice and finally the
// built-in title page. The page objects stay with the world; the choice says where the page
// came from and what the caller must do around showing it.

class tPageChoiceWorld {
public:
    virtual ~tPageChoiceWorld() = default;
    virtual bool NextScriptPage() = 0;            // true when the script gave a page
    virtual bool LoadPageByKey(const QString& key) = 0; // the start-up page, true when found
    virtual bool UnknownPageFallback() = 0;       // true when the project's replacement was built
    virtual bool ConnectionLost() = 0;
    // The lost server and what it answered last ("host:port: text"), empty when not known.
    virtual QString LostServer() { return {}; }
    virtual void AddToolboxLine(const QString& text) = 0;
    virtual void Log(int code, const QString& text) = 0;
    virtual void LogInfo(int code, const QString& text) = 0;
};

enum class tPageSource { Script, StartupPage, UnknownFallback, NothingNotice, TitlePage };

struct tPageChoice {
    tPageSource source = tPageSource::TitlePage;
    int displayTime = -1;          // -1: unlimited; the start-up page plays for ever
    bool restartDatabase = false;  // restart the database service, enter out of order after showing
    bool clearStartup = false;     // title page: set start-up mode 0 and clear the start-up text (logo page)
};


tPageChoice ChooseNextPage(tPageChoiceWorld& world, int startupMode, const QString& startupText,
                           bool dynamicScript);
