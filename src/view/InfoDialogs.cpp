/*
 * Builds modal dialogs from texts or numbers that the caller has prepared. The two Show functions
 * fill read-only boxes through the helpers here, write the trace and then block in exec until the
 * dialog closes. The position dialog is editable: accept refuses to close while a box fails its
 * check, and Values then reads the boxes into the request. EditRecordPositionDialog joins these
 * steps and writes its trace after closing, because that holds the button and the resulting
 * values.
 */
#include "view/InfoDialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "runtime/DialogRequests.h"
#include "view/QtDialogs.h"
#include "view/QtText.h"
#include "view/Trace.h"
#include "view/model/MeasurementInfo.h"

namespace
{

QLineEdit* ReadOnlyBox(const std::u16string& text, QWidget* parent)
{
    auto* box = new QLineEdit(Q(text), parent);
    box->setReadOnly(true);
    box->setMinimumWidth(260);
    // Setting the text leaves the cursor at its end; position 0 makes a value too long for the box
    // show its beginning.
    box->setCursorPosition(0);
    return box;
}

QPushButton* CloseButton(QDialog& dialog, QLayout* layout)
{
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::AcceptRole);
    close->setObjectName(QStringLiteral("Close"));
    close->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    return close;
}

// A labelled row of one value box, or of two boxes after "X:" and "Y:".
void AddRow(QGridLayout* grid, int row, const char16_t* label, const std::u16string& value, QWidget* parent,
            const std::u16string* yValue = nullptr)
{
    grid->addWidget(new QLabel(Q(label), parent), row, 0);
    // The grid has five columns: label, "X:", box, "Y:", box. A lone value spans columns 1 to 4,
    // so its right edge lines up with that of the Y box.
    if (!yValue) {
        grid->addWidget(ReadOnlyBox(value, parent), row, 1, 1, 4);
        return;
    }
    grid->addWidget(new QLabel(Q(kStatXLabel), parent), row, 1);
    grid->addWidget(ReadOnlyBox(value, parent), row, 2);
    grid->addWidget(new QLabel(Q(kStatYLabel), parent), row, 3);
    grid->addWidget(ReadOnlyBox(*yValue, parent), row, 4);
}

// Hands the new group's grid back through `grid`, so a caller can use one pointer for several
// groups in turn. The group owns the layout.
QGroupBox* Group(const char16_t* title, QWidget* parent, QGridLayout*& grid)
{
    auto* group = new QGroupBox(Q(title), parent);
    grid = new QGridLayout(group);
    return group;
}

QString JoinedLines(const std::vector<std::u16string>& lines)
{
    QStringList out;
    for (const std::u16string& line : lines)
        out << Q(line);
    return out.join(u'\n');
}

// A number box's text in the user's form, read back in the user's form or with '.'.
bool ParseNumber(const QString& text, double& value)
{
    bool ok = false;
    // The user's locale comes first and decides doubtful text: under German settings "1,5" is 1.5
    // and "1.500" is 1500, while "1.5" fails there and is read by the second try.
    value = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok)
        value = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok;
}

} // namespace

void ShowStatisticsDialog(QWidget* parent, const std::u16string& caption, const StatisticsTexts& t)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("dlg157"));
    dialog.setWindowTitle(Q(caption));
    auto* layout = new QVBoxLayout(&dialog);
    auto* top = new QGridLayout;
    AddRow(top, 0, kStatCountLabel, t.count, &dialog);
    AddRow(top, 1, kStatPeriodLabel, t.period, &dialog);
    layout->addLayout(top);
    // Each Group call points this at its own grid, so the AddRow calls must follow the group they
    // belong to.
    QGridLayout* grid = nullptr;
    layout->addWidget(Group(kStatValuesGroup, &dialog, grid));
    AddRow(grid, 0, kStatMaximumLabel, t.maximum, &dialog);
    AddRow(grid, 1, kStatMinimumLabel, t.minimum, &dialog);
    AddRow(grid, 2, kStatAverageLabel, t.average, &dialog);
    AddRow(grid, 3, kStatDeviationLabel, t.deviation, &dialog);
    layout->addWidget(Group(kStatDepthGroup, &dialog, grid));
    AddRow(grid, 0, kStatMinimumMeasuredLabel, t.depthMinimum, &dialog);
    AddRow(grid, 1, kStatMaximumMeasuredLabel, t.depthMaximum, &dialog);
    layout->addWidget(Group(kStatPositionGroup, &dialog, grid));
    AddRow(grid, 0, kStatMinimumMeasuredLabel, t.positionMinimumX, &dialog, &t.positionMinimumY);
    AddRow(grid, 1, kStatMaximumMeasuredLabel, t.positionMaximumX, &dialog, &t.positionMaximumY);
    AddRow(grid, 2, kStatMinimumIntervalLabel, t.intervalX, &dialog, &t.intervalY);
    CloseButton(dialog, layout);
    // Written before exec, which does not return until the dialog is closed. The lines come from
    // StatisticsLines and not from the rows above, so a row added here alone would not show in the
    // trace.
    trace::Dialog(Q(caption), JoinedLines(StatisticsLines(t)), QStringLiteral("none"),
                  {QStringLiteral("Close")}, QStringLiteral("Close"));
    dialog.exec();
}

