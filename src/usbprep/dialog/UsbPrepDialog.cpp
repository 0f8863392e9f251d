/*
 * Builds the utility's window and turns the calls of UsbPrep's flows into list lines, button
 * states and modal message boxes. Button clicks go to prep_, which calls back into this same
 * object through UsbPrepUi. The widgets must therefore exist before prep_ is used. Message boxes
 * block, so a flow goes on only after the user has answered.
 */
#include "usbprep/dialog/UsbPrepDialog.h"

#include "usbprep/Texts.h"

#include <QAction>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

namespace usbprep
{

namespace
{

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

QPushButton* Button(const char* text, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(QString::fromUtf8(name));
    // Buttons in a QDialog are auto-default, so a focused one would take over Enter; switching
    // this off leaves Enter to the explicit default, OK.
    button->setAutoDefault(false);
    return button;
}

} // namespace

UsbPrepDialog::UsbPrepDialog(UsbPrepOptions options, CommandRunner& runner, QWidget* parent) : QDialog(parent)
{
    setObjectName("dlg102");
    setWindowTitle(QString::fromUtf8(texts::kCaption));

    list_ = new QListWidget(this);
    list_->setObjectName("ctl1008");
    auto* refresh = Button("Refresh Driver List", "ctl1002", this);
    remove_ = Button("Remove Driver", "ctl1009", this);
    install_ = Button("Install latest driver", "ctl1011", this);
    auto* browse = Button("Browse...", "ctl1001", this);
    auto* ok = Button("OK", "ctlIDOK", this);
    ok->setDefault(true);
    searchPath_ = new QLineEdit(this);
    searchPath_->setObjectName("ctl1012");
    searchPath_->setReadOnly(true);

    auto* layout = new QGridLayout(this);
    // The list spans rows 0 to 4 of the left column, beside the four buttons in rows 0 to 3.
    layout->addWidget(list_, 0, 0, 5, 1);
    layout->addWidget(refresh, 0, 1);
    layout->addWidget(remove_, 1, 1);
    layout->addWidget(install_, 2, 1);
    layout->addWidget(browse, 3, 1);
    layout->addWidget(new QLabel("Current search path:", this), 5, 0, 1, 2);
    layout->addWidget(searchPath_, 6, 0);
    layout->addWidget(ok, 6, 1);
    resize(620, 300);

    // Linux windows have no system menu of their own: the about item sits in the context menu.
    auto* about = new QAction(QString::fromUtf8(texts::kAboutItem), this);
    connect(about, &QAction::triggered, this, &UsbPrepDialog::ShowAbout);
    addAction(about);
    // With this policy Qt builds the context menu from the window's own actions, so addAction is
    // all the about item needs.
    setContextMenuPolicy(Qt::ActionsContextMenu);

    // Created after the widgets, since its callbacks use list_, remove_ and install_ unchecked.
    // The lambdas read prep_ at the click, not now.
    prep_ = std::make_unique<UsbPrep>(std::move(options), *this, runner);
    connect(refresh, &QPushButton::clicked, this, [this] { prep_->Refresh(); });
    connect(remove_, &QPushButton::clicked, this, [this] { prep_->RemoveDriverButton(); });
    connect(install_, &QPushButton::clicked, this, [this] { prep_->InstallLatestButton(); });
    connect(browse, &QPushButton::clicked, this, &UsbPrepDialog::Browse);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Matches a state in which nothing has been detected; the first Refresh sets both buttons from
    // the rules found.
    remove_->hide();
    install_->setEnabled(false);
    UpdateSearchPath();
}

void UsbPrepDialog::ClearList()
{
    list_->clear();
}

void UsbPrepDialog::AddListLine(const std::string& line)
{
    list_->addItem(Q(line));
}

void UsbPrepDialog::ShowMessage(const std::string& caption, const std::string& text)
{
    const auto icon = caption == texts::kErrorCaption     ? QMessageBox::Critical
                      : caption == texts::kWarningCaption ? QMessageBox::Warning
                                                          : QMessageBox::Information;
    // During Start the window is not shown yet, so the box gets no parent and stands on its own.
    QMessageBox box(icon, Q(caption), Q(text), QMessageBox::Ok, isVisible() ? this : nullptr);
    box.exec();
}

// Offers Yes and No or OK and Cancel, and answers true only for the first of the pair; any other
// outcome counts as a refusal.
bool UsbPrepDialog::Ask(const std::string& caption, const std::string& text, Buttons buttons)
{
    const auto yes = buttons == Buttons::YesNo ? QMessageBox::Yes : QMessageBox::Ok;
    const auto no = buttons == Buttons::YesNo ? QMessageBox::No : QMessageBox::Cancel;
    QMessageBox box(QMessageBox::Question, Q(caption), Q(text), yes | no, isVisible() ? this : nullptr);
    return box.exec() == yes;
}

void UsbPrepDialog::SetRemoveShown(bool shown)
{
    remove_->setVisible(shown);
}

void UsbPrepDialog::SetInstallEnabled(bool enabled)
{
    install_->setEnabled(enabled);
}

// The field does not follow the root by itself: this has to be called after each change of root,
// as the constructor and Browse do.
void UsbPrepDialog::UpdateSearchPath()
{
    searchPath_->setText(Q(prep_->SearchPathText()));
}

void UsbPrepDialog::Browse()
{
    const QString dir = QFileDialog::getExistingDirectory(this, QString::fromUtf8(texts::kFindInstaller),
                                                          Q(prep_->root().string()));
    // A cancelled chooser returns an empty string, and the current root stays.
    if (dir.isEmpty())
        return;
    // UseRoot reports a refusal and refreshes the list itself, so only the path field is left to
    // update.
    if (prep_->UseRoot(dir.toStdString()))
        UpdateSearchPath();
}

void UsbPrepDialog::ShowAbout()
{
    QMessageBox::about(this, QString::fromUtf8(texts::kAboutCaption),
                       QString::fromUtf8(texts::kAboutVersion));
}

} // namespace usbprep
