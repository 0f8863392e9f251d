// The table, graph and number format pages (the wizard's and the settings dialogs').
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>
#include <QVBoxLayout>

#include <iterator>

#include "core/TableColumn.h"
#include "core/Vocabulary.h"
#include "runtime/Dialogs.h"
#include "view/QtText.h"
#include "setup/SetupPages.h"
#include "setup/model/NotationPage.h"
#include "setup/model/TablePage.h"

namespace
{

// A colour list with the six graph colours, each with its swatch.
QComboBox* ColourList(QWidget* parent, const QString& name)
{
    // Each entry carries its colour number as item data, and the graph page reads it back from
    // there, so neither the order nor the names of the colours matter to the stored value.
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    for (const GraphColour& colour : kGraphColours) {
        QPixmap swatch(16, 16);
        // Red is in the lowest byte and blue in the third, so 0x0000FF is pure red and 0xFF0000
        // pure blue. Passing the number to QColor whole would swap the two.
        swatch.fill(QColor(colour.rgb & 0xFF, (colour.rgb >> 8) & 0xFF, (colour.rgb >> 16) & 0xFF));
        // An outline of width 15 touches pixels 0 to 15, the edge of the 16-pixel swatch. The
        // temporary painter ends with this statement, before the pixmap is copied into the icon.
        QPainter(&swatch).drawRect(0, 0, 15, 15);
        box->addItem(QIcon(swatch), Q(colour.name), static_cast<uint>(colour.rgb));
    }
    return box;
}

void ShowColour(QComboBox* box, uint32_t rgb)
{
    // A negative index, for a colour that is not in the list, shows the first entry instead of a
    // blank box.
    box->setCurrentIndex(std::max(0, ColourIndex(rgb)));
}

} // namespace

