#pragma once
// Before a page edited in the designer is written back: has its row been saved by someone else
// (another designer on the same page, another editor) since the page was opened? Every save
// stamps the row's edit date, so a stored date other than the one the page was opened with means
// that a save would overwrite that other person's work.
#include <QDateTime>

class QWidget;
class tVorlaneProduct;

enum class tStoredPage {
    AsOpened,  // the row is as the page was opened (or a new page, not yet stored)
    Changed,   // saved elsewhere since: storedEditDate tells when
    Gone,      // deleted since
    Unknown,   // the database could not be asked (the save then reports its own failure)
};
tStoredPage CheckStoredPage(const tVorlaneProduct& page, const QDateTime& openedEditDate,
                            QDateTime* storedEditDate = nullptr);

// Asks before a save would overwrite a page saved elsewhere since it was opened, and says that a
// page deleted since cannot be saved. True when the save may go ahead.
bool MayOverwriteStoredPage(const tVorlaneProduct& page, const QDateTime& openedEditDate, QWidget* parent);
