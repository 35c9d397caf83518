// Finding stored sites from the site field: a real line edit and completer popup on a real
// store and password file, typed into and chosen from with the keyboard, following what other
// windows save.
#include "vault/ui/site_finder.h"

#include <gtest/gtest.h>
#ifdef __linux__
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>

#include "tests/support/scripted_dialogs.h"
#include "tests/support/vault_files.h"
#include "vault/store/other_windows_saves.h"
#include "vault/store/password_manager.h"

namespace {

// Counts, through the kernel, how often a file in a folder is opened from now on (Linux).
class OpenCounter {
  public:
    OpenCounter(const QString& folder, QString name) : name_(std::move(name)) {
#ifdef __linux__
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        inotify_add_watch(fd_, folder.toLocal8Bit().constData(), IN_OPEN);
#else
        (void)folder;
#endif
    }
    ~OpenCounter() {
#ifdef __linux__
        ::close(fd_);
#endif
    }
    OpenCounter(const OpenCounter&) = delete;
    OpenCounter& operator=(const OpenCounter&) = delete;

    int opens() {
#ifdef __linux__
        alignas(inotify_event) char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(fd_, buffer, sizeof buffer)) > 0) {
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0 && name_ == QString::fromLocal8Bit(event->name)) {
                    ++opens_;
                }
                at += sizeof(inotify_event) + event->len;
            }
        }
#endif
        return opens_;
    }

  private:
    QString name_;
    int fd_ = -1;
    int opens_ = 0;
};

class SiteFinderTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    std::string key_path = dir.filePath("vault.key").toStdString();
    std::string file_path = dir.filePath("vault.json").toStdString();
    ScriptedDialogs dialogs;
    std::unique_ptr<PasswordManager> store;
    QWidget window;
    QLineEdit* field = new QLineEdit(&window);
    SiteFinder* finder = nullptr;
    // Other windows' saves reach the store and then the list, as in the vault window.
    std::unique_ptr<OtherWindowsSaves> other_windows_saves;

    void SetUp() override {
        script_new_files(dialogs, key_path, file_path);
        store = std::make_unique<PasswordManager>(dialogs);
        for (const char* site : {"Mail", "mail", "Gmail work", "bank", " Mail"}) {
            ASSERT_TRUE(store->save_password(site, std::string("pw of ") + site));
        }
        (new QVBoxLayout(&window))->addWidget(field);
        finder = new SiteFinder(*field, *store);
        other_windows_saves =
            std::make_unique<OtherWindowsSaves>(*store, [this] { finder->follow_store(); });
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        field->setFocus();
    }

    QStringList offered() const {
        QStringList rows;
        QAbstractItemModel* model = finder->completer()->completionModel();
        for (int row = 0; row < model->rowCount(); ++row) {
            rows << model->index(row, 0).data().toString();
        }
        return rows;
    }
};

TEST_F(SiteFinderTest, TypingOffersEverySiteContainingTheTextInAnyCase) {
    QTest::keyClicks(field, "AI");
    EXPECT_TRUE(finder->completer()->popup()->isVisible());
    EXPECT_EQ(offered(), (QStringList{" Mail", "Gmail work", "Mail", "mail"}));

    field->clear();
    QTest::keyClicks(field, "zz");
    EXPECT_EQ(offered(), QStringList{});
    EXPECT_FALSE(finder->completer()->popup()->isVisible());
}

