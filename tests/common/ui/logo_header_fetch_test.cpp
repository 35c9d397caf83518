// The header's fetch runs beside the window: building the window never waits for it, the header
// takes its place when the logo arrives, a failure writes its two lines together, and a window
// that goes stops its fetch.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QLabel>
#include <QPaintEvent>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "common/ui/logo_header.h"
#include "tests/support/header_window.h"
#include "tests/support/https_suite.h"
#include "tests/support/png_header.h"
#include "tests/support/silent_host.h"
#include "tests/support/stdout_capture.h"

namespace {

constexpr const char* logo_path = "/Pernwick/Morvishware-Logo/main/MorvishwareLogo.png";

using Window = HeaderWindow;

// Handles events until the fetch has ended (within a minute).
bool finishes(const LogoFetch* fetch) {
    return QTest::qWaitFor([fetch] { return fetch->finished(); }, 60000);
}

class LogoHeaderFetchTest : public HttpsSuite {
  protected:
    static void SetUpTestSuite() {
        HttpsSuite::SetUpTestSuite();
        server->put(logo_path, png_of_size(640, 200));
        server->put("/tall.png", png_declaring(33, 1000000));
    }
    // Limits beyond the CTest timeout: a fetch that waits them out fails the test.
    static HttpOptions patient() {
        HttpOptions options = trusted();
        options.connect_timeout = std::chrono::minutes(10);
        options.total_timeout = std::chrono::minutes(10);
        return options;
    }
};

TEST_F(LogoHeaderFetchTest, TheWindowDoesNotWaitAndTheHeaderArrivesInItsPlace) {
    Window window;
    StdoutCapture out;
    LogoHeader* delivered = nullptr;
    int calls = 0;
    LogoFetch* fetch =
        create_label_with_image(&window.widget, QStringLiteral("Brindlock"), server->url(logo_path),
                                QColor(look::accent), trusted(), [&](LogoHeader* header) {
                                    delivered = header;
                                    ++calls;
                                });
    // Back at once: no header yet, its place kept above the first control.
    EXPECT_EQ(fetch->parent(), &window.widget);
    EXPECT_EQ(window.widget.findChild<LogoHeader*>(), nullptr);
    EXPECT_EQ(calls, 0);
    window.widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.widget));
    window.column->activate();
    EXPECT_EQ(window.first->geometry().top(), 30 + 85);

    ASSERT_TRUE(finishes(fetch));
    EXPECT_EQ(calls, 1);
    ASSERT_NE(delivered, nullptr);
    EXPECT_EQ(fetch->header(), delivered);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(delivered->parentWidget(), &window.widget);
    EXPECT_EQ(delivered->image_label()->pixmap().size(), QSize(85, 85));
    EXPECT_EQ(delivered->text_label()->text(), "Brindlock");

    // On a window already on screen it shows at once, 30 px down, the first control below.
    EXPECT_TRUE(delivered->isVisible());
    window.column->activate();
    EXPECT_EQ(window.column->indexOf(delivered), 1);
    EXPECT_EQ(window.widget.findChild<QWidget*>(QStringLiteral("logo_place")), nullptr);
    EXPECT_EQ(delivered->geometry().top(), 30);
    EXPECT_LE(std::abs(delivered->geometry().center().x() - window.widget.width() / 2), 1);
    EXPECT_EQ(window.first->geometry().top(), delivered->geometry().bottom() + 1);
}

// Where the first control is from the first paint on, for each way the fetch can end: a logo
// (before or after the paint) takes the kept place; a failure known before the paint gives the
// place up; a failure after it leaves the place empty, so nothing moves under the pointer.
// At 200 % the logo is resampled to 170 pixels and drawn one image pixel to one screen pixel:
// sharp, not 85 pixels scaled up. Qt takes the scale only at its start, so the case runs in a
// child of this test program with QT_SCALE_FACTOR=2.
TEST_F(LogoHeaderFetchTest, AtTwiceThePixelRatioTheLogoIsResampledForTheScreen) {
    const char* name = "LogoHeaderFetchTest.AtTwiceThePixelRatioTheLogoIsResampledForTheScreen";
    if (qgetenv("QT_SCALE_FACTOR") != "2") {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=") + QString::fromLatin1(name)});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
        return;
    }
    Window window;
    window.widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.widget));
    ASSERT_EQ(window.widget.devicePixelRatioF(), 2.0);
    LogoFetch* fetch =
        create_label_with_image(&window.widget, QStringLiteral("Brindlock"), server->url(logo_path),
                                QColor(look::accent), trusted());
    ASSERT_TRUE(finishes(fetch));
    auto* image = window.widget.findChild<QLabel*>(QStringLiteral("logo_image"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), QSize(85, 85));
    const QImage shown = image->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(shown.size(), QSize(170, 170));
    // What the label paints at the screen's pixels is the resampled image itself.
    const QImage painted = image->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(painted.size(), QSize(170, 170));
    EXPECT_TRUE(painted == shown) << "the label does not draw the image one to one";
}

