#pragma once

#include <QString>
#include <QUuid>

// A random version-4 UUID as lowercase hyphenated text.
inline QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
