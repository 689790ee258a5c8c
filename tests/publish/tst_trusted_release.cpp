// A release signed by vantrel-publish, served by the local HTTPS server and met by the
// launcher's own update check and install run, with no window: a build with the key acts only
// on a record that is signed, no older than the last it accepted and not expired, and installs
// the base and rollback archives only with the record's digests; a build without a key checks
// as before.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "publish/release_publish.h"
#include "publish/signing_key.h"
#include "published_tree.h"
#include "support/local_launcher.h"
#include "update/https_client.h"
#include "update/install_run.h"
#include "update/record_trust.h"
#include "update/update_check.h"

namespace {

GameTree release_of(const QByteArray& version) {
    GameTree tree;
    tree.files = {{"Game.exe", "#!/bin/sh\necho " + version + "\n"},
                  {"data/monde.txt", "carte " + version + "\n"}};
    tree.executables = {"Game.exe"};
    return tree;
}

QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The publisher's side: releases of one game under one root, signed with one key.
class Publisher {
public:
    explicit Publisher(const QString& base_url) : base_url_(base_url) {
        SigningKey().save(key_file());
    }

    QString root() const { return dir_.filePath(QStringLiteral("root")); }
    QString file(const QString& relative) const { return root() + '/' + relative; }
    QString public_key() const { return SigningKey(key_file()).public_key(); }

    // Publishes `version`, after `previous` when given (which is then offered as the rollback).
    void release(const QString& version, const QString& previous = {}, bool sign = true,
                 const QDateTime& expires = {}) {
        ReleaseOptions release;
        release.game = write_tree(dir_.filePath(version), release_of(version.toUtf8()));
        release.version = version;
        release.out = root();
        release.base_url = base_url_;
        if (!previous.isEmpty()) {
            release.previous = dir_.filePath(previous);
            release.previous_version = previous;
            release.rollback = file(QStringLiteral("jeu/kalimor_%1_complet.zip").arg(previous));
            release.rollback_version = previous;
        }
        if (sign) {
            release.key = key_file();
        }
        release.expires = expires;
        publish_release(release);
    }

private:
    QString key_file() const { return dir_.filePath(QStringLiteral("key.pem")); }

    QTemporaryDir dir_;
    QString base_url_;
};

// A launcher whose update server serves what was published.
class Player : public LocalLauncher {
public:
    // The build's key, as VANTREL_LAUNCHER_PUBLIC_KEY gives it.
    void trust(const Publisher& publisher) {
        test_env.env.launcher_public_key = publisher.public_key();
    }

    // The game of `version` installed, as an earlier install leaves it.
    void installed(const QString& version) {
        TestEnvironment::write(game(QStringLiteral("Game.exe")), "#!/bin/sh\n");
        state.version_locale.set(version);
    }

    void serve(const Publisher& publisher) { serve_tree(server, publisher.root()); }

    UpdateCheckOutcome check() {
        const UpdateCheckOutcome outcome = UpdateCheck(test_env.env, state).run();
        outcome.apply(state, signals, InstallTurns());
        return outcome;
    }

    qint64 accepted() const {
        return RecordTrust(test_env.env.launcher_public_key,
                           accepted_serial_file(test_env.env.data_dir))
            .highest_accepted();
    }

    InstallRun::End install() {
        return InstallRun(test_env.env, state, signals, state.download_target(),
                          [this](const QString& version) { state.version_locale.set(version); })
            .run();
    }
};

// A build with the key and a server with signed releases 1.0.0 and 1.0.1, 1.0.0 offered as
// the rollback.
struct SignedReleases {
    SignedReleases() {
        player.trust(publisher);
        publisher.release(QStringLiteral("1.0.0"));
        publisher.release(QStringLiteral("1.0.1"), QStringLiteral("1.0.0"));
        player.serve(publisher);
    }

    Player player;
    Publisher publisher{player.server.url(QString())};
};

QString refused(const QString& reason) { return QStringLiteral("Mise à jour refusée : ") + reason; }

using Serve = std::function<void(HttpsTestServer&, const Publisher&)>;

}  // namespace

Q_DECLARE_METATYPE(Serve)

