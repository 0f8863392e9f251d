#pragma once
// The page's fonts and text metrics measured with them. Widths are cached, so each title is
// measured once however often the page is laid out.
#include <QFont>
#include <QHash>
#include <QPair>

#include "view/model/PageLayout.h"

QFont PageFontOf(PageFont font, int titleHeight);

class QtTextMetrics : public TextMetrics
{
public:
    int Width(PageFont font, const std::u16string& text) const override;
    // The title font follows the title box's height.
    void SetTitleHeight(int height);

private:
    int titleHeight_ = 20;
    mutable QHash<QPair<int, QString>, int> cache_;
};
