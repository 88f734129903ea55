/*
 * Checks the download-name helpers and the download-file life cycle with GoogleTest. Table tests
 * fix how safe_download_name cleans a suggested name, how numbered_download_name puts a number
 * before the extension, and how errno values and engine messages map to DownloadFailure. The
 * download_file fixture gives each test a fresh temporary root whose Downloads folder does not
 * exist yet. Tests then follow the order the code needs: begin_download_file reserves a name and
 * an empty partial file, the test writes into it, and finish_download_file or
 * abandon_download_file ends it.
 */
#include "download_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace shell::detail {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Checks only the shape of the bytes, not overlong forms or surrogates: a lead byte 0xxxxxxx is 1
// byte, 110xxxxx 2, 1110xxxx 3, 11110xxx 4, and each following byte must be 10xxxxxx. The
// long-name test uses it to show that a cut never splits a character.
bool valid_utf8(std::string_view text) {
    // Each lead byte is followed by as many continuation bytes as it says.
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3
                                                   : (lead & 0xF8) == 0xF0 ? 4 : 0;
        // A lone continuation byte or a lead byte of 11111xxx gives length 0, and a sequence
        // running past the end fails as well.
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

// Separators, controls, direction marks and bytes that are not UTF-8 each become "_", one per
// character or per bad byte ("x\xED\xA0\x80y" gives three). Leading dots and spaces are dropped,
// and a name left empty becomes "download".
TEST(safe_download_name, keeps_a_plain_name_and_makes_the_rest_one_entry_of_the_folder) {
    struct Case {
        std::string suggested;
        std::string safe;
    };
    const Case cases[] = {
        {"orders.csv", "orders.csv"},
        {"Bestellung für Müller.csv", "Bestellung für Müller.csv"},
        {"注文 2024.pdf", "注文 2024.pdf"},
        // Path separators, of this system and of others.
        {"../../.bashrc", "_.._.bashrc"},
        {"reports/2024/orders.csv", "reports_2024_orders.csv"},
        {"C:\\Users\\orders.csv", "C:_Users_orders.csv"},
        // Leading dots would hide the file; "." and ".." name none.
        {".hidden", "hidden"},
        {"..", "download"},
        {". . .profile", "profile"},
        // Spaces around go, spaces inside stay.
        {"  orders final.csv  ", "orders final.csv"},
        {"", "download"},
        {"   ", "download"},
        // Controls: C0, DEL, C1 (U+0085), an embedded NUL.
        {"line\nbreak.csv", "line_break.csv"},
        {"tab\there.csv", "tab_here.csv"},
        {"del\x7f.csv", "del_.csv"},
        {"next\xC2\x85line.csv", "next_line.csv"},
        {"nul\0byte.csv"s, "nul_byte.csv"},
        // Direction marks that make the name read as another extension.
        {"invoice\u202Efdp.exe", "invoice_fdp.exe"},
        {"a\u2066b\u2069c\u200Fd.txt", "a_b_c_d.txt"},
        // Bytes that are no UTF-8: a Latin-1 letter, an overlong "/", a
        // surrogate, a lone continuation byte, a sequence cut short.
        {"caf\xE9.csv", "caf_.csv"},
        {"a\xC0\xAF" "b", "a__b"},
        {"x\xED\xA0\x80y", "x___y"},
        {"\x80orders.csv", "_orders.csv"},
        {"orders\xE2\x82", "orders__"},
    };
    for (const auto& c : cases) {
        // The suggested name is streamed on failure, so the failing row can be identified.
        EXPECT_EQ(safe_download_name(c.suggested), c.safe) << "suggested: " << c.suggested;
    }
}

TEST(safe_download_name, a_long_name_leaves_room_for_a_number_and_keeps_its_extension) {
    // A cut name of exactly this size still fits download_name_limit once the widest number used
    // here, " (99999)", and the partial suffix are added.
    const std::size_t room = download_name_limit - std::string_view(" (99999)").size() - partial_suffix.size();
    struct Case {
        std::string suggested;
        std::string extension;
    };
    const Case cases[] = {
        {std::string(300, 'a') + ".csv", ".csv"},
        {std::string(300, 'b') + ".tar.gz", ".tar.gz"},
        {std::string(300, 'c'), ""},
    };
    for (const auto& c : cases) {
        const std::string safe = safe_download_name(c.suggested);
        // Each case must be cut to exactly room bytes, with a plain, a double (".tar.gz") or no
        // extension kept whole at the end.
        EXPECT_EQ(safe.size(), room);
        EXPECT_TRUE(safe.ends_with(c.extension)) << safe;
    }
    // Cut between characters, never inside one.
    std::string wide;
    // 200 two-byte characters give 400 bytes. A cut between characters may have to stop one byte
    // short, so the size must be room or room - 1.
    for (int i = 0; i < 200; ++i) wide += "ü";
    const std::string safe = safe_download_name(wide + ".pdf");
    EXPECT_LE(safe.size(), room);
    EXPECT_GT(safe.size(), room - 2);
    EXPECT_TRUE(safe.ends_with("ü.pdf")) << safe;
    EXPECT_TRUE(valid_utf8(safe));
    // The worst numbered form of the cut name, plus the partial suffix, must still be within the
    // limit.
    EXPECT_LE(numbered_download_name(safe, 99999).size() + partial_suffix.size(), download_name_limit);
}

// Number 0 leaves the name unchanged. A known double extension stays whole regardless of letter
// case ("backup.TAR.XZ"). A bare "tar.gz" numbers before ".gz", and a last-dot suffix that is
// empty, long or holds a space is not treated as an extension.
TEST(numbered_download_name, puts_the_number_before_the_extension_as_browsers_do) {
    struct Case {
        std::string name;
        unsigned n;
        std::string numbered;
    };
    const Case cases[] = {
        {"orders.csv", 0, "orders.csv"},
        {"orders.csv", 1, "orders (1).csv"},
        {"orders (1).csv", 1, "orders (1) (1).csv"},
        {"README", 3, "README (3)"},
        {"v1.2.3.zip", 1, "v1.2.3 (1).zip"},
        {"archive.tar.gz", 2, "archive (2).tar.gz"},
        {"backup.TAR.XZ", 1, "backup (1).TAR.XZ"},
        {"notes.gz", 1, "notes (1).gz"},
        {"tar.gz", 1, "tar (1).gz"},
        // What follows the last dot is no extension when long or spaced.
        {"Report v2.final draft", 1, "Report v2.final draft (1)"},
        {"data.averyveryverylongsuffix", 1, "data.averyveryverylongsuffix (1)"},
        {"trailing.", 1, "trailing. (1)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(numbered_download_name(c.name, c.n), c.numbered) << c.name << " #" << c.n;
    }
}

TEST(download_failure, names_what_the_user_can_act_on) {
    struct Case {
        int error;
        DownloadFailure failure;
    };
    // ENOSPC and EDQUOT map to disk_full; EACCES, EPERM and EROFS map to no_permission; every
    // other code maps to other.
    const Case cases[] = {
        {ENOSPC, DownloadFailure::disk_full},      {EDQUOT, DownloadFailure::disk_full},
        {EACCES, DownloadFailure::no_permission},  {EPERM, DownloadFailure::no_permission},
        {EROFS, DownloadFailure::no_permission},   {EIO, DownloadFailure::other},
        {ENOTDIR, DownloadFailure::other},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(download_failure_of_errno(c.error), c.failure) << std::strerror(c.error);
        // The engine's network process reports its write errors as messages.
        EXPECT_EQ(download_failure_of_message("Error writing to file: "s + std::strerror(c.error)), c.failure);
    }
    EXPECT_EQ(download_failure_of_message("Connection terminated unexpectedly"), DownloadFailure::other);
}

// A folder of its own for each test, gone afterwards.
class download_file : public ::testing::Test {
protected:
    // mkdtemp rewrites the XXXXXX in place and creates a directory with a unique name. folder is
    // only a path below it, so the code under test has to make it.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "download-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        folder = (root / "Downloads").string();
    }
    // Owner permissions are restored first, because one test leaves the folder read and execute
    // only, which would stop remove_all from deleting the entries inside. Errors are ignored so
    // cleanup never fails a test.
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(root, ignored);
    }

    // The temporary stream is flushed and closed at the end of the statement, so the text is in
    // the file before the next step reads or finishes it.
    static void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    static std::string read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
        return names;
    }
    // A download of `suggested` whose engine wrote `body` into its partial file.
    DownloadFile complete(std::string_view suggested, const std::string& body) {
        auto file = begin_download_file(folder, suggested);
        EXPECT_TRUE(file.has_value()) << (file ? "" : file.error().detail);
        write(file->partial, body);
        auto finished = finish_download_file(*file);
        EXPECT_TRUE(finished.has_value()) << (finished ? "" : finished.error().detail);
        return *file;
    }

    fs::path root;
    std::string folder;
};