TEST_F(LogoHeaderFetchTest, NoControlMovesOnceTheWindowIsPainted) {
    struct Case {
        const char* name;
        std::string url;
        bool ends_before_paint;
        int first_top;
    };
    const Case cases[] = {
        {"fast logo", server->url(logo_path), true, 30 + 85},
        {"late logo", server->url(logo_path), false, 30 + 85},
        {"fast failure", server->status_url(404), true, 0},
        {"late failure", server->status_url(404), false, 30 + 85},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window window;
        StdoutCapture out;
        LogoFetch* fetch = create_label_with_image(&window.widget, QStringLiteral("Brindlock"),
                                                   c.url, QColor(look::accent), trusted());
        if (c.ends_before_paint) {
            ASSERT_TRUE(finishes(fetch));
        }
        window.widget.show();
        // The result comes through the event loop, so here it has not been handled yet in
        // the late cases: the window is painted first.
        QPaintEvent paint(window.widget.rect());
        QCoreApplication::sendEvent(&window.widget, &paint);
        window.column->activate();
        EXPECT_EQ(window.first->geometry().top(), c.first_top);
        ASSERT_TRUE(finishes(fetch));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.widget));
        window.column->activate();
        EXPECT_EQ(window.first->geometry().top(), c.first_top);
    }
}

TEST_F(LogoHeaderFetchTest, ASilentHostHoldsNothingUp) {
    SilentHost host;
    Window window;
    StdoutCapture out;
    LogoFetch* fetch = create_label_with_image(&window.widget, QStringLiteral("Brindlock"),
                                               host.url(), QColor(look::accent), patient());
    host.accept_one();
    window.widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.widget));
    QCoreApplication::processEvents();
    EXPECT_FALSE(fetch->finished());
    EXPECT_EQ(window.first->geometry().top(), 30 + 85) << "the header's place is kept";
    EXPECT_EQ(out.text(), "");
}

// The fetch stops at once, and its outcome is still told, saying why, before the window is
// gone; the window itself is not reached for.
TEST_F(LogoHeaderFetchTest, AWindowThatGoesStopsItsFetchAndStillWritesItsLines) {
    SilentHost host;
    StdoutCapture out;
    {
        Window window;
        create_label_with_image(&window.widget, QStringLiteral("Brindlock"), host.url(),
                                QColor(look::accent), patient(),
                                [](LogoHeader*) { ADD_FAILURE() << "no result after the window"; });
        host.accept_one();
    }  // with limits of ten minutes, only the cancel ends the fetch here
    EXPECT_EQ(out.text(), "Error loading image from URL " + host.url() +
                              ": cancelled because the window was closed\nFailed to load image.\n");
    QCoreApplication::processEvents();
}

TEST_F(LogoHeaderFetchTest, AFailureWritesBothLinesTogetherAndAddsNothing) {
    struct Case {
        const char* name;
        std::string url;
        std::string reason;
    };
    const Case cases[] = {
        {"404", server->url("/missing.png"), "HTTP status 404"},
        {"declared too large", server->url("/tall.png"),
         "image of 33 by 1000000 pixels has more than 16777216 pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window window;
        const int items_before = window.column->count();
        StdoutCapture out;
        int calls = 0;
        LogoFetch* fetch =
            create_label_with_image(&window.widget, QStringLiteral("Brindlock"), c.url,
                                    QColor(look::accent), trusted(), [&](LogoHeader* header) {
                                        EXPECT_EQ(header, nullptr);
                                        ++calls;
                                    });
        ASSERT_TRUE(finishes(fetch));
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(out.text(), "Error loading image from URL " + c.url + ": " + c.reason +
                                  "\nFailed to load image.\n");
        EXPECT_EQ(window.widget.findChild<LogoHeader*>(), nullptr);
        EXPECT_TRUE(window.widget.findChildren<QLabel*>().isEmpty());
        EXPECT_EQ(window.column->count(), items_before);
        window.widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.widget));
        EXPECT_EQ(window.first->geometry().top(), 0);
    }
}

}  // namespace
