// The wizard's correction page, with the container measurement it runs against the meter.
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimerEvent>
#include <QVBoxLayout>

#include "acquisition/ContainerMeasurement.h"
#include "meters/MeasureRequest.h"
#include "view/QtText.h"
#include "setup/SetupPages.h"
#include "setup/model/UserNumbers.h"
#include "setup/model/WizardModel.h"

namespace
{

// A value box keeps the exact value it was given while its text stays as it was written (the
// text shows twelve digits; a default such as 0.691 as a float has more).
constexpr char kShownText[] = "shownText";

// Records the text beside the box's content, which marks the box as unedited for ReadEdited.
// Setting the text directly would make the next Store parse it as user input.
void Show(QLineEdit* box, const QString& text)
{
    box->setText(text);
    box->setProperty(kShownText, text);
}

// Leaves `value` alone while the text is the one last shown. The float 0.691 is really
// 0.69099998474121..., and parsing its twelve shown digits would change it to 0.690999984741.
void ReadEdited(const QLineEdit* box, const std::u16string& decimalMark, double& value)
{
    if (box->text() != box->property(kShownText).toString())
        value = UserNumberOrZero(U(box->text()), decimalMark);
}

} // namespace

CorrectionPageWidget::CorrectionPageWidget(WizardModel& model, Dialogs& dialogs, QWidget* parent)
    : SetupPage(parent), model_(model), dialogs_(dialogs), decimalMark_(UserDecimalMark())
{
    setObjectName(QStringLiteral("dlg133"));
    auto* grid = new QGridLayout(this);
    // Returns the plain QWidget pointer, so callers cast back to the type they have just created.
    auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    grid->addWidget(named(new QLabel(QStringLiteral("Select correction:"), this), "ctl1220"), 0, 0);
    kinds_ = static_cast<QComboBox*>(named(new QComboBox(this), "ctl1009"));
    grid->addWidget(kinds_, 0, 1);
    drift_ = static_cast<QCheckBox*>(
        named(new QCheckBox(QStringLiteral("Apply drift correction:"), this), "ctl1010"));
    fd_ = static_cast<QCheckBox*>(
        named(new QCheckBox(QStringLiteral("Frequency dependent calculation:"), this), "ctl1020"));
    grid->addWidget(drift_, 1, 0, 1, 2);
    grid->addWidget(fd_, 2, 0, 1, 2);
    referenceLabel_ = static_cast<QLabel*>(named(new QLabel(this), "ctl1011"));
    reference_ = static_cast<QLineEdit*>(named(new QLineEdit(this), "ctl1012"));
    grid->addWidget(referenceLabel_, 3, 0);
    grid->addWidget(reference_, 3, 1);
    same_ = static_cast<QCheckBox*>(named(new QCheckBox(this), "ctl1014"));
    grid->addWidget(same_, 4, 0, 1, 2);
    constantLabel_ = static_cast<QLabel*>(named(new QLabel(this), "ctl1013"));
    constant_ = static_cast<QLineEdit*>(named(new QLineEdit(this), "ctl1015"));
    grid->addWidget(constantLabel_, 5, 0);
    grid->addWidget(constant_, 5, 1);
    container_ = static_cast<QCheckBox*>(
        named(new QCheckBox(QStringLiteral("Non-zero container Susceptibility:"), this), "ctl1016"));
    grid->addWidget(container_, 6, 0, 1, 2);
    containerLabel_ = static_cast<QLabel*>(
        named(new QLabel(QStringLiteral("Susceptibility of the container in SI:"), this), "ctl1017"));
    containerValue_ = static_cast<QLineEdit*>(named(new QLineEdit(this), "ctl1018"));
    progress_ = static_cast<QProgressBar*>(named(new QProgressBar(this), "ctl1153"));
    progress_->setRange(0, ContainerMeasurement::kProgressMax);
    progress_->hide();
    measure_ = static_cast<QPushButton*>(named(new QPushButton(QStringLiteral("Measure"), this), "ctl1019"));
    grid->addWidget(containerLabel_, 7, 0);
    grid->addWidget(containerValue_, 7, 1);
    // Shares the cell with the container value; ShowSequence sets the visibility of both as a
    // measurement proceeds.
    grid->addWidget(progress_, 7, 1);
    grid->addWidget(measure_, 7, 2);
    grid->setRowStretch(8, 1);

    // Filling the list from code also emits this signal, and clearing it sends index -1; both are
    // ignored so that only a user's choice reaches the model.
    connect(kinds_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (loading_ || index < 0)
            return;
        model_.correction.Choose(kinds_->itemData(index).toLongLong());
        ShowControls();
    });
    connect(drift_, &QCheckBox::toggled, this, [this](bool on) {
        if (loading_)
            return;
        model_.correction.drift = on;
        emit changed();
    });
    connect(fd_, &QCheckBox::toggled, this, [this](bool on) {
        if (loading_)
            return;
        model_.correction.fd = on;
        emit changed();
    });
    connect(same_, &QCheckBox::toggled, this, [this](bool on) {
        if (loading_)
            return;
        // ShowControls rewrites the text boxes from the model, so numbers typed but not yet stored
        // would be lost without this.
        Store();
        model_.correction.SetSameValue(on);
        ShowControls();
    });
    connect(container_, &QCheckBox::toggled, this, [this](bool on) {
        if (loading_)
            return;
        model_.correction.SetContainer(on);
        ShowControls();
    });
    connect(measure_, &QPushButton::clicked, this, &CorrectionPageWidget::OnMeasure);
}

