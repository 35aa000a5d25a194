/*
 * Picks the profile folder and makes one given by argument or environment absolute against the
 * working directory.
 */
#include "platform/profile.h"

#include <QDir>
#include <QStandardPaths>

QString resolveProfileDir(const QStringList& arguments) {
    // Argument 0 is the program's name. A --profile in last place has no value and is passed over.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--profile") && i + 1 < arguments.size())
            return QDir(arguments.at(i + 1)).absolutePath();
        if (argument.startsWith(QLatin1String("--profile=")))
            return QDir(argument.mid(10)).absolutePath();
    }
    const QString fromEnvironment = qEnvironmentVariable("QUENVIX_PROFILE");
    if (!fromEnvironment.isEmpty())
        return QDir(fromEnvironment).absolutePath();
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}
