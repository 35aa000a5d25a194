/*
 * Checks the picked file, copies it under a temporary name and only then swaps it for the stored
 * sound; each way out is a Result holding either a path or an error, and one suffix list serves
 * both the check and the dialog filter.
 */
#include "views/shell/settings/custom_sound_import.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

const QStringList& CustomSoundImport::acceptedSuffixes() {
    static const QStringList suffixes{QStringLiteral("mp3"), QStringLiteral("wav"),  QStringLiteral("m4a"),
                                      QStringLiteral("ogg"), QStringLiteral("flac"), QStringLiteral("aac")};
    return suffixes;
}

QString CustomSoundImport::fileDialogFilter() {
    QStringList patterns;
    // Each suffix goes in twice, in lower and in upper case, since pattern matching can be
    // case-sensitive.
    for (const QString& suffix : acceptedSuffixes())
        patterns << QStringLiteral("*.") + suffix << QStringLiteral("*.") + suffix.toUpper();
    return QStringLiteral("Audio files (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QString CustomSoundImport::defaultFolder() {
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath();
    return QDir(documents).filePath(QStringLiteral("custom_sounds"));
}

CustomSoundImport::Result CustomSoundImport::importFile(const QString& sourcePath, const QString& folder) {
    const QFileInfo source(sourcePath);
    if (!source.isFile())
        return {{}, QStringLiteral("the file does not exist")};
    const QString suffix = source.suffix();
    if (!acceptedSuffixes().contains(suffix.toLower()))
        return {{}, QStringLiteral("\"%1\" is not an MP3, WAV, M4A, OGG, FLAC or AAC file").arg(source.fileName())};
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral(".")))
        return {{}, QStringLiteral("cannot create the folder %1").arg(folder)};
    const QString target = dir.filePath(QStringLiteral("alarm_sound.") + suffix);
    const QFileInfo targetInfo(target);
    // Canonical paths resolve links and relative parts, so the same file is recognised however it
    // was reached. They are empty for a missing file, hence the check that the target exists
    // first.
    if (targetInfo.exists() && targetInfo.canonicalFilePath() == source.canonicalFilePath())
        return {target, {}};
    // Copied beside the target first: a failed copy leaves the old sound in place.
    const QString partial = target + QStringLiteral(".part");
    // QFile::copy() and rename() refuse to overwrite, so a partial file left by an interrupted
    // import would block this one; for the same reason the old target is removed below before the
    // rename.
    QFile::remove(partial);
    QFile input(source.absoluteFilePath());
    if (!input.copy(partial))
        return {{}, input.errorString()};
    if (QFile::exists(target) && !QFile::remove(target)) {
        QFile::remove(partial);
        return {{}, QStringLiteral("cannot replace %1").arg(target)};
    }
    QFile copied(partial);
    if (!copied.rename(target)) {
        const QString error = copied.errorString();
        QFile::remove(partial);
        return {{}, error};
    }
    return {target, {}};
}