// Defined here, where ContainerMeasurement is a complete type, as destroying sequence_ requires.
CorrectionPageWidget::~CorrectionPageWidget() = default;

void CorrectionPageWidget::Load()
{
    loading_ = true;
    const CorrectionPage& page = model_.correction;
    kinds_->clear();
    for (int64_t kind : page.kinds)
        kinds_->addItem(Q(page.KindText(kind)), static_cast<qlonglong>(kind));
    // The casts give the stored and the searched data the same type. A kind missing from the list
    // yields -1, which leaves the box without a selection.
    kinds_->setCurrentIndex(kinds_->findData(static_cast<qlonglong>(page.kind)));
    loading_ = false;
    ShowControls();
}

// Copies the model into the controls with loading_ set, so the toggled signals this causes do not
// write back. It clears loading_ at the end, so a caller cannot rely on the flag staying set
// across this call.
void CorrectionPageWidget::ShowControls()
{
    loading_ = true;
    const CorrectionPage& page = model_.correction;
    kinds_->setEnabled(page.listEnabled);
    drift_->setChecked(page.drift);
    drift_->setEnabled(page.driftEnabled);
    fd_->setChecked(page.fd);
    fd_->setEnabled(page.fdEnabled);
    referenceLabel_->setText(Q(page.ReferenceLabel()));
    Show(reference_, Q(UserNumberText(page.reference, decimalMark_)));
    reference_->setEnabled(page.kind != 0);
    // Read-only rather than disabled: a fixed reference value can still be selected and copied.
    reference_->setReadOnly(!page.referenceEditable);
    same_->setText(Q(page.SameValueLabel()));
    same_->setChecked(page.sameValue);
    same_->setEnabled(page.sameValueEnabled);
    constantLabel_->setText(Q(page.ConstantLabel()));
    Show(constant_, Q(UserNumberText(page.constant, decimalMark_)));
    constant_->setEnabled(page.constantEnabled);
    container_->setChecked(page.containerOn);
    container_->setEnabled(page.containerBoxEnabled);
    containerLabel_->setEnabled(page.containerOn && page.containerBoxEnabled);
    containerValue_->setEnabled(page.containerOn && page.containerBoxEnabled);
    // During a measurement the container box and the button follow the sequence's own display, so
    // they are left to ShowSequence.
    if (!sequence_ || sequence_->CurrentStep() == ContainerMeasurement::Step::Idle) {
        Show(containerValue_, Q(UserNumberText(page.container, decimalMark_)));
        measure_->setEnabled(page.MeasureEnabled(model_.MeterChosen()));
    }
    loading_ = false;
}

