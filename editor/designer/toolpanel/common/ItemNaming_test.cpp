// Item names: placeholders, default names by kind and the names pasted items take.
#include "editor/designer/toolpanel/common/ItemNaming.h"

#include "core/model/items/DisplayItem.h"
#include "core/model/records/VorlaneProduct.h"

#include <gtest/gtest.h>

namespace {

// The default file makes the item an "Image", the word that the expected default names of the
// numbering test are built on.
std::unique_ptr<tDisplayItem> NamedItem(const QString& name, const QString& file = QStringLiteral("pic.jpg"))
{
    auto item = std::make_unique<tDisplayItem>();
    item->SetItemType(itMedia);
    item->SetMediaFileName(file);
    item->name = name;
    return item;
}

// Adds one item per name in the order given, so a case's list is also the page's item order.
void FillNames(tVorlaneProduct& page, const QStringList& names)
{
    for (const QString& name : names)
        page.AddItem(NamedItem(name));
}

}  // namespace

TEST(ItemNaming, PlaceholderNamesAreBlankOrUnnamedWithAWholeNumber)
{
    // The false cases each break one condition: no number, a number with a letter after it,
    // another case, no space after the word, or another word altogether.
    const struct {
        const char* name;
        bool placeholder;
    } cases[] = {
        {"", true},           {"   ", true},         {"Unnamed 3", true},  {"Unnamed 12", true},
        {"Unnamed x", false}, {"Unnamed 3a", false}, {"unnamed 3", false}, {"Unnamed", false},
        {"Logo", false},      {"Image 1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPlaceholderItemName(QString::fromUtf8(c.name)), c.placeholder) << c.name;
}

TEST(ItemNaming, TheDefaultNameTakesTheLowestFreeNumberWhateverTheOrderOfTheNames)
{
    // Only an exact "Image n" occupies a number, apart from its case. "Image 01" and "Image1"
    // therefore leave 1 free, and a gap is filled before counting on: 1 and 3 in use give 2.
    const struct {
        QStringList existing;
        const char* expected;
    } cases[] = {
        {{}, "Image 1"},
        {{"Image 1", "Image 2"}, "Image 3"},
        // One pass in list order would hand out "Image 2" here, which is taken.
        {{"Image 2", "Image 1"}, "Image 3"},
        {{"Image 3", "Image 2", "Image 1"}, "Image 4"},
        {{"image 1"}, "Image 2"},  // without regard to case
        {{"Image 2"}, "Image 1"},
        {{"Image 1", "Image 3"}, "Image 2"},
        {{"Image 01", "Image1"}, "Image 1"},
    };
    for (const auto& c : cases) {
        // Each case gets a page of its own, so no name carries over from the case before.
        tVorlaneProduct page(nullptr);
        FillNames(page, c.existing);
        // The new item is not added to the page, so its own blank name is not among those
        // searched.
        const auto fresh = NamedItem(QString());
        EXPECT_EQ(DefaultItemName(page, *fresh), QString::fromUtf8(c.expected)) << c.existing.join(u',').toStdString();
    }
}

TEST(ItemNaming, TheKindWordFollowsTheItemKind)
{
    // An empty word stands for a kind without one, for which no default name at all is expected.
    // Such are the .gif, the .flv and the unknown extension, though all three are media items.
    const struct {
        int type;
        const char* file;
        const char* word;
    } cases[] = {
        {itText, "", "Text"},       {itTextFile, "notes.txt", "Text File"}, {itMedia, "a.png", "Image"},
        {itMedia, "a.wav", "Sound"}, {itMedia, "a.mpg", "Video"},           {itMedia, "a.mov", "Video"},
        {itMedia, "a.swf", "Flash"}, {itMedia, "a.vln", "VLN"},             {itMedia, "a.htm", "HTML"},
        {itMedia, "a.gif", ""},      {itMedia, "a.flv", ""},                {itMedia, "a.xyz", ""},
    };
    // The page stays empty throughout, so each kind that has a word must get the number 1.
    tVorlaneProduct page(nullptr);
    for (const auto& c : cases) {
        tDisplayItem item;
        item.SetItemType(c.type);
        // A plain text item has no file; its kind comes from the type alone.
        if (c.type != itText)
            item.SetMediaFileName(QString::fromUtf8(c.file));
        const QString word = QString::fromUtf8(c.word);
        EXPECT_EQ(DefaultItemName(page, item), word.isEmpty() ? QString() : word + QStringLiteral(" 1")) << c.file;
    }
    // A media item turned into a shape has no kind word either, so it gets no default name.
    tDisplayItem shape;
    shape.SetItemType(itMedia);
    shape.SetShapeMode();
    EXPECT_EQ(DefaultItemName(page, shape), QString());
}

TEST(ItemNaming, PastedNamesDropACopyPrefixAndCountOnFromTheNamesInUse)
{
    // In the third case "Copy (2) Logo" is first reduced to "Logo"; that name and the numbers 1
    // and 2 are taken, which leaves 3. Without the reduction the prefixes would pile up with each
    // paste of a paste.
    const struct {
        QStringList existing;
        const char* copied;
        const char* pasted;
    } cases[] = {
        {{"Other"}, "Logo", "Logo"},
        {{"Logo", "Copy (1) Logo"}, "Logo", "Copy (2) Logo"},
        {{"Logo", "Copy (1) Logo", "Copy (2) Logo"}, "Copy (2) Logo", "Copy (3) Logo"},
        // The bracket stands at the fourth place of the rest: the number is part of the base.
        {{"Copy (123) Logo"}, "Copy (123) Logo", "123) Logo"},
        {{"123) Logo"}, "Copy (123) Logo", "Copy (1) 123) Logo"},
        {{"Logo"}, "copy (7)   Logo", "Copy (1) Logo"},
        // Names are compared exactly when pasting.
        {{"Logo"}, "logo", "logo"},
        {{"Copy Logo"}, "Copy Logo", "Copy (1) Copy Logo"},
    };
    for (const auto& c : cases) {
        // The page holds only the names in use; the pasted item itself is never added to it.
        tVorlaneProduct page(nullptr);
        FillNames(page, c.existing);
        EXPECT_EQ(PastedItemName(page, QString::fromUtf8(c.copied)), QString::fromUtf8(c.pasted)) << c.copied;
    }
}
