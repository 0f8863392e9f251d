/*
 * Turns a typed form into measurement records. The constructor builds the boxes and ends with
 * ResetForm, which sets up the first entry as it does each later one. Next is the path to the
 * store: it reads the boxes, stops at the first bad one, converts the local time to UTC, may ask
 * for a sample value, records and resets. Finish runs the same path and closes if it succeeded.
 */
#include "view/ManualEntryDlg.h"

#include <QDateEdit>
#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "core/MeasurementStore.h"
#include "report/CorvaneDoc.h"
#include "view/PromptDialogs.h"
#include "view/QtText.h"
#include "view/Trace.h"

namespace
{

QLineEdit* NumberBox(QWidget* parent, const char* name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setText(QStringLiteral("0"));
    return box;
}

// A number in the user's notation or with "."; empty counts as 0.
bool ReadNumber(QLineEdit* box, double& value)
{
    const QString text = box->text().trimmed();
    if (text.isEmpty()) {
        value = 0.0;
        return true;
    }
    bool ok = false;
    // The user's notation wins where both would read the text: with a German locale "2.000" is
    // 2000, while "2.5" fails there and falls to the plain reading.
    value = QLocale().toDouble(text, &ok);
    if (!ok)
        value = text.toDouble(&ok);
    return ok;
}

} // namespace

