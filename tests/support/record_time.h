#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

// The time a test gives the records it builds when their time does not matter
// to it: a fixed instant, so no record reads the wall clock behind the test's back.
inline QDateTime recordTime() { return QDateTime(QDate(2025, 6, 1), QTime(12, 0)); }
