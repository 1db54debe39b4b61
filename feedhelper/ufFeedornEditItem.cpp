/*
 * Builds a fixed-size modal dialog in code and moves feed settings into its fields and back.
 * EditFeed and EditFeeds take the same path: LayoutGroups picks the layout, FillFrom copies a feed
 * into the fields, exec waits for the user, and an accepted dialog is written back. One dialog
 * object can serve many edits, so the fields are shared state that FillFrom has to overwrite on
 * each run. A feed's lock is held while values are copied in or out, not while the dialog waits.
 */
#include "feedhelper/ufFeedornEditItem.h"

#include "core/controls/forms/GradientPanel.h"
#include "core/controls/forms/frameVorlaneHeader.h"
#include "feedhelper/uFeedornMedia.h"
#include "platform/gui/MessageBox.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>

namespace {

// Sizes in pixels. kClientHeight applies when all three groups are shown; LayoutGroups works out a
// smaller height when the information group is hidden.
constexpr int kClientWidth = 480;
constexpr int kClientHeight = 399;
constexpr int kHeaderHeight = 50;
constexpr int kFooterHeight = 41;
// Shown for a feed that has no clearing time of its own. It has to lie within the 1 to 96 range of
// seClearAfterHours, or the spin box would clamp it.
constexpr int kDefaultClearHours = 15;

// Returns the label so that labelledEdit can give it a buddy; the parent widget owns and deletes
// it.
QLabel* label(const QString& text, QWidget* parent, int x, int y, int width)
{
    auto* l = new QLabel(text, parent);
    l->setGeometry(x, y, width, 21);
    return l;
}

// A caption and its text field on one row of a group box; the caption's "&" key focuses the field.
QLineEdit* labelledEdit(const QString& caption, const QString& objectName, QWidget* parent, int y)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setGeometry(96, y, 348, 23);
    label(caption, parent, 12, y, 80)->setBuddy(edit);
    return edit;
}

}  // namespace

