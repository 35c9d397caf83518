// The Qt dialogs, on real widgets, answered the way a user would.
#include "vault/ui/qt_dialogs.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <pwd.h>
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include <QAbstractButton>
#include <QApplication>
#include <QDirIterator>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <filesystem>
#include <fstream>

#include "tests/support/modal_driver.h"

namespace {

class QtDialogsTest : public ::testing::Test {
  protected:
    QWidget master;
    QtDialogs dialogs{master};
    QTemporaryDir dir;

    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }
};

struct BoxSeen {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* parent = nullptr;
    QMessageBox::StandardButtons buttons;
    Qt::TextFormat format = Qt::AutoText;
};

// Records the message box that opens and presses `press` on it.
void on_message_box(BoxSeen& seen, QMessageBox::StandardButton press) {
    when_modal_dialog_opens([&seen, press](QWidget& widget) {
        auto* box = qobject_cast<QMessageBox*>(&widget);
        ASSERT_NE(box, nullptr);
        seen = {box->windowTitle(),     box->text(),      box->icon(), box->parentWidget(),
                box->standardButtons(), box->textFormat()};
        box->button(press)->click();
    });
}

TEST_F(QtDialogsTest, QuestionIsAYesNoBoxOfTheMainWindow) {
    for (const auto& [press, answer] :
         {std::pair{QMessageBox::Yes, true}, std::pair{QMessageBox::No, false}}) {
        BoxSeen seen;
        on_message_box(seen, press);
        EXPECT_EQ(dialogs.question("Select Key File", "Do you want to find an existing key file?"),
                  answer);
        EXPECT_EQ(seen.title, "Select Key File");
        EXPECT_EQ(seen.text, "Do you want to find an existing key file?");
        EXPECT_EQ(seen.icon, QMessageBox::Question);
        EXPECT_EQ(seen.parent, &master);
        EXPECT_EQ(seen.buttons, QMessageBox::Yes | QMessageBox::No);
    }
}

TEST_F(QtDialogsTest, MessageBoxesHaveTheirKindsIcon) {
    struct Case {
        void (QtDialogs::*show)(const std::string&, const std::string&);
        QMessageBox::Icon icon;
    };
    for (const Case& c : {Case{&QtDialogs::info, QMessageBox::Information},
                          Case{&QtDialogs::warning, QMessageBox::Warning},
                          Case{&QtDialogs::critical, QMessageBox::Critical}}) {
        BoxSeen seen;
        on_message_box(seen, QMessageBox::Ok);
        (dialogs.*c.show)("Success", "Password for <b>caf\u00e9</b> saved successfully!");
        EXPECT_EQ(seen.title, "Success");
        EXPECT_EQ(seen.text,
                  QString::fromUtf8("Password for <b>caf\u00e9</b> saved successfully!"));
        EXPECT_EQ(seen.format, Qt::PlainText) << "a site is shown as typed, never as markup";
        EXPECT_EQ(seen.icon, c.icon);
        EXPECT_EQ(seen.parent, &master);
    }
}

struct FileDialogSeen {
    QString title;
    QStringList filters;
    QString default_suffix;
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    QWidget* parent = nullptr;
    bool asks_to_replace = true;
};

// Records the file dialog that opens, types `name` into it (in `folder`) and accepts, or
// cancels when `name` is empty.
void on_file_dialog(FileDialogSeen& seen, const QString& folder, const QString& name) {
    when_modal_dialog_opens([&seen, folder, name](QWidget& widget) {
        auto* dialog = qobject_cast<QFileDialog*>(&widget);
        ASSERT_NE(dialog, nullptr);
        seen = {dialog->windowTitle(),   dialog->nameFilters(),
                dialog->defaultSuffix(), dialog->acceptMode(),
                dialog->parentWidget(),  !dialog->testOption(QFileDialog::DontConfirmOverwrite)};
        if (name.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->setDirectory(folder);
        // Into the name field, as a user types it: selectFile leaves a field that has the focus
        // as it is, and the focus reaches it at once when the application is already active.
        auto* name_field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name_field, nullptr);
        name_field->setText(name);
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, as "Save"/"Open" does
    });
}

