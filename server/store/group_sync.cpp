#include "server/store/group_sync.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

GroupSync::GroupSync(std::string logPath) : logPath_(std::move(logPath)) {}

GroupSync::GroupSync(std::function<bool()> flush) : flush_(std::move(flush)) {}

GroupSync::~GroupSync() {
    if (fd_ >= 0) ::close(fd_);
}

std::uint64_t GroupSync::Committed() {
    std::lock_guard lock(mutex_);
    return ++committed_;
}

void GroupSync::WaitFlushed(std::uint64_t ticket) {
    std::unique_lock lock(mutex_);
    for (;;) {
        for (const auto& [first, last] : failed_) {
            if (first <= ticket && ticket <= last) {
                throw CommitNotConfirmed("the disk did not confirm that the change was written");
            }
        }
        if (settled_ >= ticket) return;
        if (flushing_) {
            flushed_.wait(lock);
            continue;
        }
        // Every commit up to `upto` has written its pages to the log before taking its ticket,
        // so a flush that starts now covers them all.
        flushing_ = true;
        const std::uint64_t upto = committed_;
        lock.unlock();
        bool ok = false;
        try {
            ok = flush_ ? flush_() : FlushLog();
        } catch (...) {
            // Counted as a failed flush: its commits are told so and later ones still flush.
        }
        lock.lock();
        flushing_ = false;
        ++flushes_;
        if (!ok && upto > settled_) failed_.emplace_back(settled_ + 1, upto);
        settled_ = std::max(settled_, upto);
        flushed_.notify_all();
    }
}

std::uint64_t GroupSync::Flushes() const {
    std::lock_guard lock(mutex_);
    return flushes_;
}

bool GroupSync::FlushLog() {
    // The log keeps its file while the books are open; should it have been made anew, the
    // descriptor is opened again so that the flush reaches the file now in use.
    struct stat now {}, held {};
    if (::stat(logPath_.c_str(), &now) != 0) return errno == ENOENT;
    if (fd_ >= 0 && (::fstat(fd_, &held) != 0 || held.st_ino != now.st_ino || held.st_dev != now.st_dev)) {
        ::close(fd_);
        fd_ = -1;
    }
    if (fd_ < 0) {
        fd_ = ::open(logPath_.c_str(), O_RDWR | O_CLOEXEC);
        if (fd_ < 0) return errno == ENOENT;
    }
    return ::fdatasync(fd_) == 0;
}

}  // namespace store
