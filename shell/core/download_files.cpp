#include "download_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include "utf8_prefix.hpp"

namespace shell::detail {
namespace {

// The numbers stop somewhere: a folder with this many entries of one name
// has something else going on.
constexpr unsigned last_number = 99999;
// Room kept in a name for " (99999)" and the partial suffix.
constexpr std::size_t number_room = 8;
constexpr std::size_t name_room = download_name_limit - number_room - partial_suffix.size();
// An extension is short and has no spaces; what follows a dot otherwise is
// part of the name ("Report v2.final draft").
constexpr std::size_t extension_limit = 16;
// Compressions whose extension follows ".tar", which then belongs to it.
constexpr std::array<std::string_view, 7> tar_compressions{"gz", "bz2", "xz", "zst", "lz", "lzma", "z"};

DownloadError error_of(int number, std::string detail) {
    return {download_failure_of_errno(number), std::move(detail) + ": " + std::strerror(number)};
}

bool exists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// One code point of UTF-8 at `at`, or -1 for a byte that begins none.
struct CodePoint {
    long value;
    std::size_t length;
};

CodePoint decode(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    long value = 0;
    long least = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, least = 0x10000;
    } else {
        return {-1, 1};
    }
    if (at + length > text.size()) return {-1, 1};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return {-1, 1};
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are no characters.
    if (value < least || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return {-1, 1};
    return {value, length};
}

bool unsafe(long c) {
    // Path separators of this system and of the one the name may travel to.
    if (c == '/' || c == '\\') return true;
    // C0 and C1 controls, DEL.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    // The marks that change the direction text is shown in.
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

// Where a name's extension begins (its dot), or npos for a name without one.
std::size_t extension_start(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::string_view::npos;
    const std::string_view extension = name.substr(dot + 1);
    if (extension.empty() || extension.size() > extension_limit ||
        extension.find(' ') != std::string_view::npos) {
        return std::string_view::npos;
    }
    std::string lower(extension);
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    constexpr std::string_view tar = ".tar";
    const bool compressed = std::find(tar_compressions.begin(), tar_compressions.end(), lower) !=
                            tar_compressions.end();
    if (compressed && dot > tar.size()) {
        std::string before(name.substr(dot - tar.size(), tar.size()));
        for (char& c : before) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (before == tar) return dot - tar.size();
    }
    return dot;
}

std::string_view trimmed_end(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

}  // namespace

std::string_view download_failure_text(DownloadFailure failure) noexcept {
    switch (failure) {
    case DownloadFailure::connection_lost: return "connection lost";
    case DownloadFailure::disk_full: return "disk full";
    case DownloadFailure::no_permission: return "no permission";
    case DownloadFailure::cancelled: return "cancelled";
    case DownloadFailure::other: break;
    }
    return "an error";
}

DownloadFailure download_failure_of_errno(int error) noexcept {
    switch (error) {
    case ENOSPC:
    case EDQUOT: return DownloadFailure::disk_full;
    case EACCES:
    case EPERM:
    case EROFS: return DownloadFailure::no_permission;
    default: return DownloadFailure::other;
    }
}

DownloadFailure download_failure_of_message(std::string_view message) {
    for (int error : {ENOSPC, EDQUOT, EACCES, EPERM, EROFS}) {
        if (message.find(std::strerror(error)) != std::string_view::npos) return download_failure_of_errno(error);
    }
    return DownloadFailure::other;
}

std::string safe_download_name(std::string_view suggested) {
    std::string name;
    name.reserve(suggested.size());
    for (std::size_t at = 0; at < suggested.size();) {
        const CodePoint c = decode(suggested, at);
        if (c.value < 0 || unsafe(c.value)) {
            name += '_';
        } else {
            name.append(suggested.substr(at, c.length));
        }
        at += c.length;
    }
    // A leading dot hides the file (and "." or ".." name no file at all).
    std::string_view kept = name;
    while (!kept.empty() && (kept.front() == '.' || kept.front() == ' ')) kept.remove_prefix(1);
    kept = trimmed_end(kept);
    if (kept.empty()) return std::string(fallback_download_name);
    if (kept.size() <= name_room) return std::string(kept);

    // Too long: the stem gives way, the extension stays.
    const std::size_t dot = extension_start(kept);
    const std::string_view extension = dot == std::string_view::npos ? std::string_view() : kept.substr(dot);
    const std::string_view stem = kept.substr(0, kept.size() - extension.size());
    return std::string(trimmed_end(utf8_prefix(stem, name_room - extension.size()))) + std::string(extension);
}

std::string numbered_download_name(std::string_view name, unsigned n) {
    if (n == 0) return std::string(name);
    const std::size_t dot = extension_start(name);
    const std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
    const std::string_view stem = name.substr(0, name.size() - extension.size());
    return std::string(stem) + " (" + std::to_string(n) + ")" + std::string(extension);
}

std::string DownloadFile::path() const { return folder + "/" + name; }

DownloadResult<DownloadFile> begin_download_file(const std::string& folder, std::string_view suggested) {
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made) return std::unexpected(error_of(made.value(), "cannot make the folder " + folder));

    DownloadFile file;
    file.folder = folder;
    file.base = safe_download_name(suggested);
    for (unsigned n = 0; n <= last_number; ++n) {
        file.number = n;
        file.name = numbered_download_name(file.base, n);
        if (exists(file.path())) continue;
        file.partial = file.path() + std::string(partial_suffix);
        const int fd = ::open(file.partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            ::close(fd);
            return file;
        }
        if (errno != EEXIST) return std::unexpected(error_of(errno, "cannot write in " + folder));
    }
    return std::unexpected(DownloadError{DownloadFailure::other, "no free name for " + file.base + " in " + folder});
}

namespace {

// Moves `from` to `to` unless an entry is there; EEXIST when one is. Where
// the file system cannot say so in one step, a hard link can (EEXIST), and
// where it has no hard links either, a look comes first.
int move_without_replacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EXDEV) return errno;
    if (exists(to)) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

DownloadResult<void> finish_download_file(DownloadFile& file) {
    for (;;) {
        const int moved = move_without_replacing(file.partial, file.path());
        if (moved == 0) return {};
        if (moved != EEXIST || file.number == last_number) {
            return std::unexpected(error_of(moved, "cannot name " + file.path()));
        }
        // Passes over the names that other downloads running are to take.
        do {
            file.name = numbered_download_name(file.base, ++file.number);
        } while (file.number < last_number &&
                 (exists(file.path()) || exists(file.path() + std::string(partial_suffix))));
    }
}

void abandon_download_file(const DownloadFile& file) noexcept {
    if (!file.partial.empty()) ::unlink(file.partial.c_str());
}

}  // namespace shell::detail
