// The position page of the wizard and the position settings dialog.
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/NumberFormat.h"
#include "runtime/Dialogs.h"
#include "view/QtText.h"
#include "setup/SetupPages.h"
#include "setup/model/UserNumbers.h"

// The page edits the caller's values in place through the reference, so they must outlive it. The
// two position pointers go together: both null leaves out the position line and the Reset button,
// while a non-null currentX needs a valid currentY as well, because only currentX is tested. The
// decimal mark is read once here and then used for both writing and reading the boxes, so the two
// always agree.
PositionPageWidget::PositionPageWidget(PositionValues& values, Dialogs& dialogs, int64_t family,
                                       double* currentX, double* currentY, QWidget* parent)
    : SetupPage(parent), values_(values), dialogs_(dialogs), family_(family), currentX_(currentX),
      currentY_(currentY), decimalMark_(UserDecimalMark())
{
    setObjectName(currentX ? QStringLiteral("dlg215") : QStringLiteral("dlg134"));
    auto* layout = new QVBoxLayout(this);
    // textEdited fires for the user's typing but not for setText(), so Load() and the linked
    // updates in OnEdited() can fill boxes without calling OnEdited() again. The inner lambda
    // copies the pointer e, since the local variable is gone by the time the signal arrives.
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        connect(e, &QLineEdit::textEdited, this, [this, e] { OnEdited(e); });
        return e;
    };
    auto* depth = new QGroupBox(QStringLiteral("Depth"), this);
    auto* dg = new QGridLayout(depth);
    autoDepth_ = new QCheckBox(QStringLiteral("Automatic Depth Inputs:"), depth);
    autoDepth_->setObjectName(QStringLiteral("autoDepth"));
    interruption_ = new QCheckBox(QStringLiteral("Automatic Depth Inputs Interruption:"), depth);
    interruption_->setObjectName(QStringLiteral("depthInterruption"));
    depthStart_ = edit("depthStart");
    depthIncrement_ = edit("depthIncrement");
    maxDepth_ = edit("maxDepth");
    // The boxes were created as children of the page; adding them to this layout makes the group
    // box their parent.
    dg->addWidget(autoDepth_, 0, 0, 1, 2);
    dg->addWidget(new QLabel(QStringLiteral("Initial depth in meters:"), depth), 1, 0);
    dg->addWidget(depthStart_, 1, 1);
    dg->addWidget(new QLabel(QStringLiteral("Depth increment in meters:"), depth), 2, 0);
    dg->addWidget(depthIncrement_, 2, 1);
    dg->addWidget(interruption_, 3, 0, 1, 2);
    dg->addWidget(new QLabel(QStringLiteral("Max. depth in meters:"), depth), 4, 0);
    dg->addWidget(maxDepth_, 4, 1);
    layout->addWidget(depth);

    auto* grid = new QGroupBox(QStringLiteral("Position X / Y"), this);
    auto* gg = new QGridLayout(grid);
    autoGrid_ = new QCheckBox(QStringLiteral("Automatic Grid Position Inputs:"), grid);
    autoGrid_->setObjectName(QStringLiteral("autoGrid"));
    gg->addWidget(autoGrid_, 0, 0, 1, 3);
    startX_ = edit("startX");
    startY_ = edit("startY");
    incrementX_ = edit("incrementX");
    incrementY_ = edit("incrementY");
    numberX_ = edit("numberX");
    numberY_ = edit("numberY");
    sizeX_ = edit("sizeX");
    sizeY_ = edit("sizeY");
    const char* rows[] = {"Start position on the grid:", "Position increment in meters:",
                          "Number of measurements:", "Size of the grid:"};
    // The two arrays run parallel to rows, so an entry added or moved in one must be added or
    // moved in the others, and the loop bound of 4 must follow. Row 0 of the grid holds the check
    // box, hence r + 1.
    QLineEdit* xs[] = {startX_, incrementX_, numberX_, sizeX_};
    QLineEdit* ys[] = {startY_, incrementY_, numberY_, sizeY_};
    for (int r = 0; r < 4; ++r) {
        gg->addWidget(new QLabel(QString::fromLatin1(rows[r]), grid), r + 1, 0);
        gg->addWidget(xs[r], r + 1, 1);
        gg->addWidget(ys[r], r + 1, 2);
    }
    if (currentX_) {
        positionLine_ = new QLabel(this);
        positionLine_->setObjectName(QStringLiteral("positionLine"));
        auto* reset = new QPushButton(QStringLiteral("Reset"), grid);
        reset->setObjectName(QStringLiteral("resetPosition"));
        gg->addWidget(positionLine_, 5, 0, 1, 2);
        gg->addWidget(reset, 5, 2);
        // Reset writes the grid start, as last stored in values_, to the caller's current position
        // at once. A caller that wants Cancel to undo this must pass pointers to copies.
        connect(reset, &QPushButton::clicked, this, [this] {
            *currentX_ = values_.gridStartX;
            *currentY_ = values_.gridStartY;
            CNumberFormat format;
            format.LoadFromLocale();
            positionLine_->setText(Q(PositionResetLine(format, values_.gridStartX, values_.gridStartY)));
        });
    }
    layout->addWidget(grid);
    layout->addStretch();

    // setChecked() emits toggled() as well, so the loading_ test keeps Load() from storing values
    // and running Enable() while the page is half filled. The other two check boxes follow the
    // same pattern.
    connect(autoDepth_, &QCheckBox::toggled, this, [this](bool on) {
        if (!loading_) {
            values_.autoDepth = on;
            Enable();
        }
    });
    connect(interruption_, &QCheckBox::toggled, this, [this](bool on) {
        if (!loading_) {
            values_.depthInterruption = on;
            Enable();
        }
    });
    connect(autoGrid_, &QCheckBox::toggled, this, [this](bool on) {
        if (!loading_) {
            values_.autoGrid = on;
            Enable();
        }
    });
}

