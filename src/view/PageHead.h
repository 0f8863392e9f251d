#pragma once
// What a page shows of the report above its rows: the shortened title, the header blocks, the
// note's two lines and the graph. The window and the printed first page build it the same way.
#include <cstdint>
#include <vector>

#include "report/TableFormat.h"

class CCorvaneDoc;
class GraphModel;
class TextMetrics;
struct PageContent;

struct PageHeadInput {
    const CCorvaneDoc* doc = nullptr;
    TableFormat format;
    const std::vector<int64_t>* displayList = nullptr; // the graph's points, in table order
    int64_t sortColumn = 0;
    bool modified = false;       // the title says so on screen, never on paper
    bool graphCollapsed = false; // the window's collapsed section draws no graph
};

// Fills the title, header, note and graph of `content`, whose layout is already set; `graph`
// carries the window's zoom (a fresh model draws the whole graph).
void FillPageHead(PageContent& content, const PageHeadInput& in, const TextMetrics& metrics, GraphModel& graph);