class TestTrustedRelease : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { https_global_init(); }

    // What the server serves after a signed 1.0.1: each way the record can fail the trust
    // takes the failure path with its reason, the installed game playable offline, and none
    // of the record is taken.
    void untrusted_record_is_refused_data() {
        QTest::addColumn<Serve>("serve");
        QTest::addColumn<QString>("reason");  // empty: trusted
        QTest::newRow("as published")
            << Serve([](HttpsTestServer&, const Publisher&) {}) << QString();
        QTest::newRow("record changed") << Serve([](HttpsTestServer& server, const Publisher& p) {
            QByteArray record = read_file(p.file(QStringLiteral("maj/version.json")));
            record.replace("1.0.1_complet", "1.0.0_complet");  // the older base archive
            server.on_get("/maj/version.json", test_answers::serve_bytes(record));
        }) << "signature du serveur invalide";
        QTest::newRow("signature 404") << Serve([](HttpsTestServer& server, const Publisher&) {
            server.on_get("/maj/version.json.sig", test_answers::serve_status(404));
        }) << "signature du serveur absente";
        QTest::newRow("signature not base64")
            << Serve([](HttpsTestServer& server, const Publisher&) {
                   server.on_get("/maj/version.json.sig",
                                 test_answers::serve_bytes("<html>not found</html>"));
               })
            << "signature du serveur illisible";
        QTest::newRow("signed by another key") << Serve([](HttpsTestServer& server,
                                                           const Publisher& p) {
            server.on_get("/maj/version.json.sig",
                          test_answers::serve_bytes(
                              SigningKey()
                                  .sign(read_file(p.file(QStringLiteral("maj/version.json"))))
                                  .toLatin1()));
        }) << "signature du serveur invalide";
    }
    void untrusted_record_is_refused() {
        QFETCH(Serve, serve);
        QFETCH(QString, reason);
        SignedReleases releases;
        Player& player = releases.player;
        const Publisher& publisher = releases.publisher;
        serve(player.server, publisher);
        player.installed(QStringLiteral("1.0.0"));

        const UpdateCheckOutcome outcome = player.check();
        if (reason.isEmpty()) {
            QCOMPARE(*outcome.status, QStringLiteral("Mise à jour disponible : 1.0.1"));
            QCOMPARE(*outcome.button, ActionButton::Update);
            QCOMPARE(player.accepted(), qint64{2});
            return;
        }
        QCOMPARE(*outcome.status, refused(reason));
        QCOMPARE(*outcome.button, ActionButton::PlayOffline);
        QVERIFY(!player.state.version_distante.get());
        QVERIFY(!player.state.url_telechargement_actuelle.get());
        QVERIFY(
            player.test_env.log().contains(QStringLiteral("Erreur vérification MAJ: ") + reason));
    }

    // An older signed record served again after a newer one was accepted is refused, however
    // valid its signature; the newer one is taken again.
    void replayed_record_is_refused() {
        Player player;
        Publisher publisher(player.server.url(QString()));
        player.trust(publisher);
        player.installed(QStringLiteral("1.0.0"));
        publisher.release(QStringLiteral("1.0.0"));
        player.serve(publisher);
        QCOMPARE(*player.check().button, ActionButton::Play);
        const QByteArray old_record = read_file(publisher.file(QStringLiteral("maj/version.json")));
        const QByteArray old_signature =
            read_file(publisher.file(QStringLiteral("maj/version.json.sig")));

        publisher.release(QStringLiteral("1.0.1"), QStringLiteral("1.0.0"));
        player.serve(publisher);
        QCOMPARE(*player.check().button, ActionButton::Update);
        QCOMPARE(player.accepted(), qint64{2});

        player.server.on_get("/maj/version.json", test_answers::serve_bytes(old_record));
        player.server.on_get("/maj/version.json.sig", test_answers::serve_bytes(old_signature));
        const UpdateCheckOutcome replayed = player.check();
        QCOMPARE(*replayed.status,
                 refused(QStringLiteral("informations du serveur plus anciennes que les "
                                        "dernières reçues (n° 1 < 2)")));
        QCOMPARE(*replayed.button, ActionButton::PlayOffline);
        QCOMPARE(player.accepted(), qint64{2});
        // Not in the preferences: a file of its own in the data folder.
        QVERIFY(
            QFile::exists(player.test_env.env.data_dir + QStringLiteral("/accepted_serial.json")));

        player.serve(publisher);
        QCOMPARE(*player.check().button, ActionButton::Update);
    }

    // A record whose expiry has passed is refused: the server cannot hold players on a frozen
    // release. Nothing installed: the network-error button, with the reason.
    void expired_record_is_refused() {
        Player player;
        Publisher publisher(player.server.url(QString()));
        player.trust(publisher);
        publisher.release(QStringLiteral("1.0.0"), {}, true,
                          QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC));
        player.serve(publisher);
        const UpdateCheckOutcome outcome = player.check();
        QCOMPARE(
            *outcome.status,
            refused(QStringLiteral("informations du serveur expirées le 2024-03-01T12:00:00Z")));
        QCOMPARE(*outcome.button, ActionButton::Offline);
        QVERIFY(!player.state.url_telechargement_actuelle.get());
    }

    // A build without a key checks as before: an unsigned release is taken, and no signature
    // is asked for.
    void build_without_key_checks_as_before() {
        Player player;
        Publisher publisher(player.server.url(QString()));
        publisher.release(QStringLiteral("1.0.0"), {}, false);
        player.serve(publisher);
        player.installed(QStringLiteral("1.0.0"));
        const UpdateCheckOutcome outcome = player.check();
        QCOMPARE(*outcome.button, ActionButton::Play);
        QCOMPARE(player.server.request_count("/maj/version.json.sig"), 0);
        QVERIFY(!QFile::exists(accepted_serial_file(player.test_env.env.data_dir)));
    }

    // The base and the rollback archives are installed only with the record's digests: a byte
    // flipped, or another valid archive at the address, fails the install before anything is
    // extracted, as a patch's mismatch does.
    void full_archives_are_checked_data() {
        QTest::addColumn<QString>("archive");  // base, rollback
        QTest::addColumn<QString>("damage");   // none, flip, swap
        QTest::newRow("base as published") << "base"
                                           << "none";
        QTest::newRow("base, a byte flipped") << "base"
                                              << "flip";
        QTest::newRow("base, another archive") << "base"
                                               << "swap";
        QTest::newRow("rollback as published") << "rollback"
                                               << "none";
        QTest::newRow("rollback, a byte flipped") << "rollback"
                                                  << "flip";
        QTest::newRow("rollback, another archive") << "rollback"
                                                   << "swap";
    }
    void full_archives_are_checked() {
        QFETCH(QString, archive);
        QFETCH(QString, damage);
        SignedReleases releases;
        Player& player = releases.player;
        const Publisher& publisher = releases.publisher;
        const bool base = archive == QStringLiteral("base");
        if (!base) {
            player.installed(QStringLiteral("1.0.1"));
        }
        player.check();
        if (!base) {  // as the rollback's confirmation sets the target
            player.state.url_telechargement_actuelle.set(player.state.url_rollback.get());
            player.state.version_cible.set(player.state.version_rollback.get());
            player.state.hash_distant.set(std::nullopt);
        }
        const QString relative = base ? QStringLiteral("jeu/kalimor_1.0.1_complet.zip")
                                      : QStringLiteral("jeu/kalimor_1.0.0_complet.zip");
        QByteArray served = read_file(publisher.file(relative));
        if (damage == QStringLiteral("flip")) {
            served[served.size() / 2] = static_cast<char>(served[served.size() / 2] ^ 0x01);
        } else if (damage == QStringLiteral("swap")) {
            // A whole, valid archive of the other release: its CRCs all hold.
            served =
                read_file(publisher.file(base ? QStringLiteral("jeu/kalimor_1.0.0_complet.zip")
                                              : QStringLiteral("jeu/kalimor_1.0.1_complet.zip")));
        }
        player.server.on_get("/" + relative.toStdString(), test_answers::serve_bytes(served));
        const QByteArray game_before = read_file(player.game(QStringLiteral("Game.exe")));

        const InstallRun::End end = player.install();
        const QString of =
            base ? QStringLiteral("du jeu de base") : QStringLiteral("de l'ancienne version");
        if (damage == QStringLiteral("none")) {
            QCOMPARE(end, InstallRun::End::Installed);
            QVERIFY(player.test_env.log().contains(
                QStringLiteral("Intégrité %1 validée avec succès.").arg(of)));
            QCOMPARE(player.state.version_locale.get(),
                     base ? QStringLiteral("1.0.1") : QStringLiteral("1.0.0"));
            return;
        }
        QCOMPARE(end, InstallRun::End::Failed);
        QVERIFY2(player.test_env.log().contains(QStringLiteral("ATTENTION: Hash mismatch!")),
                 qPrintable(player.test_env.log()));
        QVERIFY(!player.test_env.log().contains(QStringLiteral("Extraction de")));
        QCOMPARE(read_file(player.game(QStringLiteral("Game.exe"))), game_before);
    }
};

QTEST_GUILESS_MAIN(TestTrustedRelease)
#include "tst_trusted_release.moc"