QString PositionPageWidget::Number(double value) const
{
    return Q(UserNumberText(value, decimalMark_));
}

// Empty boxes read as 0.
double PositionPageWidget::Read(const QLineEdit* edit) const
{
    return UserNumberOrZero(U(edit->text()), decimalMark_);
}

// Copies values_ into the widgets and never the other way. Call it again after values_ has been
// changed from outside, since the page does not notice such changes by itself.
void PositionPageWidget::Load()
{
    loading_ = true;
    autoDepth_->setChecked(values_.autoDepth);
    interruption_->setChecked(values_.depthInterruption);
    autoGrid_->setChecked(values_.autoGrid);
    depthStart_->setText(Number(values_.depthStart));
    depthIncrement_->setText(Number(values_.depthIncrement));
    maxDepth_->setText(Number(values_.maxDepth));
    startX_->setText(Number(values_.gridStartX));
    startY_->setText(Number(values_.gridStartY));
    incrementX_->setText(Number(values_.gridIncrementX));
    incrementY_->setText(Number(values_.gridIncrementY));
    numberX_->setText(QString::number(values_.gridColumns));
    numberY_->setText(QString::number(values_.gridRows));
    sizeX_->setText(Number(values_.gridSizeX));
    sizeY_->setText(Number(values_.gridSizeY));
    if (positionLine_) {
        CNumberFormat format;
        format.LoadFromLocale();
        positionLine_->setText(Q(PositionPausedLine(format, *currentX_, *currentY_)));
    }
    loading_ = false;
    // Needed even when no check box changed: toggled() is silent for an unchanged state, and the
    // handlers skip their work during loading.
    Enable();
}

// Combines what the family offers with the check boxes. With depth offered, automatic depth on and
// interruption off, the start and increment boxes are open and the maximum is greyed. Greyed boxes
// keep their text, and the stored flags are not touched, so ticking a box again brings back the
// earlier choices.
void PositionPageWidget::Enable()
{
    const bool depth = DepthOffered(family_);
    const bool grid = GridOffered(family_);
    autoDepth_->setEnabled(depth);
    interruption_->setEnabled(depth && values_.autoDepth);
    for (QLineEdit* e : {depthStart_, depthIncrement_})
        e->setEnabled(depth && values_.autoDepth);
    maxDepth_->setEnabled(depth && values_.autoDepth && values_.depthInterruption);
    autoGrid_->setEnabled(grid);
    for (QLineEdit* e : {startX_, startY_, incrementX_, incrementY_, numberX_, numberY_, sizeX_, sizeY_})
        e->setEnabled(grid && values_.autoGrid);
}

// Runs on each keystroke. Typing 1.5 with a point as the mark stores 1, skips "1." and then stores
// 1.5.
void PositionPageWidget::OnEdited(QLineEdit* edit)
{
    // A number still being typed ("1." or "1,") is left alone.
    if (EndsWithDecimalMark(U(edit->text()), decimalMark_))
        return;
    // The two counts must be whole numbers. On a bad entry the last stored count is put back into
    // the box before anything else is read, so values_ stays as it was.
    if (edit == numberX_ || edit == numberY_) {
        int32_t number = 0;
        if (!ParseWholeNumber(U(edit->text().trimmed()), number)) {
            ShowNotWholeNumber(dialogs_);
            edit->setText(QString::number(edit == numberX_ ? values_.gridColumns : values_.gridRows));
            return;
        }
        (edit == numberX_ ? values_.gridColumns : values_.gridRows) = number;
    }
    // These boxes are read again whichever one was edited. The sizes are left out here because
    // they may be derived, and are read only when a size box is the one edited.
    values_.depthStart = Read(depthStart_);
    values_.depthIncrement = Read(depthIncrement_);
    values_.maxDepth = Read(maxDepth_);
    values_.gridStartX = Read(startX_);
    values_.gridStartY = Read(startY_);
    values_.gridIncrementX = Read(incrementX_);
    values_.gridIncrementY = Read(incrementY_);
    // Sizes and counts depend on each other, so the edited side leads and the other is
    // recalculated: a new size updates the counts, while a new count or increment updates the
    // sizes. Only the derived boxes are rewritten, never the one being typed in, which would lose
    // its cursor position. Start and depth edits change neither.
    if (edit == sizeX_ || edit == sizeY_) {
        values_.gridSizeX = Read(sizeX_);
        values_.gridSizeY = Read(sizeY_);
        LinkNumbers(values_);
        numberX_->setText(QString::number(values_.gridColumns));
        numberY_->setText(QString::number(values_.gridRows));
    } else if (edit == incrementX_ || edit == incrementY_ || edit == numberX_ || edit == numberY_) {
        LinkSizes(values_);
        sizeX_->setText(Number(values_.gridSizeX));
        sizeY_->setText(Number(values_.gridSizeY));
    }
}
