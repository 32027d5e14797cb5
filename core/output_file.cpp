#include "core/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "core/run_error.h"

namespace vantorel {

namespace output_file_detail {
bool unnamedFilesAllowedForTesting = true;
}  // namespace output_file_detail

namespace {

std::string SystemReason(int error) { return std::strerror(error); }

// The folder of a path on this system ("." when it names none).
std::string PosixFolder(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string PosixName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr char kSuffixLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kSuffixLength = 6;

std::string RandomSuffix() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::string suffix(kSuffixLength, 'x');
    for (char& c : suffix) c = kSuffixLetters[generator() % (sizeof kSuffixLetters - 1)];
    return suffix;
}

// ".<name>.vantorel-unfinished-XXXXXX" and nothing else: the names our own temporary files
// are given, so that no file of the user's is ever mistaken for one.
bool IsTemporaryName(std::string_view name) {
    const std::size_t tail = kUnfinishedMarker.size() + kSuffixLength;
    if (name.size() < 2 + tail || name.front() != '.') return false;
    const std::string_view marker = name.substr(name.size() - tail, kUnfinishedMarker.size());
    if (marker != kUnfinishedMarker) return false;
    for (char c : name.substr(name.size() - kSuffixLength))
        if (std::strchr(kSuffixLetters, c) == nullptr || c == '\0') return false;
    return true;
}

// Removes the temporary files that runs killed in this folder left behind. A run holds a lock
// on its temporary file for as long as it writes, and the system drops the lock when the
// process ends however it ends; so a file of ours that can be locked belongs to no live run.
void RemoveAbandonedTemporaryFiles(int folder) {
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    DIR* dir = ::fdopendir(listing);
    if (dir == nullptr) {
        ::close(listing);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTemporaryName(entry->d_name)) continue;
        const int descriptor =
            ::openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0) continue;
        struct stat opened {};
        struct stat named {};
        if (::fstat(descriptor, &opened) == 0 && S_ISREG(opened.st_mode) &&
            opened.st_uid == ::geteuid() && ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_ino == opened.st_ino && named.st_dev == opened.st_dev)
            ::unlinkat(folder, entry->d_name, 0);
        ::close(descriptor);
    }
    ::closedir(dir);
}

// Flushes the folder's entries; a file system that cannot flush a folder has nothing to flush,
// and a folder reached by path only cannot be flushed by us.
bool FlushFolder(int folder) {
    return ::fsync(folder) == 0 || errno == EINVAL || errno == EBADF;
}

// The bytes go to a file with no name while possible (O_TMPFILE): a run killed at any moment
// then leaves nothing at all. Elsewhere they go to a hidden, recognisable file beside the
// target, locked while it is written, which the next run in the folder removes. Either way
// the data is flushed before the file gets its name, and the folder after, so that after a
// power cut the name holds the whole file or nothing.
class TemporaryOutputFile final : public OutputFile {
public:
    explicit TemporaryOutputFile(const std::string& target)
        : target_(target), name_(PosixName(target)) {
        const std::string folder = PosixFolder(target);
        folder_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A folder we may write in but not list is reached by path only; it cannot be
        // flushed, nor searched for leftovers.
        if (folder_ < 0 && errno == EACCES)
            folder_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder_ < 0) throw RunError("Cannot create file " + target_);
        RemoveAbandonedTemporaryFiles(folder_);
        // The unnamed file is given its name through /proc, which a bare container may lack.
        if (output_file_detail::unnamedFilesAllowedForTesting &&
            ::access("/proc/self/fd", X_OK) == 0)
            descriptor_ = ::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (descriptor_ < 0) OpenHidden();
    }

    ~TemporaryOutputFile() override {
        if (descriptor_ >= 0) ::close(descriptor_);
        if (!committed_ && !temporary_.empty()) ::unlinkat(folder_, temporary_.c_str(), 0);
        ::close(folder_);
    }

    void Write(std::string_view bytes) override {
        const char* data = bytes.data();
        std::size_t left = bytes.size();
        while (left > 0) {
            const ssize_t written = ::write(descriptor_, data, left);
            if (written < 0) {
                if (errno == EINTR) continue;
                FailWriting(errno);
            }
            if (written == 0) FailWriting(ENOSPC);
            data += written;
            left -= static_cast<std::size_t>(written);
        }
    }

    void Commit() override {
        if (::fsync(descriptor_) != 0) FailWriting(errno);
        if (temporary_.empty())
            LinkUnnamed();
        else
            MoveHidden();
        committed_ = true;
        if (!FlushFolder(folder_)) {
            const int error = errno;
            // Not known to be on the disk: the run fails, so it leaves no file.
            ::unlinkat(folder_, name_.c_str(), 0);
            committed_ = false;
            temporary_.clear();
            throw RunError("Cannot create file " + target_ + ": " + SystemReason(error));
        }
    }

private:
    void OpenHidden() {
        std::string visible = name_;
        // Keep the temporary name within the usual 255-byte limit of a file name.
        if (visible.size() > 200) visible.resize(200);
        for (int attempt = 0; attempt < 100; ++attempt) {
            temporary_ = "." + visible + std::string(kUnfinishedMarker) + RandomSuffix();
            descriptor_ = ::openat(folder_, temporary_.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (descriptor_ < 0) {
                if (errno == EEXIST) continue;
                break;
            }
            // Another run's clean-up may have taken this file between its creation and the
            // lock; a file that lost its name is given up and another one made.
            struct stat info {};
            if (::flock(descriptor_, LOCK_EX) == 0 && ::fstat(descriptor_, &info) == 0 &&
                info.st_nlink > 0)
                return;
            ::close(descriptor_);
            descriptor_ = -1;
        }
        temporary_.clear();
        throw RunError("Cannot create file " + target_);
    }

    // A link never replaces a file: the name taken meanwhile is refused.
    void LinkUnnamed() {
        const std::string self = "/proc/self/fd/" + std::to_string(descriptor_);
        if (::linkat(AT_FDCWD, self.c_str(), folder_, name_.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return;
        if (errno == EEXIST) throw TargetExists(target_);
        throw RunError("Cannot create file " + target_ + ": " + SystemReason(errno));
    }

    void MoveHidden() {
        if (::renameat2(folder_, temporary_.c_str(), folder_, name_.c_str(), RENAME_NOREPLACE) == 0)
            return;
        if (errno == EEXIST) throw TargetExists(target_);
        if (errno != EINVAL && errno != ENOSYS)
            throw RunError("Cannot create file " + target_ + ": " + SystemReason(errno));
        // Folders whose file system has no no-replace rename: a hard link never replaces
        // either.
        if (::linkat(folder_, temporary_.c_str(), folder_, name_.c_str(), 0) != 0) {
            if (errno == EEXIST) throw TargetExists(target_);
            throw RunError("Cannot create file " + target_ + ": " + SystemReason(errno));
        }
        ::unlinkat(folder_, temporary_.c_str(), 0);
    }

    [[noreturn]] void FailWriting(int error) {
        throw RunError("Cannot write file " + target_ + ": " + SystemReason(error));
    }

    std::string target_;
    std::string name_;       // the target's name within its folder
    std::string temporary_;  // the hidden file's name; empty for a file with no name
    int folder_ = -1;
    int descriptor_ = -1;
    bool committed_ = false;
};

}  // namespace

std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path) {
    return std::make_unique<TemporaryOutputFile>(path);
}

}  // namespace vantorel
