// Reading and replacing a small file that someone else may have planted links,
// FIFOs or devices around (the program often runs with capture rights).
#pragma once

#include <cstddef>
#include <string>

// Reads a regular file of at most maxSize octets whole. Opening never waits (a
// FIFO is refused, not read) and only a regular file is read; a symbolic link
// is followed. On failure returns false with the reason; *pbMissing tells that
// there is no file at the path at all.
bool ReadRegularFile(const std::string& path, size_t maxSize, std::string* pContent,
                     std::string* pReason, bool* pbMissing);

// Replaces the contents of the file at path with data, a whole new file or the
// old one untouched:
// - a symbolic link at path stays a link: the file it names is replaced;
// - an existing file must be a regular file that its owner may write;
// - the new file is created exclusively under a fresh name in the same folder
//   (no link followed), takes the old file's mode and owner, is flushed and
//   renamed over the old one;
// - when no file can be created in that folder but the old file can be
//   written, it is rewritten in place with every write checked, and the old
//   contents are put back when a write fails.
// On failure returns false with the reason.
bool ReplaceFileContents(const std::string& path, const std::string& data, std::string* pReason);

// Keeps a copy of the regular file at path (at most kBackupMaxSize octets) as
// backupPath; an older backup, or a link planted there, is replaced. True as
// well when there is no file at path (nothing to keep).
constexpr size_t kBackupMaxSize = 64 * 1024 * 1024;
bool KeepBackupCopy(const std::string& path, const std::string& backupPath, std::string* pReason);

// The file a path finally names: the path itself unless it is a symbolic link.
std::string ResolveLinkTarget(const std::string& path);
