// The disclaimer windows the "Disclaimer" button opens.
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "generator/ui/dark_theme.h"
#include "tests/support/window_test_support.h"

namespace {

QList<QWidget*> disclaimers(const GeneratorWindow& w) {
    return w.root->findChildren<QWidget*>(QStringLiteral("disclaimer_window"),
                                          Qt::FindDirectChildrenOnly);
}

}  // namespace

class DisclaimerWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AssetServer> assets;

  private slots:
    void initTestCase() {
        apply_dark_theme(*qApp);
        assets = std::make_unique<AssetServer>();
    }
    void cleanupTestCase() { assets.reset(); }

    void eachPressOpensAFurtherWindowOwnedByTheMainWindow() {
        auto w = assets->make_window();
        QVERIFY(disclaimers(*w).isEmpty());
        QTest::mouseClick(w->disclaimer_button, Qt::LeftButton);
        QTest::mouseClick(w->disclaimer_button, Qt::LeftButton);
        const QList<QWidget*> opened = disclaimers(*w);
        QCOMPARE(opened.size(), 2);
        for (QWidget* window : opened) {
            QVERIFY(window->isWindow());
            QVERIFY(window->isVisible());
            QCOMPARE(window->parentWidget(), w->root.get());
            QCOMPARE(window->windowTitle(), QStringLiteral("Code of Conduct Disclaimer"));
            QCOMPARE(window->size(), QSize(400, 300));
        }
        // They go with the main window.
        QPointer<QWidget> first = opened[0];
        w.reset();
        QVERIFY(first.isNull());
    }

    void showsTheCodeOfConductAndACloseButton() {
        auto w = assets->make_window();
        w->show_disclaimer();
        QWidget* window = disclaimers(*w).value(0);
        QVERIFY(window != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto* heading = window->findChild<QLabel*>(QStringLiteral("disclaimer_heading"));
        auto* rules = window->findChild<QLabel*>(QStringLiteral("disclaimer_text"));
        auto* close = window->findChild<QPushButton*>(QStringLiteral("close_button"));
        QVERIFY(heading && rules && close);
        QCOMPARE(heading->text(), QStringLiteral("Code of Conduct:"));
        QCOMPARE(rules->text(), QStringLiteral("1. Respect others.\n"
                                               "2. Use appropriate language.\n"
                                               "3. No spamming.\n"
                                               "4. Share knowledge, not personal information.\n"
                                               "5. Be inclusive and welcoming.\n"
                                               "6. Report any issues.\n"
                                               "7. Have fun and enjoy!\n"));
        QCOMPARE(close->text(), QStringLiteral("Close"));
        QCOMPARE(heading->font().family(), QStringLiteral("Helvetica"));
        QCOMPARE(heading->font().pixelSize(), 16);
        QCOMPARE(rules->font().family(), QStringLiteral("Helvetica"));
        QCOMPARE(rules->font().pixelSize(), 12);
        // The default look, not the main buttons' style.
        QVERIFY(close->styleSheet().isEmpty());
        QVERIFY(close->width() != 200);

        // From the top, 10 pixels above and below each, centred.
        QCOMPARE(heading->geometry().top(), 10);
        QCOMPARE(rules->geometry().top(), heading->geometry().bottom() + 1 + 20);
        QCOMPARE(close->geometry().top(), rules->geometry().bottom() + 1 + 20);
        QVERIFY(close->geometry().bottom() + 1 + 10 <= window->height());
        for (QWidget* control : {static_cast<QWidget*>(heading), static_cast<QWidget*>(rules),
                                 static_cast<QWidget*>(close)}) {
            const QRect rect = control->geometry();
            QVERIFY(std::abs(rect.left() + rect.width() / 2 - window->width() / 2) <= 1);
        }
    }

    void closeClosesOnlyItsOwnWindow() {
        auto w = assets->make_window();
        w->show_disclaimer();
        w->show_disclaimer();
        const QList<QWidget*> opened = disclaimers(*w);
        QCOMPARE(opened.size(), 2);
        QPointer<QWidget> closed = opened[0];
        QPointer<QWidget> kept = opened[1];
        QTest::mouseClick(closed->findChild<QPushButton*>(QStringLiteral("close_button")),
                          Qt::LeftButton);
        QTRY_VERIFY(closed.isNull());
        QVERIFY(!kept.isNull());
        QVERIFY(kept->isVisible());
        QVERIFY(w->root->isVisible());
        QCOMPARE(disclaimers(*w).size(), 1);
    }
};

QTEST_MAIN(DisclaimerWindowTest)
#include "disclaimer_window_test.moc"
