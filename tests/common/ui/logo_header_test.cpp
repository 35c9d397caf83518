/*
 * Checks the finished logo header: its look, its place in the window's column, and what is left
 * behind when the logo cannot be fetched. A test starts a fetch with create_label_with_image, lets
 * settled handle events until it has ended, and then examines the header or its absence. Standard
 * output is captured around the fetch, since a failure is reported there and a success must stay
 * silent. The tests share one local HTTPS server, set up once for the suite.
 */
#include <gtest/gtest.h>

#include "common/ui/logo_header.h"

#include <QApplication>
#include <QBuffer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "tests/support/header_window.h"
#include "tests/support/https_suite.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/table_rows.h"

namespace {

using Window = HeaderWindow;

// The header once the fetch, which runs beside the window, has ended: null when it failed.
// Events are handled meanwhile, as the window's event loop would.
LogoHeader* settled(LogoFetch* fetch) {
    // EXPECT rather than ASSERT, because an ASSERT can only return from a function without a
    // result. After a timeout the caller still gets whatever header() holds.
    EXPECT_TRUE(QTest::qWaitFor([fetch] { return fetch->finished(); }, 60000));
    return fetch->header();
}

class LogoHeaderTest : public HttpsSuite {
  protected:
    // Hides the base class's function of the same name, so it has to call that one itself, and
    // first: the server is used right after.
    static void SetUpTestSuite() {
        HttpsSuite::SetUpTestSuite();
        server->put("/Pernwick/Morvishware-Logo/main/MorvishwareLogo.png", png_of_size(640, 200));
    }
};

TEST_F(LogoHeaderTest, HeaderShowsTheImageLeftOfTheName) {
    Window window;
    const std::string url = server->url("/Pernwick/Morvishware-Logo/main/MorvishwareLogo.png");
    LogoHeader* header = nullptr;
    std::string output;
    {
        StdoutCapture out;
        header = settled(create_label_with_image(&window.widget, QStringLiteral("Brindlock"), url,
                                                 QColor(look::accent), trusted()));
        // Copied while the capture still exists, as the checks on it come after the block.
        output = out.text();
    }
    ASSERT_TRUE(header != nullptr);
    EXPECT_EQ(output, std::string());
    EXPECT_EQ(header->parentWidget(), &window.widget);
    EXPECT_EQ(window.widget.findChild<LogoHeader*>(QStringLiteral("logo_header")), header);

    QLabel* image = header->findChild<QLabel*>(QStringLiteral("logo_image"));
    QLabel* text = header->findChild<QLabel*>(QStringLiteral("logo_text"));
    EXPECT_EQ(image, header->image_label());
    EXPECT_EQ(text, header->text_label());
    // This is the pixmap's size in image pixels, so it matches the label's 85 only at a device
    // pixel ratio of 1; at a ratio of 2 it would be 170.
    ASSERT_EQ(image->pixmap().size(), QSize(85, 85));
    // With pixels numbered 0 to 84, 42 is the exact middle of the image.
    EXPECT_EQ(image->pixmap().toImage().pixelColor(42, 42), QColor(65, 88, 208));
    EXPECT_EQ(text->text(), QStringLiteral("Brindlock"));

    window.widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.widget));
    // A style sheet's font and colours reach a widget when it is polished, so this has to come
    // before they are read.
    text->ensurePolished();
    EXPECT_EQ(text->font().family(), QStringLiteral("Helvetica"));
    EXPECT_EQ(text->font().pixelSize(), 25) << "pixels, like every other text";
    EXPECT_TRUE(text->font().bold());
    // Spelled out instead of using look::accent, which was passed in above, so that a change to
    // the constant is noticed here.
    EXPECT_EQ(text->palette().color(text->foregroundRole()), QColor("#993cda"));

    // Image to the left of the name, both on one line.
    EXPECT_TRUE(image->geometry().right() < text->geometry().left());
    EXPECT_TRUE(image->geometry().center().y() - text->geometry().center().y() <= 1);

    // First in the column: 30 px above it, centred, the former first control right below.
    const QRect placed = header->geometry();
    EXPECT_EQ(placed.top(), 30);
    // QRect::center rounds to whole pixels, hence the tolerance of one.
    EXPECT_TRUE(std::abs(placed.center().x() - window.widget.width() / 2) <= 1);
    // Item 0 is the 30 px of space above the header.
    EXPECT_EQ(window.column->indexOf(header), 1);
    // QRect::bottom is the last row inside the rectangle: with top 30 and height 85 it is 114, so
    // the next control starts at 115.
    EXPECT_EQ(window.first->geometry().top(), placed.bottom() + 1);
}

