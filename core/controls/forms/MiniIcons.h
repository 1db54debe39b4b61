#pragma once
#include <QList>
#include <QPixmap>

// A list of same-sized small pictures that trees and lists refer to by index.
struct TImageList {
    int Width = 16;
    int Height = 16;
    bool Masked = true;
    QList<QPixmap> Images;

    int Count() const { return static_cast<int>(Images.size()); }
    void Clear() { Images.clear(); }
    void Add(const QPixmap& image) { Images.append(image); }
};

// The 32 category icons, cut from one strip.
void LoadCategoryIcons(TImageList& list);
// The mini page icons of one set (0 to 3); another set number leaves the list empty.
void LoadMiniIcons(TImageList& list, int set);
// The resource characters of each set, in image-index order.
QString MiniIconCodes(int set);
