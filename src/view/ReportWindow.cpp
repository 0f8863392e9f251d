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
#include "report/TableFormat.h"
#include "runtime/Messages.h"
#include "view/QtDialogs.h"
#include "view/ReportEngineHost.h"
#include "view/RunControls.h"
#include "view/ReportOutput.h"
#include "view/DeferredDelete.h"
#include "view/Trace.h"
#include "view/model/CommandEnabling.h"
#include "view/model/RunProgress.h"

namespace
{

QString Q(const std::u16string& text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string U(const QString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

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

bool Near(const PageRect& box, const QPoint& p)
{
    // A little slack around the 11-px boxes.
    return p.x() >= box.x - 2 && p.x() <= box.right() + 2 && p.y() >= box.y - 2 && p.y() <= box.bottom() + 2;
}

} // namespace

CReportWindow::CReportWindow(std::unique_ptr<CCorvaneDoc> doc, const ReportServices& services,
                             QWidget* parent)
    : QAbstractScrollArea(parent), doc_(std::move(doc))
{
    setObjectName(QStringLiteral("reportView"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::StrongFocus);
    setPalette(PagePalette());
    viewport()->setPalette(PagePalette());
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
    host_ = std::make_unique<ReportEngineHost>(*services.loop, *services.windows, *services.board, *this);
    engine_ = std::make_unique<AcquisitionEngine>(*doc_, *host_, *dialogs_);
    rules_ = std::make_unique<EngineStandardRules>(*doc_, engine_->State(), *dialogs_);
    engine_->SetRules(rules_.get());
    commands_ = std::make_unique<ViewCommands>(*engine_);
    output_ = std::make_unique<ReportOutput>(*this);
    host_->Attach(*engine_);
    host_->SetAfterCall([this] { SyncRunControls(); });

    rowsBar_ = new QScrollBar(Qt::Vertical, viewport());
    rowsBar_->setObjectName(QStringLiteral("ctl62026"));
    rowsBar_->hide();
    connect(rowsBar_, &QScrollBar::valueChanged, this, [this](int value) {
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
    editBox_->installEventFilter(this);
    connect(editBox_, &QLineEdit::returnPressed, this, &CReportWindow::CommitEditor);

    // While the graph is dragged it is redrawn every 5 ms, not at every pointer event.
    panTimer_ = new QTimer(this);
    panTimer_->setInterval(5);
    panTimer_->setSingleShot(true);
    connect(panTimer_, &QTimer::timeout, this, &CReportWindow::RenderPage);

    setMinimumSize(200, 150);
}

CReportWindow::~CReportWindow()
{
    // The host lets go first (timers, window, meter), then the engine, its rules and dialogs.
    host_->Detach();
    engine_->OnDestroy();
    output_.reset();
    commands_.reset();
    engine_->SetRules(nullptr);
    rules_.reset();
    engine_.reset();
    host_.reset();
    dialogs_.reset();
}

QString CReportWindow::DocumentTitle() const
{
    return Q(doc_->Title());
}

QPoint CReportWindow::PageToGlobal(int x, int y) const
{
    return viewport()->mapToGlobal(
        QPoint(x - horizontalScrollBar()->value(), y - verticalScrollBar()->value()));
}

QPoint CReportWindow::PagePoint(const QPoint& p) const
{
    return p + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void CReportWindow::FirstShow(bool indicesRebuilt)
{
    if (firstShown_)
        return;
    firstShown_ = true;
    const QSize client = viewport()->size();
    pageSize_ = pageSize_.expandedTo(client);
    host_->Call([this] { engine_->OnFirstShow(); });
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
    table_.ClampFirstVisibleRow(page_.layout.VisibleRowCapacity());
    RenderPage();
}

void CReportWindow::EngineCommand(int id)
{
    host_->Call([this, id] { engine_->OnCommand(id); });
}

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
    const QString before = runControls_->Start()->text() + QString::number(runControls_->Stop()->isVisible());
    runControls_->Render(engine_->Buttons(), RunProgressOf(doc_->protocol, doc_->cycles, engine_->State()));
    const PageRect& strip = page_.layout.buttonStrip;
    runControls_->Place(strip, strip.x + 290,
                        QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()), !strip.empty());
    // A new engine state shows in the trace too (progress ticks alone do not rewrite it).
    if (before != runControls_->Start()->text() + QString::number(runControls_->Stop()->isVisible()))
        WriteLayoutTrace();
}

void CReportWindow::BuildContent()
{
    const TableFormat format = TableFormatOf(*doc_, engine_->State().meterInfo.family);
    LayoutInput in;
    in.pageWidth = pageSize_.width();
    in.pageHeight = pageSize_.height();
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
    const int maxOffset = std::max(0, layout.totalColumnWidth - layout.hScroll.page);
    if (columnOffset_ > maxOffset) {
        columnOffset_ = layout.hScroll.visible ? maxOffset : 0;
        in.horizontalOffset = columnOffset_;
        layout = LayoutPage(in, metrics_);
    } else if (!layout.hScroll.visible && columnOffset_ != 0) {
        columnOffset_ = 0;
        in.horizontalOffset = 0;
        layout = LayoutPage(in, metrics_);
    }

    page_.layout = layout;
    page_.title =
        Q(ShortTitle(doc_->TitleWithoutExtension(), layout.titleBox.w, doc_->IsModified(), metrics_));
    page_.header = HeaderTexts(*doc_, format);
    page_.note = SplitNote(doc_->note, layout.noteArea.w, metrics_);
    page_.noteEditing = table_.edit.mode == EditMode::Note;
    page_.rows = VisibleRows(*doc_, table_, layout, format, locale_, metrics_, false);
    page_.sortColumn = table_.sortColumn;

    page_.graph = GraphScene();
    if (doc_->graphKind != 0 && !table_.graphCollapsed) {
        GraphInput graph;
        graph.doc = doc_.get();
        graph.displayList = &table_.cursor.displayList;
        graph.sortColumn = table_.sortColumn;
        graph.format = format;
        graph.box = layout.graphArea;
        page_.graph = graph_.Build(graph, metrics_);
    }
}

void CReportWindow::DrawPage(QPainter& painter, PageTarget target) const
{
    drawPage(painter, page_, target);
}

void CReportWindow::RenderPage()
{
    if (pageSize_.isEmpty())
        pageSize_ = viewport()->size().expandedTo(QSize(1, 1));
    BuildContent();
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(pageSize_) * ratio).toSize();
    if (image_.size() != pixels) {
        image_ = QImage(pixels, QImage::Format_RGB32);
        image_.setDevicePixelRatio(ratio);
    }
    {
        QPainter painter(&image_);
        DrawPage(painter, PageTarget::Screen);
    }
    // Each graph drawing keeps its copy for "Copy Graph".
    keptGraph_ = QImage();
    if (page_.graph.kind != 0) {
        const PageRect& box = page_.graph.box;
        const QRectF area(box.x * ratio, box.y * ratio, box.w * ratio, box.h * ratio);
        keptGraph_ = image_.copy(area.toRect());
        keptGraph_.setDevicePixelRatio(ratio);
    }
    // A zoom past the pixel cap was taken back and this drawing used the previous one.
    if (graph_.VideoMemoryFailed())
        host_->PostToView(Message(ReportViewMsg::WM_VIEW_VIDEO_MEMORY));
    UpdateWindowScrollBars();
    PlaceChildren();
    viewport()->update();
    setWindowTitle(DocumentTitle() + QStringLiteral("[*]"));
    setWindowModified(doc_->IsModified());
    emit titleChanged();
    // The first drawing after a failed write check tells the user, once per window.
    if (doc_->fileCheckFailed && !saveErrorPosted_) {
        saveErrorPosted_ = true;
        host_->PostToView(Message(ReportViewMsg::WM_VIEW_SAVE_ERROR));
    }
    WriteLayoutTrace();
}

void CReportWindow::UpdateWindowScrollBars()
{
    const QSize client = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, pageSize_.width() - client.width()));
    verticalScrollBar()->setRange(0, std::max(0, pageSize_.height() - client.height()));
}

void CReportWindow::PlaceChildren()
{
    const PageLayout& l = page_.layout;
    const QPoint offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    auto place = [&](QWidget* w, const PageRect& r, bool visible) {
        w->setVisible(visible && !r.empty());
        if (visible)
            w->setGeometry(QRect(r.x, r.y, r.w, r.h).translated(-offset));
    };

    {
        const QSignalBlocker block(rowsBar_);
        rowsBar_->setRange(0, l.vScroll.range);
        rowsBar_->setPageStep(std::max(1, l.vScroll.page));
        rowsBar_->setValue(static_cast<int>(table_.cursor.firstVisibleRow));
    }
    place(rowsBar_, l.vScroll.rect, l.vScroll.visible);
    {
        const QSignalBlocker block(columnsBar_);
        columnsBar_->setRange(0, std::max(0, l.hScroll.range - l.hScroll.page));
        columnsBar_->setPageStep(std::max(1, l.hScroll.page));
        columnsBar_->setSingleStep(20);
        columnsBar_->setValue(columnOffset_);
    }
    place(columnsBar_, l.hScroll.rect, l.hScroll.visible);

    const PageRect& strip = l.buttonStrip;
    const int buttonY = strip.y + (strip.h - 26) / 2;
    place(deleteSelected_, {strip.x + 10, buttonY, 130, 26}, !strip.empty());
    place(deleteAll_, {strip.x + 150, buttonY, 130, 26}, !strip.empty());
    TableCommandInput in;
    in.recordCount = doc_->store.Count();
    in.selectedCount = doc_->store.CountSelected();
    in.runActive = engine_->State().runActive != 0;
    const TableCommands enabled = EnabledTableCommands(in);
    deleteSelected_->setEnabled(enabled.deleteSelected);
    deleteAll_->setEnabled(enabled.deleteAll);
    SyncRunControls();

    if (editBox_->isVisible() || table_.Editing())
        ShowEditor();
}

void CReportWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), Qt::white);
    painter.drawImage(QPoint(-horizontalScrollBar()->value(), -verticalScrollBar()->value()), image_);
    PageRect band;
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

