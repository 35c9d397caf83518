// The generator window's handlers, driven through its real widgets on the offscreen platform.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "generator/core/character_pool.h"
#include "generator/core/password_strength.h"
#include "generator/ui/click_player.h"
#include "generator/ui/dark_theme.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/window_test_support.h"

namespace {

void press(QPushButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

// Everything a press of "Generate Password" may change.
struct Shown {
    QString password;
    QString strength;
    QString analysis;
    int bar_value;
    QColor bar_colour;
    QString history;
    std::size_t history_size;

    explicit Shown(const GeneratorWindow& w)
        : password(w.password_entry->text()),
          strength(w.strength_label->text()),
          analysis(w.strength_analysis_label->text()),
          bar_value(w.strength_bar->value()),
          bar_colour(w.strength_bar_colour()),
          history(w.history_label->text()),
          history_size(w.password_history.size()) {}

    bool operator==(const Shown&) const = default;
};

QString history_text(const std::vector<std::string>& entries) {
    QString text = QStringLiteral("Password History:\n");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        text += QString::fromStdString(entries[i]);
        if (i + 1 < entries.size()) {
            text += QLatin1Char('\n');
        }
    }
    return text;
}

struct BarLook {
    int value;
    QColor colour;
};

BarLook expected_bar(const std::string& rating) {
    if (rating == "Weak") {
        return {330, QColor("#D03535")};
    }
    if (rating == "Moderate") {
        return {660, QColor("#FFFF00")};
    }
    return {1000, QColor("#00FF00")};
}

// The colour the bar shows at `x`, halfway down.
QColor bar_pixel(QProgressBar* bar, int x) {
    const QImage image = bar->grab().toImage();
    const qreal ratio = bar->devicePixelRatioF();
    return image.pixelColor(int(x * ratio), int(bar->height() / 2 * ratio));
}

}  // namespace

class GeneratorWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AssetServer> assets;

  private slots:
    void initTestCase() {
        apply_dark_theme(*qApp);
        assets = std::make_unique<AssetServer>();
    }
    void cleanupTestCase() { assets.reset(); }

    void startsWithItsInitialState() {
        auto w = assets->make_window();
        QCOMPARE(w->length_var->text(), QStringLiteral("12"));
        QVERIFY(w->length_var->toolTip().contains(QStringLiteral("4096")));
        QVERIFY(w->upper_var->isChecked());
        QVERIFY(w->digit_var->isChecked());
        QVERIFY(w->special_var->isChecked());
        QCOMPARE(w->generate_button->text(), QStringLiteral("Generate Password"));
        QCOMPARE(w->password_entry->text(), QString());
        QCOMPARE(w->password_mask(), QString());
        QCOMPARE(w->copy_button->text(), QStringLiteral("Copy to Clipboard"));
        QCOMPARE(w->strength_label->text(), QStringLiteral("Strength: "));
        QCOMPARE(w->strength_bar->value(), 0);
        QCOMPARE(w->strength_analysis_label->text(), QString());
        QVERIFY(w->password_history.empty());
        QCOMPARE(w->history_label->text(), QStringLiteral("Password History:\n"));
        QCOMPARE(w->toggle_button->text(), QStringLiteral("Show Password"));
        QCOMPARE(w->disclaimer_button->text(), QStringLiteral("Disclaimer"));
    }

    void firstPressDrawsTwelveFromTheFullPoolAndRatesIt() {
        auto w = assets->make_window();
        const QString pool = QString::fromStdString(character_pool(true, true, true));
        QCOMPARE(pool.size(), 94);
        std::string output;
        {
            StdoutCapture out;
            press(w->generate_button);
            output = out.text();
        }
        // The password never reaches standard output.
        QCOMPARE(output, std::string());
        const QString password = w->password_entry->text();
        QCOMPARE(password.size(), 12);
        for (const QChar c : password) {
            QVERIFY2(pool.contains(c), qPrintable(QString(c)));
        }
        const PasswordStrength strength = check_password_strength(password.toStdString());
        QCOMPARE(w->strength_label->text(),
                 QStringLiteral("Strength: ") + QString::fromStdString(strength.rating));
        QCOMPARE(w->strength_analysis_label->text(), QString::fromStdString(strength.analysis));
        QCOMPARE(w->strength_bar->value(), expected_bar(strength.rating).value);
        QCOMPARE(w->strength_bar_colour(), expected_bar(strength.rating).colour);
        QCOMPARE(w->password_history, std::vector<std::string>{password.toStdString()});
        QCOMPARE(w->history_label->text(), QStringLiteral("Password History:\n") + password);
    }

    void flagsChooseThePool_data() {
        QTest::addColumn<bool>("upper");
        QTest::addColumn<bool>("digits");
        QTest::addColumn<bool>("special");
        QTest::newRow("lower only") << false << false << false;
        QTest::newRow("upper") << true << false << false;
        QTest::newRow("digits") << false << true << false;
        QTest::newRow("special") << false << false << true;
        QTest::newRow("digits and special") << false << true << true;
    }
    void flagsChooseThePool() {
        QFETCH(bool, upper);
        QFETCH(bool, digits);
        QFETCH(bool, special);
        auto w = assets->make_window();
        w->upper_var->setChecked(upper);
        w->digit_var->setChecked(digits);
        w->special_var->setChecked(special);
        w->length_var->setText(QStringLiteral("300"));
        press(w->generate_button);
        const QString pool = QString::fromStdString(character_pool(upper, digits, special));
        const QString password = w->password_entry->text();
        QCOMPARE(password.size(), 300);
        for (const QChar c : password) {
            QVERIFY2(pool.contains(c), qPrintable(QString(c)));
        }
    }

    void refusedLengthChangesNothing_data() {
        QTest::addColumn<QString>("length");
        QTest::newRow("empty") << QString();
        QTest::newRow("blank") << QStringLiteral("   ");
        QTest::newRow("word") << QStringLiteral("twelve");
        QTest::newRow("fraction") << QStringLiteral("12.5");
        QTest::newRow("hexadecimal") << QStringLiteral("0x10");
        QTest::newRow("above the limit") << QStringLiteral("4097");
        QTest::newRow("far above the limit") << QStringLiteral("99999999999999999999");
    }
    void refusedLengthChangesNothing() {
        QFETCH(QString, length);
        auto w = assets->make_window();
        // Before any password and after one: the press leaves everything as it was.
        for (int round = 0; round < 2; ++round) {
            const Shown before(*w);
            w->length_var->setText(length);
            press(w->generate_button);
            QVERIFY(Shown(*w) == before);
            QCOMPARE(w->length_var->text(), length);
            w->length_var->setText(QStringLiteral("12"));
            press(w->generate_button);
        }
    }

    void acceptedLengthTexts_data() {
        QTest::addColumn<QString>("length");
        QTest::addColumn<int>("size");
        QTest::newRow("blanks around") << QStringLiteral(" 16 ") << 16;
        QTest::newRow("plus sign") << QStringLiteral("+8") << 8;
        QTest::newRow("the limit") << QStringLiteral("4096") << 4096;
        QTest::newRow("negative") << QStringLiteral("-3") << 0;
    }
    void acceptedLengthTexts() {
        QFETCH(QString, length);
        QFETCH(int, size);
        auto w = assets->make_window();
        w->length_var->setText(length);
        press(w->generate_button);
        QCOMPARE(w->password_entry->text().size(), size);
        QCOMPARE(w->password_history.size(), std::size_t(1));
    }

    void lengthZeroEmptiesTheFieldAndRatesWeak() {
        auto w = assets->make_window();
        press(w->generate_button);
        w->length_var->setText(QStringLiteral("0"));
        press(w->generate_button);
        QCOMPARE(w->password_entry->text(), QString());
        QCOMPARE(w->strength_label->text(), QStringLiteral("Strength: Weak"));
        QCOMPARE(w->strength_analysis_label->text(),
                 QStringLiteral("✗ Length: Too short (min 8 characters)\n"
                                "✗ No uppercase letters\n"
                                "✗ No lowercase letters\n"
                                "✗ No digits\n"
                                "✗ No special characters"));
        QCOMPARE(w->strength_bar->value(), 330);
        QCOMPARE(w->strength_bar_colour(), QColor("#D03535"));
        QCOMPARE(w->password_history.size(), std::size_t(2));
        QCOMPARE(w->password_history.back(), std::string());
        QCOMPARE(w->history_label->text(), history_text(w->password_history));
        QVERIFY(w->history_label->text().endsWith(QLatin1Char('\n')));
    }

    void historyShowsTheLastFiveOldestFirst() {
        auto w = assets->make_window();
        std::vector<std::string> drawn;
        for (int i = 1; i <= 7; ++i) {
            press(w->generate_button);
            drawn.push_back(w->password_entry->text().toStdString());
            const std::size_t first = drawn.size() > 5 ? drawn.size() - 5 : 0;
            QCOMPARE(w->history_label->text(),
                     history_text({drawn.begin() + std::ptrdiff_t(first), drawn.end()}));
        }
        QCOMPARE(w->password_history, drawn);
    }

    void samePasswordTwiceIsListedTwice() {
        auto w = assets->make_window();
        w->length_var->setText(QStringLiteral("0"));
        press(w->generate_button);
        press(w->generate_button);
        QCOMPARE(w->history_label->text(), QStringLiteral("Password History:\n\n"));
    }

    void longPasswordIsShortenedOnScreenOnly() {
        auto w = assets->make_window();
        w->length_var->setText(QStringLiteral("4096"));
        press(w->generate_button);
        const std::string password = w->password_history.back();
        QCOMPARE(password.size(), std::size_t(4096));
        QCOMPARE(w->password_entry->text().toStdString(), password);
        const QStringList lines = w->history_label->text().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[1].endsWith(QChar(0x2026)));
        QVERIFY(password.starts_with(lines[1].chopped(1).toStdString()));
        QVERIFY(w->history_label->fontMetrics().horizontalAdvance(lines[1]) <=
                GeneratorWindow::width - 40);
        // The window keeps its size and every control stays inside it.
        QCoreApplication::processEvents();
        QCOMPARE(w->root->size(), QSize(470, 730));
        for (QWidget* control :
             {static_cast<QWidget*>(w->password_entry), static_cast<QWidget*>(w->history_label),
              static_cast<QWidget*>(w->disclaimer_button)}) {
            QVERIFY(w->root->rect().contains(rect_in_window(control)));
        }
    }

    void togglePasswordMasksWithBulletsThenShows() {
        auto w = assets->make_window();
        press(w->generate_button);
        const QString password = w->password_entry->text();
        press(w->toggle_button);
        QCOMPARE(w->password_mask(), QString(QChar(0x2022)));
        QCOMPARE(w->password_entry->displayText(), QString(password.size(), QChar(0x2022)));
        QCOMPARE(w->password_entry->text(), password);
        QCOMPARE(w->toggle_button->text(), QStringLiteral("Show Password"));
        // A new password is masked too while the mask is set.
        press(w->generate_button);
        QCOMPARE(w->password_entry->displayText(), QString(12, QChar(0x2022)));
        press(w->toggle_button);
        QCOMPARE(w->password_mask(), QString());
        QCOMPARE(w->password_entry->displayText(), w->password_entry->text());
        QCOMPARE(w->toggle_button->text(), QStringLiteral("Show Password"));
    }

    void copyPutsTheSecretOnTheClipboardAndTurnsGreen() {
        auto w = assets->make_window();
        QClipboard* clipboard = QGuiApplication::clipboard();
        press(w->generate_button);
        const QString first = w->password_entry->text();
        press(w->copy_button);
        QCOMPARE(clipboard->text(), first);
        const QMimeData* data = clipboard->mimeData();
        QVERIFY(data != nullptr);
        QCOMPARE(data->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
        QCOMPARE(w->copy_button->text(), QStringLiteral("Copied!"));
        w->copy_button->ensurePolished();
        QCOMPARE(w->copy_button->palette().color(QPalette::ButtonText), QColor("#00FF00"));

        // Later presses copy again; the button stays as it is.
        press(w->generate_button);
        const QString second = w->password_entry->text();
        press(w->copy_button);
        QCOMPARE(clipboard->text(), second);
        QCOMPARE(w->copy_button->text(), QStringLiteral("Copied!"));
        QCOMPARE(w->copy_button->palette().color(QPalette::ButtonText), QColor("#00FF00"));
    }

    void copyOfAnEmptyFieldEmptiesTheClipboard() {
        auto w = assets->make_window();
        QGuiApplication::clipboard()->setText(QStringLiteral("left from before"));
        press(w->copy_button);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());
        QCOMPARE(QGuiApplication::clipboard()->mimeData()->data(
                     QStringLiteral("x-kde-passwordManagerHint")),
                 QByteArray("secret"));
        QCOMPARE(w->copy_button->text(), QStringLiteral("Copied!"));
    }

    void strengthBarShowsTheRating_data() {
        QTest::addColumn<QString>("rating");
        QTest::addColumn<int>("value");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("Weak") << QStringLiteral("Weak") << 330 << QColor("#D03535");
        QTest::newRow("Moderate") << QStringLiteral("Moderate") << 660 << QColor("#FFFF00");
        QTest::newRow("Strong") << QStringLiteral("Strong") << 1000 << QColor("#00FF00");
        QTest::newRow("any other word")
            << QStringLiteral("Unheard of") << 1000 << QColor("#00FF00");
    }
    void strengthBarShowsTheRating() {
        QFETCH(QString, rating);
        QFETCH(int, value);
        QFETCH(QColor, colour);
        auto w = assets->make_window();
        w->update_strength_bar(rating.toStdString());
        QCOMPARE(w->strength_bar->value(), value);
        QCOMPARE(w->strength_bar->maximum(), GeneratorWindow::bar_maximum);
        QCOMPARE(w->strength_bar_colour(), colour);
        // On screen: the rating's colour at the start, the dark track past its share.
        QProgressBar* bar = w->strength_bar;
        QCOMPARE(bar_pixel(bar, bar->width() / 10), colour);
        if (value < GeneratorWindow::bar_maximum) {
            const int past = bar->width() * value / GeneratorWindow::bar_maximum + 10;
            QCOMPARE(bar_pixel(bar, past), QColor("#444444"));
        }
    }

    void strengthBarBeforeTheFirstPasswordIsEmpty() {
        auto w = assets->make_window();
        QProgressBar* bar = w->strength_bar;
        for (int x : {bar->width() / 10, bar->width() / 2, bar->width() * 9 / 10}) {
            QCOMPARE(bar_pixel(bar, x), QColor("#444444"));
        }
    }

    void generatedRatingDrivesTheBar_data() {
        QTest::addColumn<QString>("length");
        QTest::addColumn<bool>("all_classes");
        QTest::addColumn<QString>("rating");
        QTest::newRow("8 lower-case letters")
            << QStringLiteral("8") << false << QStringLiteral("Weak");
        QTest::newRow("12 lower-case letters")
            << QStringLiteral("12") << false << QStringLiteral("Moderate");
        // Missing more than one class among 200 characters of the full pool is practically
        // impossible (below 1e-30).
        QTest::newRow("200 of the full pool")
            << QStringLiteral("200") << true << QStringLiteral("Strong");
    }
    void generatedRatingDrivesTheBar() {
        QFETCH(QString, length);
        QFETCH(bool, all_classes);
        QFETCH(QString, rating);
        auto w = assets->make_window();
        for (QCheckBox* box : {w->upper_var, w->digit_var, w->special_var}) {
            box->setChecked(all_classes);
        }
        w->length_var->setText(length);
        press(w->generate_button);
        QCOMPARE(w->strength_label->text(), QStringLiteral("Strength: ") + rating);
        QCOMPARE(w->strength_bar->value(), expected_bar(rating.toStdString()).value);
        QCOMPARE(w->strength_bar_colour(), expected_bar(rating.toStdString()).colour);
        QCOMPARE(bar_pixel(w->strength_bar, 10), expected_bar(rating.toStdString()).colour);
    }

    void pressWithTheClickPlaysItEachTime() {
        ClickPlayer player;
        QVERIFY(player.open());
        const std::string click =
            std::string(SOURCE_DIR) + "/assets/Pernwick/Morvishware-Logo/main/button_click.mp3";
        auto w = assets->make_window(click, &player);
        StdoutCapture out;
        press(w->generate_button);
        press(w->generate_button);
        QCOMPARE(player.clicks_started(), 2);
        QCOMPARE(w->password_history.size(), std::size_t(2));
        QCOMPARE(out.text(), std::string());
    }

    void pressWithoutAClickIsSilent() {
        ClickPlayer player;
        QVERIFY(player.open());
        auto w = assets->make_window(std::nullopt, &player);
        StdoutCapture out;
        press(w->generate_button);
        QCOMPARE(player.clicks_started(), 0);
        QCOMPARE(w->password_entry->text().size(), 12);
        QCOMPARE(out.text(), std::string());
    }

    void clickThatCannotPlayStillGenerates() {
        ClickPlayer player;
        QVERIFY(player.open());
        QTemporaryDir dir;
        const QString bad = dir.filePath(QStringLiteral("button_click.mp3"));
        {
            QFile file(bad);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("404 Not Found\n");
        }
        auto w = assets->make_window(bad.toStdString(), &player);
        std::string output;
        {
            StdoutCapture out;
            press(w->generate_button);
            output = out.text();
        }
        QCOMPARE(w->password_entry->text().size(), 12);
        QVERIFY(w->strength_label->text().size() > QStringLiteral("Strength: ").size());
        QCOMPARE(w->password_history.size(), std::size_t(1));
        QVERIFY2(output.starts_with("Failed to load sound: "), output.c_str());
        QCOMPARE(std::count(output.begin(), output.end(), '\n'), 1);
        // The password is not part of the line.
        QVERIFY(output.find(w->password_history.back()) == std::string::npos);
    }
};

QTEST_MAIN(GeneratorWindowTest)
#include "generator_window_test.moc"
