// What a failed write, or a write that cannot fit, says to the player.
#include <QTemporaryDir>
#include <QTest>
#include <limits>

#include "update/write_failure.h"

class TestWriteFailure : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void free_space_is_judged_on_the_folder_s_volume() {
        QTemporaryDir dir;
        const QString later = dir.filePath(QStringLiteral("not/made/yet"));  // its parent counts
        require_free_space(later, 1);
        try {
            require_free_space(later, std::numeric_limits<qint64>::max());
            QFAIL("no volume holds that much");
        } catch (const std::runtime_error& failure) {
            QVERIFY2(QString::fromUtf8(failure.what())
                         .startsWith(QStringLiteral("Espace disque insuffisant : ")),
                     failure.what());
        }
    }

    // The reason first, in the window's language, then the file, shortened.
    void full_disk_comes_first_then_the_file() {
        const QString path = QStringLiteral("/jeux/Kalimor Brumelis/www/data/Map001.json");
        const ReasonedFailure failure =
            write_failure(path, std::make_error_code(std::errc::no_space_on_device));
        QCOMPARE(QString::fromUtf8(failure.what()),
                 QStringLiteral("Espace disque insuffisant (... Brumelis/www/data/Map001.json)"));
        QCOMPARE(failure.text(*build_dictionary(QStringLiteral("en"), Json::object())),
                 QStringLiteral("Not enough disk space (... Brumelis/www/data/Map001.json)"));
    }

    // Both languages have every reason.
    void reasons_in_both_languages() {
        QStringList fr, en;
        for (const auto& [key, text] : failure_texts(QStringLiteral("fr"))) fr << key;
        for (const auto& [key, text] : failure_texts(QStringLiteral("en"))) en << key;
        QCOMPARE(fr, en);
        QCOMPARE(failure_texts(QStringLiteral("de")), failure_texts(QStringLiteral("fr")));
    }
};

QTEST_GUILESS_MAIN(TestWriteFailure)
#include "tst_write_failure.moc"
