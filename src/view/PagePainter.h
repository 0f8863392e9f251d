#pragma once
// drawPage: the one painter of a report page, for the screen and for printing (ReportPrint
// draws each printed page through it). It reads a prepared PageContent and never touches the
// report.
#include <QColor>
#include <QPalette>
#include <QString>

#include <utility>
#include <vector>

#include "view/model/GraphScene.h"
#include "view/model/HeaderBlock.h"
#include "view/model/PageLayout.h"
#include "view/model/PageRows.h"

class QPainter;

enum class PageTarget { Screen, Printer };

struct PageContent {
    PageLayout layout;
    QString title; // shortened, with " *" while modified
    HeaderBlock header;
    std::pair<std::u16string, std::u16string> note;
    bool noteEditing = false; // the editor covers the note's line
    std::vector<VisibleRow> rows;
    int64_t sortColumn = 0;
    GraphScene graph; // the expanded graph section (kind 0: nothing to draw)
};

void drawPage(QPainter& painter, const PageContent& page, PageTarget target);

// The banner: the program's own artwork, drawn for each width band.
void DrawBanner(QPainter& painter, const BannerSize& banner);

// Page colours.
QColor EdgeBarColour();
QColor TitleColour();
QColor SectionColour();
// The grey shades of sunken 3-D edges (the pointed row, the graph's rubber band).
QPalette SunkenEdgePalette();