void ShowMeasurementInfoDialog(QWidget* parent, const MeasurementInfoTexts& t)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("dlg158"));
    dialog.setWindowTitle(Q(kMeasurementInfoTitle));
    auto* layout = new QVBoxLayout(&dialog);
    auto* grid = new QGridLayout;
    std::vector<std::u16string> lines;
    int row = 0;
    for (const InfoLine& line : t.lines) {
        grid->addWidget(new QLabel(Q(line.label), &dialog), row, 0);
        grid->addWidget(ReadOnlyBox(line.value, &dialog), row, 1);
        // Collects the texts of the boxes for the trace, one label and value to a line; the
        // comment follows as the last entry.
        lines.push_back(line.label + u" " + line.value);
        ++row;
    }
    layout->addLayout(grid);
    auto* comment = new QPlainTextEdit(Q(t.comment), &dialog);
    comment->setObjectName(QStringLiteral("comment"));
    comment->setReadOnly(true);
    comment->setMaximumHeight(90);
    layout->addWidget(comment);
    lines.push_back(t.comment);
    CloseButton(dialog, layout);
    trace::Dialog(Q(kMeasurementInfoTitle), JoinedLines(lines), QStringLiteral("none"),
                  {QStringLiteral("Close")}, QStringLiteral("Close"));
    dialog.exec();
}

CMeasurementPositionDlg::CMeasurementPositionDlg(QWidget* parent, const RecordPositionRequest& request)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dlg166"));
    setWindowTitle(Q(kPositionDetailsTitle));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto box = [this, form](const char16_t* label, double value, const char* name) {
        // 15 significant digits are as many as a double is sure to hold, so 0.1 appears as 0.1
        // without rounding digits behind it. The locale's own form is what ParseNumber tries
        // first.
        auto* edit = new QLineEdit(QLocale().toString(value, 'g', 15), this);
        edit->setObjectName(QString::fromLatin1(name));
        form->addRow(Q(label), edit);
        return edit;
    };
    x_ = box(kPositionXLabel, request.x, "positionX");
    y_ = box(kPositionYLabel, request.y, "positionY");
    depth_ = box(kPositionDepthLabel, request.depth, "positionDepth");
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OK"));
    buttons->addButton(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

bool CMeasurementPositionDlg::Values(RecordPositionRequest& request) const
{
    // Reads into locals, so that request changes in all three values or in none.
    double x = 0, y = 0, depth = 0;
    if (!ParseNumber(x_->text(), x) || !ParseNumber(y_->text(), y) || !ParseNumber(depth_->text(), depth))
        return false;
    if (!PositionInRange(x) || !PositionInRange(y) || !PositionInRange(depth))
        return false;
    request.x = x;
    request.y = y;
    request.depth = depth;
    return true;
}

void CMeasurementPositionDlg::accept()
{
    // The boxes are checked from X to depth and the first bad one ends the check, so the user sees
    // one message at a time.
    for (QLineEdit* edit : {x_, y_, depth_}) {
        double value = 0;
        if (!ParseNumber(edit->text(), value) || !PositionInRange(value)) {
            // The number box refuses the value and keeps the focus, as its range check does.
            ShowMessageBox(this, PositionRangeMessage(), u"Corvane", MB_ICONEXCLAMATION, MB_OK);
            edit->setFocus();
            edit->selectAll();
            return;
        }
    }
    QDialog::accept();
}

bool EditRecordPositionDialog(QWidget* parent, RecordPositionRequest& request)
{
    CMeasurementPositionDlg dialog(parent, request);
    // Values runs only after OK, so a cancelled dialog leaves request as it came in and the trace
    // shows those numbers.
    const bool ok = dialog.exec() == QDialog::Accepted && dialog.Values(request);
    // QString::number writes '.' whatever the locale, so the trace reads alike under each of them.
    // The six-argument arg fills the places in one pass, and a percent sign in a label is not
    // taken for a place.
    trace::Dialog(Q(kPositionDetailsTitle),
                  QStringLiteral("%1 %2\n%3 %4\n%5 %6")
                      .arg(Q(kPositionXLabel), QString::number(request.x, 'g', 15), Q(kPositionYLabel),
                           QString::number(request.y, 'g', 15), Q(kPositionDepthLabel),
                           QString::number(request.depth, 'g', 15)),
                  QStringLiteral("none"), {QStringLiteral("OK"), QStringLiteral("Cancel")},
                  ok ? QStringLiteral("OK") : QStringLiteral("Cancel"));
    return ok;
}
