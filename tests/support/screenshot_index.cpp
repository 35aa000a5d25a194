/*
 * Builds an HTML page that shows the PNG files of an output folder as thumbnails, each linking to
 * its own file. write() puts the page head and styles into a text stream, then calls
 * writeSection() for the folder itself and once for each direct sub-folder. Each section sorts its
 * files under headings with workspaceOf(), which tests a name against the prefix table. Nothing is
 * kept between calls, so the page reflects what is on disk when write() runs, and the images have
 * to be saved before it.
 */
#include "support/screenshot_index.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStringList>
#include <QTextStream>

namespace ScreenshotIndex {

namespace {

// One rule of the table: a shot whose name starts with `prefix` goes under `title`. Several rules
// may share a title.
struct Workspace {
    const char* prefix;
    const char* title;
};

// In the order the sheet shows them; the first matching prefix wins.
constexpr Workspace kWorkspaces[] = {
    {"shell-", "Shell"},
    {"theme-", "Shell"},
    {"dialog-", "Shell"},
    {"notice", "Shell"},
    {"security-", "Lock and disguise"},
    {"player-", "Player"},
    {"director-", "Director"},
    {"order-", "Order packs"},
    {"reward-", "Reward packs"},
    {"pack-", "Pack sharing"},
    {"schedules-", "Schedules"},
    {"quests-", "Quests"},
    {"messenger-", "Messenger"},
};

// The text goes into element content and into double-quoted attributes, so quotes must be escaped
// as well as angle brackets and ampersands.
QString escaped(const QString& text) { return text.toHtmlEscaped(); }

// An empty `folder` means `out` itself. A folder without PNGs writes nothing, not even its
// heading.
void writeSection(QTextStream& html, const QDir& out, const QString& folder, const QString& heading) {
    const QDir dir(folder.isEmpty() ? out.path() : out.filePath(folder));
    QStringList shots = dir.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    if (shots.isEmpty())
        return;
    html << "<h1>" << escaped(heading) << "</h1>\n";
    // The headings keep the order of the table, each title once: the four "Shell" rules give one
    // heading. QMap would sort them by alphabet, so it serves only for lookup.
    QStringList order;
    QMap<QString, QStringList> groups;
    for (const Workspace& workspace : kWorkspaces)
        if (!order.contains(QLatin1String(workspace.title)))
            order.append(QLatin1String(workspace.title));
    order.append(QStringLiteral("Other"));
    for (const QString& file : shots)
        groups[workspaceOf(QFileInfo(file).completeBaseName())].append(file);
    for (const QString& title : order) {
        const QStringList files = groups.value(title);
        if (files.isEmpty())
            continue;
        html << "<h2>" << escaped(title) << " <small>(" << files.size() << ")</small></h2>\n<div class=\"sheet\">\n";
        for (const QString& file : files) {
            // Links are relative to index.html, so a file in a sub-folder needs the folder in
            // front, as in "360/notice.png".
            const QString path = folder.isEmpty() ? file : folder + QLatin1Char('/') + file;
            html << "<figure><a href=\"" << escaped(path) << "\"><img loading=\"lazy\" src=\"" << escaped(path)
                 << "\" alt=\"" << escaped(file) << "\"></a><figcaption>" << escaped(QFileInfo(file).completeBaseName())
                 << "</figcaption></figure>\n";
        }
        html << "</div>\n";
    }
}

}  // namespace

QString workspaceOf(const QString& shotName) {
    for (const Workspace& workspace : kWorkspaces)
        if (shotName.startsWith(QLatin1String(workspace.prefix)))
            return QLatin1String(workspace.title);
    return QStringLiteral("Other");
}

bool write(const QDir& out) {
    // An earlier index is replaced whole.
    QFile file(out.filePath(QStringLiteral("index.html")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    QTextStream html(&file);
    html << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Quenvix screenshots</title>\n"
            "<style>body{font-family:sans-serif;background:#1b1b1f;color:#e6e6ea;margin:24px}"
            "h2 small{color:#9a9aa5;font-weight:normal}"
            ".sheet{display:flex;flex-wrap:wrap;gap:16px;align-items:flex-start}"
            "figure{margin:0;background:#26262c;padding:8px;border-radius:8px}"
            "img{display:block;max-width:320px;max-height:420px;border:1px solid #3a3a44}"
            "figcaption{font-size:12px;margin-top:6px;max-width:320px;word-break:break-all}</style></head><body>\n";
    writeSection(html, out, QString(), QStringLiteral("Quenvix screenshots"));
    for (const QString& folder : out.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        writeSection(html, out, folder, QStringLiteral("At ") + folder + QStringLiteral(" px wide"));
    html << "</body></html>\n";
    // The stream buffers its text, so a failed write may show only once it is flushed; the error
    // is read after that.
    html.flush();
    return file.error() == QFile::NoError;
}

}  // namespace ScreenshotIndex