// Creates the widgets once, each under a parent that deletes it, then connects the signals. The
// group boxes get no geometry here, so the closing LayoutGroups call is what places them and the
// footer.
TfrmEditItem::TfrmEditItem(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Feed Configuration"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kClientWidth, kClientHeight);

    m_header = new TframeVorlane(this, 0);
    m_header->SetCaption(QStringLiteral("Feedorn"));
    m_header->setGeometry(0, 0, kClientWidth, kHeaderHeight);

    gbInformation = new QGroupBox(QStringLiteral(" Feed Information "), this);
    edtName = labelledEdit(QStringLiteral("&Name:"), QStringLiteral("edtName"), gbInformation, 22);
    edtURL = labelledEdit(QStringLiteral("Feed &URL:"), QStringLiteral("edtURL"), gbInformation, 52);

    gbManagement = new QGroupBox(QStringLiteral(" Feed Management "), this);
    label(QStringLiteral("Refresh Every:"), gbManagement, 12, 22, 100);
    seFrequency = new QSpinBox(gbManagement);
    seFrequency->setObjectName(QStringLiteral("seFrequency"));
    // The range also bounds values set later from a feed: a stored frequency of 0 shows as 1, and
    // 1000 shows as 600.
    seFrequency->setRange(1, 600);
    seFrequency->setValue(15);
    seFrequency->setGeometry(116, 21, 64, 23);
    label(QStringLiteral("minutes"), gbManagement, 188, 22, 80);
    cbxDownload = new QCheckBox(QStringLiteral("Download Media from Feed"), gbManagement);
    cbxDownload->setObjectName(QStringLiteral("cbxDownload"));
    cbxDownload->setGeometry(12, 50, 220, 21);
    cbCacheMedia = new QCheckBox(QStringLiteral("Cache Media"), gbManagement);
    cbCacheMedia->setObjectName(QStringLiteral("cbCacheMedia"));
    cbCacheMedia->setGeometry(240, 50, 200, 21);
    cbClearOutOfDateFeedsAfter = new QCheckBox(QStringLiteral("After "), gbManagement);
    cbClearOutOfDateFeedsAfter->setObjectName(QStringLiteral("cbClearOutOfDateFeedsAfter"));
    cbClearOutOfDateFeedsAfter->setGeometry(12, 78, 64, 21);
    seClearAfterHours = new QSpinBox(gbManagement);
    seClearAfterHours->setObjectName(QStringLiteral("seClearAfterHours"));
    seClearAfterHours->setRange(1, 96);
    seClearAfterHours->setValue(kDefaultClearHours);
    seClearAfterHours->setGeometry(78, 77, 52, 23);
    label(QStringLiteral("hours of being out of date delete clear all stories"), gbManagement, 136, 78, 316);

    gbFilter = new QGroupBox(QStringLiteral(" Feed Filter "), this);
    edtFilterWith = labelledEdit(QStringLiteral("Include:"), QStringLiteral("edtFilterWith"), gbFilter, 22);
    edtFilterWithout = labelledEdit(QStringLiteral("Exclude:"), QStringLiteral("edtFilterWithout"), gbFilter, 52);

    m_footer = new TGradientPanel(this);
    m_footer->SetColor(platform::RGB(240, 240, 240));
    m_footer->SetColor2(platform::RGB(200, 200, 200));
    m_footer->SetBevelOuter(bvNone);
    btnPresets = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QStringLiteral("&Presets"), m_footer);
    btnPresets->setObjectName(QStringLiteral("btnPresets"));
    btnPresets->setGeometry(8, 8, 96, 25);
    btnOK = new QPushButton(QStringLiteral("&OK"), m_footer);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    // Each button takes 88 pixels, 80 for itself and 8 for the gap: OK starts at 480 - 176 = 304
    // and Cancel at 392, which leaves 8 at the right edge.
    btnOK->setGeometry(kClientWidth - 2 * 88, 8, 80, 25);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), m_footer);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(kClientWidth - 88, 8, 80, 25);

    PopupMenu = new QMenu(this);
    const auto& presets = Presets();
    QMenu* groupMenu = nullptr;
    QString groupCaption;
    // Rows of one group have to be adjacent in Presets(), because a submenu is opened whenever the
    // group differs from that of the row before. The 11 rows give submenus of five, three and
    // three entries; a group that came back further down would get a second submenu.
    for (int row = 0; row < int(presets.size()); ++row) {
        const QString group = QString::fromUtf8(presets[size_t(row)].group);
        if (!groupMenu || group != groupCaption) {
            groupMenu = PopupMenu->addMenu(group);
            groupCaption = group;
        }
        QAction* item = groupMenu->addAction(QString::fromUtf8(presets[size_t(row)].caption));
        // The row is captured by value, since the loop variable is gone by the time an item is
        // chosen.
        connect(item, &QAction::triggered, this, [this, row] { ApplyPreset(row); });
    }

    // OK goes to a method of its own rather than straight to accept, so that a failed check can
    // leave the dialog open.
    connect(btnOK, &QPushButton::clicked, this, &TfrmEditItem::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnPresets, &QPushButton::clicked, this, &TfrmEditItem::btnPresetsClick);
    // textEdited reports edits by the user but not setText, so the setText inside edtNameChange
    // does not trigger the method again.
    connect(edtName, &QLineEdit::textEdited, this, &TfrmEditItem::edtNameChange);
    LayoutGroups(true);
}

