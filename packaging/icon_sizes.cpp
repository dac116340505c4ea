// tarnlink-icon-sizes: scales the dialog's icon to the sizes of the desktop's icon theme, so the
// menu entry shows the same picture as the dialog's title bar. Run at build time only.
//   tarnlink-icon-sizes SOURCE.png OUTPUT-DIR NAME SIZE...
// writes OUTPUT-DIR/SIZExSIZE/apps/NAME.png for each SIZE.
#include <QDir>
#include <QImage>
#include <QString>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "Usage: tarnlink-icon-sizes SOURCE.png OUTPUT-DIR NAME SIZE...\n");
    return 2;
  }
  const QImage source(QString::fromLocal8Bit(argv[1]));
  if (source.isNull()) {
    std::fprintf(stderr, "tarnlink-icon-sizes: cannot read %s\n", argv[1]);
    return 1;
  }
  const QString outputDir = QString::fromLocal8Bit(argv[2]);
  const QString name = QString::fromLocal8Bit(argv[3]);
  for (int i = 4; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    // Drawing a small picture larger only blurs it; the theme scales up by itself where needed.
    if (size <= 0 || size > source.width() || size > source.height()) {
      std::fprintf(stderr, "tarnlink-icon-sizes: size %s is not between 1 and the source's %dx%d\n", argv[i],
                   source.width(), source.height());
      return 1;
    }
    const QString dir = QStringLiteral("%1/%2x%2/apps").arg(outputDir).arg(size);
    const QString file = QStringLiteral("%1/%2.png").arg(dir, name);
    const QImage scaled = source.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (!QDir().mkpath(dir) || !scaled.save(file, "PNG")) {
      std::fprintf(stderr, "tarnlink-icon-sizes: cannot write %s\n", qUtf8Printable(file));
      return 1;
    }
  }
  return 0;
}
