#include "platform/font_database_warm_up.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>

FontDatabaseWarmUp::FontDatabaseWarmUp() {
    // The application font is resolved here, on the UI thread, so the
    // platform's font database exists before the thread first asks for it.
    // The thread makes a font of its own from plain values: a QFont shared
    // with the UI thread's widgets would have its engines cached from two
    // threads at once.
    const QFont applicationFont = QGuiApplication::font();
    const QString family = applicationFont.family();
    const qreal pointSize = applicationFont.pointSizeF();
    const int pixelSize = applicationFont.pixelSize();
    _thread = std::thread([family, pointSize, pixelSize] {
        const QStringList families = QFontDatabase::families();
        Q_UNUSED(families);
        QFont font(family);
        if (pixelSize > 0)
            font.setPixelSize(pixelSize);
        else if (pointSize > 0)
            font.setPointSizeF(pointSize);
        const QFontMetrics metrics(font);
        Q_UNUSED(metrics.horizontalAdvance(QStringLiteral("Quenvix")));
    });
}

FontDatabaseWarmUp::~FontDatabaseWarmUp() { wait(); }

void FontDatabaseWarmUp::wait() {
    if (_thread.joinable())
        _thread.join();
}