// The table is built at the first call and lives until the program ends, so the returned reference
// stays valid. Menu items and ApplyPreset identify a preset by its index here.
const std::vector<TFeedPreset>& TfrmEditItem::Presets()
{
    static const std::vector<TFeedPreset> presets = {
        {"BBC News", "Front Page", "http://feeds.bbci.co.uk/news/rss.xml"},
        {"BBC News", "World", "http://feeds.bbci.co.uk/news/world/rss.xml"},
        {"BBC News", "Business", "http://feeds.bbci.co.uk/news/business/rss.xml"},
        {"BBC News", "Technology", "http://feeds.bbci.co.uk/news/technology/rss.xml"},
        {"BBC News", "Science", "http://feeds.bbci.co.uk/news/science_and_environment/rss.xml"},
        {"The Guardian", "World", "https://www.theguardian.com/world/rss"},
        {"The Guardian", "Sport", "https://www.theguardian.com/uk/sport/rss"},
        {"The Guardian", "Culture", "https://www.theguardian.com/uk/culture/rss"},
        {"NASA", "Breaking News", "https://www.nasa.gov/rss/dyn/breaking_news.rss"},
        {"NASA", "Image of the Day", "https://www.nasa.gov/rss/dyn/lg_image_of_the_day.rss"},
        {"NASA", "Space Station", "https://www.nasa.gov/rss/dyn/shuttle_station.rss"},
    };
    return presets;
}

// An index outside the table changes nothing. Row 0 gives the name "BBC News - Front Page". The
// download box and the hours value keep what they had, and the feed itself changes only once the
// dialog is accepted.
void TfrmEditItem::ApplyPreset(int row)
{
    const auto& presets = Presets();
    if (row < 0 || row >= int(presets.size()))
        return;
    const TFeedPreset& p = presets[size_t(row)];
    edtName->setText(QString::fromUtf8(p.group) + QStringLiteral(" - ") + QString::fromUtf8(p.caption));
    edtURL->setText(QString::fromUtf8(p.url));
    cbCacheMedia->setChecked(true);
    cbClearOutOfDateFeedsAfter->setChecked(false);
    seFrequency->setValue(15);
    edtFilterWith->clear();
    edtFilterWithout->clear();
}

// Stacks the groups from below the header. With the information group they start at 54, 146 and
// 266 and the dialog is 399 high. Without it, management starts at 54 and the filter at 174, which
// ends at 258, so the height is 258 + 41 + 20 = 319.
void TfrmEditItem::LayoutGroups(bool withInformation)
{
    const int width = kClientWidth - 16;
    int y = kHeaderHeight + 4;
    gbInformation->setGeometry(8, y, width, 84);
    gbInformation->setVisible(withInformation);
    if (withInformation)
        y += 84 + 8;
    gbManagement->setGeometry(8, y, width, 110);
    y += 110 + 10;
    gbFilter->setGeometry(8, y, width, 84);
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height, hence
    // the + 1.
    const int height = withInformation ? kClientHeight : gbFilter->geometry().bottom() + 1 + kFooterHeight + 20;
    setFixedSize(kClientWidth, height);
    m_footer->setGeometry(0, height - kFooterHeight, kClientWidth, kFooterHeight);
}

// Sets every field that an edit can write back, so nothing is left over from the previous feed.
// The lock ends with this method, before exec starts.
void TfrmEditItem::FillFrom(const TRSSFeed& feed)
{
    std::lock_guard<std::recursive_mutex> guard(feed.Mutex());
    edtName->setText(feed.Name);
    edtURL->setText(feed.URL);
    cbxDownload->setChecked(feed.DownloadMedia);
    seFrequency->setValue(feed.Frequency);
    edtFilterWith->setText(feed.Include);
    edtFilterWithout->setText(feed.Exclude);
    cbCacheMedia->setChecked(feed.CacheMedia);
    // A positive Clear is a number of hours; zero or less shows as unchecked, and is stored as -1
    // after OK.
    cbClearOutOfDateFeedsAfter->setChecked(feed.Clear > 0);
    // The dialog is reused: a feed that never clears shows the default hours, not those of the
    // feed edited before it.
    seClearAfterHours->setValue(feed.Clear > 0 ? feed.Clear : kDefaultClearHours);
}

