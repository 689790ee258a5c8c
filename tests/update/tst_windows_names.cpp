// One rule for the names Windows cannot give, and the two places a server's name lands in the
// game folder judge by it alike: the archive's extraction skips exactly those entries, the
// manifest refuses exactly those members.
#include <QTemporaryDir>
#include <QTest>

#include "support/test_environment.h"
#include "update/archive_extract.h"
#include "update/manifest_path.h"
#include "update/windows_names.h"
#include "zip_fixture.h"

Q_DECLARE_METATYPE(WindowsNameFault)

class TestWindowsNames : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void one_rule_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<WindowsNameFault>("fault");
        const std::pair<const char*, WindowsNameFault> rows[] = {
            {"CON", WindowsNameFault::Device},
            {"nul.txt", WindowsNameFault::Device},
            {"Aux .txt", WindowsNameFault::Device},
            {"prn.tar.gz", WindowsNameFault::Device},
            {"aux. .x", WindowsNameFault::Device},
            {"COM0", WindowsNameFault::Device},
            {"com1.log", WindowsNameFault::Device},
            {"LPT9", WindowsNameFault::Device},
            {"lpt0.txt", WindowsNameFault::Device},
            {"COM\u00B9", WindowsNameFault::Device},
            {"lpt\u00B3.log", WindowsNameFault::Device},
            {"CONIN$", WindowsNameFault::Device},
            {"conout$.txt", WindowsNameFault::Device},
            {"what?.txt", WindowsNameFault::ReservedCharacter},
            {"x<y>|z", WindowsNameFault::ReservedCharacter},
            {"say \"hi\"", WindowsNameFault::ReservedCharacter},
            {"star*", WindowsNameFault::ReservedCharacter},
            {"game.exe:stream", WindowsNameFault::ReservedCharacter},
            {"tab\t.txt", WindowsNameFault::ControlCharacter},
            {"del\x7f", WindowsNameFault::ControlCharacter},
            {"trailing.", WindowsNameFault::TrailingDotOrBlank},
            {"trailing ", WindowsNameFault::TrailingDotOrBlank},
            {"con.", WindowsNameFault::TrailingDotOrBlank},
            {"CONSOLE.txt", WindowsNameFault::None},
            {"con x", WindowsNameFault::None},
            {"COMA", WindowsNameFault::None},
            {"LPT10", WindowsNameFault::None},
            {"COM10.txt", WindowsNameFault::None},
            {"com", WindowsNameFault::None},
            {"nul-x.txt", WindowsNameFault::None},
            {"CONIN", WindowsNameFault::None},
            {"conin$x", WindowsNameFault::None},
            {".x", WindowsNameFault::None},
            {"a..b", WindowsNameFault::None},
            {"données é.txt", WindowsNameFault::None},
            {"[crochets] & {accolades}; a,b", WindowsNameFault::None},
        };
        for (const auto& [name, fault] : rows) {
            QTest::newRow(name) << QString::fromUtf8(name) << fault;
        }
    }
    void one_rule() {
        QFETCH(QString, name);
        QFETCH(WindowsNameFault, fault);
        const bool refused = fault != WindowsNameFault::None;
        QCOMPARE(windows_name_fault(name), fault);
        QCOMPARE(windows_refuses_path(QStringLiteral("data\\") + name + QStringLiteral("/x")),
                 refused);

        bool manifest_refuses = false;
        try {
            member_parts(("data/" + name).toStdString());
        } catch (const std::runtime_error&) {
            manifest_refuses = true;
        }
        QCOMPARE(manifest_refuses, refused);

        const TestEnvironment logged;
        QTemporaryDir dir;
        const QString archive = dir.filePath(QStringLiteral("a.zip"));
        write_zip(archive, {{"ok.txt", "ok"}, {"data/" + name.toUtf8(), "entry"}});
        const QString folder = dir.filePath(QStringLiteral("out"));
        QDir().mkpath(folder);
        ZipArchive(archive).extract_all(folder, [](double) {});
        QCOMPARE(tree_of(folder), refused ? QStringList({"ok.txt"})
                                          : QStringList({"data/", "data/" + name, "ok.txt"}));
    }
};

QTEST_GUILESS_MAIN(TestWindowsNames)
#include "tst_windows_names.moc"
