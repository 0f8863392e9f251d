#pragma once
// CReportWindow: one open report. It owns the report, its engine objects and its Dialogs, lays
// the page out, paints it through drawPage into a device-pixel-ratio aware image, and turns
// mouse, wheel and keys into the table's operations and the view's commands.
#include <QAbstractScrollArea>
#include <QImage>

#include <functional>
#include <memory>

#include "core/NumberFormat.h"
#include "view/PageFonts.h"
#include "view/PagePainter.h"
#include "view/model/CommandEnabling.h"
#include "view/model/GraphModel.h"
#include "view/model/GraphMouse.h"
#include "view/model/TableState.h"

class AcquisitionEngine;
class CCorvaneDoc;
class CSwitchBoard;
class EngineStandardRules;
class QJsonObject;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QTimer;
class QtDialogs;
class StoreObserver;
class ReportOutput;
class ReportEngineHost;
class RunControls;
class UiLoop;
class ViewCommands;
class WindowRegistry;

// What every report window shares: the loop, the window registry and the switchboard.
struct ReportServices {
    UiLoop* loop = nullptr;
    WindowRegistry* windows = nullptr;
    CSwitchBoard* board = nullptr;
};

class CReportWindow : public QAbstractScrollArea
{
    Q_OBJECT
public:
    CReportWindow(std::unique_ptr<CCorvaneDoc> doc, const ReportServices& services,
                  QWidget* parent = nullptr);
    ~CReportWindow() override;

    CCorvaneDoc& Doc() { return *doc_; }
    TableState& Table() { return table_; }
    const PageLayout& Layout() const { return page_.layout; }
    const PageContent& Content() const { return page_; }
    AcquisitionEngine& Engine() { return *engine_; }
    QLineEdit* EditBox() const { return editBox_; }
    // The report's file title ("survey.rpx", "New Report 1").
    QString DocumentTitle() const;
    // Screen position of a page point.
    QPoint PageToGlobal(int x, int y) const;

    // First showing: the engine's start, the display list and, for a file whose indices had to
    // be rebuilt, the load notice.
    void FirstShow(bool indicesRebuilt = false);
    // Save (Save As when never saved); false when nothing was written.
    bool Save();
    // Save As: with an empty path the file dialog asks for one.
    bool SaveAs(QString path = QString());
    // The close question; false when the user keeps the window open.
    bool QueryClose();

    // The gate of a command id, from the window's state now: every door asks it.
    CommandGate Gate(int id) const;
    TableCommandInput CommandInput() const;
    // Runs one of the window's own commands (buttons, popups, the Delete key, the main menu's
    // deletes, clipboard, details and repeat commands) when its gate is open; false otherwise.
    bool RunCommand(int id);

    void DeleteSelected();
    void DeleteAll();
    void DeleteKey();
    // Copies the selected rows, then deletes them as Delete Selected does.
    void CutSelected();
    // Exports, clipboard, printing, statistics and details of this window.
    ReportOutput& Output() { return *output_; }

    // Lays out and paints the page again now.
    void RenderPage();
    // Draws the window's page (the screen image, tests). Printing lays out pages of its own for
    // the paper and draws them through ReportPrint.
    void DrawPage(QPainter& painter, PageTarget target) const;
    // Called by the engine's host: the report changed under the page.
    void ReportChanged();

    // A button's command (cmd::kStart, cmd::kStop, cmd::kSingleCycle) through the engine, when the
    // button can be pressed now.
    void EngineCommand(int id);
    // Runs a call into the engine (a menu command) so that messages arriving during its modals
    // wait for it; the buttons are drawn again afterwards.
    void RunEngineCall(const std::function<void()>& call);
    // Whether the engine is inside a call now (a prompt or question is open).
    bool InsideEngine() const;
    // Draws the run's buttons and progress bars from the engine, without redrawing the page.
    void SyncRunControls();
    RunControls& Run() const { return *runControls_; }
    QtDialogs& UserDialogs() const { return *dialogs_; }
    GraphModel& Graph() { return graph_; }
    // Repeat groups: a repeat command (kMergeRepeats, kRemoveSmallest, kRemoveLargest) on the
    // group of `groupOf`, -1 for every group; after a merge, the notice on how to resume when
    // cycles remain.
    void ManageRepeats(int which, int64_t groupOf);
    static QString RepeatCommandText(int which);
    // The main menu's commands for the selected groups: some group exists and one has a
    // selected member.
    bool SelectedGroupsManageable() const;
    // "Copy Graph": the graph as last drawn goes to the clipboard, once per drawing.
    void CopyGraph();

signals:
    void saved(const QString& path);
    void titleChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPoint PagePoint(const QPoint& viewportPoint) const;
    void BuildContent();
    void PlaceChildren();
    void UpdateWindowScrollBars();
    void ShowEditor();
    void HideEditor();
    void CommitEditor();
    void EditPointedPosition();
    void OpenTablePopup(const QPoint& globalPos);
    void OpenGraphPopup(const QPoint& globalPos);
    bool InGraph(const QPoint& pagePoint) const;
    void AfterDelete(bool deleted);
    void WriteLayoutTrace() const;
    QJsonObject GraphTrace() const;
    bool SaveTo(const QString& path);

    std::unique_ptr<CCorvaneDoc> doc_;
    std::unique_ptr<StoreObserver> recordEvents_; // the trace's record events
    std::unique_ptr<QtDialogs> dialogs_;
    std::unique_ptr<ReportEngineHost> host_;
    std::unique_ptr<AcquisitionEngine> engine_;
    std::unique_ptr<EngineStandardRules> rules_;
    std::unique_ptr<ViewCommands> commands_;
    std::unique_ptr<ReportOutput> output_;

    TableState table_;
    QtTextMetrics metrics_;
    CNumberFormat locale_;
    PageContent page_;
    QImage image_;
    QSize pageSize_;
    int columnOffset_ = 0;
    bool saveErrorPosted_ = false;
    bool journalErrorPosted_ = false; // while the run journal is failing

    QScrollBar* rowsBar_ = nullptr;
    QScrollBar* columnsBar_ = nullptr;
    QLineEdit* editBox_ = nullptr;
    QPushButton* deleteSelected_ = nullptr;
    QPushButton* deleteAll_ = nullptr;
    RunControls* runControls_ = nullptr;
    bool firstShown_ = false;

    GraphModel graph_;
    GraphMouse graphMouse_;
    QImage keptGraph_;           // the graph section as last drawn, until it is copied
    QTimer* panTimer_ = nullptr; // redraws while the graph is dragged
};
