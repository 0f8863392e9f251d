/*
 * Shows one report as a scrollable page and turns mouse, key, popup and button input into changes
 * of the table, the graph and the document. Handlers change table_, graph_ or columnOffset_ and
 * then call RenderPage, which rebuilds page_, paints it into image_, places the child widgets and
 * writes the trace; paintEvent merely copies the image. Hit tests read the page_ of the last
 * rendering, so a change of state needs a rendering before the next input. Commands pass Gate
 * first, and run commands reach the engine through the host's Call. Construction and destruction
 * follow a fixed order because the parts refer to each other.
 */
#include "view/ReportWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <qdrawutil.h>

#include <array>
#include <vector>

#include "acquisition/AcquisitionEngine.h"
#include "acquisition/EngineStandardRules.h"
#include "acquisition/RepeatGroups.h"
#include "acquisition/ViewCommands.h"
#include "core/TableColumn.h"
#include "report/CorvaneDoc.h"
#include "report/RunJournal.h"
#include "report/TableFormat.h"
#include "runtime/Messages.h"
#include "view/QtDialogs.h"
#include "view/PageHead.h"
#include "view/QtText.h"
#include "view/ReportEngineHost.h"
#include "view/RunControls.h"
#include "view/ReportOutput.h"
#include "view/DeferredDelete.h"
#include "view/Trace.h"
#include "view/model/CommandEnabling.h"
#include "view/model/CommandState.h"
#include "view/model/PageInput.h"
#include "view/model/RunProgress.h"

namespace
{

// Page rectangles and Qt rectangles are written with the same four keys, so a reader of the trace
// can treat both alike.
QJsonObject Json(const PageRect& r)
{
    return QJsonObject{{"x", r.x}, {"y", r.y}, {"w", r.w}, {"h", r.h}};
}

QJsonObject Json(const QRect& r)
{
    return QJsonObject{{"x", r.x()}, {"y", r.y()}, {"w", r.width()}, {"h", r.height()}};
}

// A white page with black text, whatever the desktop's theme.
QPalette PagePalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(0, 82, 155));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

} // namespace

CReportWindow::CReportWindow(std::unique_ptr<CCorvaneDoc> doc, const ReportServices& services,
                             QWidget* parent)
    : QAbstractScrollArea(parent), doc_(std::move(doc))
{
    // The observer is registered only while tracing is on; the destructor takes it out of the
    // store again.
    if (trace::Enabled()) {
        recordEvents_ = trace::RecordEvents([this] { return QString::fromStdU16String(doc_->Title()); });
        doc_->store.AddObserver(recordEvents_.get());
    }
    setObjectName(QStringLiteral("reportView"));
    // An accepted close does not delete the window, so whoever owns it has to.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::StrongFocus);
    setPalette(PagePalette());
    viewport()->setPalette(PagePalette());
    // paintEvent fills the whole viewport itself, so Qt need not clear it first.
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    horizontalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setPageStep(200);
    verticalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setPageStep(100);
    locale_.LoadFromLocale();

    dialogs_ = std::make_unique<QtDialogs>(this);
    // A typed record shows at once: the table is read again directly, not through a message
    // that would wait for the manual-entry dialog to close.
    dialogs_->SetReport(doc_.get(), services.windows, services.board, [this] { ReportChanged(); });
    // The order of these objects matters: the engine takes the host and the dialogs by reference,
    // the rules take the engine's state, and the commands take the engine.
    host_ = std::make_unique<ReportEngineHost>(*services.loop, *services.windows, *services.board, *this);
    engine_ = std::make_unique<AcquisitionEngine>(*doc_, *host_, *dialogs_);
    rules_ = std::make_unique<EngineStandardRules>(*doc_, engine_->State(), *dialogs_);
    // The rules need the engine's state and the engine needs the rules, so the link back is made
    // once both exist.
    engine_->SetRules(rules_.get());
    commands_ = std::make_unique<ViewCommands>(*engine_);
    output_ = std::make_unique<ReportOutput>(*this);
    host_->Attach(*engine_);
    // The callback uses runControls_, which is created further down, so no call may go through the
    // host before the constructor has passed that point.
    host_->SetAfterCall([this] { SyncRunControls(); });

    // This bar and columnsBar_ scroll the table inside the page. They are separate from the scroll
    // area's own bars, which move the whole page across the viewport.
    rowsBar_ = new QScrollBar(Qt::Vertical, viewport());
    rowsBar_->setObjectName(QStringLiteral("ctl62026"));
    rowsBar_->hide();
    connect(rowsBar_, &QScrollBar::valueChanged, this, [this](int value) {
        // A value the table already has needs no new rendering.
        if (value == table_.cursor.firstVisibleRow)
            return;
        table_.SetFirstVisibleRow(value, page_.layout.VisibleRowCapacity());
        RenderPage();
    });
    columnsBar_ = new QScrollBar(Qt::Horizontal, viewport());
    columnsBar_->setObjectName(QStringLiteral("ctl62025"));
    columnsBar_->hide();
    connect(columnsBar_, &QScrollBar::valueChanged, this, [this](int value) {
        if (value == columnOffset_)
            return;
        columnOffset_ = value;
        RenderPage();
    });

    deleteSelected_ = new QPushButton(QStringLiteral("Delete Selected"), viewport());
    deleteSelected_->setObjectName(QStringLiteral("ctl1076"));
    // Without focus of its own, the button leaves the keyboard with the table or the in-place
    // editor when it is clicked.
    deleteSelected_->setFocusPolicy(Qt::NoFocus);
    connect(deleteSelected_, &QPushButton::clicked, this, &CReportWindow::DeleteSelected);
    deleteAll_ = new QPushButton(QStringLiteral("Delete All"), viewport());
    deleteAll_->setObjectName(QStringLiteral("ctl1077"));
    deleteAll_->setFocusPolicy(Qt::NoFocus);
    connect(deleteAll_, &QPushButton::clicked, this, &CReportWindow::DeleteAll);

    runControls_ = new RunControls(viewport(), [this](int id) { EngineCommand(id); });

    editBox_ = new QLineEdit(viewport());
    editBox_->setObjectName(QStringLiteral("viewEditBox"));
    editBox_->setPalette(PagePalette());
    editBox_->setFont(PageFontOf(PageFont::Cell, 0));
    editBox_->hide();
    // The filter lets the window take Escape before the line edit handles it.
    editBox_->installEventFilter(this);
    connect(editBox_, &QLineEdit::returnPressed, this, &CReportWindow::CommitEditor);

    // While the graph is dragged it is redrawn every 5 ms, not at every pointer event.
    panTimer_ = new QTimer(this);
    panTimer_->setInterval(5);
    // Single-shot, so an interval ends in one drawing, and the next mouse move has to start the
    // timer again.
    panTimer_->setSingleShot(true);
    connect(panTimer_, &QTimer::timeout, this, &CReportWindow::RenderPage);

    setMinimumSize(200, 150);
}

