#include "core/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string ErrorText(const char* what, int error) {
    return std::string(what) + ": " + strerror(error);
}

std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAllAt(int fd, const std::string& data, off_t offset) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t written =
            pwrite(fd, data.data() + done, data.size() - done, offset + static_cast<off_t>(done));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

// Reads what an open descriptor holds, at most limit + 1 octets.
bool ReadAll(int fd, size_t limit, std::string* pContent) {
    pContent->clear();
    char buffer[65536];
    while (pContent->size() <= limit) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (got == 0) {
            break;
        }
        pContent->append(buffer, static_cast<size_t>(got));
    }
    return true;
}

mode_t CurrentUmask() {
    FILE* status = fopen("/proc/self/status", "re");
    unsigned mask = 022;
    if (status != nullptr) {
        char line[256];
        while (fgets(line, sizeof line, status) != nullptr) {
            if (sscanf(line, "Umask: %o", &mask) == 1) {
                break;
            }
        }
        fclose(status);
    }
    return static_cast<mode_t>(mask);
}

void SyncDirectory(const std::string& directory) {
    int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

// A new file under a fresh name beside target: "<target>.XXXXXX", created
// with O_EXCL, so nothing planted under that name is followed or reused.
int CreateFreshFile(const std::string& target, std::string* pName) {
    std::string name = target + ".XXXXXX";
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) {
        *pName = name;
    }
    return fd;
}

// The data written over the file's contents through fd; on a failed write the
// old contents go back as far as they can, and *pError is the write's error.
bool WriteOverContents(int fd, const std::string& data, const std::string& old, int* pError) {
    if (WriteAllAt(fd, data, 0) && ftruncate(fd, static_cast<off_t>(data.size())) == 0 &&
        fsync(fd) == 0) {
        return true;
    }
    *pError = errno;
    bool restored = WriteAllAt(fd, old, 0) && ftruncate(fd, static_cast<off_t>(old.size())) == 0;
    restored = fsync(fd) == 0 && restored;
    (void)restored;  // the failure is reported either way
    return false;
}

// The old file rewritten through its own descriptor.
bool RewriteInPlace(const std::string& target, const std::string& data, std::string* pReason) {
    int fd = open(target.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *pReason = ErrorText("cannot open the file for writing", errno);
        return false;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        *pReason = "not a regular file";
        return false;
    }
    std::string old;
    if (!ReadAll(fd, static_cast<size_t>(info.st_size), &old)) {
        *pReason = ErrorText("cannot read the file before rewriting it", errno);
        close(fd);
        return false;
    }
    int error = 0;
    bool ok = WriteOverContents(fd, data, old, &error);
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        *pReason = ErrorText("rewriting the file in place failed", error);
    }
    return ok;
}

}  // namespace

bool ReadRegularFile(const std::string& path, size_t maxSize, std::string* pContent,
                     std::string* pReason, bool* pbMissing) {
    *pbMissing = false;
    pContent->clear();
    // A device is not even opened (opening a serial port changes its lines); the
    // descriptor is checked again below in case the file changes in between.
    struct stat before {};
    if (stat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode)) {
        *pReason = "is not a regular file";
        return false;
    }
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *pbMissing = errno == ENOENT;
        *pReason = ErrorText("cannot be opened", errno);
        return false;
    }
    struct stat info {};
    bool ok = false;
    if (fstat(fd, &info) != 0) {
        *pReason = ErrorText("cannot be examined", errno);
    } else if (!S_ISREG(info.st_mode)) {
        *pReason = "is not a regular file";
    } else if (static_cast<unsigned long long>(info.st_size) > maxSize) {
        *pReason = "is larger than " + std::to_string(maxSize) + " octets";
    } else if (!ReadAll(fd, maxSize, pContent)) {
        *pReason = ErrorText("cannot be read", errno);
    } else if (pContent->size() > maxSize) {
        *pReason = "is larger than " + std::to_string(maxSize) + " octets";
    } else {
        ok = true;
    }
    close(fd);
    if (!ok) {
        pContent->clear();
    }
    return ok;
}

