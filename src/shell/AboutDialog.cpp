/*
 * Builds the about box as a two-column grid in which only the version row uses the columns
 * separately.
 */
#include "shell/AboutDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Corvane"));
    // The layout and the widgets are children of the dialog, so Qt deletes them along with it.
    auto* layout = new QGridLayout(this);
    auto* name = new QLabel(QStringLiteral("Corvane"), this);
    QFont big = name->font();
    // Starts from the label's own font, so the title stays larger than the text around it whatever
    // the default size.
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    name->setFont(big);
    layout->addWidget(name, 0, 0, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Magnetic susceptibility measurement and reporting"), this), 1, 0, 1, 2);
    auto* versionCaption = new QLabel(QStringLiteral("Version:"), this);
    versionCaption->setObjectName(QStringLiteral("versionCaption"));
    auto* version = new QLabel(QStringLiteral(CORVANE_VERSION), this);
    version->setObjectName(QStringLiteral("versionText"));
    layout->addWidget(versionCaption, 2, 0);
    layout->addWidget(version, 2, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons, 3, 0, 1, 2);
}