CReportWindow::~CReportWindow()
{
    // The host lets go first (timers, window, meter), then the engine, its rules and dialogs.
    host_->Detach();
    engine_->OnDestroy();
    // The output works on this window's engine state and the commands hold the engine, so both go
    // before the engine does.
    output_.reset();
    commands_.reset();
    // The engine is told to drop the rules before they are destroyed, so it is not left with a
    // dangling pointer.
    engine_->SetRules(nullptr);
    rules_.reset();
    engine_.reset();
    host_.reset();
    // The engine and the rules were built on these dialogs, so the dialogs go after them.
    dialogs_.reset();
    // The store would otherwise keep a pointer to an observer that is destroyed with the window's
    // members.
    if (recordEvents_)
        doc_->store.RemoveObserver(recordEvents_.get());
}

QString CReportWindow::DocumentTitle() const
{
    return Q(doc_->Title());
}

// Page coordinates become viewport coordinates by subtracting the scroll position, then screen
// coordinates: page x 500 with the bar at 120 lies at viewport x 380.
QPoint CReportWindow::PageToGlobal(int x, int y) const
{
    return viewport()->mapToGlobal(
        QPoint(x - horizontalScrollBar()->value(), y - verticalScrollBar()->value()));
}

// The opposite step for mouse input: viewport x 380 with the bar at 120 is page x 500. The hit
// tests expect page coordinates.
QPoint CReportWindow::PagePoint(const QPoint& p) const
{
    return p + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

// Takes effect once; firstShown_ turns later calls away, so the engine's first-show work is not
// repeated.
void CReportWindow::FirstShow(bool indicesRebuilt)
{
    if (firstShown_)
        return;
    firstShown_ = true;
    const QSize client = viewport()->size();
    pageSize_ = pageSize_.expandedTo(client);
    host_->Call([this] { engine_->OnFirstShow(); });
    // A failed file check takes precedence: RenderPage posts a message of its own for it, so the
    // load error is left out then.
    if (indicesRebuilt && !doc_->fileCheckFailed)
        host_->PostToView(Message(ReportViewMsg::WM_VIEW_LOAD_ERROR));
    table_.Refresh(doc_->store);
    RenderPage();
}

void CReportWindow::ReportChanged()
{
    // New, merged or removed records: the rows are read again in the current order; an open
    // editor stays with its record.
    table_.Refresh(doc_->store);
    // Records may have gone, so the first visible row is brought back into range before the page
    // is drawn.
    table_.ClampFirstVisibleRow(page_.layout.VisibleRowCapacity());
    RenderPage();
}

void CReportWindow::EngineCommand(int id)
{
    // F9, Ctrl+F9 and Shift+F9 are the buttons' commands: a button that cannot be pressed now
    // (hidden during a run, disabled without a meter) leaves its key without effect too.
    if (!Gate(id).enabled)
        return;
    host_->Call([this, id] { engine_->OnCommand(id); });
}

// Work run this way is followed by the refresh of the run controls that the constructor installed
// on the host.
void CReportWindow::RunEngineCall(const std::function<void()>& call)
{
    host_->Call(call);
}

bool CReportWindow::InsideEngine() const
{
    return host_->InsideEngine();
}

void CReportWindow::SyncRunControls()
{
    // The start button's caption and the stop button's visibility stand for the engine state here.
    // A caption "Go" with the stop button hidden gives "Go0", and a different string after
    // rendering means that the state has changed.
    const QString before = runControls_->Start()->text() + QString::number(runControls_->Stop()->isVisible());
    runControls_->Render(engine_->Buttons(), RunProgressOf(doc_->protocol, doc_->cycles, engine_->State()));
    const PageRect& strip = page_.layout.buttonStrip;
    // The first 290 pixels of the strip belong to the delete buttons: the second one starts at 150
    // and is 130 wide, so it ends at 280 and leaves a gap of 10.
    runControls_->Place(strip, strip.x + 290,
                        QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()), !strip.empty());
    // A new engine state shows in the trace too (progress ticks alone do not rewrite it).
    if (before != runControls_->Start()->text() + QString::number(runControls_->Stop()->isVisible()))
        WriteLayoutTrace();
}

// Builds page_ from the document, the table state and the engine state without painting anything.
// It may correct the first visible row and the column offset on the way, so both are in range for
// the code that follows.
void CReportWindow::BuildContent()
{
    const TableFormat format = TableFormatOf(*doc_, engine_->State().meterInfo.family);
    LayoutInput in;
    in.pageWidth = pageSize_.width();
    in.pageHeight = pageSize_.height();
    // The right edge of the visible part in page coordinates: a viewport 800 wide, scrolled by
    // 120, reaches to 920.
    in.clientWidth = viewport()->width() + horizontalScrollBar()->value();
    in.hasGraph = doc_->graphKind != 0;
    in.headerCollapsed = table_.headerCollapsed;
    in.graphCollapsed = table_.graphCollapsed;
    in.tableCollapsed = table_.tableCollapsed;
    in.columns = ReportColumns(*doc_, format);
    in.recordName = engine_->State().baseName;
    in.recordCount = table_.RowCount();
    in.horizontalOffset = columnOffset_;

    // The title's height decides its font; lay out once to learn it.
    PageLayout layout = LayoutPage(in, metrics_);
    metrics_.SetTitleHeight(layout.titleFontHeight);
    const int capacity = layout.VisibleRowCapacity();
    table_.ClampFirstVisibleRow(capacity);
    // The furthest useful offset: columns 1200 wide in a view of 900 can move by 300. Columns
    // narrower than the view give 0.
    const int maxOffset = std::max(0, layout.totalColumnWidth - layout.hScroll.page);
    // The columns may have become narrower or fewer since the last drawing. With a limit of 300 an
    // offset of 350 becomes 300, and the page is laid out again because the slot positions depend
    // on the offset.
    if (columnOffset_ > maxOffset) {
        columnOffset_ = layout.hScroll.visible ? maxOffset : 0;
        in.horizontalOffset = columnOffset_;
        layout = LayoutPage(in, metrics_);
    } else if (!layout.hScroll.visible && columnOffset_ != 0) {
        // Without a bar the user could not scroll back, so the columns return to the left edge.
        columnOffset_ = 0;
        in.horizontalOffset = 0;
        layout = LayoutPage(in, metrics_);
    }

    page_.layout = layout;
    PageHeadInput head;
    head.doc = doc_.get();
    head.format = format;
    head.displayList = &table_.cursor.displayList;
    head.sortColumn = table_.sortColumn;
    head.modified = doc_->IsModified();
    head.graphCollapsed = table_.graphCollapsed;
    FillPageHead(page_, head, metrics_, graph_);
    // Tells the painter that the note is being edited, since the editor widget then lies over its
    // area.
    page_.noteEditing = table_.edit.mode == EditMode::Note;
    page_.rows = VisibleRows(*doc_, table_, layout, format, locale_, metrics_, false);
    page_.sortColumn = table_.sortColumn;
}

