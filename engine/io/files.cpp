// POSIX file access behind files.h: plain descriptors so every step of an atomic write can be
// checked, including fsync and close.
#include "engine/io/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <random>

namespace eng {

namespace {

bool write_all(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    return true;
}

// Best effort: makes the rename itself durable. Failing here does not undo the write.
void sync_dir(const fs::path& dir) {
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::vector<std::string> list_entries(const fs::path& dir, bool want_dirs) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        bool match = want_dirs ? it->is_directory(sec) : it->is_regular_file(sec);
        if (match && !sec) names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::optional<std::string> read_file(const fs::path& path) {
    // O_NONBLOCK: opening a named pipe would otherwise wait for a writer forever. It is
    // cleared once the descriptor is known to be a regular file.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::string out;
    out.reserve(size_t(st.st_size));
    char buf[65536];
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, size_t(n));
    }
    ::close(fd);
    return out;
}

bool write_file_atomic(const fs::path& path, std::string_view bytes) {
    if (path.empty() || !path.has_filename()) return false;

    static std::minstd_rand tag_gen(unsigned(::getpid()) ^ unsigned(::time(nullptr)));
    fs::path dir = path.parent_path();
    fs::path tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        tmp = path;
        tmp += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(tag_gen());
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;

    bool ok = write_all(fd, bytes) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    sync_dir(dir);
    return true;
}

std::optional<fs::path> keep_corrupt(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    fs::path target = path;
    target += ".corrupt";
    for (int n = 2; n <= 100; ++n) {
        struct stat t {};
        if (::lstat(target.c_str(), &t) != 0) break;
        if (n == 100) return std::nullopt;  // never overwrite an older kept copy
        target = path;
        target += "." + std::to_string(n) + ".corrupt";
    }
    if (::rename(path.c_str(), target.c_str()) != 0) return std::nullopt;
    return target;
}

bool file_exists(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool dir_exists(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool make_dirs(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    return fs::is_directory(dir, ec);
}

std::vector<std::string> list_files(const fs::path& dir) { return list_entries(dir, false); }
std::vector<std::string> list_dirs(const fs::path& dir) { return list_entries(dir, true); }

bool remove_regular_file(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // unlink never follows a link, so a swap after the check can at worst remove a link.
    return ::unlink(path.c_str()) == 0;
}

}  // namespace eng
