/*
 * Renders one SVG at nine square sizes, saves each as a PNG in the output folder, and packs six of
 * them into one ICO file. The loop keeps those six encoded images and their sizes in parallel
 * lists, from which the header, directory and image data are then built in memory.
 */
#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QSvgRenderer r(QString::fromLocal8Bit(argv[1]));
    const QString out = QString::fromLocal8Bit(argv[2]);
    QList<QByteArray> icoPngs;
    QList<int> icoSizes;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        r.render(&p);
        p.end();
        img.save(QStringLiteral("%1/quenvix-%2.png").arg(out).arg(size));
        if (size == 16 || size == 24 || size == 32 || size == 48 || size == 64 || size == 256) {
            QByteArray b;
            QBuffer buf(&b);
            buf.open(QIODevice::WriteOnly);
            img.save(&buf, "PNG");
            icoPngs << b;
            icoSizes << size;
        }
    }
    QByteArray ico;
    auto u16 = [&](quint16 v) {
        char c[2];
        qToLittleEndian(v, c);
        ico.append(c, 2);
    };
    auto u32 = [&](quint32 v) {
        char c[4];
        qToLittleEndian(v, c);
        ico.append(c, 4);
    };
    u16(0);
    u16(1);
    u16(icoPngs.size());
    // Image data starts after the 6-byte header and one 16-byte entry per image: 6 + 16 * 6 = 102
    // here.
    quint32 offset = 6 + 16 * icoPngs.size();
    for (int i = 0; i < icoPngs.size(); ++i) {
        const int s = icoSizes[i];
        // Width and height get one byte each, so 256 is stored as 0, which the format reads as
        // 256.
        ico.append(char(s >= 256 ? 0 : s));
        ico.append(char(s >= 256 ? 0 : s));
        ico.append(char(0));
        ico.append(char(0));
        u16(1);
        u16(32);
        u32(icoPngs[i].size());
        u32(offset);
        offset += icoPngs[i].size();
    }
    // Must follow the directory's order, because each offset is the sum of the sizes before it.
    for (auto& b : icoPngs)
        ico += b;
    QFile f(out + "/quenvix.ico");
    f.open(QIODevice::WriteOnly);
    f.write(ico);
}
