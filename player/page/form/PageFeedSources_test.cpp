// The feed query language and the variable language's feed tokens over a page's feed source, and
// where a page's "RSS" command gets its answer.
#include "player/page/form/PageFeedSources.h"

#include "core/model/records/VorlaneProduct.h"
#include "player/PlayerVariables.h"
#include "player/util/Int64List.h"

#include <gtest/gtest.h>

namespace {

// Two feeds: 3 "News" with stories N0..N2, 7 "Sport" without stories.
class tQueryFeedSource : public tPageFeedSource {
public:
    explicit tQueryFeedSource(bool cache = false) : cache_(cache) {}
    void ApplyFeedControls(const TFeedControList&) override {}
    bool IsCache() const override { return cache_; }
    int FeedCount() override { return 2; }
    int FeedIdAt(int index) override { return index == 0 ? 3 : index == 1 ? 7 : -1; }
    QString FeedName(int id) override { return id == 3 ? QStringLiteral("News") : id == 7 ? QStringLiteral("Sport") : QString(); }
    int StoryCount(int id) override { return id == 3 ? 3 : 0; }
    QString FeedText(int id, TInt64List* offsets, bool vertical, bool reverse) override
    {
        texts << QStringLiteral("%1 %2 %3 %4").arg(id).arg(offsets ? "offsets" : "none").arg(vertical).arg(reverse);
        return id == 3 ? QStringLiteral(" N0 - D0          N1 - D1          N2 - D2          ") : QStringLiteral(" ");
    }
    QString StoryField(int id, int story, int kind) override
    {
        if (id != 3 || story < 0 || story > 2)
            return QString();
        static const char* const names[] = {"N", "D", "M", "I", "L"};
        return kind >= 0 && kind <= 4 ? QString::fromLatin1(names[kind]) + QString::number(story) : QString();
    }
    QDateTime StoryDate(int id, int story) override
    {
        if (id != 3)
            return QDateTime::currentDateTime();
        return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7 + story));
    }
    QStringList texts;

private:
    bool cache_;
};

TEST(PageFeedSources, FeedQueriesReadTheSourceAndAnswerNothingWhenMalformed)
{
    tQueryFeedSource source;
    struct Case {
        const char* query;
        const char* answer;
    } cases[] = {
        {"TOTAL", "2"},
        {"total", "2"},
        {"GET_ID,0", "3"},
        {"get_id,1", "7"},
        {"GET_ID,2", ""},  // past the last feed
        {"GET_NAME,7", "Sport"},
        {"GET_NAME,8", ""},
        {"GET_TOTAL,3", "3"},
        {"GET_TOTAL,7", "0"},
        {"STORY_TITLE,3,1", "N1"},
        {"Story_Content,3,2", "D2"},
        {"STORY_MEDIA,3,0", "M0"},
        {"STORY_MEDIAINFO,3,0", "I0"},
        {"STORY_URL,3,1", "L1"},
        {"STORY_DATE,3,2", "2026-03-04 05:06:09"},
        {"STORY_TITLE, 3 , 1 ", "N1"},
        {"STORY_TITLE,3,9", ""},
        {"STORY_TITLE,7,0", ""},
        {"STORIES,3", " N0 - D0          N1 - D1          N2 - D2          "},
        // Malformed: missing, extra or non-decimal numbers, unknown names.
        {"TOTAL,1", ""},
        {"GET_ID", ""},
        {"GET_NAME,x", ""},
        {"STORY_TITLE,3", ""},
        {"STORY_TITLE,3,1,0", ""},
        {"STORY_TITLE,0x3,1", ""},
        {"STORY_DATE,3,", ""},
        {"NEWS,3", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FeedQueryAnswer(QString::fromLatin1(c.query), source), QString::fromLatin1(c.answer)) << c.query;
    EXPECT_EQ(source.texts, QStringList{"3 none 0 0"}) << "the stories come as one forward ticker line";
}

TEST(PageFeedSources, StillTextFieldsMapToTheSourcesStoryKinds)
{
    tQueryFeedSource source;
    // Fields of a still text: 2 is the media description, 3 the media file.
    const char* const expected[] = {"N1", "D1", "I1", "M1", "L1"};
    for (int field = 0; field <= 4; ++field)
        EXPECT_EQ(source.FieldText(3, 1, field), QString::fromLatin1(expected[field])) << field;
    EXPECT_EQ(source.FieldText(3, 1, 8), QString());
    EXPECT_EQ(source.FieldText(3, 1, 6), QStringLiteral("05:06"));
}

TEST(PageFeedSources, RssTokensReadTheRegisteredSourceUntilItIsTakenAway)
{
    tQueryFeedSource source;
    PlayerVariables().UserVariables.SetValue(QStringLiteral("feedno"), QStringLiteral("3"));
    ReadRssTokensFrom(&source);
    EXPECT_EQ(PlayerVariables().SubstituteVariables(QStringLiteral("[$$_rss[3,0,title]|$$_rss[$$feedno,2,story]|"
                                                          "$$_rss[3,1,mediafile]|$$_rss[3,1,mediadesc]|$$_rss[3,1,url]]")),
              QStringLiteral("[N0|D2|M1|I1|L1]"));
    EXPECT_EQ(PlayerVariables().SubstituteVariables(QStringLiteral("$$_rss[3,1,pubdate,yyyy-mm-dd hh:nn:ss]")),
              QStringLiteral("2026-03-04 05:06:08"));
    EXPECT_EQ(PlayerVariables().SubstituteVariables(QStringLiteral("<$$_rss[9,0,title]>")), QStringLiteral("<>"));
    ReadRssTokensFrom(nullptr);
    EXPECT_EQ(PlayerVariables().SubstituteVariables(QStringLiteral("<$$_rss[3,0,title]>")), QStringLiteral("<>"));
}

// A page form's "RSS" command: the control form answers when there is one; a preview's page asks its
// own feed client; a page that only borrows the player's cache has nobody to ask without the control form.
TEST(PageFeedSources, APagesFeedQueryGoesToTheControlFormElseToItsOwnFeedClient)
{
    struct Case {
        const char* what;
        bool controlAnswers;
        bool sourceIsCache;
        const char* answer;
    } cases[] = {
        {"control form", true, false, "from control"},
        {"preview with a feed client", false, false, "2"},
        {"the cache without a control form", false, true, ""},
    };
    for (const Case& c : cases) {
        tPageFormHost host;
        QString asked;
        if (c.controlAnswers)
            host.AnswerFeedQuery = [&](const QString& query) {
                asked = query;
                return QStringLiteral("from control");
            };
        tSettingsValues settings;
        TVorlaneFrm form(host, settings);
        auto page = std::make_unique<tVorlaneProduct>(nullptr);
        page->pageId = QStringLiteral("P");
        form.SetProduct(std::move(page));
        form.SetFeedSource(std::make_unique<tQueryFeedSource>(c.sourceIsCache));
        QString value = QStringLiteral("total");
        EXPECT_TRUE(form.RunSpecialFunction(QStringLiteral("rss"), value)) << c.what;
        EXPECT_EQ(value, QString::fromLatin1(c.answer)) << c.what;
        if (c.controlAnswers) {
            EXPECT_EQ(asked, QStringLiteral("total")) << c.what;
        }
    }
}

}  // namespace