CManualEntryDlg::CManualEntryDlg(QWidget* parent, CCorvaneDoc& doc, std::function<void(int64_t)> recorded)
    : QDialog(parent), doc_(doc), onRecorded_(std::move(recorded))
{
    setObjectName(QStringLiteral("dlg168"));
    setWindowTitle(QStringLiteral("Manual Entry"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    sampleId_ = new QLineEdit(this);
    sampleId_->setObjectName(QStringLiteral("sampleId"));
    form->addRow(QStringLiteral("Sample Identification:"), sampleId_);
    auto* when = new QHBoxLayout;
    date_ = new QDateEdit(this);
    date_->setObjectName(QStringLiteral("date"));
    date_->setCalendarPopup(true);
    time_ = new QTimeEdit(this);
    time_->setObjectName(QStringLiteral("time"));
    time_->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    when->addWidget(date_);
    when->addWidget(time_);
    form->addRow(QStringLiteral("Time and Date:"), when);
    auto* position = new QHBoxLayout;
    x_ = NumberBox(this, "positionX");
    y_ = NumberBox(this, "positionY");
    z_ = NumberBox(this, "positionZ");
    position->addWidget(new QLabel(QStringLiteral("("), this));
    position->addWidget(x_);
    position->addWidget(new QLabel(QStringLiteral(","), this));
    position->addWidget(y_);
    position->addWidget(new QLabel(QStringLiteral(","), this));
    position->addWidget(z_);
    position->addWidget(new QLabel(QStringLiteral(")"), this));
    form->addRow(QStringLiteral("Position (x,y,z):"), position);
    value_ = NumberBox(this, "valueSI");
    form->addRow(QStringLiteral("Measurement Value in SI:"), value_);
    // The document decides whether a sample value applies. If not, the box is still made, without
    // a label, and ResetForm disables and empties it, so sampleValue_ can be used without a null
    // check.
    const ManualEntrySampleRow row = ManualEntrySampleRowFor(doc_);
    sampleValue_ = NumberBox(this, "sampleValue");
    form->addRow(row.enabled ? Q(row.label) : QString(), sampleValue_);
    comment_ = new QPlainTextEdit(this);
    comment_->setObjectName(QStringLiteral("comments"));
    comment_->setMaximumHeight(70);
    form->addRow(QStringLiteral("Comments:"), comment_);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("Cancel"));
    auto* next = new QPushButton(QStringLiteral("Next"), this);
    next->setObjectName(QStringLiteral("Next"));
    // Enter in a one-line box presses Next, so several records can be entered in a row without the
    // mouse.
    next->setDefault(true);
    auto* finish = new QPushButton(QStringLiteral("Finish"), this);
    finish->setObjectName(QStringLiteral("Finish"));
    buttons->addWidget(cancel);
    buttons->addWidget(next);
    buttons->addWidget(finish);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(next, &QPushButton::clicked, this, [this] { Next(); });
    // Next has already recorded and reset the form when it returns true; on false the dialog stays
    // open with the bad box focused.
    connect(finish, &QPushButton::clicked, this, [this] {
        if (Next())
            accept();
    });
    ResetForm();
}

void CManualEntryDlg::ResetForm()
{
    const ManualEntrySampleRow row = ManualEntrySampleRowFor(doc_);
    sampleValue_->setEnabled(row.enabled);
    sampleValue_->setText(row.enabled ? QStringLiteral("0") : QString());
    sampleId_->clear();
    // One reading of the clock serves both pickers; two could fall on either side of midnight and
    // pair a time with the wrong day.
    const QDateTime now = QDateTime::currentDateTime();
    date_->setDate(now.date());
    // Cuts the milliseconds, which the picker does not show: 10:15:30.480 becomes 10:15:30.
    time_->setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    // The position boxes keep the last record's position.
    sampleId_->setFocus();
}

bool CManualEntryDlg::Next()
{
    ManualEntryForm form;
    // The two arrays run in parallel, box i filling value i, so their order must match; z_ fills
    // the depth.
    QLineEdit* boxes[] = {x_, y_, z_, value_};
    double* values[] = {&form.x, &form.y, &form.depth, &form.valueSI};
    for (size_t i = 0; i < 4; ++i) {
        if (!ReadNumber(boxes[i], *values[i])) {
            boxes[i]->setFocus();
            boxes[i]->selectAll();
            return false;
        }
    }
    // A disabled box is empty and is not read, so form.sampleValue keeps its initial value.
    if (sampleValue_->isEnabled() && !ReadNumber(sampleValue_, form.sampleValue)) {
        sampleValue_->setFocus();
        return false;
    }
    form.sampleId = U(sampleId_->text());
    form.comment = U(comment_->toPlainText());
    // Records keep UTC; the pickers show the user's local time.
    const QDateTime utc = QDateTime(date_->date(), time_->time()).toUTC();
    // The date parts must come from utc and not from the picker: 00:30 on 2 March at UTC+1 is
    // 23:30 on 1 March. The % 7 turns Qt's Sunday, 7, into 0 and leaves Monday to Saturday at 1 to
    // 6; the weekday stands before the day.
    form.time = SystemTime{
        static_cast<uint16_t>(utc.date().year()),          static_cast<uint16_t>(utc.date().month()),
        static_cast<uint16_t>(utc.date().dayOfWeek() % 7), static_cast<uint16_t>(utc.date().day()),
        static_cast<uint16_t>(utc.time().hour()),          static_cast<uint16_t>(utc.time().minute()),
        static_cast<uint16_t>(utc.time().second()),        0};
    // Asked only once the boxes have passed, and before recording; the answer replaces the box's
    // value.
    if (ManualEntryNeedsSampleValue(doc_, form)) {
        NumberQuestion question = ManualEntrySampleQuestion(doc_);
        form.sampleValue = ShowNumberQuestion(this, question);
    }
    const int64_t id = RecordManualEntry(doc_, form);
    // Must come before ResetForm, which clears the sample id that is logged here.
    trace::Dialog(windowTitle(), sampleId_->text(), QStringLiteral("none"),
                  {QStringLiteral("Cancel"), QStringLiteral("Next"), QStringLiteral("Finish")},
                  QStringLiteral("Next"), QStringLiteral("dlg168"),
                  QJsonObject{{"value", value_->text()}, {"id", static_cast<qint64>(id)}});
    // With kNoFreeId neither the count nor the callback moves.
    if (id != CMeasurementStore::kNoFreeId) {
        ++recorded_;
        if (onRecorded_)
            onRecorded_(id);
    }
    ResetForm();
    return true;
}
