#include "common/ui/logo_header.h"

#include <QApplication>
#include <QBuffer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

#include "tests/support/https_server.h"
#include "tests/support/stdout_capture.h"

namespace {

std::string png_of_size(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(65, 88, 208));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// A window built the way both programs build theirs: one column, no spacing of its own,
// with a first control already in it.
struct Window {
    QWidget widget;
    QVBoxLayout* column = new QVBoxLayout(&widget);
    QPushButton* first = new QPushButton(QStringLiteral("First control"));

    Window() {
        widget.resize(400, 580);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(first, 0, Qt::AlignHCenter);
        column->addStretch(1);
    }
};

}  // namespace

class LogoHeaderTest : public QObject {
    Q_OBJECT

    std::unique_ptr<HttpsTestServer> server;

    HttpOptions trusted() const {
        HttpOptions options;
        options.ca_file = server->ca_file();
        return options;
    }

  private slots:
    void initTestCase() {
        server = std::make_unique<HttpsTestServer>();
        server->put("/Pernwick/Morvishware-Logo/main/MorvishwareLogo.png", png_of_size(640, 200));
    }

    void cleanupTestCase() { server.reset(); }

    void headerShowsTheImageLeftOfTheName() {
        Window window;
        const std::string url = server->url("/Pernwick/Morvishware-Logo/main/MorvishwareLogo.png");
        LogoHeader* header = nullptr;
        std::string output;
        {
            StdoutCapture out;
            header = create_label_with_image(&window.widget, QStringLiteral("Brindlock"), url,
                                             QColor(look::accent), trusted());
            output = out.text();
        }
        QVERIFY(header != nullptr);
        QCOMPARE(output, std::string());
        QCOMPARE(header->parentWidget(), &window.widget);
        QCOMPARE(window.widget.findChild<LogoHeader*>(QStringLiteral("logo_header")), header);

        QLabel* image = header->findChild<QLabel*>(QStringLiteral("logo_image"));
        QLabel* text = header->findChild<QLabel*>(QStringLiteral("logo_text"));
        QCOMPARE(image, header->image_label());
        QCOMPARE(text, header->text_label());
        QCOMPARE(image->pixmap().size(), QSize(85, 85));
        QCOMPARE(image->pixmap().toImage().pixelColor(42, 42), QColor(65, 88, 208));
        QCOMPARE(text->text(), QStringLiteral("Brindlock"));

        window.widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window.widget));
        text->ensurePolished();
        QCOMPARE(text->font().family(), QStringLiteral("Helvetica"));
        QCOMPARE(text->font().pointSize(), 25);
        QVERIFY(text->font().bold());
        QCOMPARE(text->palette().color(text->foregroundRole()), QColor("#993cda"));

        // Image to the left of the name, both on one line.
        QVERIFY(image->geometry().right() < text->geometry().left());
        QVERIFY(image->geometry().center().y() - text->geometry().center().y() <= 1);

        // First in the column: 30 px above it, centred, the former first control right below.
        const QRect placed = header->geometry();
        QCOMPARE(placed.top(), 30);
        QVERIFY(std::abs(placed.center().x() - window.widget.width() / 2) <= 1);
        QCOMPARE(window.column->indexOf(header), 1);
        QCOMPARE(window.first->geometry().top(), placed.bottom() + 1);
    }

    void nameKeepsItsLookUnderAnApplicationStyleSheet() {
        // The generator's dark look styles every label; the header must stay as it is.
        const QString before = qApp->styleSheet();
        qApp->setStyleSheet(QStringLiteral("QLabel { color: #dce4ee; font: 10pt \"Arial\"; }"));
        Window window;
        LogoHeader* header = nullptr;
        {
            StdoutCapture out;
            header = create_label_with_image(
                &window.widget, QStringLiteral("Morvish's Password Generator"),
                server->url("/Pernwick/Morvishware-Logo/main/MorvishwareLogo.png"),
                QColor(look::accent), trusted());
        }
        QVERIFY(header != nullptr);
        window.widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window.widget));
        QLabel* text = header->text_label();
        text->ensurePolished();
        QCOMPARE(text->palette().color(text->foregroundRole()), QColor("#993cda"));
        QCOMPARE(text->font().family(), QStringLiteral("Helvetica"));
        QCOMPARE(text->font().pointSize(), 25);
        QVERIFY(text->font().bold());
        qApp->setStyleSheet(before);
    }

    void otherColourIsUsed() {
        Window window;
        LogoHeader* header = nullptr;
        {
            StdoutCapture out;
            header = create_label_with_image(
                &window.widget, QStringLiteral("Brindlock"),
                server->url("/Pernwick/Morvishware-Logo/main/MorvishwareLogo.png"),
                QColor("#00ff00"), trusted());
        }
        QVERIFY(header != nullptr);
        header->text_label()->ensurePolished();
        QCOMPARE(header->text_label()->palette().color(header->text_label()->foregroundRole()),
                 QColor("#00ff00"));
    }

    void failedFetchMakesNothingAndWritesBothLines_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("reason_start");
        QTest::newRow("404") << QString::fromStdString(server->url("/missing.png"))
                             << QStringLiteral("HTTP status 404");
        QTest::newRow("no connection")
            << QStringLiteral("https://127.0.0.1:%1/logo.png").arg(closed_local_port())
            << QStringLiteral("Failed to connect");
    }

    void failedFetchMakesNothingAndWritesBothLines() {
        QFETCH(QString, url);
        QFETCH(QString, reason_start);
        Window window;
        const int items_before = window.column->count();
        std::string output;
        LogoHeader* header = nullptr;
        {
            StdoutCapture out;
            header = create_label_with_image(&window.widget, QStringLiteral("Brindlock"),
                                             url.toStdString(), QColor(look::accent), trusted());
            output = out.text();
        }
        QVERIFY(header == nullptr);
        QVERIFY(window.widget.findChild<LogoHeader*>() == nullptr);
        QVERIFY(window.widget.findChildren<QLabel*>().isEmpty());
        QCOMPARE(window.column->count(), items_before);

        const QStringList lines = QString::fromStdString(output).split('\n');
        QCOMPARE(lines.size(), 3);  // two lines, each ended by a line feed
        QVERIFY2(lines[0].startsWith(QStringLiteral("Error loading image from URL ") + url +
                                     QStringLiteral(": ") + reason_start),
                 qPrintable(lines[0]));
        QCOMPARE(lines[1], QStringLiteral("Failed to load image."));
        QCOMPARE(lines[2], QString());

        window.widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window.widget));
        QCOMPARE(window.first->geometry().top(), 0);  // the first control is at the top
    }

    void headerWithoutColumnIsLeftForTheCallerToPlace() {
        QWidget bare;
        LogoHeader* header = nullptr;
        {
            StdoutCapture out;
            header = create_label_with_image(
                &bare, QStringLiteral("Brindlock"),
                server->url("/Pernwick/Morvishware-Logo/main/MorvishwareLogo.png"),
                QColor(look::accent), trusted());
        }
        QVERIFY(header != nullptr);
        QCOMPARE(header->parentWidget(), &bare);
        QVERIFY(bare.layout() == nullptr);

        auto* column = new QVBoxLayout(&bare);
        column->setContentsMargins(0, 0, 0, 0);
        column->addStretch(1);
        place_header_at_top(column, header);
        QCOMPARE(column->itemAt(0)->spacerItem()->sizeHint().height(), 30);
        QCOMPARE(column->itemAt(1)->widget(), header);
    }
};

QTEST_MAIN(LogoHeaderTest)
#include "logo_header_test.moc"