// Only the three text boxes are read here, since the check boxes and the list write to the model
// as they change.
void CorrectionPageWidget::Store()
{
    CorrectionPage& page = model_.correction;
    ReadEdited(reference_, decimalMark_, page.reference);
    ReadEdited(constant_, decimalMark_, page.constant);
    ReadEdited(containerValue_, decimalMark_, page.container);
}

bool CorrectionPageWidget::MeasurementRunning() const
{
    // A finished sequence is kept, with its value, in the Idle step, so a non-null pointer alone
    // does not mean that one is running.
    return sequence_ && sequence_->CurrentStep() != ContainerMeasurement::Step::Idle;
}

void CorrectionPageWidget::OnMeasure()
{
    // Replacing the sequence now would discard the one still waiting for its reply.
    if (MeasurementRunning())
        return;
    sequence_ = std::make_unique<ContainerMeasurement>(dialogs_, model_.meterInfo().family);
    Follow(static_cast<int>(sequence_->OnMeasureClicked(model_.MeterChosen())));
}

// Carries out the step the sequence asks for, then brings the timer and the display in line with
// its new state. Both a click and a reply end up here.
void CorrectionPageWidget::Follow(int action)
{
    using Action = ContainerMeasurement::Action;
    switch (static_cast<Action>(action)) {
    case Action::ReserveAndMeasure: {
        auto request = sequence_->TakeRequest();
        // The receiver gets the address of a local, so it has to take the request during the emit;
        // a queued connection would be left with a dangling pointer.
        emit reserveAndMeasure(&request);
        break;
    }
    case Action::Measure: {
        auto request = sequence_->TakeRequest();
        emit measure(&request);
        break;
    }
    case Action::Release:
        emit release();
        break;
    case Action::None:
        break;
    }
    // Asked after the signals, because a receiver may already have delivered a reply from inside
    // the emit and moved the sequence on.
    const bool reading = MeasurementRunning();
    // A timer_ of 0 means none is running, which keeps a second one from being started. The 100 ms
    // ticks advance the display while a reading is under way.
    if (reading && timer_ == 0)
        timer_ = startTimer(100);
    if (!reading && timer_ != 0) {
        killTimer(timer_);
        timer_ = 0;
    }
    ShowSequence();
}

void CorrectionPageWidget::OnReply(std::unique_ptr<MeasureRequest> request)
{
    if (!sequence_)
        return;
    // The reading this timer accompanied is over; Follow starts a new one if the sequence goes on
    // to another reading.
    if (timer_ != 0) {
        killTimer(timer_);
        timer_ = 0;
    }
    const ContainerMeasurement::Action action = sequence_->OnReply(std::move(request));
    // The value is taken only once the sequence is back to Idle. It goes to the model directly,
    // not by way of the text box, and so keeps its full precision.
    if (sequence_->HasValue() && !MeasurementRunning())
        model_.correction.container = sequence_->Value().ToDouble();
    Follow(static_cast<int>(action));
}

void CorrectionPageWidget::ShowSequence()
{
    if (!sequence_)
        return;
    const ContainerMeasurement::Display& view = sequence_->View();
    measure_->setText(Q(view.buttonLabel));
    measure_->setEnabled(view.buttonEnabled && model_.correction.MeasureEnabled(model_.MeterChosen()));
    containerValue_->setVisible(view.valueVisible);
    progress_->setVisible(view.progressVisible);
    progress_->setValue(view.progressPos);
    if (!view.valueText.empty() && !MeasurementRunning()) {
        // Going through Show marks the result as unedited, so Store keeps the exact value already
        // in the model.
        Show(containerValue_, Q(view.valueText));
    }
}

void CorrectionPageWidget::timerEvent(QTimerEvent* event)
{
    // After killTimer timer_ is 0, which no live timer has as its id, so a late tick is ignored as
    // well.
    if (event->timerId() != timer_ || !sequence_)
        return;
    sequence_->OnTimer();
    ShowSequence();
}
