// The choice dialog: geometry, button colours, centring, result on click and on Escape.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "ui/custom_dialog.h"

namespace {
QList<QPushButton*> buttons_of(const CustomDialog& dialog) {
    return dialog.findChildren<QPushButton*>();
}
}  // namespace

class TestCustomDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void button_row_data() {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<int>>("xs");
        QTest::newRow("one") << QStringList{"OK"} << QList<int>{175};
        QTest::newRow("two") << QStringList{"Oui", "Non"} << QList<int>{115, 235};
        QTest::newRow("three") << QStringList{"Quitter", "Réduire", "Retour"}
                               << QList<int>{55, 175, 295};
        QTest::newRow("none") << QStringList{} << QList<int>{};
    }
    void button_row() {
        QFETCH(QStringList, texts);
        QFETCH(QList<int>, xs);
        CustomDialog dialog(nullptr, QStringLiteral("Titre"), QStringLiteral("Message"), texts);
        const QList<QPushButton*> buttons = buttons_of(dialog);
        QCOMPARE(buttons.size(), xs.size());
        for (qsizetype i = 0; i < buttons.size(); ++i) {
            QCOMPARE(buttons[i]->text(), texts[i]);
            QCOMPARE(buttons[i]->geometry(), QRect(xs[i], 160, 100, 35));
        }
        QCOMPARE(dialog.size(), QSize(450, 220));
    }

    void row_start_goes_negative_past_three() { QCOMPARE(button_row_start(4), -5); }

    void button_colours_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("color");
        QTest::addColumn<QString>("hover");
        for (const char* red : {"Oui", "Quitter", "Pause", "Yes", "Quit"}) {
            QTest::newRow(red) << red << "#C0392B"
                               << "#E74C3C";
        }
        for (const char* grey : {"Annuler", "Retour", "Cancel", "Return"}) {
            QTest::newRow(grey) << grey << "#555555"
                                << "#777777";
        }
        for (const char* other : {"Non", "OK", "Réduire", "Minimize", "oui"}) {
            QTest::newRow(other) << other << "#333333"
                                 << "#555555";
        }
    }
    void button_colours() {
        QFETCH(QString, text);
        QFETCH(QString, color);
        QFETCH(QString, hover);
        CustomDialog dialog(nullptr, {}, {}, {text});
        QCOMPARE(buttons_of(dialog).constFirst()->styleSheet(),
                 QStringLiteral("QPushButton { background-color: ") + color +
                     QStringLiteral("; color: white; border-radius: 8px; font-weight: bold; "
                                    "border: none; } QPushButton:hover { background-color: ") +
                     hover + QStringLiteral("; }"));
    }

    void centring_data() {
        QTest::addColumn<QRect>("parent");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("main window") << QRect(100, 100, 970, 670) << QPoint(360, 325);
        QTest::newRow("narrower than the dialog") << QRect(100, 100, 449, 219) << QPoint(99, 99);
    }
    void centring() {
        QFETCH(QRect, parent);
        QFETCH(QPoint, expected);
        QWidget owner(nullptr, Qt::FramelessWindowHint);
        owner.setGeometry(parent);
        CustomDialog dialog(&owner, {}, {}, {QStringLiteral("OK")});
        QCOMPARE(dialog.pos(), expected);
    }

    void texts_and_box() {
        CustomDialog dialog(nullptr, QStringLiteral("Quitter"), QStringLiteral("Vraiment ?"), {});
        const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
        QCOMPARE(labels.size(), 2);
        QCOMPARE(labels[0]->text(), QStringLiteral("Quitter"));
        QCOMPARE(labels[0]->geometry(), QRect(20, 20, 410, 30));
        QCOMPARE(labels[1]->text(), QStringLiteral("Vraiment ?"));
        QCOMPARE(labels[1]->geometry(), QRect(20, 60, 410, 80));
        QVERIFY(labels[1]->wordWrap());
        // The message may carry a server's version: as text, never as markup.
        QCOMPARE(labels[0]->textFormat(), Qt::PlainText);
        QCOMPARE(labels[1]->textFormat(), Qt::PlainText);
        QVERIFY(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(dialog.testAttribute(Qt::WA_TranslucentBackground));
    }

    void click_gives_the_text() {
        CustomDialog dialog(nullptr, {}, {}, {QStringLiteral("Pause"), QStringLiteral("Annuler")});
        QTimer::singleShot(0, [] {
            auto* modal = QApplication::activeModalWidget();
            QVERIFY(modal != nullptr);
            for (QPushButton* button : modal->findChildren<QPushButton*>()) {
                if (button->text() == QStringLiteral("Annuler")) {
                    QTest::mouseClick(button, Qt::LeftButton);
                }
            }
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QCOMPARE(dialog.result, std::optional<QString>(QStringLiteral("Annuler")));
    }

    void escape_leaves_no_result() {
        CustomDialog dialog(nullptr, {}, {}, {});
        QTimer::singleShot(
            0, [] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape); });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QVERIFY(!dialog.result.has_value());
    }
};

QTEST_MAIN(TestCustomDialog)
#include "tst_custom_dialog.moc"
