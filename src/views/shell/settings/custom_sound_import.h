#pragma once

#include <QString>
#include <QStringList>

// Copies a picked sound file into the profile's sound folder as
// "alarm_sound" plus the picked file's extension (kept as written), so the
// alarm survives the original being moved or deleted.
struct CustomSoundImport {
    // Without regard to case.
    static const QStringList& acceptedSuffixes();
    // "Audio files (*.mp3 *.MP3 …)" for the file dialog.
    static QString fileDialogFilter();
    // The Documents folder's "custom_sounds".
    static QString defaultFolder();

    // Empty error on success; path is then the copy's full path.
    struct Result {
        QString path;
        QString error;
    };
    // The source already being the copy (the user picked the stored file
    // again) keeps it as it is instead of deleting it while replacing it.
    static Result importFile(const QString& sourcePath, const QString& folder);
};