TEST_F(LogoHeaderTest, NameKeepsItsLookUnderAnApplicationStyleSheet) {
    // The generator's dark look styles every label; the header must stay as it is.
    const QString before = qApp->styleSheet();
    // Colour, family and size all differ from the header's own, so if the application's sheet won
    // on one of them, a check below would fail.
    qApp->setStyleSheet(QStringLiteral("QLabel { color: #dce4ee; font: 10pt \"Arial\"; }"));
    Window window;
    LogoHeader* header = nullptr;
    {
        StdoutCapture out;
        header = settled(create_label_with_image(
            &window.widget, QStringLiteral("Morvish's Password Generator"),
            server->url("/Pernwick/Morvishware-Logo/main/MorvishwareLogo.png"),
            QColor(look::accent), trusted()));
    }
    ASSERT_TRUE(header != nullptr);
    window.widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.widget));
    QLabel* text = header->text_label();
    text->ensurePolished();
    EXPECT_EQ(text->palette().color(text->foregroundRole()), QColor("#993cda"));
    EXPECT_EQ(text->font().family(), QStringLiteral("Helvetica"));
    // QFont::pixelSize gives -1 for a font sized in points, so the sheet's 10pt could not pass
    // here.
    EXPECT_EQ(text->font().pixelSize(), 25) << "pixels, like every other text";
    EXPECT_TRUE(text->font().bold());
    // The sheet belongs to the application, not to this window, and would otherwise carry over
    // into later tests.
    qApp->setStyleSheet(before);
}

TEST_F(LogoHeaderTest, OtherColourIsUsed) {
    Window window;
    LogoHeader* header = nullptr;
    {
        StdoutCapture out;
        header = settled(create_label_with_image(
            &window.widget, QStringLiteral("Brindlock"),
            server->url("/Pernwick/Morvishware-Logo/main/MorvishwareLogo.png"), QColor("#00ff00"),
            trusted()));
    }
    ASSERT_TRUE(header != nullptr);
    // The window is never shown in this test, so nothing else has polished the label yet.
    header->text_label()->ensurePolished();
    EXPECT_EQ(header->text_label()->palette().color(header->text_label()->foregroundRole()),
              QColor("#00ff00"));
}

// One way for the fetch to fail. The address is a function, not a string, because the rows are
// created before the suite's server is running; the test calls it once the server is there.
struct FailedFetchMakesNothingAndWritesBothLinesRow {
    const char* name;
    // Where the logo is fetched from, given the test server.
    QString (*url)(const HttpsTestServer& server);
    // Only the start of the reason is compared, which leaves room for details that follow it, such
    // as those of a failed connection.
    QString reason_start;

    // GoogleTest finds this by argument type and uses it to print the row by its name instead of
    // as raw bytes.
    friend void PrintTo(const FailedFetchMakesNothingAndWritesBothLinesRow& row,
                        std::ostream* out) {
        *out << row.name;
    }
};

// Deriving from LogoHeaderTest gives the rows the same server and the same set-up as the plain
// tests.
class FailedFetchMakesNothingAndWritesBothLines
    : public LogoHeaderTest,
      public ::testing::WithParamInterface<FailedFetchMakesNothingAndWritesBothLinesRow> {};

