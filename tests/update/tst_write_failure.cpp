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
    void reason_comes_first_then_the_file_data() {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("fr");
        QTest::addColumn<QString>("en");
        QTest::newRow("full disk")
            << static_cast<int>(std::errc::no_space_on_device) << "Espace disque insuffisant"
            << "Not enough disk space";
        const QString protected_fr = QStringLiteral(
            "dossier protégé : choisissez un autre dossier ou lancez en "
            "administrateur");
        const QString protected_en =
            QStringLiteral("protected folder: choose another folder or run as administrator");
        QTest::newRow("no right (a folder under Program Files)")
            << static_cast<int>(std::errc::permission_denied) << protected_fr << protected_en;
        QTest::newRow("not permitted")
            << static_cast<int>(std::errc::operation_not_permitted) << protected_fr << protected_en;
    }
    void reason_comes_first_then_the_file() {
        QFETCH(int, error);
        QFETCH(QString, fr);
        QFETCH(QString, en);
        const QString path = QStringLiteral("/jeux/Kalimor Brumelis/www/data/Map001.json");
        const ReasonedFailure failure =
            write_failure(path, std::make_error_code(static_cast<std::errc>(error)));
        const QString file = QStringLiteral(" (... Brumelis/www/data/Map001.json)");
        QCOMPARE(QString::fromUtf8(failure.what()), fr + file);
        QCOMPARE(failure.text(*build_dictionary(QStringLiteral("en"), Json::object())), en + file);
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