void CReportWindow::DrawPage(QPainter& painter, PageTarget target) const
{
    drawPage(painter, page_, target);
}

// Brings everything visible in line with the current state: content, image, scroll bars, child
// widgets, window title and trace. Messages to the user are posted through the host instead of
// being shown in the middle of the drawing.
void CReportWindow::RenderPage()
{
    // Before the first show or resize there may be no page size yet. At least one pixel each way
    // keeps the image valid for the painter.
    if (pageSize_.isEmpty())
        pageSize_ = viewport()->size().expandedTo(QSize(1, 1));
    BuildContent();
    const qreal ratio = devicePixelRatioF();
    // The image is held in device pixels: a page of 1000 by 800 at a ratio of 1.5 needs 1500 by
    // 1200. The ratio set on the image lets the painter go on working in page pixels.
    const QSize pixels = (QSizeF(pageSize_) * ratio).toSize();
    if (image_.size() != pixels) {
        image_ = QImage(pixels, QImage::Format_RGB32);
        image_.setDevicePixelRatio(ratio);
    }
    {
        // The inner block ends the painter before image_ is read for the graph copy below.
        QPainter painter(&image_);
        DrawPage(painter, PageTarget::Screen);
    }
    // Each graph drawing keeps its copy for "Copy Graph".
    keptGraph_ = QImage();
    // A kind of 0 means no graph; the kept copy then stays null and "Copy Graph" has nothing to
    // hand out.
    if (page_.graph.kind != 0) {
        const PageRect& box = page_.graph.box;
        // QImage::copy counts in device pixels, so the page rectangle is multiplied by the ratio
        // first.
        const QRectF area(box.x * ratio, box.y * ratio, box.w * ratio, box.h * ratio);
        keptGraph_ = image_.copy(area.toRect());
        keptGraph_.setDevicePixelRatio(ratio);
    }
    // A zoom past the pixel cap was taken back and this drawing used the previous one.
    if (graph_.VideoMemoryFailed())
        host_->PostToView(Message(ReportViewMsg::WM_VIEW_VIDEO_MEMORY));
    // The bars come first: a new range can change their values, and PlaceChildren positions the
    // widgets by those values.
    UpdateWindowScrollBars();
    PlaceChildren();
    viewport()->update();
    // Qt replaces "[*]" with its modified mark, or removes it, according to setWindowModified.
    setWindowTitle(DocumentTitle() + QStringLiteral("[*]"));
    setWindowModified(doc_->IsModified());
    emit titleChanged();
    // The first drawing after a failed write check tells the user, once per window.
    if (doc_->fileCheckFailed && !saveErrorPosted_) {
        saveErrorPosted_ = true;
        host_->PostToView(Message(ReportViewMsg::WM_VIEW_SAVE_ERROR));
    }
    // Readings no longer kept on disk until the save: the user is told once, as it happens.
    const RunJournal* journal = doc_->Journal();
    const bool journalFailed = journal && !journal->Error().empty();
    if (journalFailed && !journalErrorPosted_)
        host_->PostToView(Message(ReportViewMsg::WM_VIEW_JOURNAL_ERROR));
    // The flag follows the journal's state rather than staying set, so an error that clears and
    // comes back is reported again.
    journalErrorPosted_ = journalFailed;
    WriteLayoutTrace();
}

void CReportWindow::UpdateWindowScrollBars()
{
    const QSize client = viewport()->size();
    // The range is the part that does not fit: a page 1000 wide in a viewport of 800 scrolls from
    // 0 to 200, and a page that fits gives 0.
    horizontalScrollBar()->setRange(0, std::max(0, pageSize_.width() - client.width()));
    verticalScrollBar()->setRange(0, std::max(0, pageSize_.height() - client.height()));
}

// The child widgets lie in the viewport while their rectangles are in page coordinates, so the
// scroll position is subtracted from each. Runs after each rendering and on each scroll of the
// page.
void CReportWindow::PlaceChildren()
{
    const PageLayout& l = page_.layout;
    const QPoint offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    auto place = [&](QWidget* w, const PageRect& r, bool visible) {
        // An empty rectangle means that the layout gave the widget no room, for instance in a
        // collapsed part, and hides it whatever the caller asked for.
        w->setVisible(visible && !r.empty());
        if (visible)
            w->setGeometry(QRect(r.x, r.y, r.w, r.h).translated(-offset));
    };

    {
        // Setting range and value would emit valueChanged, whose handler renders the page and so
        // leads back here. The blocker prevents that, here and for the columns bar below.
        const QSignalBlocker block(rowsBar_);
        rowsBar_->setRange(0, l.vScroll.range);
        rowsBar_->setPageStep(std::max(1, l.vScroll.page));
        rowsBar_->setValue(static_cast<int>(table_.cursor.firstVisibleRow));
    }
    place(rowsBar_, l.vScroll.rect, l.vScroll.visible);
    {
        const QSignalBlocker block(columnsBar_);
        // The value is the offset itself, so the visible width is taken off: columns 1200 wide
        // with 900 visible give a range of 0 to 300.
        columnsBar_->setRange(0, std::max(0, l.hScroll.range - l.hScroll.page));
        columnsBar_->setPageStep(std::max(1, l.hScroll.page));
        columnsBar_->setSingleStep(20);
        columnsBar_->setValue(columnOffset_);
    }
    place(columnsBar_, l.hScroll.rect, l.hScroll.visible);

    const PageRect& strip = l.buttonStrip;
    // Centres a button 26 high in the strip: a strip at y 600 with a height of 40 puts it at 607.
    const int buttonY = strip.y + (strip.h - 26) / 2;
    place(deleteSelected_, {strip.x + 10, buttonY, 130, 26}, !strip.empty());
    place(deleteAll_, {strip.x + 150, buttonY, 130, 26}, !strip.empty());
    deleteSelected_->setEnabled(Gate(cmd::kDeleteSelected).enabled);
    deleteAll_->setEnabled(Gate(cmd::kDeleteAll).enabled);
    SyncRunControls();

    // An edit can be under way while its editor is hidden because the record is scrolled out of
    // view. Asking in both cases lets the editor move with the page, disappear and come back.
    if (editBox_->isVisible() || table_.Editing())
        ShowEditor();
}

