#pragma once

// What every program the accessibility tests start has in common: the app's
// own style and accessible roles, English texts, and the pictures its file
// dialog is asked to pick.

#include "views/messenger/messenger_test_helpers.h"
#include "widgets/accessible_roles.h"
#include "widgets/app_style.h"

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTextStream>

namespace a11yprogram {

// Right after the QApplication: the app's style and roles, English; with a
// file dialog to drive, Qt's widget-based one, which it shows where the
// desktop offers none of its own.
inline void prepare(bool drivesFileDialogs) {
    QApplication::setStyle(new AppStyle);
    AccessibleRoles::install();
    if (drivesFileDialogs)
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// A photo to pick ("sunset.jpg") and, when asked for, a file that is no
// picture ("broken.jpg") in `files`; false, said on stderr, when they could
// not be written.
inline bool writePictures(const QTemporaryDir& files, bool withRefusedOne) {
    const auto write = [&files](const char* name, const QByteArray& bytes) {
        QFile file(files.filePath(QString::fromLatin1(name)));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    const bool written = files.isValid() && write("sunset.jpg", MessengerTest::imageBytes({320, 200}, "JPEG")) &&
                         (!withRefusedOne || write("broken.jpg", QByteArray("not a picture at all")));
    if (!written)
        QTextStream(stderr) << "the files to pick could not be written\n";
    return written;
}

}  // namespace a11yprogram