void CReportWindow::scrollContentsBy(int, int)
{
    PlaceChildren();
    viewport()->update();
}

void CReportWindow::mousePressEvent(QMouseEvent* event)
{
    setFocus();
    const QPoint p = PagePoint(event->position().toPoint());
    const PageLayout& l = page_.layout;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;

    if (event->button() == Qt::LeftButton) {
        bool* flag = nullptr;
        if (Near(l.headerCollapseBox, p))
            flag = &table_.headerCollapsed;
        else if (!l.graphCollapseBox.empty() && Near(l.graphCollapseBox, p))
            flag = &table_.graphCollapsed;
        else if (Near(l.tableCollapseBox, p))
            flag = &table_.tableCollapsed;
        if (flag) {
            *flag = !*flag;
            HideEditor();
            RenderPage();
            return;
        }
    }

    const bool inTable = !l.innerArea.empty() && l.innerArea.contains(p.x(), p.y());
    const bool inTitleRow = inTable && p.y() < l.innerArea.y + kRowHeight;
    const int64_t row = inTable ? l.RowAt(p.y(), table_.cursor.firstVisibleRow) : -1;
    if (event->button() == Qt::LeftButton && inTitleRow) {
        const int slot = l.SlotAt(p.x());
        if (slot >= 0) {
            HideEditor();
            table_.HeaderClick(doc_->store, l.columns[static_cast<size_t>(slot)].bit);
            RenderPage();
        }
        return;
    }
    if (row >= 0 && row < table_.RowCount() && l.SlotAt(p.x()) >= 0) {
        if (event->button() == Qt::LeftButton) {
            table_.Click(*doc_, row, shift, ctrl);
            RenderPage();
        } else if (event->button() == Qt::RightButton && event->modifiers() == Qt::NoModifier) {
            table_.PointRow(*doc_, row);
            RenderPage();
            OpenTablePopup(event->globalPosition().toPoint() + QPoint(20, 75));
        }
        return;
    }
    HideEditor();
    const bool inGraph = InGraph(p);
    if (inGraph && event->button() == Qt::LeftButton)
        graphMouse_.LeftPress(p.x(), p.y());
    else if (inGraph && event->button() == Qt::RightButton && event->modifiers() == Qt::NoModifier)
        graphMouse_.RightPress(p.x(), p.y(), table_.RowCount());
    if (event->button() == Qt::LeftButton && !inTable && !inGraph) {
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
    const bool hadBand = graphMouse_.Band(band);
    if (graphMouse_.Move(p.x(), p.y(), graph_.zoom, graph_.Window(), page_.layout.graphArea)) {
        if (!panTimer_->isActive())
            panTimer_->start();
    } else if (hadBand || graphMouse_.Band(band)) {
        viewport()->update();
    }
}

void CReportWindow::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = PagePoint(event->position().toPoint());
    if (event->button() == Qt::LeftButton) {
        const GraphMouseResult result = graphMouse_.LeftRelease(p.x(), p.y());
        if (result == GraphMouseResult::Panned) {
            panTimer_->stop();
            RenderPage();
        } else if (result == GraphMouseResult::Point) {
            const int64_t row = table_.RowOf(graph_.HitTest(p.x(), p.y()));
            if (row >= 0) {
                const Qt::KeyboardModifiers keys = event->modifiers();
                PointFromGraph(table_, *doc_, row, keys == Qt::ControlModifier, keys == Qt::ShiftModifier,
                               page_.layout.VisibleRowCapacity());
                RenderPage();
            }
        }
    } else if (event->button() == Qt::RightButton && InGraph(p)) {
        const GraphMouseResult result =
            graphMouse_.RightRelease(p.x(), p.y(), graph_.zoom, graph_.Window(), page_.layout.graphArea);
        if (result == GraphMouseResult::Zoomed)
            RenderPage();
        else
            OpenGraphPopup(event->globalPosition().toPoint() + QPoint(20, 75));
        viewport()->update();
    } else if (event->button() == Qt::RightButton) {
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
    if (InGraph(p)) {
        graphMouse_.Cancel();
        graph_.zoom.Reset();
        RenderPage();
        return;
    }
    // The note's lines in the left header box.
    if (!l.headerLeftBox.empty()) {
        if (l.noteArea.contains(p.x(), p.y())) {
            table_.BeginEditNote();
            ShowEditor();
            RenderPage();
            return;
        }
    }
    const bool inRows = !l.innerArea.empty() && l.innerArea.contains(p.x(), p.y());
    const int64_t row = inRows ? l.RowAt(p.y(), table_.cursor.firstVisibleRow) : -1;
    const int slot = l.SlotAt(p.x());
    if (row < 0 || row >= table_.RowCount() || slot < 0)
        return;
    if (ctrl) {
        table_.PointRow(*doc_, row);
        doc_->SetAllSelected(true);
        RenderPage();
        return;
    }
    const ColumnSlot& column = l.columns[static_cast<size_t>(slot)];
    if (column.bit == ColSampleId || column.bit == ColComment) {
        // A cell partly hidden on the left or right moves sideways into view.
        if (column.rect.x < l.cellClipLeft || column.rect.right() > l.innerArea.right())
            columnOffset_ = std::max(0, columnOffset_ + (column.rect.x < l.cellClipLeft ? -20 : 20));
        table_.BeginEdit(row, column.bit);
        RenderPage();
        ShowEditor();
    } else if (column.bit == ColPosition || column.bit == ColDepth) {
        table_.PointRow(*doc_, row);
        commands_->EditPosition(table_.cursor);
        RenderPage();
    }
}

void CReportWindow::wheelEvent(QWheelEvent* event)
{
    const QPoint p = PagePoint(event->position().toPoint());
    const PageLayout& l = page_.layout;
    if (l.vScroll.visible && l.tableArea.contains(p.x(), p.y())) {
        const int notches = event->angleDelta().y() / 120;
        if (notches != 0) {
            table_.ScrollRows(-notches * QApplication::wheelScrollLines(), l.VisibleRowCapacity());
            RenderPage();
        }
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void CReportWindow::keyPressEvent(QKeyEvent* event)
{
    // The menu's copy and cut leave these keys to the focused widget: here, the table.
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut)) {
        if (event->matches(QKeySequence::Copy))
            output_->Copy();
        else
            output_->Cut();
        RenderPage();
        return;
    }
    TableKey key;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        key = TableKey::Enter;
        break;
    case Qt::Key_Escape:
        key = TableKey::Escape;
        break;
    case Qt::Key_PageUp:
        key = TableKey::PageUp;
        break;
    case Qt::Key_PageDown:
        key = TableKey::PageDown;
        break;
    case Qt::Key_Home:
        key = TableKey::Home;
        break;
    case Qt::Key_End:
        key = TableKey::End;
        break;
    case Qt::Key_Up:
        key = TableKey::Up;
        break;
    case Qt::Key_Down:
        key = TableKey::Down;
        break;
    case Qt::Key_Delete:
        key = TableKey::Delete;
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    if (key == TableKey::Delete)
        DeleteKey();
    else
        table_.Key(*doc_, key, page_.layout.VisibleRowCapacity());
    RenderPage();
}

bool CReportWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == editBox_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        HideEditor();
        RenderPage();
        return true;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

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
        if (row >= 0 && slot >= 0 && visible >= 0 && visible < l.VisibleRowCapacity()) {
            const PageRect cell = l.CellRect(static_cast<int>(visible), slot);
            box = QRect(cell.x, cell.y + 3, cell.w, cell.h + 2);
        }
    }
    if (box.isEmpty()) {
        editBox_->hide();
        return;
    }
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
    table_.CancelEdit();
    if (editBox_->isVisible()) {
        editBox_->hide();
        setFocus();
    }
}

