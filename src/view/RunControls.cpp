/*
 * Keeps three push buttons and two progress bars in step with a run. Render copies the state it is
 * handed into the widgets, and Place sets them in a row on the page. The two meet in shared
 * values: Place sets visible_, which Render reads, and Render sets each button's modelVisible
 * property, which Place reads. A button shows only when both agree, so it stays hidden until each
 * has run. A click hands the button's id to the command callback and changes nothing here.
 */
#include "view/RunControls.h"

#include <QProgressBar>
#include <QPushButton>

#include "acquisition/ButtonModel.h"
#include "view/QtText.h"
#include "view/model/PageLayout.h"
#include "view/model/RunProgress.h"

namespace
{

QPushButton* MakeButton(QWidget* parent, const char* name, int id, const std::function<void(int)>& command)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    // The page keeps the focus: keys go to the table, not to a button.
    button->setFocusPolicy(Qt::NoFocus);
    button->hide();
    QObject::connect(button, &QPushButton::clicked, button, [command, id] { command(id); });
    return button;
}

QProgressBar* MakeBar(QWidget* parent, const char* name)
{
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setRange(0, 100);
    bar->setTextVisible(false);
    bar->hide();
    return bar;
}

void Apply(QPushButton* button, const ButtonState& state)
{
    const QString label = Q(state.label);
    // An unchanged label is left alone, since setText asks for a new layout and repaint.
    if (button->text() != label)
        button->setText(label);
    button->setEnabled(state.enabled);
}

} // namespace

RunControls::RunControls(QWidget* parent, std::function<void(int)> command) : QObject(parent)
{
    start_ = MakeButton(parent, "ctl1078", kCmdStart, command);
    stop_ = MakeButton(parent, "ctl1079", kCmdStop, command);
    singleCycle_ = MakeButton(parent, "ctl1179", kCmdSingleCycle, command);
    commandBar_ = MakeBar(parent, "commandProgress");
    runBar_ = MakeBar(parent, "runProgress");
}

void RunControls::Render(const ButtonModel& buttons, const RunProgress& progress)
{
    Apply(start_, buttons.start);
    Apply(stop_, buttons.stop);
    Apply(singleCycle_, buttons.singleCycle);
    start_->setVisible(visible_ && buttons.start.visible);
    stop_->setVisible(visible_ && buttons.stop.visible);
    singleCycle_->setVisible(visible_ && buttons.singleCycle.visible);
    commandBar_->setValue(progress.command);
    runBar_->setValue(progress.run);
    // The stored visibility is the model's; Place decides whether the strip shows at all.
    start_->setProperty("modelVisible", buttons.start.visible);
    stop_->setProperty("modelVisible", buttons.stop.visible);
    singleCycle_->setProperty("modelVisible", buttons.singleCycle.visible);
}

void RunControls::Place(const PageRect& strip, int x, const QPoint& offset, bool visible)
{
    visible_ = visible && !strip.empty();
    const int barWidth = 150;
    const int height = 26;
    // Centres the row and takes off the scroll: a strip at 100, 40 high, scrolled by 30, gives 100
    // + 7 - 30 = 77.
    const int y = strip.y + (strip.h - height) / 2 - offset.y();
    x -= offset.x();
    for (QPushButton* button : {start_, singleCycle_, stop_}) {
        // As wide as the label plus 14 px, the longest label of the start button included.
        const int width = std::max(button->fontMetrics().horizontalAdvance(button->text()) + 14 + 16,
                                   button == start_ ? 150 : 0);
        button->setGeometry(x, y, width, height);
        button->setVisible(visible_ && button->property("modelVisible").toBool());
        // A hidden button still uses up its width, so those after it stay put when it comes and
        // goes.
        x += width + 10;
    }
    // x is now past the last button. Both bars keep 4 px from the row's edges: y + 4 to y + 9, and
    // y + 17 to y + 22 of 26.
    commandBar_->setGeometry(x, y + 4, barWidth, 5);
    runBar_->setGeometry(x, y + height - 9, barWidth, 5);
    commandBar_->setVisible(visible_);
    runBar_->setVisible(visible_);
}
