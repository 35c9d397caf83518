// The Save click in the real vault window against the store's save alone, on N-entry vaults
// (N = 10, 1,000, 10,000, 100,000):
//   window = a real left-button click on "Save Password" of a shown window (offscreen), to
//            the real "Success" box on screen (a QMessageBox, closed with Enter once it is
//            shown) and the events that follow it (the site list's update, the file's news of
//            the write); also on a 10-entry vault, the click's own cost;
//   store  = PasswordManager::save_password of the same change on a store of its own.
// Each side saves into its own copy of the vault, so neither sees the other's writes.
// The site field of the same windows (N = 100, 100,000 and 430,000, the most this benchmark's
// entries fit into the largest file the vault opens):
//   first letter = a real key press of "s" into the empty site field, which every site
//                  contains, to the popup shown with its rows;
//   next letter  = the same for the "e" of "site", after "sit" was typed.
// bench/vault_peer.py runs them round by round and prints the ratio against its goal.
#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/pick_existing_dialogs.h"
#include "bench/vault_bench_files.h"
#include "vault/store/password_manager.h"
#include "vault/ui/logo_source.h"
#include "vault/ui/qt_dialogs.h"
#include "vault/ui/site_finder.h"
#include "vault/ui/vault_window.h"

namespace {

// A copy of the N-entry vault's files under `name`, for one side alone.
BenchVault own_copy(std::size_t entries, const std::string& name) {
    const BenchVault vault = bench_vault(entries);
    const std::filesystem::path folder = std::filesystem::path(vault.file_path).parent_path();
    BenchVault copy{vault.key, vault.key_path,
                    (folder / (name + "-" + std::to_string(entries) + ".json")).string()};
    std::filesystem::copy_file(vault.file_path, copy.file_path,
                               std::filesystem::copy_options::overwrite_existing);
    return copy;
}

// No host answers here: the logo's fetch fails at once and the window is laid out without it.
LogoSource no_logo() {
    LogoSource logo;
    logo.url = "https://127.0.0.1:9/logo.png";
    return logo;
}

// Presses Enter in the message box once it is up and shown; until then, looks again.
void close_box_when_shown() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) {
        QTimer::singleShot(0, close_box_when_shown);
        return;
    }
    if (!QTest::qWaitForWindowExposed(box)) {
        throw std::runtime_error("the box was not shown");
    }
    QTest::keyClick(box, Qt::Key_Return);
}

// The opening answered as PickExistingDialogs does; after it, info boxes are the window's real
// ones, shown on screen and closed as a user would.
class ShowingDialogs : public PickExistingDialogs {
  public:
    using PickExistingDialogs::PickExistingDialogs;
    void show_boxes_over(QWidget& window) { boxes_ = std::make_unique<QtDialogs>(window); }
    void info(const std::string& title, const std::string& text) override {
        if (boxes_) {
            QTimer::singleShot(0, close_box_when_shown);
            boxes_->info(title, text);
        }
    }

  private:
    std::unique_ptr<QtDialogs> boxes_;
};

struct OpenedWindow {
    BenchVault vault;
    ShowingDialogs dialogs;
    QWidget master;
    std::unique_ptr<App> app;

    explicit OpenedWindow(std::size_t entries)
        : vault(own_copy(entries, "window")), dialogs(vault.key_path, vault.file_path) {
        app = std::make_unique<App>(master, dialogs, no_logo());
        dialogs.show_boxes_over(master);
        master.show();
        if (!QTest::qWaitForWindowExposed(&master)) {
            throw std::runtime_error("the window was not shown");
        }
        if (app->manager.passwords.size() != entries) {
            throw std::runtime_error("the benchmark vault did not open whole");
        }
    }
};

struct OpenedStore {
    BenchVault vault;
    PickExistingDialogs dialogs;
    PasswordManager store;

    explicit OpenedStore(std::size_t entries)
        : vault(own_copy(entries, "store")),
          dialogs(vault.key_path, vault.file_path),
          store(dialogs) {}
};

// The opened windows and stores, closed before the application goes.
std::map<std::size_t, std::unique_ptr<OpenedWindow>> windows;
std::map<std::size_t, std::unique_ptr<OpenedStore>> stores;

template <typename T>
T& opened(std::map<std::size_t, std::unique_ptr<T>>& held, std::size_t entries) {
    auto& one = held[entries];
    if (!one) {
        one = std::make_unique<T>(entries);
    }
    return *one;
}

std::size_t entries_of(const benchmark::State& state) {
    return static_cast<std::size_t>(state.range(0));
}

// The site every save changes: one in the middle of the list.
std::string changed_site(const SiteMap& sites) {
    return std::string(sites.entries()[sites.size() / 2].site());
}

void BM_WindowSave(benchmark::State& state) {
    auto& window = opened(windows, entries_of(state));
    App& app = *window.app;
    const QString site = QString::fromStdString(changed_site(app.manager.passwords));
    std::size_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The user's typing is not the click's cost.
        app.site_entry->setText(site);
        app.password_entry->setText(QStringLiteral("changed password %1").arg(++round));
        QCoreApplication::processEvents();
        state.ResumeTiming();
        QTest::mouseClick(app.save_button, Qt::LeftButton);
        QCoreApplication::processEvents();
        if (!app.site_entry->text().isEmpty()) {
            state.SkipWithError("the save failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StoreSave(benchmark::State& state) {
    auto& opened_store = opened(stores, entries_of(state));
    PasswordManager& store = opened_store.store;
    const std::string site = changed_site(store.passwords);
    std::size_t round = 0;
    for (auto _ : state) {
        if (!store.save_password(site, "changed password " + std::to_string(++round))) {
            state.SkipWithError("the save failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Empties the site field as the user would and lets the popup go.
void empty_site_field(App& app) {
    app.site_entry->setFocus();
    app.site_entry->selectAll();
    QTest::keyClick(app.site_entry, Qt::Key_Backspace);
    app.site_finder->completer()->popup()->hide();
    QCoreApplication::processEvents();
}

// Types `typed` untimed, then times the key press of `letter` to the popup shown and painted.
void time_letter(benchmark::State& state, const char* typed, char letter) {
    auto& window = opened(windows, entries_of(state));
    App& app = *window.app;
    QAbstractItemView* popup = app.site_finder->completer()->popup();
    for (auto _ : state) {
        state.PauseTiming();
        empty_site_field(app);
        QTest::keyClicks(app.site_entry, typed);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        QTest::keyClick(app.site_entry, letter);
        QCoreApplication::processEvents();
        if (!popup->isVisible() || popup->model()->rowCount() == 0) {
            state.SkipWithError("no suggestions were shown");
            break;
        }
    }
}

void BM_FirstLetter(benchmark::State& state) {
    time_letter(state, "", 's');
}

void BM_NextLetter(benchmark::State& state) {
    time_letter(state, "sit", 'e');
}

void finder_sizes(benchmark::internal::Benchmark* b) {
    b->Arg(100)->Arg(100000)->Arg(430000)->Unit(benchmark::kMillisecond);
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(10)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_WindowSave)->Apply(sizes);
BENCHMARK(BM_StoreSave)->Apply(sizes);
BENCHMARK(BM_FirstLetter)->Apply(finder_sizes);
BENCHMARK(BM_NextLetter)->Apply(finder_sizes);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    windows.clear();
    stores.clear();
    return 0;
}