std::string ResolveLinkTarget(const std::string& path) {
    std::string target = path;
    // A chain of links is followed a bounded number of steps.
    for (int step = 0; step < 40; ++step) {
        struct stat info {};
        if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return target;
        }
        char link[PATH_MAX];
        ssize_t length = readlink(target.c_str(), link, sizeof link - 1);
        if (length <= 0) {
            return target;
        }
        std::string next(link, static_cast<size_t>(length));
        if (next[0] != '/') {
            next = DirectoryOf(target) + "/" + next;
        }
        target = next;
    }
    return target;
}

namespace {

// The fresh file gets the old file's owner (where allowed) and mode, or the
// mode a new file gets.
void TakeOwnerAndMode(int fd, const struct stat* pExisting) {
    if (pExisting == nullptr) {
        fchmod(fd, 0666 & ~CurrentUmask());
        return;
    }
    if (fchown(fd, pExisting->st_uid, pExisting->st_gid) != 0) {
        // kept where allowed; the mode below still applies
    }
    fchmod(fd, pExisting->st_mode & 07777);
}

// Writes data to a fresh file beside finalPath and renames it over finalPath
// (a link at finalPath itself is replaced, not followed). *pCreateError is the
// error of creating the fresh file, 0 when it was created.
bool WriteFreshAndRename(const std::string& finalPath, const std::string& data,
                         const struct stat* pExisting, std::string* pReason, int* pCreateError) {
    std::string tempName;
    int fd = CreateFreshFile(finalPath, &tempName);
    *pCreateError = fd < 0 ? errno : 0;
    if (fd < 0) {
        *pReason = ErrorText("cannot create a new file beside it", *pCreateError);
        return false;
    }
    TakeOwnerAndMode(fd, pExisting);
    bool ok = WriteAllAt(fd, data, 0) && fsync(fd) == 0;
    int error = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && rename(tempName.c_str(), finalPath.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(tempName.c_str());
        *pReason = ErrorText("writing the new file failed", error);
        return false;
    }
    SyncDirectory(DirectoryOf(finalPath));
    return true;
}

// An existing target must be a writable regular file, not a link left over.
bool IsReplaceable(const std::string& target, const struct stat& existing, std::string* pReason) {
    if (S_ISLNK(existing.st_mode)) {
        *pReason = "too many levels of symbolic links";
        return false;
    }
    if (!S_ISREG(existing.st_mode)) {
        *pReason = "not a regular file";
        return false;
    }
    if ((existing.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0) {
        *pReason = "the file is read-only";
        return false;
    }
    return true;
}

}  // namespace

bool ReplaceFileContents(const std::string& path, const std::string& data, std::string* pReason) {
    const std::string target = ResolveLinkTarget(path);
    struct stat existing {};
    const bool bExists = lstat(target.c_str(), &existing) == 0;
    if (bExists && !IsReplaceable(target, existing, pReason)) {
        return false;
    }
    int createError = 0;
    if (WriteFreshAndRename(target, data, bExists ? &existing : nullptr, pReason, &createError)) {
        return true;
    }
    if (bExists && (createError == EACCES || createError == EPERM || createError == EROFS)) {
        return RewriteInPlace(target, data, pReason);
    }
    return false;
}

bool KeepBackupCopy(const std::string& path, const std::string& backupPath, std::string* pReason) {
    std::string content;
    bool bMissing = false;
    if (!ReadRegularFile(path, kBackupMaxSize, &content, pReason, &bMissing)) {
        *pReason = "the file " + *pReason;
        return bMissing;  // nothing to keep
    }
    int createError = 0;
    return WriteFreshAndRename(backupPath, content, nullptr, pReason, &createError);
}
