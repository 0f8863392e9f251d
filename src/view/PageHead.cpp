#include "view/PageHead.h"

#include "report/CorvaneDoc.h"
#include "view/PagePainter.h"
#include "view/model/GraphModel.h"

void FillPageHead(PageContent& content, const PageHeadInput& in, const TextMetrics& metrics, GraphModel& graph)
{
    const CCorvaneDoc& doc = *in.doc;
    const PageLayout& layout = content.layout;
    const std::u16string title = ShortTitle(doc.TitleWithoutExtension(), layout.titleBox.w, in.modified, metrics);
    content.title = QString::fromUtf16(title.data(), static_cast<qsizetype>(title.size()));
    content.header = HeaderTexts(doc, in.format);
    content.note = SplitNote(doc.note, layout.noteArea.w, metrics);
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
