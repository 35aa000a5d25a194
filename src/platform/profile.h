#pragma once

#include <QString>
#include <QStringList>

// Where this installation keeps its store: --profile DIR, else the environment
// variable QUENVIX_PROFILE, else the per-user application data folder.
QString resolveProfileDir(const QStringList& arguments);