// Cancel returns false with the feed untouched. The feed has to outlive the dialog, because it is
// locked again and written after exec returns.
bool TfrmEditItem::EditFeed(TRSSFeed& feed)
{
    LayoutGroups(true);
    FillFrom(feed);
    if (exec() != QDialog::Accepted)
        return false;
    std::lock_guard<std::recursive_mutex> guard(feed.Mutex());
    feed.Name = edtName->text();
    feed.URL = edtURL->text();
    feed.DownloadMedia = cbxDownload->isChecked();
    feed.Frequency = seFrequency->value();
    feed.Include = edtFilterWith->text();
    feed.Exclude = edtFilterWithout->text();
    feed.CacheMedia = cbCacheMedia->isChecked();
    feed.Clear = cbClearOutOfDateFeedsAfter->isChecked() ? seClearAfterHours->value() : -1;
    return true;
}

// Shows the first feed's values and, on OK, writes all six shared settings to every feed,
// including those the user left alone: frequencies of 15 and 60 both become 15. Names and URLs are
// kept. The pointers must be non-null and stay valid while the dialog is open.
bool TfrmEditItem::EditFeeds(const std::vector<TRSSFeed*>& feeds)
{
    if (feeds.empty())
        return false;
    LayoutGroups(false);
    FillFrom(*feeds.front());
    if (exec() != QDialog::Accepted)
        return false;
    for (TRSSFeed* feed : feeds) {
        // The guard ends with each round, so the loop holds one feed's lock at a time.
        std::lock_guard<std::recursive_mutex> guard(feed->Mutex());
        feed->Frequency = seFrequency->value();
        feed->Clear = cbClearOutOfDateFeedsAfter->isChecked() ? seClearAfterHours->value() : -1;
        feed->Include = edtFilterWith->text();
        feed->Exclude = edtFilterWithout->text();
        feed->CacheMedia = cbCacheMedia->isChecked();
        feed->DownloadMedia = cbxDownload->isChecked();
    }
    return true;
}

void TfrmEditItem::btnOKClick()
{
    // The name and URL count only when their group is part of the dialog.
    if (!gbInformation->isHidden()) {
        if (edtName->text().trimmed().isEmpty()) {
            platform::MessageBox(this, QStringLiteral("Your feed must have a name"), QStringLiteral("Error"),
                                 platform::MB_OK | platform::MB_ICONWARNING);
            return;
        }
        if (edtURL->text().trimmed().isEmpty()) {
            platform::MessageBox(this, QStringLiteral("Your feed must have a valid URL"), QStringLiteral("Error"),
                                 platform::MB_OK | platform::MB_ICONWARNING);
            return;
        }
    }
    // Trimmed in the fields themselves, because EditFeed and EditFeeds read them after accept has
    // ended exec.
    edtFilterWith->setText(edtFilterWith->text().trimmed());
    edtFilterWithout->setText(edtFilterWithout->text().trimmed());
    accept();
}

void TfrmEditItem::btnPresetsClick()
{
    const QPoint at = btnPresets->mapToGlobal(QPoint(btnPresets->width() - 14, 4));
    // popup returns at once; the chosen item's triggered signal runs ApplyPreset later.
    PopupMenu->popup(at);
}

// Cleans the whole text after each edit, so pasted text is covered as well as typed keys. With
// "a/b|c" and the caret at 3, the slash at 1 lies before the caret and the bar at 3 does not, so
// the text becomes "abc" with the caret at 2.
void TfrmEditItem::edtNameChange()
{
    static const QString kForbidden = QStringLiteral("\\/:*?\"<>|");
    const QString text = edtName->text();
    QString clean;
    int removedBeforeCaret = 0;
    // Read before setText, which moves the caret to the end.
    const int caret = edtName->cursorPosition();
    for (int i = 0; i < text.size(); ++i) {
        if (kForbidden.contains(text.at(i))) {
            if (i < caret)
                ++removedBeforeCaret;
            continue;
        }
        clean += text.at(i);
    }
    // setText also drops the selection and the undo history, so a text with nothing to remove is
    // left alone.
    if (clean == text)
        return;
    edtName->setText(clean);
    edtName->setCursorPosition(caret - removedBeforeCaret);
}