TEST_F(download_file, is_written_beside_its_name_and_takes_it_only_when_complete) {
    auto file = begin_download_file(folder, "orders.csv");   // the folder is made
    ASSERT_TRUE(file.has_value()) << file.error().detail;
    EXPECT_EQ(file->name, "orders.csv");
    EXPECT_EQ(file->partial, folder + "/orders.csv.part");
    EXPECT_EQ(entries(), (std::set<std::string>{"orders.csv.part"}));
    // Until finish, the download exists only as an empty partial file under the reserved name.
    EXPECT_EQ(fs::file_size(file->partial), 0u);

    write(file->partial, "id,total\n1,20\n");
    // Finishing replaces the partial file with the plain name, keeping its content.
    ASSERT_TRUE(finish_download_file(*file).has_value());
    EXPECT_EQ(entries(), (std::set<std::string>{"orders.csv"}));
    EXPECT_EQ(read(file->path()), "id,total\n1,20\n");
}

TEST_F(download_file, the_same_name_again_is_numbered_and_nothing_is_replaced) {
    complete("orders.csv", "first\n");
    const DownloadFile second = complete("orders.csv", "second\n");
    const DownloadFile third = complete("orders.csv", "third\n");
    EXPECT_EQ(second.name, "orders (1).csv");
    EXPECT_EQ(third.name, "orders (2).csv");
    EXPECT_EQ(entries(), (std::set<std::string>{"orders.csv", "orders (1).csv", "orders (2).csv"}));
    EXPECT_EQ(read(folder + "/orders.csv"), "first\n");
    EXPECT_EQ(read(second.path()), "second\n");
}