// Copies the finished image at the scroll position and does no layout. The white fill covers what
// the image does not reach.
void CReportWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), Qt::white);
    painter.drawImage(QPoint(-horizontalScrollBar()->value(), -verticalScrollBar()->value()), image_);
    PageRect band;
    // The band is drawn over the image and not into it, so it can follow the pointer without a new
    // rendering.
    if (graphMouse_.Band(band)) {
        const QRect r = QRect(band.x, band.y, band.w, band.h)
                            .translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
        qDrawShadeRect(&painter, r, SunkenEdgePalette(), true, 1);
    }
}

void CReportWindow::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The page only grows.
    const QSize client = viewport()->size();
    const auto [w, h] = GrownPageSize(pageSize_.width(), pageSize_.height(), client.width(), client.height());
    pageSize_ = QSize(w, h);
    RenderPage();
}

// The image holds the entire page, so scrolling needs no new rendering: the widgets are moved and
// paintEvent draws the image at the new offset.
void CReportWindow::scrollContentsBy(int, int)
{
    PlaceChildren();
    viewport()->update();
}

void CReportWindow::mousePressEvent(QMouseEvent* event)
{
    setFocus();
    const QPoint p = PagePoint(event->position().toPoint());
    const bool left = event->button() == Qt::LeftButton;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const PageHit hit = HitTestPage(page_.layout, page_.graph.kind != 0, table_.cursor.firstVisibleRow,
                                    table_.RowCount(), p.x(), p.y());

    // Points at the collapse flag whose box was hit, or is null for another button or another
    // place, so that one block below serves the three boxes.
    bool* flag = !left                               ? nullptr
                 : hit.kind == PageHitKind::HeaderBox ? &table_.headerCollapsed
                 : hit.kind == PageHitKind::GraphBox  ? &table_.graphCollapsed
                 : hit.kind == PageHitKind::TableBox  ? &table_.tableCollapsed
                                                      : nullptr;
    if (flag) {
        *flag = !*flag;
        HideEditor();
        RenderPage();
        return;
    }
    if (left && hit.kind == PageHitKind::TitleRow) {
        // The title row can be hit beside its columns; the slot is then negative and there is
        // nothing to sort by.
        if (hit.slot >= 0) {
            HideEditor();
            table_.HeaderClick(doc_->store, page_.layout.columns[static_cast<size_t>(hit.slot)].bit);
            RenderPage();
        }
        return;
    }
    if (hit.kind == PageHitKind::Cell) {
        if (left) {
            table_.Click(*doc_, hit.row, shift, ctrl);
            RenderPage();
        } else if (event->button() == Qt::RightButton && event->modifiers() == Qt::NoModifier) {
            // The row is pointed before the popup opens, because several of its commands act on
            // the pointed record.
            table_.PointRow(*doc_, hit.row);
            RenderPage();
            OpenTablePopup(event->globalPosition().toPoint() + QPoint(20, 75));
        }
        return;
    }
    // Presses that reach this point are outside the cells, and they end an edit under way.
    HideEditor();
    const bool inGraph = hit.kind == PageHitKind::Graph;
    if (inGraph && left)
        graphMouse_.LeftPress(p.x(), p.y());
    else if (inGraph && event->button() == Qt::RightButton && event->modifiers() == Qt::NoModifier)
        graphMouse_.RightPress(p.x(), p.y(), table_.RowCount());
    const bool inTable = hit.kind == PageHitKind::Table || hit.kind == PageHitKind::TitleRow;
    // A left click on an empty part of the page drops the pointed record; clicks in the table or
    // graph area leave it alone.
    if (left && !inTable && !inGraph) {
        table_.ClearPointed(*doc_);
        RenderPage();
    }
}

bool CReportWindow::InGraph(const QPoint& p) const
{
    return page_.graph.kind != 0 && page_.layout.graphArea.contains(p.x(), p.y());
}

void CReportWindow::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = PagePoint(event->position().toPoint());
    PageRect band;
    // Asked before Move, because the move may end the band, and the old one must still be wiped
    // from the viewport.
    const bool hadBand = graphMouse_.Band(band);
    if (graphMouse_.Move(p.x(), p.y(), graph_.zoom, graph_.Window(), page_.layout.graphArea)) {
        // A running timer is not restarted: doing so at each event would put the drawing off for
        // as long as the pointer keeps moving.
        if (!panTimer_->isActive())
            panTimer_->start();
    } else if (hadBand || graphMouse_.Band(band)) {
        // Only the band has changed, so a repaint from the existing image is enough.
        viewport()->update();
    }
}

void CReportWindow::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = PagePoint(event->position().toPoint());
    if (event->button() == Qt::LeftButton) {
        const GraphMouseResult result = graphMouse_.LeftRelease(p.x(), p.y());
        if (result == GraphMouseResult::Panned) {
            // The final position is drawn at once, so the drawing still waiting in the timer is no
            // longer needed.
            panTimer_->stop();
            RenderPage();
        } else if (result == GraphMouseResult::Point) {
            const int64_t row = table_.RowOf(graph_.HitTest(p.x(), p.y()));
            // A click that meets no plotted record gives a negative row and changes nothing.
            if (row >= 0) {
                const Qt::KeyboardModifiers keys = event->modifiers();
                // The modifiers are compared as a whole, so Ctrl and Shift held together count as
                // neither.
                PointFromGraph(table_, *doc_, row, keys == Qt::ControlModifier, keys == Qt::ShiftModifier,
                               page_.layout.VisibleRowCapacity());
                RenderPage();
            }
        }
    } else if (event->button() == Qt::RightButton && InGraph(p)) {
        // The release settles the right-button gesture: a drawn frame zooms the graph, and
        // anything else opens the popup.
        const GraphMouseResult result =
            graphMouse_.RightRelease(p.x(), p.y(), graph_.zoom, graph_.Window(), page_.layout.graphArea);
        if (result == GraphMouseResult::Zoomed)
            RenderPage();
        else
            OpenGraphPopup(event->globalPosition().toPoint() + QPoint(20, 75));
        viewport()->update();
    } else if (event->button() == Qt::RightButton) {
        // Released outside the graph, the gesture is dropped, and the repaint removes a band that
        // may still be on screen.
        graphMouse_.Cancel();
        viewport()->update();
    }
}

void CReportWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    HideEditor();
    const QPoint p = PagePoint(event->position().toPoint());
    const PageLayout& l = page_.layout;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (event->button() == Qt::RightButton) {
        // Ctrl with a right double click also clears the selection; without Ctrl only the anchor
        // and end of a range selection are forgotten.
        if (ctrl && doc_->store.AnySelected())
            doc_->SetAllSelected(false);
        if (!doc_->store.IsEmpty()) {
            table_.cursor.selectionAnchor = -1;
            table_.cursor.selectionEnd = -1;
        }
        RenderPage();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    const PageHit hit = HitTestPage(l, page_.graph.kind != 0, table_.cursor.firstVisibleRow, table_.RowCount(),
                                    p.x(), p.y());
    switch (DoubleClickRule(l, hit, ctrl)) {
    case DoubleClickAction::ResetZoom:
        // A gesture still under way is dropped, so that it does not go on with the zoom that is
        // reset here.
        graphMouse_.Cancel();
        graph_.zoom.Reset();
        RenderPage();
        break;
    case DoubleClickAction::EditNote:
        table_.BeginEditNote();
        ShowEditor();
        RenderPage();
        break;
    case DoubleClickAction::PointAndSelectAll:
        table_.PointRow(*doc_, hit.row);
        doc_->SetAllSelected(true);
        RenderPage();
        break;
    case DoubleClickAction::EditCell:
        // A cell partly hidden on the left or right moves sideways into view.
        columnOffset_ = SidewaysOffset(l, hit.slot, columnOffset_);
        // `l` refers to page_.layout, which the next rendering replaces, so the column is read
        // from it beforehand.
        table_.BeginEdit(hit.row, l.columns[static_cast<size_t>(hit.slot)].bit);
        RenderPage();
        // The editor takes its place from the laid-out cell, so the page has to be rendered with
        // the new column offset first.
        ShowEditor();
        break;
    case DoubleClickAction::EditPosition:
        table_.PointRow(*doc_, hit.row);
        RenderPage();
        EditPointedPosition();
        break;
    case DoubleClickAction::None:
        break;
    }
}

void CReportWindow::wheelEvent(QWheelEvent* event)
{
    const QPoint p = PagePoint(event->position().toPoint());
    const PageLayout& l = page_.layout;
    if (l.vScroll.visible && l.tableArea.contains(p.x(), p.y())) {
        // A usual wheel step reports 120. A delta of -240 is -2 notches, and at three lines per
        // notch the table moves 6 rows down.
        const int notches = event->angleDelta().y() / 120;
        if (notches != 0) {
            table_.ScrollRows(-notches * QApplication::wheelScrollLines(), l.VisibleRowCapacity());
            RenderPage();
        }
        event->accept();
        return;
    }
    // Outside the table, or when all its rows fit, the wheel scrolls the page instead.
    QAbstractScrollArea::wheelEvent(event);
}

void CReportWindow::keyPressEvent(QKeyEvent* event)
{
    // The menu's copy and cut leave these keys to the focused widget: here, the table.
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut)) {
        RunCommand(event->matches(QKeySequence::Copy) ? cmd::kCopy : cmd::kCut);
        RenderPage();
        return;
    }
    const PageKey pageKey = [&] {
        switch (event->key()) {
        case Qt::Key_Return: return PageKey::Return;
        case Qt::Key_Enter: return PageKey::Enter;
        case Qt::Key_Escape: return PageKey::Escape;
        case Qt::Key_PageUp: return PageKey::PageUp;
        case Qt::Key_PageDown: return PageKey::PageDown;
        case Qt::Key_Home: return PageKey::Home;
        case Qt::Key_End: return PageKey::End;
        case Qt::Key_Up: return PageKey::Up;
        case Qt::Key_Down: return PageKey::Down;
        case Qt::Key_Delete: return PageKey::Delete;
        default: return PageKey::Other;
        }
    }();
    const std::optional<TableKey> tableKey = TableKeyOf(pageKey);
    // Keys without a meaning for the table go to the base class, which may use them to scroll the
    // page.
    if (!tableKey) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const TableKey key = *tableKey;
    // Delete changes the records, so it takes the gated command route; the other keys just move
    // the table's cursor or view.
    if (key == TableKey::Delete)
        RunCommand(cmd::kDeleteKey);
    else
        table_.Key(*doc_, key, page_.layout.VisibleRowCapacity());
    RenderPage();
}

bool CReportWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == editBox_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Escape gives the edit up without storing it. Returning true keeps the key from the line
        // edit.
        HideEditor();
        RenderPage();
        return true;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

// Places the in-place editor over the note or cell being edited, or hides it when that place is
// not on the page. It can be called repeatedly during one edit, and PlaceChildren does so to keep
// the editor in position.
void CReportWindow::ShowEditor()
{
    const PageLayout& l = page_.layout;
    const QPoint offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    QRect box;
    if (table_.edit.mode == EditMode::Note && !l.headerLeftBox.empty()) {
        box = QRect(l.noteArea.x, l.noteArea.y, l.noteArea.w, kRowHeight + 2);
    } else if (table_.edit.mode == EditMode::Cell) {
        // The editor stays over its record; rows that scroll out of view hide it.
        const int64_t row = table_.RowOf(table_.edit.recordId);
        const int64_t visible = row - table_.cursor.firstVisibleRow;
        int slot = -1;
        for (int s = 0; s < l.columnCount; ++s)
            if (l.columns[static_cast<size_t>(s)].bit == table_.edit.column)
                slot = s;
        // With first visible row 40 and room for 15 rows, row 47 is the visible row 7 and shows
        // the editor, while row 55 comes to 15 and is out of view. A deleted record or a column no
        // longer shown fails the test as well.
        if (row >= 0 && slot >= 0 && visible >= 0 && visible < l.VisibleRowCapacity()) {
            const PageRect cell = l.CellRect(static_cast<int>(visible), slot);
            box = QRect(cell.x, cell.y + 3, cell.w, cell.h + 2);
        }
    }
    if (box.isEmpty()) {
        editBox_->hide();
        return;
    }
    // The text is loaded only when the editor appears. While it is merely moved, what the user has
    // typed stays.
    if (!editBox_->isVisible()) {
        editBox_->setText(Q(table_.EditText(*doc_)));
        editBox_->selectAll();
    }
    editBox_->setGeometry(box.translated(-offset));
    editBox_->show();
    editBox_->setFocus();
}

void CReportWindow::HideEditor()
{
    // The edit is cancelled even if its widget is not visible, because a record scrolled out of
    // view can still be in editing.
    table_.CancelEdit();
    if (editBox_->isVisible()) {
        editBox_->hide();
        setFocus();
    }
}

void CReportWindow::CommitEditor()
{
    const std::u16string text = U(editBox_->text());
    // Hidden directly and not through HideEditor, which would cancel the edit before CommitEdit
    // could store it.
    editBox_->hide();
    table_.CommitEdit(*doc_, text);
    setFocus();
    RenderPage();
}

// Collects the current state that decides which commands are allowed. Buttons, keys and popups are
// judged from it, so they agree with each other.
TableCommandInput CReportWindow::CommandInput() const
{
    return CommandStateOf(*doc_, table_, engine_->State(), engine_->Buttons(), editBox_->isVisible());
}

CommandGate CReportWindow::Gate(int id) const
{
    return GateOf(id, CommandInput());
}

