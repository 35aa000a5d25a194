/*
 * Points an unset TZ at the system's zone file if that exists, then applies it through tzset.
 */
#include "platform/local_time_zone.h"

#include <QFileInfo>
#include <QtGlobal>

#include <ctime>

void pinLocalTimeZoneLookup() {
#if defined(Q_OS_LINUX)
    if (!qEnvironmentVariableIsSet("TZ") && QFileInfo::exists(QStringLiteral("/etc/localtime"))) {
        qputenv("TZ", ":/etc/localtime");
        tzset();
    }
#endif
}