// The first partial file already reserves "orders.csv", so the second begin gets "(1)" without
// either one finishing.
TEST_F(download_file, downloads_running_into_one_name_each_get_their_own) {
    auto first = begin_download_file(folder, "orders.csv");
    auto second = begin_download_file(folder, "orders.csv");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->name, "orders.csv");
    EXPECT_EQ(second->name, "orders (1).csv");
    EXPECT_NE(first->partial, second->partial);
    // The later one may end first: each keeps its own name.
    write(second->partial, "second\n");
    ASSERT_TRUE(finish_download_file(*second).has_value());
    write(first->partial, "first\n");
    ASSERT_TRUE(finish_download_file(*first).has_value());
    EXPECT_EQ(read(folder + "/orders.csv"), "first\n");
    EXPECT_EQ(read(folder + "/orders (1).csv"), "second\n");
}

// "orders.csv" is taken after begin, and "(1)" is still held by the running partial file, so
// finish moves on to "(2)" and removes the partial file.
TEST_F(download_file, a_name_taken_meanwhile_passes_to_the_next_free_number) {
    auto file = begin_download_file(folder, "orders.csv");
    auto running = begin_download_file(folder, "orders.csv");   // holds "orders (1).csv"
    ASSERT_TRUE(file && running);
    write(folder + "/orders.csv", "the user's own\n");   // came while the download ran
    write(file->partial, "downloaded\n");
    ASSERT_TRUE(finish_download_file(*file).has_value());
    EXPECT_EQ(file->name, "orders (2).csv");
    EXPECT_EQ(read(folder + "/orders.csv"), "the user's own\n");
    EXPECT_EQ(read(folder + "/orders (2).csv"), "downloaded\n");
    EXPECT_FALSE(fs::exists(folder + "/orders.csv.part"));
}

// A dangling link, a directory and another download's partial file each take a name, so the result
// is "(3)". The link's target must not be created through it.
TEST_F(download_file, any_entry_under_the_name_counts_as_taken_even_a_dangling_link) {
    fs::create_directories(folder);
    fs::create_symlink(root / "elsewhere.csv", folder + "/orders.csv");
    fs::create_directory(folder + "/orders (1).csv");
    write(folder + "/orders (2).csv.part", "someone's partial file\n");
    const DownloadFile file = complete("orders.csv", "mine\n");
    EXPECT_EQ(file.name, "orders (3).csv");
    EXPECT_FALSE(fs::exists(root / "elsewhere.csv"));
    EXPECT_EQ(read(folder + "/orders (2).csv.part"), "someone's partial file\n");
}

// Abandoning removes the partial file, and a second call on a file already gone must be harmless.
TEST_F(download_file, a_failed_one_leaves_nothing_behind) {
    auto file = begin_download_file(folder, "orders.csv");
    ASSERT_TRUE(file.has_value());
    write(file->partial, "half of it");
    abandon_download_file(*file);
    EXPECT_TRUE(entries().empty());
    abandon_download_file(*file);   // the engine may have removed it already
}

// A regular file stands where a folder is needed, so making the Downloads folder fails and is
// reported as other, with detail text.
TEST_F(download_file, a_folder_that_cannot_be_made_is_a_failure_that_says_so) {
    write((root / "file").string(), "");
    auto under_file = begin_download_file((root / "file" / "Downloads").string(), "orders.csv");
    ASSERT_FALSE(under_file.has_value());
    EXPECT_EQ(under_file.error().failure, DownloadFailure::other);
    EXPECT_NE(under_file.error().detail.find("cannot make the folder"), std::string::npos);
}

TEST_F(download_file, a_folder_that_refuses_writing_is_no_permission) {
    // The superuser bypasses permission bits, so this test would not show a refusal.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop the superuser";
    fs::create_directories(folder);
    // With only read and execute permission, the folder exists but the partial file cannot be
    // created in it.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    auto refused = begin_download_file(folder, "orders.csv");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().failure, DownloadFailure::no_permission);
}

}  // namespace
}  // namespace shell::detail