// False means that the command is not allowed now or not known here. True means that it was passed
// on, not that it changed anything, as the user may still cancel a dialog.
bool CReportWindow::RunCommand(int id)
{
    if (!Gate(id).enabled)
        return false;
    switch (id) {
    case cmd::kDeleteSelected:
        DeleteSelected();
        break;
    case cmd::kDeleteAll:
        DeleteAll();
        break;
    case cmd::kDeleteKey:
        DeleteKey();
        break;
    case cmd::kCut:
        output_->Cut();
        break;
    case cmd::kCutSelected:
        CutSelected();
        break;
    case cmd::kCopy:
    case cmd::kCopySelected:
        output_->Copy();
        break;
    case cmd::kStart:
    case cmd::kStop:
    case cmd::kSingleCycle:
        EngineCommand(id);
        break;
    case cmd::kFullStatistics:
    case cmd::kFullStatisticsGraph:
        output_->FullStatistics();
        break;
    case cmd::kSelectionStatistics:
        output_->SelectionStatistics();
        break;
    case cmd::kMoreInfo:
    case cmd::kMoreInfoGraph:
        output_->MoreInfo();
        break;
    case cmd::kEditPosition:
        EditPointedPosition();
        break;
    case cmd::kCopyGraph:
        CopyGraph();
        break;
    case cmd::kMergePointed:
    case cmd::kSmallestPointed:
    case cmd::kLargestPointed:
        // The pointed commands name one record, whose group is treated; the selected ones below
        // pass -1 for the groups with selected members.
        ManageRepeats(id == cmd::kMergePointed ? kMergeRepeats
                      : id == cmd::kSmallestPointed ? kRemoveSmallest
                                                    : kRemoveLargest,
                      table_.PointedId());
        break;
    case cmd::kMergeSelected:
    case cmd::kMergeSelectedMenu:
        ManageRepeats(kMergeRepeats, -1);
        break;
    case cmd::kSmallestSelected:
    case cmd::kSmallestSelectedMenu:
        ManageRepeats(kRemoveSmallest, -1);
        break;
    case cmd::kLargestSelected:
    case cmd::kLargestSelectedMenu:
        ManageRepeats(kRemoveLargest, -1);
        break;
    case cmd::kTableSettingsPopup:
        // The hook is empty until the program installs its settings dialogs; the command then does
        // nothing. The graph settings below work the same way.
        if (const auto& table = InstalledSettingsDialogHooks().table)
            table(*this);
        break;
    case cmd::kGraphSettingsPopup:
        if (const auto& graph = InstalledSettingsDialogHooks().graph)
            graph(*this);
        break;
    default:
        return false;
    }
    return true;
}

void CReportWindow::EditPointedPosition()
{
    // The double click reaches here as the popup's item does, through the same gate: no
    // position dialog under a running measurement's prompts.
    if (!Gate(cmd::kEditPosition).enabled)
        return;
    commands_->EditPosition(table_.cursor);
    RenderPage();
}

void CReportWindow::OpenTablePopup(const QPoint& globalPos)
{
    // Taken once, so the items of the menu reflect the same state.
    const TableCommandInput in = CommandInput();
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("menu158"));
    // The chosen command runs once the menu has gone, through the gate again: the state may
    // have moved while the menu was open.
    int chosen = 0;
    auto add = [&](QMenu* into, const QString& text, int id) {
        QAction* action = into->addAction(text);
        action->setObjectName(QStringLiteral("cmd%1").arg(id));
        action->setEnabled(Enabled(id, in));
        // Choosing an item only notes its id. 0 stands for a menu closed without a choice.
        connect(action, &QAction::triggered, &menu, [&chosen, id] { chosen = id; });
        return action;
    };
    add(&menu, QStringLiteral("&Full Statistics..."), cmd::kFullStatistics);
    add(&menu, QStringLiteral("Selection &Statistics..."), cmd::kSelectionStatistics);
    add(&menu, QStringLiteral("&Copy Selected"), cmd::kCopySelected)->setShortcut(QKeySequence::Copy);
    add(&menu, QStringLiteral("C&ut Selected"), cmd::kCutSelected)->setShortcut(QKeySequence::Cut);
    menu.addSeparator();
    add(&menu, QStringLiteral("&More Info..."), cmd::kMoreInfo);
    add(&menu, QStringLiteral("Edit &Position..."), cmd::kEditPosition);
    // Needs the installed hook as well as the gate, so the item is not offered without a dialog
    // behind it.
    add(&menu, QStringLiteral("&Table Settings..."), cmd::kTableSettingsPopup)
        ->setEnabled(Enabled(cmd::kTableSettingsPopup, in) && InstalledSettingsDialogHooks().table);
    menu.addSeparator();
    // Repeats: the pointed record's group, or every group with a selected member.
    auto manage = [&](const QString& title, const char* name, std::array<int, 3> ids) {
        QMenu* sub = menu.addMenu(title);
        sub->setObjectName(QString::fromLatin1(name));
        sub->menuAction()->setEnabled(Enabled(ids[0], in));
        // The three constants also serve as indexes into `ids`, so the lists passed below must
        // keep the order of their values.
        for (int which : {kMergeRepeats, kRemoveSmallest, kRemoveLargest})
            add(sub, RepeatCommandText(which), ids[static_cast<size_t>(which)]);
    };
    manage(QStringLiteral("Manage Repeated Measures For Pointed Group"), "menuPointedGroup",
           {cmd::kMergePointed, cmd::kSmallestPointed, cmd::kLargestPointed});
    manage(QStringLiteral("Manage Repeated Measures For All Selected Groups"), "menuSelectedGroups",
           {cmd::kMergeSelected, cmd::kSmallestSelected, cmd::kLargestSelected});
    trace::TraceMenu(&menu);
    menu.exec(globalPos);
    if (chosen != 0) {
        RunCommand(chosen);
        RenderPage();
    }
}

QString CReportWindow::RepeatCommandText(int which)
{
    return which == kMergeRepeats ? QStringLiteral("Merge (Average)")
           : which == kRemoveSmallest ? QStringLiteral("Smallest")
                                      : QStringLiteral("Largest");
}

void CReportWindow::ManageRepeats(int which, int64_t groupOf)
{
    // The grouping changes the records and the engine state together, so it runs as one call
    // through the host.
    host_->Call([&] {
        EngineState& state = engine_->State();
        if (which == kMergeRepeats)
            MergeGroups(*doc_, state, groupOf);
        else
            RemoveExtremes(*doc_, state, which, groupOf);
    });
    ReportChanged();
    // The notice about resuming belongs to merging only. It comes in a call of its own after
    // ReportChanged, so the merged rows are already in the rendered page.
    if (which == kMergeRepeats)
        host_->Call([&] { ShowResumeNotice(engine_->State(), *dialogs_); });
}

