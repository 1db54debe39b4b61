#include "editor/pages/StoredPageCheck.h"

#include "core/model/base/vorlanedb.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/net/sqlObjects.h"
#include "platform/gui/MessageBox.h"

#include <QLocale>

tStoredPage CheckStoredPage(const tVorlaneProduct& page, const QDateTime& openedEditDate, QDateTime* storedEditDate)
{
    if (page.isNew)
        return tStoredPage::AsOpened;
    tVorlaneSession* session = page.Session();
    tSQLSession* sql = session ? session->GetSQLSession() : nullptr;
    if (!sql)
        return tStoredPage::Unknown;
    const auto rows =
        sql->Query(QStringLiteral("select editdate from products where id=") + QString::number(page.id));
    if (!rows)
        return tStoredPage::Unknown;
    if (rows->RowCount() == 0)
        return tStoredPage::Gone;
    rows->SetRow(0);
    // Read as the page's own load reads it, so that an unchanged row compares equal.
    const QString text = rows->FieldByName(QStringLiteral("editdate"));
    const QDateTime stored =
        text.size() == 19 && !text.startsWith(QLatin1String("0000")) ? DbTextToDateTime(text) : QDateTime();
    if (storedEditDate)
        *storedEditDate = stored;
    return stored == openedEditDate ? tStoredPage::AsOpened : tStoredPage::Changed;
}

bool MayOverwriteStoredPage(const tVorlaneProduct& page, const QDateTime& openedEditDate, QWidget* parent)
{
    QDateTime stored;
    switch (CheckStoredPage(page, openedEditDate, &stored)) {
    case tStoredPage::AsOpened:
    case tStoredPage::Unknown:
        return true;
    case tStoredPage::Gone:
        // Saving would write items for a page row that no longer exists.
        platform::MessageBox(parent,
                             QStringLiteral("The page \"") + page.pageId +
                                 QStringLiteral("\" has been deleted since you opened it, and cannot be saved."),
                             QStringLiteral("Page Deleted"), platform::MB_OK | platform::MB_ICONWARNING);
        return false;
    case tStoredPage::Changed:
        break;
    }
    const QString when = stored.isValid() ? QLocale::system().toString(stored, QLocale::ShortFormat) : QString();
    return platform::MessageBox(
               parent,
               QStringLiteral("The page \"") + page.pageId + QStringLiteral("\" has been saved elsewhere") +
                   (when.isEmpty() ? QString() : QStringLiteral(" (") + when + u')') +
                   QStringLiteral(" since you opened it.\r\nSaving now replaces those changes with yours.\r\n\r\n"
                                  "Do you want to save your changes over them?"),
               QStringLiteral("Page Changed"), platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES;
}
