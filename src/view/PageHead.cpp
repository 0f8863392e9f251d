/*
 * Derives a page's title, header, note and graph from the document; the widths in the finished
 * layout decide where the title is cut and the note is split.
 */
#include "view/PageHead.h"

#include "report/CorvaneDoc.h"
#include "view/PagePainter.h"
#include "view/QtText.h"
#include "view/model/GraphModel.h"

void FillPageHead(PageContent& content, const PageHeadInput& in, const TextMetrics& metrics, GraphModel& graph)
{
    const CCorvaneDoc& doc = *in.doc;
    const PageLayout& layout = content.layout;
    content.title = Q(ShortTitle(doc.TitleWithoutExtension(), layout.titleBox.w, in.modified, metrics));
    content.header = HeaderTexts(doc, in.format);
    content.note = SplitNote(doc.note, layout.noteArea.w, metrics);
    // Emptied first, so a page without a graph, or with it collapsed, does not keep the scene of
    // an earlier fill.
    content.graph = GraphScene();
    if (doc.graphKind != 0 && !in.graphCollapsed) {
        GraphInput input;
        input.doc = &doc;
        input.displayList = in.displayList;
        input.sortColumn = in.sortColumn;
        input.format = in.format;
        input.box = layout.graphArea;
        content.graph = graph.Build(input, metrics);
    }
}