// Typing on narrows the rows, a deleted letter or a new text widens them again, in any case
// (also beyond ASCII), and the rows follow saves and deletions made while a text is typed.
TEST_F(SiteFinderTest, TheRowsFollowEveryKeyAndEveryChange) {
    for (const char* site : {"\u00e9t\u00e9", "\u00c9T\u00c9 mail", "Stra\u00dfe"}) {
        ASSERT_TRUE(store->save_password(site, "pw"));
        finder->saved(site);
    }
    struct Step {
        std::function<void()> act;
        QStringList rows;
    };
    // Each character as a key press of its own, also those no key of an ASCII keyboard gives.
    const auto type = [this](const QString& text) {
        for (const QChar c : text) {
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    };
    const auto keys = [type](const char* text) {
        return [type, text] { type(QString::fromUtf8(text)); };
    };
    const auto key = [this](Qt::Key k) { return [this, k] { QTest::keyClick(field, k); }; };
    const std::vector<Step> steps = {
        {keys("m"), {" Mail", "Gmail work", "Mail", "mail", "\u00c9T\u00c9 mail"}},
        {keys("ai"), {" Mail", "Gmail work", "Mail", "mail", "\u00c9T\u00c9 mail"}},
        {keys("l "), {"Gmail work"}},
        {key(Qt::Key_Backspace), {" Mail", "Gmail work", "Mail", "mail", "\u00c9T\u00c9 mail"}},
        {key(Qt::Key_Home), {" Mail", "Gmail work", "Mail", "mail", "\u00c9T\u00c9 mail"}},
        {keys("g"), {"Gmail work"}},
        {[this, type] {
             field->selectAll();
             type(QString::fromUtf8("\u00c9T"));
         },
         {"\u00e9t\u00e9", "\u00c9T\u00c9 mail"}},
        {[this] {
             ASSERT_TRUE(store->save_password("p\u00e9t\u00e9", "pw"));
             finder->saved("p\u00e9t\u00e9");
         },
         {"p\u00e9t\u00e9", "\u00e9t\u00e9", "\u00c9T\u00c9 mail"}},
        {[this] {
             const std::size_t position = store->passwords.position_of("\u00e9t\u00e9").value();
             ASSERT_TRUE(store->delete_password("\u00e9t\u00e9"));
             finder->deleted(position);
         },
         {"p\u00e9t\u00e9", "\u00c9T\u00c9 mail"}},
        {[this, type] {
             field->selectAll();
             // The capital sharp s folds to the small one.
             type(QString::fromUtf8("\u1e9eE"));
         },
         {"Stra\u00dfe"}},
        {keys("q"), {}},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        steps[i].act();
        EXPECT_EQ(offered(), steps[i].rows)
            << "step " << i << ", field " << field->text().toStdString();
        EXPECT_EQ(finder->completer()->popup()->isVisible(), !steps[i].rows.isEmpty())
            << "step " << i;
    }
    EXPECT_EQ(finder->sites().size(), 8) << "every site is still held, whatever is typed";
}

TEST_F(SiteFinderTest, ChoosingWithTheKeyboardFillsTheFieldAndChangesNothingElse) {
    const SiteMap before = store->passwords;
    const std::string file_before = file_bytes(file_path);
    QTest::keyClicks(field, "wor");
    QWidget* popup = finder->completer()->popup();
    ASSERT_TRUE(popup->isVisible());
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_EQ(field->text(), "Gmail work");
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(store->passwords, before);
    EXPECT_EQ(file_bytes(file_path), file_before);
    EXPECT_EQ(dialogs.shown().size(), 4u) << "no box but the opening's";
}

TEST_F(SiteFinderTest, OffersNamesOnlyNeverPasswords) {
    EXPECT_EQ(finder->sites(), (QStringList{" Mail", "bank", "Gmail work", "Mail", "mail"}));
    QTest::keyClicks(field, "pw");
    EXPECT_EQ(offered(), QStringList{});
}

// Another window on the same vault saves and deletes: the names follow the file, also after
// each save has replaced it with a new file by a rename.
TEST_F(SiteFinderTest, FollowsThePasswordFileWhenItChangesBeneathTheWindow) {
    ScriptedDialogs other_dialogs;
    script_existing_files(other_dialogs, key_path, file_path);
    PasswordManager other(other_dialogs);
    QSignalSpy refreshed(finder, &SiteFinder::refreshed);

    ASSERT_TRUE(other.save_password("Post office", "pw"));
    ASSERT_TRUE(refreshed.wait(10000));
    EXPECT_TRUE(finder->sites().contains("Post office"));
    EXPECT_TRUE(store->passwords.contains("Post office"));

    ASSERT_TRUE(other.delete_password("bank"));
    while (finder->sites().contains("bank")) {
        ASSERT_TRUE(refreshed.wait(10000)) << "the deletion was not seen";
    }
    EXPECT_FALSE(store->passwords.contains("bank"));
}

// A window's own save refreshes the names at once, without waiting for the file's news.
TEST_F(SiteFinderTest, RefreshTakesTheStoresSites) {
    ASSERT_TRUE(store->save_password("Zoo", "pw"));
    finder->refresh();
    EXPECT_TRUE(finder->sites().contains("Zoo"));
}

// Load and Delete read the file again first, which may happen before the file's news arrives
// (a share that sends none): the list, asked in between, reads nothing beyond the map, and
// then takes the sites as read.
TEST_F(SiteFinderTest, FollowsAReadOfTheFileThatNoNewsAnnounced) {
    ScriptedDialogs other_dialogs;
    script_existing_files(other_dialogs, key_path, file_path);
    PasswordManager other(other_dialogs);
    for (const char* site : {"bank", " Mail", "mail"}) {
        ASSERT_TRUE(other.delete_password(site));
    }
    ASSERT_TRUE(store->refresh());
    EXPECT_EQ(finder->sites().size(), 5) << "the rows stay until the list is told";
    finder->follow_store();
    EXPECT_EQ(finder->sites(), (QStringList{"Gmail work", "Mail"}));
}

// The list follows the window's own saves and deletions one change at a time, in the order a
// list made afresh has; the window's own writes are not read back as someone else's change.
TEST_F(SiteFinderTest, FollowsTheWindowsOwnChangesOneByOne) {
    const std::uint64_t reloads = store->reloads();
    for (const char* site : {"zeta", "Alpha", "\u00e9t\u00e9", "alpha", "\u00c9T\u00c9", "Mail"}) {
        ASSERT_TRUE(store->save_password(site, "pw"));
        finder->saved(site);
    }
    for (const char* site : {"bank", " Mail", "alpha"}) {
        const std::size_t position = store->passwords.position_of(site).value();
        ASSERT_TRUE(store->delete_password(site));
        finder->deleted(position);
    }
    const QSignalSpy refreshed(finder, &SiteFinder::refreshed);
    OpenCounter file_opens(dir.path(), QStringLiteral("vault.json"));
    QTest::qWait(300);  // the file's news of those writes arrive meanwhile
    EXPECT_EQ(store->reloads(), reloads) << "no own write was read back";
    EXPECT_EQ(file_opens.opens(), 0) << "the file was opened for the news of an own write";
    EXPECT_EQ(refreshed.count(), 0) << "nor the list made again for it";
    QLineEdit other_field;
    const SiteFinder fresh(other_field, *store);
    EXPECT_EQ(finder->sites(), fresh.sites());
    // Folded, as the toolkit compares in any case: accented letters after the plain ones.
    EXPECT_EQ(finder->sites(), (QStringList{"Alpha", "Gmail work", "Mail", "mail", "zeta",
                                            "\u00c9T\u00c9", "\u00e9t\u00e9"}));
}

}  // namespace
