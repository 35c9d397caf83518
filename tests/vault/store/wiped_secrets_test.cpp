// Passwords and the key are wiped before the store lets go of their memory. The test program
// replaces the global allocation functions (the C++ way to watch every block handed back):
// while a watch runs, each block is searched for the watched secrets at the moment it is
// freed, while it still belongs to the program, so nothing freed is ever read. A secret's
// tail is searched for too: moving a short string leaves all but its first byte behind.
#include <gtest/gtest.h>
#include <malloc.h>

#include <QTemporaryDir>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "tests/support/scripted_dialogs.h"
#include "tests/support/vault_files.h"
#include "vault/format/base64url.h"
#include "vault/store/password_manager.h"
#include "vault/store/site_map.h"

namespace {

constexpr std::size_t max_watched = 16;

struct Watch {
    bool on = false;
    std::array<std::array<char, 128>, max_watched> secrets{};
    std::array<std::size_t, max_watched> sizes{};
    std::array<int, max_watched> found_in_freed_block{};
    std::size_t count = 0;
};

Watch watch;

void inspect_freed(void* block, std::size_t size) {
    if (!watch.on || block == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < watch.count; ++i) {
        if (::memmem(block, size, watch.secrets[i].data(), watch.sizes[i]) != nullptr) {
            ++watch.found_in_freed_block[i];
        }
    }
}

// Every block starts zeroed, so a secret found in it was put there while it was in use, not
// left over from an earlier use of the same memory.
void* allocate(std::size_t size) {
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        std::memset(block, 0, ::malloc_usable_size(block));
        return block;
    }
    throw std::bad_alloc();
}

void release(void* block) {
    if (block != nullptr) {
        inspect_freed(block, ::malloc_usable_size(block));
    }
    std::free(block);
}

// Starts watching for `secrets` (their tails from the second byte, at least 8 bytes each).
void start_watching(const std::vector<std::string>& secrets) {
    watch = Watch{};
    for (const std::string& secret : secrets) {
        ASSERT_LT(watch.count, max_watched);
        ASSERT_GE(secret.size(), 9u);
        ASSERT_LE(secret.size(), 129u);
        std::memcpy(watch.secrets[watch.count].data(), secret.data() + 1, secret.size() - 1);
        watch.sizes[watch.count] = secret.size() - 1;
        ++watch.count;
    }
    watch.on = true;
}

// Stops watching; the names of the secrets found in a freed block.
std::vector<std::string> stop_watching(const std::vector<std::string>& names) {
    watch.on = false;
    std::vector<std::string> found;
    for (std::size_t i = 0; i < watch.count; ++i) {
        if (watch.found_in_freed_block[i] > 0) {
            found.push_back(names[i] + " (" + std::to_string(watch.found_in_freed_block[i]) +
                            " blocks)");
        }
    }
    return found;
}

TEST(WipedSecrets, NoFreedBlockOfTheStoreHoldsAPasswordOrTheKey) {
    QTemporaryDir dir;
    const std::string key_path = dir.filePath("vault.key").toStdString();
    const std::string file_path = dir.filePath("vault.json").toStdString();
    // Short ones live inside the string object itself, long ones in a block of their own.
    const std::string deleted_short = "Dq7sh0rtPw1";
    const std::string deleted_long = "Lq8-a-long-password-that-is-deleted-0042";
    const std::string replaced = "Rq9-the-password-before-its-replacement";
    const std::string replacement = "Nq1-the-replacement-password-of-a-site";
    const std::string added_short = "Aq2sh0rtNew";
    const std::string kept = "Kq3-kept-until-the-store-goes";
    {
        ScriptedDialogs dialogs;
        script_new_files(dialogs, key_path, file_path);
        PasswordManager store(dialogs);
        ASSERT_TRUE(store.save_password("short", deleted_short));
        ASSERT_TRUE(store.save_password("long", deleted_long));
        ASSERT_TRUE(store.save_password("replaced", replaced));
        ASSERT_TRUE(store.save_password("kept", kept));
    }
    const std::string key_text = file_bytes(key_path).substr(0, 43);
    std::vector<std::uint8_t> raw(33);
    raw.resize(*base64url_decode_strict(file_bytes(key_path), raw));
    const std::string signing_key(raw.begin(), raw.begin() + 16);
    const std::string encryption_key(raw.begin() + 16, raw.end());

    const std::vector<std::string> names = {"deleted short password",
                                            "deleted long password",
                                            "replaced password",
                                            "replacement password",
                                            "added short password",
                                            "kept password",
                                            "key text",
                                            "signing key",
                                            "encryption key"};
    // Made before the watch and kept past it: the test's own copies are not the store's.
    const std::vector<std::string> secrets = {deleted_short, deleted_long, replaced,
                                              replacement,   added_short,  kept,
                                              key_text,      signing_key,  encryption_key};
    start_watching(secrets);
    {
        ScriptedDialogs dialogs;
        script_existing_files(dialogs, key_path, file_path);
        // On the heap, so that the store's own object is a watched block when it goes.
        auto store = std::make_unique<PasswordManager>(dialogs);
        EXPECT_TRUE(store->save_password("added", added_short));
        // Enough entries after it that the entries move to larger storage more than once.
        for (int i = 0; i < 40; ++i) {
            EXPECT_TRUE(store->save_password("filler " + std::to_string(i), "filler"));
        }
        EXPECT_TRUE(store->save_password("replaced", replacement));
        EXPECT_TRUE(store->delete_password("short"));
        EXPECT_TRUE(store->delete_password("long"));
        EXPECT_EQ(*store->passwords.find("kept"), kept);
        store.reset();
    }
    EXPECT_EQ(stop_watching(names), std::vector<std::string>{});
}

