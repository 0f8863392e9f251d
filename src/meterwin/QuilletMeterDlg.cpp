/*
 * Shows a meter's state in a tabbed window and turns clicks into model calls and signals. Button
 * handlers change model_ or uart_ and emit a signal where something has to be sent; replies come
 * in through HandleMessage, which updates the same two objects. Render and RenderUart then copy
 * that state to the widgets. ChooseThirdTab swaps the third tab between two pages, and the stored
 * widget pointers of the absent page are null.
 */
#include "meterwin/QuilletMeterDlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "meters/MeasureRequest.h"
#include "runtime/Message.h"
#include "runtime/Messages.h"
#include "view/QtText.h"

namespace
{

// The position links radio i to its character: the click handlers and RenderUart both index this
// array, so its order must match the radios'.
constexpr char16_t kUartSettings[3] = {u'A', u'B', u'C'};

template <class W> W* Named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

CQuilletMeterDlg::CQuilletMeterDlg(int64_t meterId, const QString& title, QWidget* parent)
    : CMeterWindow(meterId, title, parent)
{
    setObjectName(QStringLiteral("dlgQuilletMeter"));
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("tabs"));
    // These two pages must come first, because ChooseThirdTab removes its page by the fixed index
    // 2. The tab widget takes ownership of the pages, which are built without a parent.
    tabs_->addTab(BuildMainPage(), QStringLiteral("Main Interface"));
    tabs_->addTab(BuildInfoPage(), QStringLiteral("Device Info"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    // Connected only now, so that the jump from no tab to tab 0 caused by the first addTab
    // schedules no trace.
    connect(tabs_, &QTabWidget::currentChanged, this, [this] { ScheduleTrace(); });
    ChooseThirdTab();
    Render();
}

QWidget* CQuilletMeterDlg::BuildMainPage()
{
    auto* page = Named(new QWidget, "dlg217");
    display_ = Named(new QLabel(page), "ctl1127");
    display_->setMinimumSize(300, 60);
    display_->setFrameShape(QFrame::Panel);
    display_->setFrameShadow(QFrame::Sunken);
    QFont bold = display_->font();
    bold.setBold(true);
    bold.setPixelSize(30);
    display_->setFont(bold);
    status_ = Named(new QLabel(page), "ctl1116");
    zero_ = Named(new QPushButton(QStringLiteral("Zero"), page), "ctl1123");
    measure_ = Named(new QPushButton(QStringLiteral("Measure"), page), "ctl1019");
    period_ = Named(new QComboBox(page), "ctl1069");
    for (const PeriodChoice& choice : QuilletMeterModel::Periods())
        period_->addItem(Q(choice.text));
    // Set before the signal is connected, so neither the first added item nor this call reaches
    // SelectPeriod. The model starts at the same kDefaultPeriod, which keeps both in step.
    period_->setCurrentIndex(QuilletMeterModel::kDefaultPeriod);
    cgs_ = Named(new QRadioButton(QStringLiteral("CGS"), page), "ctl1122");
    si_ = Named(new QRadioButton(QStringLiteral("SI"), page), "ctl1198");
    auto* units = new QButtonGroup(page);
    units->addButton(cgs_);
    units->addButton(si_);
    // Matches the model's starting unit, where cgs_ is false; setChecked emits no clicked signal,
    // so nothing would carry a different choice to the model.
    si_->setChecked(true);

    auto* layout = new QGridLayout(page);
    layout->addWidget(display_, 0, 0, 1, 4);
    layout->addWidget(status_, 1, 0, 1, 4);
    layout->addWidget(new QLabel(QStringLiteral("  Unit:"), page), 2, 0);
    layout->addWidget(cgs_, 2, 1);
    layout->addWidget(si_, 2, 2);
    layout->addWidget(zero_, 2, 3);
    layout->addWidget(new QLabel(QStringLiteral("Measuring Period: "), page), 3, 0);
    layout->addWidget(period_, 3, 1, 1, 2);
    layout->addWidget(measure_, 3, 3);

    connect(zero_, &QPushButton::clicked, this, [this] { Press(MeasureRequest::kBlank); });
    connect(measure_, &QPushButton::clicked, this, [this] { Press(MeasureRequest::kSusceptibility); });
    // Needs no Render: the combo box already shows the choice, and the model uses it only at the
    // next Press.
    connect(period_, &QComboBox::currentIndexChanged, this,
            [this](int index) { model_.SelectPeriod(index); });
    connect(cgs_, &QRadioButton::clicked, this, [this] {
        model_.SetCgs(true);
        Render();
    });
    connect(si_, &QRadioButton::clicked, this, [this] {
        model_.SetCgs(false);
        Render();
    });
    return page;
}

QWidget* CQuilletMeterDlg::BuildInfoPage()
{
    auto* page = Named(new QWidget, "dlg218");
    infoTitle_ = Named(new QLabel(page), "ctl1133");
    QFont bold = infoTitle_->font();
    bold.setBold(true);
    infoTitle_->setFont(bold);
    infoSerial_ = Named(new QLabel(page), "ctl1137");
    infoSoftware_ = Named(new QLabel(page), "ctl1139");
    infoHardware_ = Named(new QLabel(page), "ctl1138");
    infoLoader_ = Named(new QLabel(page), "ctl1141");
    infoTechnician_ = Named(new QLabel(page), "ctl1143");
    auto* layout = new QVBoxLayout(page);
    for (QLabel* label :
         {infoTitle_, infoSerial_, infoSoftware_, infoHardware_, infoLoader_, infoTechnician_})
        layout->addWidget(label);
    layout->addStretch();
    return page;
}

QWidget* CQuilletMeterDlg::BuildConfigPage()
{
    auto* page = Named(new QWidget, "dlg216");
    const QDate today = QDateTime::currentDateTimeUtc().date();
    const DeviceSettingTexts texts = DeviceSettingTexts::Fresh(today.day(), today.month(), today.year());
    // values, names, labels and configFields_ share one order, and the save handler below relies
    // on it by index, so a change of order has to be made in each of them.
    const std::u16string values[5] = {texts.loaderInfo, texts.model, texts.serialNumber,
                                      texts.hardwareVersion, texts.technician};
    const char* names[5] = {"ctl1187", "ctl1183", "ctl1184", "ctl1185", "ctl1188"};
    const char* labels[5] = {
        "Loader Info:", "Device model:", "Serial number:", "Hardware version:", "Technician name:"};
    auto* layout = new QFormLayout(page);
    for (int i = 0; i < 5; ++i) {
        configFields_[i] = Named(new QLineEdit(Q(values[i]), page), names[i]);
        layout->addRow(QString::fromLatin1(labels[i]), configFields_[i]);
    }
    configFields_[0]->setReadOnly(true);
    configFields_[1]->setReadOnly(true);
    auto* save = Named(new QPushButton(QStringLiteral("Save config."), page), "ctl1189");
    layout->addRow(save);
    connect(save, &QPushButton::clicked, this, [this] {
        PryneConfiguration record;
        record.loaderVersion = U(configFields_[0]->text());
        record.model = U(configFields_[1]->text());
        record.serialNumber = U(configFields_[2]->text());
        record.hardwareVersion = U(configFields_[3]->text());
        record.technician = U(configFields_[4]->text());
        emit configurationSaved(MeterId(), record);
    });
    return page;
}

QWidget* CQuilletMeterDlg::BuildUartPage()
{
    auto* page = Named(new QWidget, "dlg232");
    auto* group = new QGroupBox(QStringLiteral("Device RS232 Port Setting"), page);
    // ctl1122 is also the object name of the CGS radio on the main page, so a search by name has
    // to start from the page.
    const char* names[3] = {"ctl1218", "ctl1122", "ctl1219"};
    auto* radios = new QVBoxLayout(group);
    for (int i = 0; i < 3; ++i) {
        uartRadios_[i] = Named(new QRadioButton(Q(UartSettingText(kUartSettings[i])), group), names[i]);
        radios->addWidget(uartRadios_[i]);
        // A tick is only remembered in uart_; nothing is sent before Update. i is captured by
        // value because the loop variable is gone when the click comes.
        connect(uartRadios_[i], &QRadioButton::clicked, this, [this, i] { uart_.Tick(kUartSettings[i]); });
    }
    uartUpdate_ = Named(new QPushButton(QStringLiteral("Update"), page), "ctl1217");
    uartRefresh_ = Named(new QPushButton(QStringLiteral("Refresh"), page), "ctl1216");
    auto* layout = new QGridLayout(page);
    layout->addWidget(group, 0, 0, 2, 1);
    layout->addWidget(uartUpdate_, 0, 1);
    layout->addWidget(uartRefresh_, 1, 1);
    connect(uartUpdate_, &QPushButton::clicked, this, [this] {
        // The page is locked and redrawn before the signal goes out: a directly connected slot
        // runs inside emit, and locking afterwards would undo an answer it had already delivered
        // through Show.
        const char16_t setting = uart_.Request();
        RenderUart();
        emit uartSettingRequested(MeterId(), true, setting);
    });
    connect(uartRefresh_, &QPushButton::clicked, this, [this] {
        // Called just to lock the page; the returned character is dropped, because the signal
        // below asks for a read and its '0' is a filler.
        uart_.Request();
        RenderUart();
        emit uartSettingRequested(MeterId(), false, u'0');
    });
    return page;
}

void CQuilletMeterDlg::ChooseThirdTab()
{
    const bool config = model_.Tab() == QuilletMeterModel::ThirdTab::DeviceSetting;
    const bool isConfigPage = thirdPage_ && thirdPage_->objectName() == QLatin1String("dlg216");
    // Every meter list brings the description again: a page that is already the right one
    // stays, so what the user is typing into the configuration page is not thrown away.
    if (thirdPage_ && config == isConfigPage)
        return;
    // Removing a page can move the current tab. With the user on tab 2, removal selects another
    // one, and restoring 2 at the end shows the new third page.
    const int current = tabs_->currentIndex();
    if (thirdPage_) {
        tabs_->removeTab(2);
        // removeTab does not delete the page. Deletion waits for the event loop, so code of the
        // old page that is still running can finish.
        thirdPage_->deleteLater();
        thirdPage_ = nullptr;
        for (QLineEdit*& field : configFields_)
            field = nullptr;
        for (QRadioButton*& radio : uartRadios_)
            radio = nullptr;
        // RenderUart takes a null uartUpdate_ to mean that the page is absent.
        uartUpdate_ = uartRefresh_ = nullptr;
    }
    thirdPage_ = config ? BuildConfigPage() : BuildUartPage();
    tabs_->addTab(thirdPage_, Q(QuilletMeterModel::ThirdTabTitle(model_.Tab())));
    tabs_->setCurrentIndex(current);
    // uart_ outlives the page, so a newly built one gets the remembered tick and enabling here.
    RenderUart();
}

void CQuilletMeterDlg::Press(int64_t command)
{
    // A refused press gives no job but changes the status line, so Render runs in both cases.
    if (const auto job = model_.Press(command))
        emit jobRequested(MeterId(), *job);
    Render();
}

void CQuilletMeterDlg::HandleMessage(Message& message)
{
    switch (message.id.As<MeterWindowMsg>()) {
    case MeterWindowMsg::WM_METER_BUSY:
        model_.OnBusy();
        break;
    case MeterWindowMsg::WM_METER_DONE:
        // Without a request in the payload, OnDone takes the error path with message.l as the
        // code.
        model_.OnDone(LowWord(message.w), message.payload.Get<MeasureRequest>(), message.l);
        break;
    case MeterWindowMsg::WM_METER_OWNER:
        model_.OnOwner(message.w == 1);
        break;
    case MeterWindowMsg::WM_SHOW_METER_INFO:
        if (const auto* info = message.payload.Get<structMeterInfo>()) {
            model_.ShowInfo(*info);
            // Has to follow ShowInfo, which decides the value of Tab() that is read here.
            ChooseThirdTab();
        }
        break;
    case MeterWindowMsg::WM_SHOW_UART_SETTING:
        // Without a payload uart_ keeps its state, so a page locked by Update or Refresh stays
        // locked.
        if (const auto* setting = message.payload.Get<PryneUartSetting>())
            uart_.Show(setting->setting);
        break;
    default:
        // WM_CONFIG_WRITTEN: the record goes with the message; the main frame reports.
        return;
    }
    Render();
}

void CQuilletMeterDlg::Render()
{
    display_->setText(Q(model_.DisplayText()));
    status_->setText(Q(model_.StatusText()));
    // Enabling follows ownership and device status, not the busy flag, so a press during a
    // measurement can still arrive and get the busy text. The casts give the braced list the
    // single element type it needs.
    for (QWidget* control :
         {static_cast<QWidget*>(zero_), static_cast<QWidget*>(measure_), static_cast<QWidget*>(period_)})
        control->setEnabled(model_.ControlsEnabled());
    const structMeterInfo& info = model_.Info();
    infoTitle_->setText(Q(info.model));
    infoSerial_->setText(QStringLiteral("Device Serial Number: ") + Q(info.serialNumber));
    infoSoftware_->setText(QStringLiteral("Device Software Version: ") + Q(info.softwareVersion));
    infoHardware_->setText(QStringLiteral("Device Hardware Version: ") + Q(info.hardwareVersion));
    infoLoader_->setText(QStringLiteral("Loader Software Version: ") + Q(info.loaderVersion));
    infoTechnician_->setText(QStringLiteral("Technician Name: ") + Q(info.technician));
    RenderUart();
    ScheduleTrace();
}

void CQuilletMeterDlg::RenderUart()
{
    if (!uartUpdate_)
        return;
    for (int i = 0; i < 3; ++i) {
        uartRadios_[i]->setEnabled(uart_.Enabled());
        // Unticked radios need the group's exclusivity off for a moment.
        uartRadios_[i]->setAutoExclusive(false);
        // With 'B' ticked the radios become off, on, off; with 0 all go off. setChecked emits no
        // clicked signal, so this does not feed back into Tick.
        uartRadios_[i]->setChecked(uart_.Ticked() == kUartSettings[i]);
        uartRadios_[i]->setAutoExclusive(true);
    }
    uartUpdate_->setEnabled(uart_.Enabled());
    uartRefresh_->setEnabled(uart_.Enabled());
}

QJsonObject CQuilletMeterDlg::TraceState() const
{
    QJsonArray tabs;
    for (int i = 0; i < tabs_->count(); ++i)
        tabs.append(tabs_->tabText(i));
    // What the Device Info page shows, beside the description the window holds.
    QJsonArray infoShown;
    for (const QLabel* label :
         {infoTitle_, infoSerial_, infoSoftware_, infoHardware_, infoLoader_, infoTechnician_})
        infoShown.append(label->text());
    const structMeterInfo& info = model_.Info();
    // display, status, infoShown and the tab texts come from the widgets, the other state from the
    // models, so a missed Render shows as a difference between infoShown and deviceInfo. With no
    // radio ticked uartSetting is an empty string, since QChar(0) would put a null character into
    // it.
    return QJsonObject{{"kind", "USB"},
                       {"tab", tabs_->tabText(tabs_->currentIndex())},
                       {"infoShown", infoShown},
                       {"display", display_->text()},
                       {"status", status_->text()},
                       {"enabled", model_.ControlsEnabled()},
                       {"tabs", tabs},
                       {"deviceInfo", QJsonObject{{"model", Q(info.model)},
                                                  {"serialNumber", Q(info.serialNumber)},
                                                  {"softwareVersion", Q(info.softwareVersion)},
                                                  {"hardwareVersion", Q(info.hardwareVersion)},
                                                  {"loaderVersion", Q(info.loaderVersion)},
                                                  {"technician", Q(info.technician)}}},
                       {"uartSetting", uart_.Ticked() ? QString(QChar(uart_.Ticked())) : QString()}};
}
