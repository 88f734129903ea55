// The files of downloads: the name a download is saved under, and the way it
// gets there. A download is written to a partial file beside its
// destination, which takes the download's name only once the download is
// complete; nothing under the name is ever replaced. Driver-independent: the
// drivers hand in the folder and the suggested name, and report the end.
//
// Error policy: operations return a DownloadError naming the kind of failure
// (for the user) and its detail (for the log); they never throw.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace shell::detail {

// Why a download was not saved, as the user is told.
enum class DownloadFailure { connection_lost, disk_full, no_permission, cancelled, other };

// "connection lost", "disk full", "no permission", "cancelled", "an error".
std::string_view download_failure_text(DownloadFailure failure) noexcept;

// The kind of failure a system error number stands for.
DownloadFailure download_failure_of_errno(int error) noexcept;

// The kind of failure a message names, by the system's own text for the
// error numbers that stand for a full disk or a refused write (as
// strerror gives it in this process, in its language): a download's writing
// happens in the engine's network process, which reports only a message.
DownloadFailure download_failure_of_message(std::string_view message);

struct DownloadError {
    DownloadFailure failure = DownloadFailure::other;
    std::string detail;
};

template <class T>
using DownloadResult = std::expected<T, DownloadError>;

// A name is one entry of a folder: at most this many bytes.
inline constexpr std::size_t download_name_limit = 255;
// The suffix of a download's partial file.
inline constexpr std::string_view partial_suffix = ".part";
// The name of a download whose suggested name leaves nothing.
inline constexpr std::string_view fallback_download_name = "download";

// The suggested name made safe as one entry of the download folder: valid
// UTF-8, path separators, control characters and the marks that reverse the
// text's direction (which make "orders\u202Evsc.exe" read "ordersexe.csv")
// each become "_", no leading dots, no spaces around; short enough that a
// number and the partial suffix still fit; "download" when nothing is left.
std::string safe_download_name(std::string_view suggested);

// The n-th name that stands in for a taken one, as browsers number them:
// " (n)" before the extension ("orders (1).csv", "archive (2).tar.gz",
// "README (3)"). The 0th is the name itself.
std::string numbered_download_name(std::string_view name, unsigned n);

// A download on its way into `folder`: its partial file, and the name it is
// to take (`base` numbered `number`).
struct DownloadFile {
    std::string folder;
    std::string base;
    unsigned number = 0;
    std::string name;      // numbered_download_name(base, number)
    std::string partial;   // the partial file's path: the first name's, + partial_suffix

    std::string path() const;   // folder/name
};

// Makes the folder if missing, then takes the first of the suggested name
// (made safe) and its numbered alternatives that has neither an entry in the
// folder nor one of its partial file, by creating that partial file: empty,
// and the caller's alone (another download running into the same name holds
// its own partial file, so it is passed over too).
DownloadResult<DownloadFile> begin_download_file(const std::string& folder, std::string_view suggested);

// Gives a complete download's partial file its name, never replacing what is
// there: where an entry came under the name meanwhile, the next free number.
// The file's name and number follow.
DownloadResult<void> finish_download_file(DownloadFile& file);

// Removes the partial file of a download that failed or was cancelled.
void abandon_download_file(const DownloadFile& file) noexcept;

}  // namespace shell::detail