bool CReportWindow::SelectedGroupsManageable() const
{
    return MenuRepeatCommandsEnabled(CommandInput());
}

void CReportWindow::OpenGraphPopup(const QPoint& globalPos)
{
    const TableCommandInput in = CommandInput();
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("menu159"));
    int chosen = 0;
    auto add = [&](const QString& text, int id) {
        QAction* action = menu.addAction(text);
        action->setObjectName(QStringLiteral("cmd%1").arg(id));
        action->setEnabled(Enabled(id, in));
        connect(action, &QAction::triggered, &menu, [&chosen, id] { chosen = id; });
        return action;
    };
    add(QStringLiteral("&More Info..."), cmd::kMoreInfoGraph);
    // Replaces the enabling set by `add`: here the item depends on the installed hook alone, and
    // RunCommand still asks the gate.
    add(QStringLiteral("&Graph Settings..."), cmd::kGraphSettingsPopup)
        ->setEnabled(static_cast<bool>(InstalledSettingsDialogHooks().graph));
    add(QStringLiteral("&Full Statistics..."), cmd::kFullStatisticsGraph);
    add(QStringLiteral("&Copy Graph"), cmd::kCopyGraph);
    menu.exec(globalPos);
    if (chosen != 0)
        RunCommand(chosen);
}

void CReportWindow::CopyGraph()
{
    // The kept copy goes to the clipboard, which owns it from then on: a second copy does
    // nothing until the graph is drawn again.
    if (keptGraph_.isNull())
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    clipboard->setImage(keptGraph_);
    keptGraph_ = QImage();
}

// Brings the view in line after a delete or cut. `deleted` is false when no record was removed,
// for instance because the user declined, and the table is then left as it is.
void CReportWindow::AfterDelete(bool deleted)
{
    // The delete command asks for the reset through this flag. It is honoured even if nothing was
    // deleted, and cleared so that it acts once.
    if (table_.cursor.zoomReset) {
        graph_.zoom.Reset();
        table_.cursor.zoomReset = false;
    }
    if (!deleted)
        return;
    // A delete can leave the last ctrl-selected row pointing at another record; the pointed
    // record is found again in the new list, or is gone.
    table_.lastCtrlSelectedRow = -1;
    table_.AfterCursorCommand(*doc_);
    // An edit whose record has been deleted has nothing left to write to.
    if (table_.Editing() && !doc_->store.Lookup(table_.edit.recordId))
        HideEditor();
    table_.ClampFirstVisibleRow(page_.layout.VisibleRowCapacity());
    RenderPage();
}

void CReportWindow::DeleteSelected()
{
    // The button is connected straight to this method and does not pass RunCommand, so the gate is
    // asked here too. DeleteAll does the same.
    if (!Gate(cmd::kDeleteSelected).enabled)
        return;
    AfterDelete(commands_->DeleteSelected(table_.cursor));
}

void CReportWindow::DeleteAll()
{
    if (!Gate(cmd::kDeleteAll).enabled)
        return;
    AfterDelete(commands_->DeleteAll(table_.cursor));
}

void CReportWindow::DeleteKey()
{
    if (!Gate(cmd::kDeleteKey).enabled)
        return;
    AfterDelete(commands_->DeleteKey(table_.cursor));
}

void CReportWindow::CutSelected()
{
    // Nothing selected: the clipboard keeps what it holds.
    if (!Gate(cmd::kCutSelected).enabled)
        return;
    // CopyRecords reads the selected records from the store, so it must run before they are
    // removed; it is handed to the cut command as a callback for that purpose.
    AfterDelete(commands_->CutSelected(table_.cursor, [this] { output_->CopyRecords(); }));
}

bool CReportWindow::SaveTo(const QString& path)
{
    const QByteArray local = QFile::encodeName(path);
    if (!doc_->SaveReport(std::string(local.constData(), static_cast<size_t>(local.size())), *dialogs_)) {
        // A save can fail without an error text, and then no message is shown.
        if (!doc_->LastSaveError().empty())
            dialogs_->MessageBox(U(QString::fromStdString(doc_->LastSaveError())), u"SYSTEM ERROR!",
                                 MB_ICONERROR, MB_OK);
        RenderPage();
        return false;
    }
    // The header shows the new folder and modification date.
    RenderPage();
    emit saved(QFileInfo(path).absoluteFilePath());
    return true;
}

bool CReportWindow::Save()
{
    // A report without a path has not been saved yet and needs a name first.
    if (doc_->PathName().empty())
        return SaveAs();
    return SaveTo(QFile::decodeName(doc_->PathName().c_str()));
}

// A path passed in skips the dialog and is used exactly as given, without the extension rule
// below.
bool CReportWindow::SaveAs(QString path)
{
    if (path.isEmpty()) {
        const QString suggested = doc_->PathName().empty() ? DocumentTitle() + QStringLiteral(".rpx")
                                                           : QFile::decodeName(doc_->PathName().c_str());
        path = QFileDialog::getSaveFileName(this, QStringLiteral("Save As"), suggested,
                                            QStringLiteral("Corvane Files (*.rpx)"));
        if (path.isEmpty())
            return false;
        // As the file dialog's default extension: a name typed without any gets ".rpx".
        if (QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".rpx");
    }
    return SaveTo(path);
}

bool CReportWindow::QueryClose()
{
    // The cycle of a run, or the one kept by the pause for repeats, is corrected before the
    // question, so that the save writes it corrected. Corrections may ask about each sample:
    // then through the host, which holds what the meter sends meanwhile.
    const EngineState& state = engine_->State();
    if (state.runActive && state.pendingList.empty())
        engine_->AbortAcquisition();
    else if (state.runActive)
        host_->Call([this] { engine_->AbortAcquisition(); });
    else
        host_->Call([this] { engine_->ProcessKeptCycle(); });
    // Text still in the editor is dropped and not committed, so it does not count as a change
    // below.
    HideEditor();
    if (!doc_->IsModified() || ProgramEnding())
        return true;
    const std::u16string text = u"Save changes to " + doc_->Title() + u"?";
    switch (dialogs_->MessageBox(text, u"Corvane", MB_ICONWARNING, MB_YESNOCANCEL)) {
    case IDYES:
        // A save that fails or is cancelled returns false, which keeps the window and its changes
        // open.
        return Save();
    case IDNO:
        doc_->EndJournal(); // the user drops the changes: nothing is left to recover
        return true;
    default:
        return false;
    }
}

void CReportWindow::closeEvent(QCloseEvent* event)
{
    // Never under the engine's feet nor under a dialog of its own: a window closes once its
    // prompt or question has returned.
    if (InsideEngine() || HasOpenDialog(this)) {
        event->ignore();
        return;
    }
    if (QueryClose())
        event->accept();
    else
        event->ignore();
}

