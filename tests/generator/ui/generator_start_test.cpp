// The start sequence up to the event loop, in a temporary working directory, against a real
// HTTPS server that serves the project's logo and click.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QtTest>
#include <cstdlib>
#include <memory>

#include "common/ui/logo_header.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/window_test_support.h"

namespace {

QStringList lines_of(const std::string& text) {
    QStringList lines = QString::fromStdString(text).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.back().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

// Sets SDL's audio driver while it lives, for an output that cannot open.
class AudioDriverOverride {
  public:
    explicit AudioDriverOverride(const char* driver)
        : was_set_(qEnvironmentVariableIsSet("SDL_AUDIODRIVER")),
          previous_(qgetenv("SDL_AUDIODRIVER")) {
        qputenv("SDL_AUDIODRIVER", driver);
    }
    ~AudioDriverOverride() {
        if (was_set_) {
            qputenv("SDL_AUDIODRIVER", previous_);
        } else {
            qunsetenv("SDL_AUDIODRIVER");
        }
    }

  private:
    bool was_set_;
    QByteArray previous_;
};

QByteArray file_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class GeneratorStartTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AssetServer> assets;
    std::unique_ptr<QTemporaryDir> workdir;
    QString previous_dir;

    // Runs the start sequence and keeps what it wrote to standard output.
    std::unique_ptr<GeneratorProgram> start(const AssetSources& sources, std::string& output) {
        StdoutCapture out;
        auto program = start_generator(*qApp, sources);
        output = out.text();
        return program;
    }

  private slots:
    void initTestCase() { assets = std::make_unique<AssetServer>(); }
    void cleanupTestCase() { assets.reset(); }

    void init() {
        workdir = std::make_unique<QTemporaryDir>();
        QVERIFY(workdir->isValid());
        previous_dir = QDir::currentPath();
        QVERIFY(QDir::setCurrent(workdir->path()));
    }
    void cleanup() {
        QDir::setCurrent(previous_dir);
        workdir.reset();
    }

    void startsDarkWithAudioClickAndHeader() {
        std::string output;
        auto program = start(assets->sources(), output);
        QCOMPARE(output, std::string());

        // Dark look for the whole application.
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor("#242424"));
        QVERIFY(!qApp->styleSheet().isEmpty());
        // Audio output open.
        QVERIFY(program->click_player.is_open());
        // The click, byte for byte, in the working directory under its relative name.
        GeneratorWindow& w = *program->window;
        QCOMPARE(w.click_sound_path, std::optional<std::string>("button_click.mp3"));
        QCOMPARE(file_bytes(QDir(workdir->path()).filePath(QStringLiteral("button_click.mp3"))),
                 QByteArray::fromStdString(asset_bytes(sound_path)));
        // The main window with its header, built but not yet shown.
        QVERIFY(!w.root->isVisible());
        QCOMPARE(w.root->windowTitle(), QStringLiteral("Morvish's Password Generator"));
        QVERIFY(w.logo_header != nullptr);
        QCOMPARE(w.logo_header->text_label()->text(),
                 QStringLiteral("Morvish's Password Generator"));
        QCOMPARE(w.logo_header->parentWidget(), w.root.get());

        // A press plays the fetched click.
        w.root->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.root.get()));
        StdoutCapture out;
        QTest::mouseClick(w.generate_button, Qt::LeftButton);
        QCOMPARE(w.password_entry->text().size(), 12);
        QCOMPARE(program->click_player.clicks_started(), 1);
        QCOMPARE(out.text(), std::string());
    }

    void missingSoundIsReportedAndGenerationWorksWithoutIt() {
        AssetSources sources = assets->sources();
        sources.sound_url = assets->server().status_url(404);
        std::string output;
        auto program = start(sources, output);
        QCOMPARE(output, std::string("Failed to download sound.\n"));
        GeneratorWindow& w = *program->window;
        QCOMPARE(w.click_sound_path, std::nullopt);
        QVERIFY(QDir(workdir->path()).isEmpty());
        QVERIFY(w.logo_header != nullptr);

        w.root->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.root.get()));
        StdoutCapture out;
        QTest::mouseClick(w.generate_button, Qt::LeftButton);
        QCOMPARE(w.password_entry->text().size(), 12);
        QVERIFY(w.strength_label->text().startsWith(QStringLiteral("Strength: ")));
        QCOMPARE(w.password_history.size(), std::size_t(1));
        QCOMPARE(program->click_player.clicks_started(), 0);
        QCOMPARE(out.text(), std::string());
    }

    void failuresAreReportedInStartOrderAndTheProgramGoesOn() {
        // No audio output, no sound, no logo: one line each, in the order of the start.
        AssetSources sources = assets->sources();
        sources.sound_url = assets->server().status_url(500);
        sources.logo_url = assets->server().status_url(404);
        std::string output;
        std::unique_ptr<GeneratorProgram> program;
        {
            AudioDriverOverride no_audio("no-such-driver");
            program = start(sources, output);
        }

        const QStringList lines = lines_of(output);
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines[0].startsWith(QStringLiteral("Failed to open audio: ")),
                 qPrintable(lines[0]));
        QCOMPARE(lines[1], QStringLiteral("Failed to download sound."));
        QVERIFY2(lines[2].startsWith(QStringLiteral("Error loading image from URL ")),
                 qPrintable(lines[2]));
        QCOMPARE(lines[3], QStringLiteral("Failed to load image."));

        GeneratorWindow& w = *program->window;
        QVERIFY(!program->click_player.is_open());
        QVERIFY(w.logo_header == nullptr);
        w.root->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.root.get()));
        QTest::mouseClick(w.generate_button, Qt::LeftButton);
        QCOMPARE(w.password_entry->text().size(), 12);
    }

    void clickIsFetchedButUnplayableWithoutAudio() {
        std::string output;
        std::unique_ptr<GeneratorProgram> program;
        {
            AudioDriverOverride no_audio("no-such-driver");
            program = start(assets->sources(), output);
        }
        QCOMPARE(lines_of(output).size(), 1);
        GeneratorWindow& w = *program->window;
        QCOMPARE(w.click_sound_path, std::optional<std::string>("button_click.mp3"));

        w.root->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.root.get()));
        StdoutCapture out;
        QTest::mouseClick(w.generate_button, Qt::LeftButton);
        QTest::mouseClick(w.generate_button, Qt::LeftButton);
        QCOMPARE(w.password_history.size(), std::size_t(2));
        // Reported once at the start, not at every press.
        QCOMPARE(out.text(), std::string());
    }
};

QTEST_MAIN(GeneratorStartTest)
#include "generator_start_test.moc"