void CReportWindow::CommitEditor()
{
    const std::u16string text = U(editBox_->text());
    editBox_->hide();
    table_.CommitEdit(*doc_, text);
    setFocus();
    RenderPage();
}

TableCommandInput CReportWindow::TableInput() const
{
    TableCommandInput in;
    in.recordCount = doc_->store.Count();
    in.selectedCount = doc_->store.CountSelected();
    in.hasPointed = table_.cursor.pointedRow >= 0;
    const CMeasurement* pointed = doc_->store.Lookup(table_.IdAt(table_.cursor.pointedRow));
    in.pointedInGroup = pointed && pointed->repeatOf > 0;
    in.repeatGroupCount = static_cast<int64_t>(engine_->State().repeatGroups.size());
    in.selectedGroups = CountSelectedGroups(*doc_, engine_->State());
    in.runActive = engine_->State().runActive != 0;
    return in;
}

void CReportWindow::OpenTablePopup(const QPoint& globalPos)
{
    const TableCommands enabled = EnabledTableCommands(TableInput());

    QMenu menu(this);
    menu.setObjectName(QStringLiteral("menu158"));
    auto add = [&](const QString& text, const char* name, bool on) {
        QAction* action = menu.addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        action->setEnabled(on);
        return action;
    };
    QAction* fullStatistics = add(QStringLiteral("&Full Statistics..."), "cmd32800", true);
    QAction* statistics =
        add(QStringLiteral("Selection &Statistics..."), "cmd32804", enabled.selectionStatistics);
    QAction* copy = add(QStringLiteral("&Copy Selected"), "cmd32802", enabled.copySelected);
    copy->setShortcut(QKeySequence::Copy);
    QAction* cut = add(QStringLiteral("C&ut Selected"), "cmd32813", enabled.cutSelected);
    cut->setShortcut(QKeySequence::Cut);
    menu.addSeparator();
    QAction* info = add(QStringLiteral("&More Info..."), "cmd32801", enabled.moreInfo);
    QAction* position = add(QStringLiteral("Edit &Position..."), "cmd32812", enabled.editPosition);
    menu.addSeparator();
    // Repeats: the pointed record's group, or every group with a selected member.
    const int64_t pointedRowId = table_.IdAt(table_.cursor.pointedRow);
    const int64_t pointedId = doc_->store.Lookup(pointedRowId) ? pointedRowId : -1;
    std::vector<std::pair<QAction*, std::function<void()>>> repeatCommands;
    auto manage = [&](const QString& title, const char* name, bool on, int64_t groupOf,
                      std::array<const char*, 3> ids) {
        QMenu* sub = menu.addMenu(title);
        sub->setObjectName(QString::fromLatin1(name));
        sub->menuAction()->setEnabled(on);
        for (int which : {kMergeRepeats, kRemoveSmallest, kRemoveLargest}) {
            QAction* action = sub->addAction(RepeatCommandText(which));
            action->setObjectName(QString::fromLatin1(ids[static_cast<size_t>(which)]));
            repeatCommands.emplace_back(action, [this, which, groupOf] { ManageRepeats(which, groupOf); });
        }
    };
    manage(QStringLiteral("Manage Repeated Measures For Pointed Group"), "menuPointedGroup",
           enabled.managePointedGroup, pointedId, {"cmd32843", "cmd32839", "cmd32840"});
    manage(QStringLiteral("Manage Repeated Measures For All Selected Groups"), "menuSelectedGroups",
           enabled.manageSelectedGroups, -1, {"cmd32844", "cmd32852", "cmd32851"});
    trace::TraceMenu(&menu);
    QAction* chosen = menu.exec(globalPos);
    for (const auto& [action, run] : repeatCommands) {
        if (chosen == action) {
            run();
            return;
        }
    }
    if (chosen == position) {
        commands_->EditPosition(table_.cursor);
        RenderPage();
    } else if (chosen == fullStatistics) {
        output_->FullStatistics();
    } else if (chosen == statistics) {
        output_->SelectionStatistics();
    } else if (chosen == copy) {
        output_->Copy();
    } else if (chosen == cut) {
        output_->Cut();
    } else if (chosen == info) {
        output_->MoreInfo();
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
    host_->Call([&] {
        EngineState& state = engine_->State();
        if (which == kMergeRepeats)
            MergeGroups(*doc_, state, groupOf);
        else
            RemoveExtremes(*doc_, state, which, groupOf);
    });
    ReportChanged();
    if (which == kMergeRepeats)
        host_->Call([&] { ShowResumeNotice(engine_->State(), *dialogs_); });
}

bool CReportWindow::SelectedGroupsManageable() const
{
    return MenuRepeatCommandsEnabled(TableInput());
}

void CReportWindow::OpenGraphPopup(const QPoint& globalPos)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("menu159"));
    auto add = [&](const QString& text, const char* name, bool on) {
        QAction* action = menu.addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        action->setEnabled(on);
        return action;
    };
    QAction* info = add(QStringLiteral("&More Info..."), "cmd32816", table_.cursor.pointedRow >= 0);
    connect(info, &QAction::triggered, this, [this] { output_->MoreInfo(); });
    const auto& graphSettings = InstalledSettingsDialogHooks().graph;
    QAction* settings = add(QStringLiteral("&Graph Settings..."), "cmd32817", static_cast<bool>(graphSettings));
    connect(settings, &QAction::triggered, this, [this, graphSettings] { graphSettings(*this); });
    QAction* statistics = add(QStringLiteral("&Full Statistics..."), "cmd32818", true);
    connect(statistics, &QAction::triggered, this, [this] { output_->FullStatistics(); });
    QAction* copy = add(QStringLiteral("&Copy Graph"), "cmd32819", true);
    connect(copy, &QAction::triggered, this, &CReportWindow::CopyGraph);
    menu.exec(globalPos);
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