#ifndef _WIN32
// Elevated for another user (as root with PKEXEC_UID), the dialogs' places are that user's
// home and the file system's root: root's home is not offered.
TEST_F(QtDialogsTest, ElevatedFileDialogsOfferTheUsersHomeNotRoots) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, as the elevated vault runs";
    }
    // A user other than root whose home exists.
    const passwd* user = nullptr;
    ::setpwent();
    while ((user = ::getpwent()) != nullptr) {
        if (user->pw_uid != 0 && std::string(user->pw_dir) != "/" &&
            std::filesystem::is_directory(user->pw_dir)) {
            break;
        }
    }
    ASSERT_NE(user, nullptr) << "no user with a home of its own";
    const QString home = QString::fromLocal8Bit(user->pw_dir);
    ::setenv("PKEXEC_UID", std::to_string(user->pw_uid).c_str(), 1);
    ::endpwent();
    QStringList places;
    when_modal_dialog_opens([&places](QWidget& widget) {
        auto* dialog = qobject_cast<QFileDialog*>(&widget);
        ASSERT_NE(dialog, nullptr);
        // What the dialog's list of places shows.
        if (auto* sidebar = dialog->findChild<QListView*>(QStringLiteral("sidebar"))) {
            for (int row = 0; row < sidebar->model()->rowCount(); ++row) {
                places
                    << sidebar->model()->index(row, 0).data(Qt::UserRole + 1).toUrl().toLocalFile();
            }
        }
        dialog->reject();
    });
    EXPECT_EQ(dialogs.open_file("Select Key File", {"Key Files", "*.key"}), "");
    ::unsetenv("PKEXEC_UID");
    EXPECT_TRUE(places.contains(home)) << places.join(", ").toStdString();
    EXPECT_FALSE(places.contains(QStringLiteral("/root"))) << places.join(", ").toStdString();
}
#endif

TEST_F(QtDialogsTest, SaveDialogAppliesTheDefaultExtension) {
    FileDialogSeen seen;
    on_file_dialog(seen, dir.path(), "mykey");
    const std::string chosen =
        dialogs.save_file("Create New Key File", {"Key Files", "*.key"}, ".key");
    EXPECT_EQ(chosen, path("mykey.key"));
    EXPECT_EQ(seen.title, "Create New Key File");
    EXPECT_EQ(seen.filters, QStringList{"Key Files (*.key)"});
    EXPECT_EQ(seen.default_suffix, "key");
    EXPECT_EQ(seen.mode, QFileDialog::AcceptSave);
    EXPECT_EQ(seen.parent, &master);
    EXPECT_FALSE(seen.asks_to_replace);

    // A name with an extension of its own keeps it.
    on_file_dialog(seen, dir.path(), "passwords.txt");
    EXPECT_EQ(dialogs.save_file("Create New Password File", {"JSON Files", "*.json"}, ".json"),
              path("passwords.txt"));
    EXPECT_EQ(seen.filters, QStringList{"JSON Files (*.json)"});
    EXPECT_EQ(seen.default_suffix, "json");
}

TEST_F(QtDialogsTest, OpenDialogGivesTheChosenExistingFile) {
    std::ofstream(path("vault.json")) << "{}";
    FileDialogSeen seen;
    on_file_dialog(seen, dir.path(), "vault.json");
    EXPECT_EQ(dialogs.open_file("Select Password File", {"JSON Files", "*.json"}),
              path("vault.json"));
    EXPECT_EQ(seen.title, "Select Password File");
    EXPECT_EQ(seen.filters, QStringList{"JSON Files (*.json)"});
    EXPECT_EQ(seen.mode, QFileDialog::AcceptOpen);
    EXPECT_EQ(seen.parent, &master);
}

TEST_F(QtDialogsTest, CancelledFileDialogsGiveAnEmptyPath) {
    FileDialogSeen seen;
    on_file_dialog(seen, dir.path(), "");
    EXPECT_EQ(dialogs.open_file("Select Key File", {"Key Files", "*.key"}), "");
    on_file_dialog(seen, dir.path(), "");
    EXPECT_EQ(dialogs.save_file("Create New Key File", {"Key Files", "*.key"}, ".key"), "");
    EXPECT_EQ(seen.title, "Create New Key File");
}