// Describes the page as last rendered. It reads page_ and the child widgets, so it belongs after
// they have been brought up to date.
void CReportWindow::WriteLayoutTrace() const
{
    if (!trace::Enabled())
        return;
    const PageLayout& l = page_.layout;
    QJsonArray columns;
    for (int s = 0; s < l.columnCount; ++s) {
        const ColumnSlot& slot = l.columns[static_cast<size_t>(s)];
        columns.append(QJsonObject{{"bit", static_cast<qint64>(slot.bit)},
                                   {"title", Q(slot.title)},
                                   {"rect", Json(slot.rect)},
                                   {"screen", Json(QRect(PageToGlobal(slot.rect.x, slot.rect.y),
                                                         QSize(slot.rect.w, slot.rect.h)))}});
    }
    QJsonArray rows;
    for (size_t i = 0; i < page_.rows.size(); ++i) {
        const VisibleRow& row = page_.rows[i];
        QJsonArray cells;
        for (int s = 0; s < l.columnCount; ++s)
            cells.append(Q(row.cells[static_cast<size_t>(s)]));
        // The rectangle starts at the first column and takes the width of all columns together.
        // `i` counts from the first visible row, whereas row.row is the row in the whole table.
        const PageRect r = l.CellRect(static_cast<int>(i), 0);
        rows.append(
            QJsonObject{{"row", static_cast<qint64>(row.row)},
                        {"id", static_cast<qint64>(row.id)},
                        {"selected", row.selected},
                        {"pointed", row.pointed},
                        {"cells", cells},
                        {"screen", Json(QRect(PageToGlobal(r.x, r.y), QSize(l.totalColumnWidth, r.h)))}});
    }
    auto button = [&](const QPushButton* b) {
        return QJsonObject{{"name", b->objectName()},
                           {"text", b->text()},
                           {"enabled", b->isEnabled()},
                           {"visible", b->isVisible()},
                           {"rect", Json(b->geometry())}};
    };
    const QPoint origin = PageToGlobal(0, 0);
    QJsonObject layout{
        {"title", DocumentTitle()},
        {"shownTitle", page_.title},
        {"page", QJsonObject{{"w", l.width}, {"h", l.height}}},
        {"pageOrigin", QJsonObject{{"x", origin.x()}, {"y", origin.y()}}},
        {"banner", QJsonObject{{"w", l.banner.width}, {"h", l.banner.height}}},
        {"titleBox", Json(l.titleBox)},
        {"header", QJsonObject{{"collapsed", table_.headerCollapsed},
                               {"area", Json(l.headerArea)},
                               {"box", Json(l.headerCollapseBox)}}},
        {"graph", GraphTrace()},
        {"table", QJsonObject{{"collapsed", table_.tableCollapsed},
                              {"area", Json(l.tableArea)},
                              {"inner", Json(l.innerArea)},
                              {"box", Json(l.tableCollapseBox)}}},
        {"columns", columns},
        {"buttons", QJsonArray{button(deleteSelected_), button(deleteAll_), button(runControls_->Start()),
                               button(runControls_->SingleCycle()), button(runControls_->Stop())}},
        {"run", QJsonObject{{"active", engine_->State().runActive != 0},
                            {"meterIndex", static_cast<qint64>(engine_->State().meterIndex)},
                            {"commandProgress", runControls_->CommandBar()->value()},
                            {"runProgress", runControls_->RunBar()->value()}}},
        {"vScroll",
         QJsonObject{{"visible", l.vScroll.visible}, {"range", l.vScroll.range}, {"page", l.vScroll.page}}},
        {"hScroll",
         QJsonObject{{"visible", l.hScroll.visible}, {"range", l.hScroll.range}, {"page", l.hScroll.page}}},
        {"sortColumn", static_cast<qint64>(table_.sortColumn)},
        {"descending", table_.Descending(doc_->store)},
        {"pointedRow", static_cast<qint64>(table_.cursor.pointedRow)},
        {"firstVisibleRow", static_cast<qint64>(table_.cursor.firstVisibleRow)},
        {"recordCount", static_cast<qint64>(table_.RowCount())},
        {"modified", doc_->IsModified()},
        {"editing", table_.Editing()},
        {"rows", rows},
        {"zoom", QJsonObject{{"x", graph_.zoom.zoomX.ToDouble()},
                             {"y", graph_.zoom.zoomY.ToDouble()},
                             {"panX", graph_.zoom.panX},
                             {"panY", graph_.zoom.panY}}},
    };
    trace::Layout(Q(doc_->TitleWithoutExtension()), layout);
}

QJsonObject CReportWindow::GraphTrace() const
{
    const PageLayout& l = page_.layout;
    const GraphScene& g = page_.graph;
    QJsonObject graph{{"collapsed", table_.graphCollapsed},
                      {"area", Json(l.graphArea)},
                      {"box", Json(l.graphCollapseBox)},
                      {"kind", static_cast<qint64>(g.kind)}};
    // A report without a graph gets just the entries above.
    if (g.kind == 0)
        return graph;
    const QPoint origin = PageToGlobal(g.window.x, g.window.y);
    graph.insert("window", Json(g.window));
    graph.insert("windowScreen", Json(QRect(origin, QSize(g.window.w, g.window.h))));
    graph.insert("bitmap", QJsonObject{{"w", g.bitmap.w}, {"h", g.bitmap.h}});
    // Where each plotted point or cell lies on the page (visible or not), with its record.
    QJsonArray points;
    // The list stops at 1000 points, which bounds the trace of a large graph. A point at px 250 in
    // a window at x 100, panned by 60, lies at page x 290.
    for (size_t i = 0; i < g.line.size() && i < 1000; ++i)
        points.append(QJsonObject{{"x", g.window.x + g.line[i].px - g.panX},
                                  {"y", g.window.y + g.line[i].py - g.panY}});
    graph.insert("points", points);
    QJsonArray cells;
    for (size_t i = 0; i < g.cells.size() && i < 1000; ++i) {
        const struct3DGraph& c = g.cells[i];
        const Rgb& colour = g.cellColours[i];
        cells.append(
            QJsonObject{{"id", c.index},
                        {"step", c.colourStep},
                        {"rect", Json(PageRect{g.window.x + c.left - g.panX, g.window.y + c.top - g.panY,
                                               c.right - c.left, c.bottom - c.top})},
                        {"rgb", QJsonArray{colour.r, colour.g, colour.b}}});
    }
    graph.insert("cells", cells);
    QJsonArray texts;
    for (const GraphLabel& label : g.texts)
        if (!label.text.empty())
            texts.append(Q(label.text));
    graph.insert("texts", texts);
    graph.insert("keptImage", !keptGraph_.isNull());
    return graph;
}