void CReportWindow::AfterDelete(bool deleted)
{
    if (table_.cursor.zoomReset) {
        graph_.zoom.Reset();
        table_.cursor.zoomReset = false;
    }
    if (!deleted)
        return;
    // A delete can leave the last ctrl-selected row pointing at another record.
    table_.lastCtrlSelectedRow = -1;
    if (table_.Editing() && !doc_->store.Lookup(table_.edit.recordId))
        HideEditor();
    table_.ClampFirstVisibleRow(page_.layout.VisibleRowCapacity());
    RenderPage();
}

void CReportWindow::DeleteSelected()
{
    AfterDelete(commands_->DeleteSelected(table_.cursor));
}

void CReportWindow::DeleteAll()
{
    AfterDelete(commands_->DeleteAll(table_.cursor));
}

void CReportWindow::DeleteKey()
{
    AfterDelete(commands_->DeleteKey(table_.cursor));
}

void CReportWindow::CutSelected()
{
    AfterDelete(commands_->CutSelected(table_.cursor, [this] { output_->CopyRecords(); }));
}

bool CReportWindow::SaveTo(const QString& path)
{
    const QByteArray local = QFile::encodeName(path);
    if (!doc_->SaveReport(std::string(local.constData(), static_cast<size_t>(local.size())), *dialogs_)) {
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
    if (doc_->PathName().empty())
        return SaveAs();
    return SaveTo(QFile::decodeName(doc_->PathName().c_str()));
}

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
    HideEditor();
    if (!doc_->IsModified() || ProgramEnding())
        return true;
    const std::u16string text = u"Save changes to " + doc_->Title() + u"?";
    switch (dialogs_->MessageBox(text, u"Corvane", MB_ICONWARNING, MB_YESNOCANCEL)) {
    case IDYES:
        return Save();
    case IDNO:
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
    if (g.kind == 0)
        return graph;
    const QPoint origin = PageToGlobal(g.window.x, g.window.y);
    graph.insert("window", Json(g.window));
    graph.insert("windowScreen", Json(QRect(origin, QSize(g.window.w, g.window.h))));
    graph.insert("bitmap", QJsonObject{{"w", g.bitmap.w}, {"h", g.bitmap.h}});
    // Where each plotted point or cell lies on the page (visible or not), with its record.
    QJsonArray points;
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
