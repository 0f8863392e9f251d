#pragma once
// The run's controls on a report page: the start, stop and single-cycle buttons, drawn from the
// engine's button model, and the two progress bars beside them.
#include <QObject>

#include <functional>

struct ButtonModel;
struct PageRect;
struct RunProgress;
class QProgressBar;
class QPushButton;
class QWidget;

class RunControls : public QObject
{
    Q_OBJECT
public:
    // `command` runs a button's command id (1078, 1079, 1179) through the engine.
    RunControls(QWidget* parent, std::function<void(int)> command);

    // Labels, enabled and visible states, and the bars' positions.
    void Render(const ButtonModel& buttons, const RunProgress& progress);
    // Places the controls in the page's button strip from `x` on; `offset` is the scroll position.
    void Place(const PageRect& strip, int x, const QPoint& offset, bool visible);

    QPushButton* Start() const { return start_; }
    QPushButton* Stop() const { return stop_; }
    QPushButton* SingleCycle() const { return singleCycle_; }
    QProgressBar* CommandBar() const { return commandBar_; }
    QProgressBar* RunBar() const { return runBar_; }

private:
    QPushButton* start_;
    QPushButton* stop_;
    QPushButton* singleCycle_;
    QProgressBar* commandBar_;
    QProgressBar* runBar_;
    bool visible_ = false;
};