TEST_P(FailedFetchMakesNothingAndWritesBothLines, Case) {
    const QString url = GetParam().url(*server);
    const QString reason_start = GetParam().reason_start;
    Window window;
    // Counted before the fetch starts, because starting it reserves a place for the header in the
    // column; the later comparison shows that this place was removed again.
    const int items_before = window.column->count();
    std::string output;
    LogoHeader* header = nullptr;
    {
        StdoutCapture out;
        header =
            settled(create_label_with_image(&window.widget, QStringLiteral("Brindlock"),
                                            url.toStdString(), QColor(look::accent), trusted()));
        output = out.text();
    }
    EXPECT_TRUE(header == nullptr);
    EXPECT_TRUE(window.widget.findChild<LogoHeader*>() == nullptr);
    EXPECT_TRUE(window.widget.findChildren<QLabel*>().isEmpty());
    EXPECT_EQ(window.column->count(), items_before);

    const QStringList lines = QString::fromStdString(output).split('\n');
    ASSERT_EQ(lines.size(), 3);  // two lines, each ended by a line feed
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Error loading image from URL ") + url +
                                    QStringLiteral(": ") + reason_start))
        << qPrintable(lines[0]);
    EXPECT_EQ(lines[1], QStringLiteral("Failed to load image."));
    // The piece after the final line feed is empty, so nothing was written beyond the two lines.
    EXPECT_EQ(lines[2], QString());

    // Shown only after the failure has been handled. Had the window been painted first, the place
    // would stay reserved and the control would sit at 115 instead of 0.
    window.widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.widget));
    EXPECT_EQ(window.first->geometry().top(), 0);  // the first control is at the top
}
// The two rows fail at different stages: the first gets an answer from the server with an error
// status, the second never gets a connection.
INSTANTIATE_TEST_SUITE_P(
    LogoHeaderTest, FailedFetchMakesNothingAndWritesBothLines,
    ::testing::Values(
        FailedFetchMakesNothingAndWritesBothLinesRow{"404",
                                                     [](const HttpsTestServer& server) {
                                                         return QString::fromStdString(
                                                             server.url("/missing.png"));
                                                     },
                                                     QStringLiteral("HTTP status 404")},
        FailedFetchMakesNothingAndWritesBothLinesRow{
            "no connection",
            [](const HttpsTestServer&) {
                // The port is picked when the test asks for the address, not when the row is
                // created.
                return QStringLiteral("https://127.0.0.1:%1/logo.png").arg(closed_local_port());
            },
            QStringLiteral("Failed to connect")}),
    RowName());

// Without a layout on the parent, the header becomes its child but is put nowhere, and no layout
// is created for it. The caller then does the placing with place_header_at_top.
TEST_F(LogoHeaderTest, HeaderWithoutColumnIsLeftForTheCallerToPlace) {
    QWidget bare;
    LogoHeader* header = nullptr;
    {
        StdoutCapture out;
        header = settled(create_label_with_image(
            &bare, QStringLiteral("Brindlock"),
            server->url("/Pernwick/Morvishware-Logo/main/MorvishwareLogo.png"),
            QColor(look::accent), trusted()));
    }
    ASSERT_TRUE(header != nullptr);
    EXPECT_EQ(header->parentWidget(), &bare);
    EXPECT_TRUE(bare.layout() == nullptr);

    auto* column = new QVBoxLayout(&bare);
    column->setContentsMargins(0, 0, 0, 0);
    // Something must already be in the column to show that the header goes in front: merely
    // appended, the space and the header would be items 1 and 2 instead of 0 and 1.
    column->addStretch(1);
    place_header_at_top(column, header);
    EXPECT_EQ(column->itemAt(0)->spacerItem()->sizeHint().height(), 30);
    EXPECT_EQ(column->itemAt(1)->widget(), header);
}

}  // namespace