// The store applies its rules for links to the path it is given, so the dialogs must hand over
// the link's own path, not the file the link leads to.
TEST_F(QtDialogsTest, FileDialogsGiveALinksOwnPath) {
    QTemporaryDir elsewhere;
    const std::string target = elsewhere.filePath("real.json").toStdString();
    std::ofstream(target) << "{}";
    std::error_code no_links;
    std::filesystem::create_symlink(target, path("link.json"), no_links);
#ifdef _WIN32
    if (no_links) {
        GTEST_SKIP() << "no symbolic links here: " << no_links.message();
    }
#endif
    ASSERT_FALSE(no_links) << no_links.message();
    std::filesystem::create_symlink(elsewhere.filePath("missing.json").toStdString(),
                                    path("dangling.json"));
    FileDialogSeen seen;
    on_file_dialog(seen, dir.path(), "link.json");
    EXPECT_EQ(dialogs.open_file("Select Password File", {"JSON Files", "*.json"}),
              path("link.json"));
    on_file_dialog(seen, dir.path(), "dangling.json");
    EXPECT_EQ(dialogs.save_file("Create New Password File", {"JSON Files", "*.json"}, ".json"),
              path("dangling.json"));
}

// An existing file chosen in a save dialog comes back as it is, without Qt's own question
// whether to replace it: the store answers that one, in its own words.
TEST_F(QtDialogsTest, SaveDialogAsksNothingOfItsOwnAboutAnExistingFile) {
    std::ofstream(path("taken.key")) << "key";
    // Any message box that comes up while the dialog is accepted is recorded and declined, and
    // the dialog then cancelled, so that the test ends either way.
    QString asked;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        asked = box->text();
        box->reject();
        QTimer::singleShot(0, [] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                dialog->reject();
            }
        });
    });
    watch.start(5);
    FileDialogSeen seen;
    on_file_dialog(seen, dir.path(), "taken.key");
    EXPECT_EQ(dialogs.save_file("Create New Key File", {"Key Files", "*.key"}, ".key"),
              path("taken.key"));
    EXPECT_EQ(asked, QString()) << "Qt asked: " << asked.toStdString();
}

// The file dialogs keep no history and no last folder: with the settings folders pointed at
// an empty folder, nothing is written there, and a history put there is not read. Qt fixes
// the settings folders at their first use in a process; CTest runs each case in its own.
class NoSettings : public QtDialogsTest {
  protected:
    QTemporaryDir home;

    void SetUp() override {
        for (const char* variable : {"HOME", "XDG_CONFIG_HOME"}) {
            qputenv(variable, home.path().toLocal8Bit());
        }
    }

    QStringList left_in_home() const {
        QStringList names;
        for (QDirIterator it(home.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
             it.hasNext();) {
            names << it.next();
        }
        return names;
    }
};

TEST_F(NoSettings, FileDialogsWriteNone) {
    std::ofstream(path("vault.json")) << "{}";
    FileDialogSeen seen;
    on_file_dialog(seen, dir.path(), "vault.json");
    EXPECT_EQ(dialogs.open_file("Select Password File", {"JSON Files", "*.json"}),
              path("vault.json"));
    on_file_dialog(seen, dir.path(), "new");
    EXPECT_EQ(dialogs.save_file("Create New Key File", {"Key Files", "*.key"}, ".key"),
              path("new.key"));
    EXPECT_EQ(left_in_home(), QStringList());
}

#ifndef _WIN32
// A settings file that Qt's dialog would take its history and last folder from is never
// opened: the folder it sits in is watched for any open.
TEST_F(NoSettings, FileDialogsReadNone) {
    const QString url = QUrl::fromLocalFile(dir.path()).toString();
    std::ofstream(home.filePath("QtProject.conf").toStdString())
        << "[FileDialog]\nhistory=" << url.toStdString() << "\nlastVisited=" << url.toStdString()
        << "\nqtVersion=" << qVersion() << "\n";
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, home.path().toLocal8Bit().constData(), IN_OPEN), 0);

    FileDialogSeen seen;
    on_file_dialog(seen, dir.path(), "");
    EXPECT_EQ(dialogs.open_file("Select Key File", {"Key Files", "*.key"}), "");
    on_file_dialog(seen, dir.path(), "");
    EXPECT_EQ(dialogs.save_file("Create New Key File", {"Key Files", "*.key"}, ".key"), "");

    alignas(inotify_event) char events[4096];
    EXPECT_LT(::read(watch, events, sizeof events), 0)
        << "a file in the settings folder was opened";
    ::close(watch);
}
#endif

}  // namespace
