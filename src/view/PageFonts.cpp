/*
 * Chooses the font for each kind of page text and measures widths with the same choice, so that
 * layout and painting agree on sizes.
 */
#include "view/PageFonts.h"

#include <QFontMetrics>

#include "view/QtText.h"

QFont PageFontOf(PageFont font, int titleHeight)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(16);
    f.setStyleStrategy(QFont::NoAntialias);
    switch (font) {
    case PageFont::Title:
        // Keeps the size at 8 px or more, since Qt refuses a pixel size of 0; for the other fonts
        // the height is ignored.
        f.setPixelSize(std::max(8, titleHeight));
        f.setBold(true);
        f.setStyleStrategy(QFont::PreferAntialias);
        break;
    case PageFont::Label:
    case PageFont::ColumnTitle:
        f.setBold(true);
        break;
    case PageFont::Cell:
        f.setItalic(true);
        break;
    case PageFont::Value:
        break;
    }
    return f;
}

int QtTextMetrics::Width(PageFont font, const std::u16string& text) const
{
    const QString s = Q(text);
    // Title widths depend on the height, so it is part of the key: height 20 gives 1020. A new
    // height then needs no clearing of the cache.
    const int fontKey = font == PageFont::Title ? 1000 + titleHeight_ : static_cast<int>(font);
    const auto key = qMakePair(fontKey, s);
    auto it = cache_.constFind(key);
    if (it != cache_.constEnd())
        return *it;
    // Cell texts change with every row; only titles and labels are worth keeping.
    const int width = QFontMetrics(PageFontOf(font, titleHeight_)).horizontalAdvance(s);
    if (font != PageFont::Cell)
        cache_.insert(key, width);
    return width;
}

void QtTextMetrics::SetTitleHeight(int height)
{
    titleHeight_ = height;
}