// Every way the map lets go of an entry's block, with entries on both sides of the block
// layout's change (one-byte and four-byte lengths): each block is wiped before it is freed.
TEST(WipedSecrets, NoFreedBlockOfTheSiteMapHoldsAPassword) {
    const std::string replaced = "Rm1-replaced-in-a-short-layout-block";
    const std::string erased = "Em2-erased-from-a-long-layout-block";
    const std::string cleared = "Cm3-cleared-with-the-map";
    const std::string assigned_over = "Om4-held-by-a-map-assigned-over";
    const std::string moved_over = "Mm5-held-by-a-map-moved-over";
    const std::string copied = "Pm6-copied-then-destroyed-with-the-copy";
    const std::string destroyed = "Dm7-destroyed-with-the-map";
    // 256 bytes: four-byte lengths; the watch looks for its first 100.
    const std::string long_password = "Lm8-" + std::string(96, 'L') + std::string(156, 'x');
    const std::string long_site(255, 's');
    const std::vector<std::string> names = {"replaced",   "erased", "cleared",   "assigned over",
                                            "moved over", "copied", "destroyed", "long password"};
    const std::vector<std::string> secrets = {
        replaced,   erased, cleared,   assigned_over,
        moved_over, copied, destroyed, long_password.substr(0, 100)};
    start_watching(secrets);
    {
        auto map = std::make_unique<SiteMap>();
        map->set("replaced", replaced);
        map->set("replaced", long_password);
        map->set("replaced", "short again");
        map->set(long_site, erased);
        EXPECT_TRUE(map->erase(long_site));
        map->set("copied", copied);
        {
            const SiteMap copy = *map;
            EXPECT_TRUE(copy == *map);
        }
        // Enough entries that the pointers move to larger storage more than once.
        for (int i = 0; i < 40; ++i) {
            map->set("filler " + std::to_string(i), "filler");
        }
        SiteMap other;
        other.set(long_site, assigned_over);
        other = *map;
        SiteMap moved;
        moved.set("moved", moved_over);
        moved = std::move(other);
        moved.set("cleared", cleared);
        moved.clear();
        EXPECT_TRUE(moved.empty());
        map->set(long_site, destroyed);
        map.reset();
    }
    EXPECT_EQ(stop_watching(names), std::vector<std::string>{});
}

// Opening reads every password through one buffer; when a longer password outgrows it, the
// buffer it leaves is wiped before it is freed.
TEST(WipedSecrets, NoFreedBlockOfAnOpeningHoldsAPassword) {
    QTemporaryDir dir;
    const std::string key_path = dir.filePath("vault.key").toStdString();
    const std::string file_path = dir.filePath("vault.json").toStdString();
    // Each longer than the one before, past the short-string buffer from the first.
    const std::vector<std::string> secrets = {
        "Gq1-first-and-shortest",
        "Gq2-second-outgrows-the-first-buffer-0000000",
        "Gq3-third-outgrows-the-second-buffer-00000000000000000000000000000000000000000000",
    };
    {
        ScriptedDialogs dialogs;
        script_new_files(dialogs, key_path, file_path);
        PasswordManager store(dialogs);
        for (std::size_t i = 0; i < secrets.size(); ++i) {
            ASSERT_TRUE(store.save_password("site " + std::to_string(i), secrets[i]));
        }
    }
    start_watching(secrets);
    {
        ScriptedDialogs dialogs;
        script_existing_files(dialogs, key_path, file_path);
        auto store = std::make_unique<PasswordManager>(dialogs);
        EXPECT_EQ(*store->passwords.find("site 2"), secrets[2]);
        store.reset();
    }
    EXPECT_EQ(stop_watching({"first", "second", "third"}), std::vector<std::string>{});
}

// The watch sees a copy that is let go without wiping: the check above is not blind.
TEST(WipedSecrets, TheWatchSeesAnUnwipedCopy) {
    const std::vector<std::string> secrets = {"Uq4-an-unwiped-copy-of-a-password"};
    const std::string& password = secrets[0];
    start_watching(secrets);
    {
        const auto copy = std::make_unique<std::string>(password);
        EXPECT_EQ(copy->size(), password.size());
    }
    EXPECT_EQ(stop_watching({"the copy"}), std::vector<std::string>{"the copy (1 blocks)"});
}

}  // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void operator delete(void* block) noexcept {
    release(block);
}
void operator delete[](void* block) noexcept {
    release(block);
}
void operator delete(void* block, std::size_t) noexcept {
    release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    release(block);
}
