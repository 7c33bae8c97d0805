// The shell stands on top: no file outside app/, tests/ and bench/ includes a header of app/.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

class tst_Layers final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nothingBelowTheShellIncludesIt();
};

void tst_Layers::nothingBelowTheShellIncludesIt()
{
    const QDir root(QStringLiteral(OSTREL_SOURCE_DIR));
    static const QRegularExpression include(QStringLiteral(R"(^\s*#\s*include\s*[<"]app/)"),
                                            QRegularExpression::MultilineOption);
    // Folders above the layers, and the trees that are not sources (build trees lie in the checkout).
    const QStringList skipped{QStringLiteral("app"), QStringLiteral("tests"), QStringLiteral("bench"),
                              QStringLiteral(".git")};
    QStringList offenders;
    int scanned = 0;
    QDirIterator it(root.path(), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = root.relativeFilePath(it.next());
        const QString top = path.section(QLatin1Char('/'), 0, 0);
        if (!path.contains(QLatin1Char('/')) || skipped.contains(top) || top.startsWith(QLatin1String("build")))
            continue;
        QFile file(it.filePath());
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        ++scanned;
        if (include.match(QString::fromUtf8(file.readAll())).hasMatch())
            offenders << path;
    }
    QVERIFY(scanned > 100); // the tree was found
    QVERIFY2(offenders.isEmpty(), qPrintable(QStringLiteral("include app/: ") + offenders.join(QStringLiteral(", "))));
}

QTEST_GUILESS_MAIN(tst_Layers)
#include "tst_Layers.moc"
