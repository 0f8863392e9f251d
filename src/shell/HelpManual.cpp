/*
 * Finds the manual on disk, hands it to the desktop to open, and traces the outcome either way.
 */
#include "shell/HelpManual.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "view/Trace.h"

QString ManualPath()
{
    const QString installed =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/doc/corvane/manual.html");
    // The canonical form takes the ".." out of the path before it is used in a URL.
    if (QFileInfo::exists(installed))
        return QFileInfo(installed).canonicalFilePath();
#ifdef CORVANE_SOURCE_DIR
    const QString source = QStringLiteral(CORVANE_SOURCE_DIR "/docs/manual.html");
    if (QFileInfo::exists(source))
        return source;
#endif
    return QString();
}

bool OpenManual()
{
    const QString path = ManualPath();
    // An empty path ends the test early, so the desktop is not asked.
    const bool opened = !path.isEmpty() && QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    trace::Dialog(QStringLiteral("Help Topics"), path, QStringLiteral("none"), {},
                  opened ? QStringLiteral("opened") : QStringLiteral("missing"), QStringLiteral("help"));
    return opened;
}