// Edits the caller's column mask and GPS flag in place, so both must outlive the widget. A null
// `gps` means a page without the GPS box, and also selects the object name.
TablePageWidget::TablePageWidget(int64_t& ticked, bool* gps, QWidget* parent)
    : SetupPage(parent), ticked_(ticked), gps_(gps)
{
    setObjectName(gps ? QStringLiteral("dlg156") : QStringLiteral("dlg147"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Data to include in the table of measurements"), this));
    for (const ColumnBox& column : TableColumnBoxes()) {
        auto* box = new QCheckBox(Q(column.text), this);
        box->setObjectName(QStringLiteral("column%1").arg(column.bit));
        const int64_t bit = column.bit;
        // Changes only this box's bit: with 5 ticked, clearing bit 4 leaves 1, and setting bit 2
        // gives 7. There is no loading flag here, so the signal also writes when Load sets the
        // boxes.
        connect(box, &QCheckBox::toggled, this,
                [this, bit](bool on) { ticked_ = on ? ticked_ | bit : ticked_ & ~bit; });
        // Load pairs boxes_ with TableColumnBoxes() by index, so the order of creation must stay
        // the same as the order of that list.
        boxes_.push_back(box);
        layout->addWidget(box);
    }
    if (gps_) {
        // The box's text shows one "&": Qt reads "&&" as a literal ampersand.
        gpsBox_ = new QCheckBox(Q(kGpsBoxText), this);
        gpsBox_->setObjectName(QStringLiteral("columnGps"));
        connect(gpsBox_, &QCheckBox::toggled, this, [this](bool on) { *gps_ = on; });
        layout->addWidget(gpsBox_);
    }
    layout->addStretch();
}

void TablePageWidget::Load()
{
    // Setting the boxes fires their toggled signals, which write to ticked_. The loop therefore
    // tests a copy, and putting it back afterwards leaves the mask as it was, including bits that
    // have no box.
    const int64_t ticked = ticked_;
    for (size_t i = 0; i < boxes_.size(); ++i)
        boxes_[i]->setChecked((ticked & TableColumnBoxes()[i].bit) != 0);
    ticked_ = ticked;
    // The signal this may cause writes the same flag back, so nothing needs restoring.
    if (gpsBox_)
        gpsBox_->setChecked(*gps_);
}

GraphPageWidget::GraphPageWidget(GraphPage& graph, QWidget* parent) : SetupPage(parent), graph_(graph)
{
    setObjectName(QStringLiteral("dlg136"));
    auto* layout = new QVBoxLayout(this);
    twoD_ = new QCheckBox(QStringLiteral("View 2D Graph in the report:"), this);
    twoD_->setObjectName(QStringLiteral("graph2d"));
    auto* twoDForm = new QFormLayout;
    // The names, the labels, the targets further down and the values in Load are matched by
    // position; a colour added or moved in one has to be added or moved in all.
    const char* twoDNames[] = {"graphBackground", "graphAxis", "graphPlot"};
    const char* twoDLabels[] = {
        "Select background color:", "Select axis and text color:", "Select plot color:"};
    for (int i = 0; i < 3; ++i) {
        twoDColours_.push_back(ColourList(this, QString::fromLatin1(twoDNames[i])));
        twoDForm->addRow(QString::fromLatin1(twoDLabels[i]), twoDColours_.back());
    }
    grid_ = new QCheckBox(QStringLiteral("View Grid in the report:"), this);
    grid_->setObjectName(QStringLiteral("graphGrid"));
    auto* gridForm = new QFormLayout;
    const char* gridNames[] = {"gridBackground", "gridAxis", "gridLowest", "gridHighest"};
    const char* gridLabels[] = {
        "Select background color:", "Select axis and text color:", "Select color of the lowest measurement:",
        "Select color of the highest measurement:"};
    for (int i = 0; i < 4; ++i) {
        gridColours_.push_back(ColourList(this, QString::fromLatin1(gridNames[i])));
        gridForm->addRow(QString::fromLatin1(gridLabels[i]), gridColours_.back());
    }
    layout->addWidget(twoD_);
    layout->addLayout(twoDForm);
    layout->addWidget(grid_);
    layout->addLayout(gridForm);
    layout->addStretch();

    // The model decides what a tick does, and Load then redraws the whole page from it, which also
    // enables or disables the colour lists. The flag stops the signals from that redraw from
    // coming back here.
    connect(twoD_, &QCheckBox::toggled, this, [this](bool on) {
        if (!loading_) {
            graph_.TickTwoD(on);
            Load();
        }
    });
    connect(grid_, &QCheckBox::toggled, this, [this](bool on) {
        if (!loading_) {
            graph_.TickGrid(on);
            Load();
        }
    });
    // The slots copy these pointers, so the local array may go away, but they point into graph_,
    // which must outlive the widget.
    uint32_t* twoDTargets[] = {&graph_.twoDBackground, &graph_.twoDAxis, &graph_.twoDPlot};
    for (int i = 0; i < 3; ++i)
        connect(twoDColours_[static_cast<size_t>(i)], &QComboBox::currentIndexChanged, this,
                [this, target = twoDTargets[i], box = twoDColours_[static_cast<size_t>(i)]] {
                    // Showing a colour from code must not write to the model: a colour outside the
                    // list would be replaced by the first entry that ShowColour falls back to.
                    if (!loading_)
                        *target = box->currentData().toUInt();
                });
    uint32_t* gridTargets[] = {&graph_.gridBackground, &graph_.gridAxis, &graph_.gridLowest,
                               &graph_.gridHighest};
    for (int i = 0; i < 4; ++i)
        connect(gridColours_[static_cast<size_t>(i)], &QComboBox::currentIndexChanged, this,
                [this, target = gridTargets[i], box = gridColours_[static_cast<size_t>(i)]] {
                    if (!loading_)
                        *target = box->currentData().toUInt();
                });
}

void GraphPageWidget::Load()
{
    // Every signal caused below sees this flag and leaves the model alone.
    loading_ = true;
    twoD_->setEnabled(graph_.twoDEnabled);
    grid_->setEnabled(graph_.gridEnabled);
    twoD_->setChecked(graph_.twoD);
    grid_->setChecked(graph_.grid);
    const uint32_t twoDValues[] = {graph_.twoDBackground, graph_.twoDAxis, graph_.twoDPlot};
    for (size_t i = 0; i < twoDColours_.size(); ++i) {
        ShowColour(twoDColours_[i], twoDValues[i]);
        // The colours can be changed only while their view is ticked; their values are kept either
        // way.
        twoDColours_[i]->setEnabled(graph_.twoD);
    }
    const uint32_t gridValues[] = {graph_.gridBackground, graph_.gridAxis, graph_.gridLowest,
                                   graph_.gridHighest};
    for (size_t i = 0; i < gridColours_.size(); ++i) {
        ShowColour(gridColours_[i], gridValues[i]);
        gridColours_[i]->setEnabled(graph_.grid);
    }
    loading_ = false;
}

// One page for two uses: with `settings` the physical characteristic is fixed and shown as text,
// without it the user picks one. Both edit `values` in place, so it must outlive the widget.
NotationPageWidget::NotationPageWidget(NotationValues& values, Dialogs& dialogs, bool settings,
                                       QWidget* parent)
    : SetupPage(parent), values_(values), dialogs_(dialogs), settings_(settings)
{
    setObjectName(settings ? QStringLiteral("dlg214") : QStringLiteral("dlg213"));
    auto* layout = new QVBoxLayout(this);
    auto* format = new QGroupBox(QStringLiteral("Number format"), this);
    auto* formatLayout = new QFormLayout(format);
    scientific_ = new QRadioButton(QStringLiteral("Scientific"), format);
    scientific_->setObjectName(QStringLiteral("styleScientific"));
    engineering_ = new QRadioButton(QStringLiteral("Engineering"), format);
    engineering_->setObjectName(QStringLiteral("styleEngineering"));
    fixed_ = new QRadioButton(QStringLiteral("Fixed exponent"), format);
    fixed_->setObjectName(QStringLiteral("styleFixed"));
    formatLayout->addRow(scientific_);
    formatLayout->addRow(engineering_);
    formatLayout->addRow(fixed_);
    exponent_ = new QLineEdit(format);
    exponent_->setObjectName(QStringLiteral("exponent"));
    formatLayout->addRow(QStringLiteral("Exponent value:"), exponent_);
    digits_ = new QComboBox(format);
    digits_->setObjectName(QStringLiteral("digits"));
    // Each entry's index equals its number of digits, so the index is stored and restored without
    // any conversion.
    for (int d = 0; d <= 9; ++d)
        digits_->addItem(QString::number(d));
    formatLayout->addRow(settings ? QStringLiteral("Digits after decimal mark:")
                                  : QStringLiteral("Digits after decimal point:"),
                         digits_);
    layout->addWidget(format);

    auto* units = new QGroupBox(QStringLiteral("Unit selection"), this);
    auto* unitLayout = new QFormLayout(units);
    quantities_ = new QComboBox(units);
    quantities_->setObjectName(QStringLiteral("quantity"));
    quantityLabel_ = new QLabel(QStringLiteral("Physical characteristic:"), units);
    unitLayout->addRow(quantityLabel_, quantities_);
    units_ = new QComboBox(units);
    units_->setObjectName(QStringLiteral("unit"));
    unitLayout->addRow(QStringLiteral("Unit:"), units_);
    unitLine_ = new QLabel(units);
    unitLine_->setObjectName(QStringLiteral("unitLine"));
    unitLayout->addRow(unitLine_);
    layout->addWidget(units);
    layout->addStretch();

    // Stores 1 for scientific, 0 for engineering and 2 for fixed, and lets the exponent be edited
    // only for fixed.
    auto style = [this](int64_t s) {
        if (loading_)
            return;
        values_.style = s;
        exponent_->setEnabled(s == 2);
    };
    // Changing the choice fires two signals, one for the button going off and one for the button
    // going on. From scientific to fixed, the off signal is ignored here and the fixed button's
    // slot stores 2.
    connect(scientific_, &QRadioButton::toggled, this, [style](bool on) {
        if (on)
            style(1);
    });
    connect(engineering_, &QRadioButton::toggled, this, [style](bool on) {
        if (on)
            style(0);
    });
    connect(fixed_, &QRadioButton::toggled, this, [style](bool on) {
        if (on)
            style(2);
    });
    // Runs on every keystroke. Text that is not a whole number counts as 0, so typing -3 stores 0
    // after the minus sign and -3 after the digit.
    connect(exponent_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!loading_)
            values_.exponent = text.trimmed().toLongLong();
    });
    connect(digits_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!loading_ && index >= 0)
            values_.digits = index;
    });
    connect(quantities_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (loading_ || index < 0)
            return;
        // The list of units for a characteristic must not be empty, since its front element is
        // taken next.
        values_.quantity = quantities_->itemData(index).toLongLong();
        // A new characteristic takes its first unit.
        SetUnit(values_.units, values_.quantity, UnitsOfQuantity(values_.quantity).front());
        // Rebuilds the unit list with loading_ set, so the unit slot does not run and no unit
        // warning follows a change of characteristic.
        FillUnits();
    });
    connect(units_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (loading_ || index < 0)
            return;
        const int64_t unit = units_->itemData(index).toLongLong();
        SetUnit(values_.units, values_.quantity, unit);
        unitLine_->setText(Q(UnitLine(values_.quantity, unit)));
        // Comes last, when the unit is already stored and shown. Filling the list from code does
        // not get this far, because loading_ is set then.
        UnitWarning(dialogs_, meterFamily_, unit);
    });
}

