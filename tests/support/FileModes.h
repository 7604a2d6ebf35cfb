#pragma once

// What the tests need to meet a file's mode and a disk's limits as a user
// does, while they run as root on a machine that may or may not let them
// mount a file system.

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "platform/FileIO.h"

namespace testenv {

// Root reads and writes any file whatever its mode. While this lives, the
// calling thread (the one the program reads and saves on) has lost that
// override and meets a file's or folder's mode as any user does; other
// threads keep it.
class FileModesHold {
public:
    FileModesHold() {
        if (::geteuid() != 0)
            return;
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0;
        if (::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        dropped_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~FileModesHold() {
        if (dropped_)
            ::syscall(SYS_capset, &header_, saved_);
    }
    FileModesHold(const FileModesHold&) = delete;
    FileModesHold& operator=(const FileModesHold&) = delete;

    // Whether modes now bind this thread: a user who is not root, or root
    // without the override.
    bool Binds() const { return dropped_ || ::geteuid() != 0; }

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool dropped_ = false;
};

// A small disk of its own (tmpfs) mounted on an empty folder when the
// machine allows it, which it can then fill or make read-only. Where no disk
// can be mounted (no privilege, as in most CI containers), the same failure
// is simulated at the save's system calls (platform::SimulateSaveFailure) so
// that the writers still meet it.
class SmallDisk {
public:
    // `mount` false: the failures are simulated even where a disk could be
    // mounted, so that both ways are tried on every machine that can.
    SmallDisk(const std::string& folder, bool mount) : folder_(folder) {
        mounted_ = mount && ::mount("mrv-test", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                                    "size=1m,mode=0755") == 0;
    }
    ~SmallDisk() {
        platform::SimulateSaveFailure(platform::SaveStep::Create, 0);
        platform::SimulateSaveFailure(platform::SaveStep::Write, 0);
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return mounted_; }
    // Whether a failure was brought by simulation rather than by the disk.
    bool Simulated() const { return simulated_; }

    // No byte more fits: a file fills what is left.
    void Fill() {
        if (!mounted_) {
            Simulate(platform::SaveStep::Write, ENOSPC);
            return;
        }
        const std::string filler = folder_ + "/.filler";
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        int error = fd < 0 ? errno : 0;
        const std::string block(4096, 'f');
        while (fd >= 0) {
            if (::write(fd, block.data(), block.size()) < 0 && errno != EINTR) {
                error = errno;
                break;
            }
        }
        if (fd >= 0)
            ::close(fd);
        if (error != ENOSPC)
            Simulate(platform::SaveStep::Write, ENOSPC);
    }

    // Read-only from now on. A file the program has just replaced may still
    // be held open for a moment, which keeps the disk busy.
    void MakeReadOnly() {
        if (!mounted_) {
            Simulate(platform::SaveStep::Create, EROFS);
            return;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (::mount("mrv-test", folder_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) !=
               0) {
            if (errno != EBUSY || std::chrono::steady_clock::now() > until) {
                Simulate(platform::SaveStep::Create, EROFS);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

private:
    void Simulate(platform::SaveStep step, int error) {
        platform::SimulateSaveFailure(step, error);
        simulated_ = true;
    }

    std::string folder_;
    bool mounted_ = false;
    bool simulated_ = false;
};

}  // namespace testenv
