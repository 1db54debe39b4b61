#pragma once
// New pages made from the script editor without leaving it: from a layout, finished in the Change
// Media dialog, or one full-screen page per media file of the project's media folder. The pages
// are saved to the database and added to the page list that the script editor holds.
#include <QString>
#include <QStringList>

class tVorlaneProductList;
class tVorlaneProject;

// What MakePageFromLayout reports.
enum { kPageMade = 0, kNothingMade = 1, kPagesFromMedia = 2 };

// 0 when a page was made from a layout (its page ID in pageId), 1 when nothing was made, 2 when
// the user asked for pages from media instead or the project has no layouts.
int MakePageFromLayout(tVorlaneProject* project, tVorlaneProductList* pages, QString& pageId);

// One page per chosen media file. pageIds is cleared, then receives the page IDs of the pages made,
// in order; true when every chosen file made a page. Pages saved before a cancel or a failed save
// stay saved and listed.
bool MakePagesFromMedia(tVorlaneProject* project, tVorlaneProductList* pages, QStringList& pageIds);