void NotationPageWidget::Load()
{
    loading_ = true;
    // Just one of these three conditions holds, and checking that button releases the others,
    // because radio buttons with the same parent exclude each other. Any style other than 1 or 2
    // appears as engineering.
    scientific_->setChecked(values_.style == 1);
    fixed_->setChecked(values_.style == 2);
    engineering_->setChecked(values_.style != 1 && values_.style != 2);
    exponent_->setText(QString::number(values_.exponent));
    exponent_->setEnabled(values_.style == 2);
    // A count outside 0 to 9 is shown as 0 but not changed in the values: a stored 12 selects the
    // first entry and stays 12 until the user picks another.
    digits_->setCurrentIndex(values_.digits >= 0 && values_.digits <= 9 ? static_cast<int>(values_.digits)
                                                                        : 0);
    quantities_->clear();
    if (settings_) {
        // The physical quantity of an existing report cannot change.
        quantities_->addItem(Q(QuantityText(values_.quantity)), static_cast<qlonglong>(values_.quantity));
        quantities_->setEnabled(false);
        quantityLabel_->setText(QStringLiteral("%1 %2").arg(QStringLiteral("Physical characteristic:"),
                                                            Q(QuantityText(values_.quantity))));
    } else {
        for (int64_t q : QuantitiesOffered(meterFamily_))
            quantities_->addItem(Q(QuantityText(q)), static_cast<qlonglong>(q));
    }
    // findData gives -1 for a characteristic that is not offered, and the list then falls back to
    // its first entry.
    quantities_->setCurrentIndex(
        std::max(0, quantities_->findData(static_cast<qlonglong>(values_.quantity))));
    // Cleared before the call because FillUnits sets and clears the flag itself.
    loading_ = false;
    FillUnits();
}

// Rebuilds the units for the current characteristic and selects the one stored for it. Both Load
// and a change of characteristic use it, after values_.quantity has its final value.
void NotationPageWidget::FillUnits()
{
    loading_ = true;
    units_->clear();
    for (int64_t unit : UnitsOfQuantity(values_.quantity))
        units_->addItem(Q(UnitItemText(unit)), static_cast<qlonglong>(unit));
    // Read from the stored values, since the box has just been cleared and refilled and its
    // selection says nothing about the user's choice.
    const int64_t unit = UnitOf(values_.units, values_.quantity);
    units_->setCurrentIndex(std::max(0, units_->findData(static_cast<qlonglong>(unit))));
    unitLine_->setText(Q(UnitLine(values_.quantity, unit)));
    loading_ = false;
}
