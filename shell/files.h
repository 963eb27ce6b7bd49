// Descriptors at the edges of the process: the standard streams, and paths
// that may name a FIFO, a terminal or a device rather than a plain file.
#pragma once

#include <cstdio>
#include <string>

#include <signal.h>
#include <sys/types.h>

// Puts /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file or connection opened later takes a standard stream's number.
// Called first thing in main.
void std_descriptors_repair();

// Opens path for writing, creating it (with mode) when it is absent, with
// the extra flags (O_TRUNC, O_APPEND). Follows symlinks, a dangling one
// included, and leaves an existing file's mode, owner and links as they
// are; an existing file is opened without O_CREAT, which a sticky
// directory may refuse for files of other users. The open never waits: a
// FIFO without a reader fails with ENXIO instead of blocking until one
// comes. A terminal never becomes the controlling one. The descriptor is
// left non-blocking. `created` tells whether this call made the file (and
// so may remove it again). -1 and errno on failure.
int open_for_writing(const std::string& path, int flags, mode_t mode,
                     bool& created);
// Opens path for reading as a stdio stream that never waits: not in the
// open (a FIFO without a writer) and not in a read (a FIFO or device with
// nothing to give yet), which ends the stream as its end would. A file that
// gives nothing reads as empty. nullptr and errno on failure.
FILE* open_for_reading(const std::string& path);
// Reads a small file (a /proc or /sys text) whole into buf, at most
// cap - 1 bytes, and ends the text with a NUL. False when it cannot be
// opened or read: a file that vanished, or a pressure file whose reads are
// refused (PSI switched off). Neither the open nor a read waits, and a file
// that never ends (/dev/zero bound in its place) stops at the bound.
bool small_file_read(const char* path, char* buf, size_t cap);
// The same, for `path` relative to the open directory `dir_fd`, with one
// read only: the kernel makes a /proc file's text whole at the first read,
// and what a caller looks for stands in its first `cap` bytes.
bool small_file_read_at(int dir_fd, const char* path, char* buf, size_t cap);
// Whether the descriptor is a regular file (not a FIFO, device, socket).
bool fd_is_regular(int fd);

// While one lives, a write by this thread to a pipe or FIFO whose reader
// has gone fails with EPIPE instead of ending the process with SIGPIPE.
// errno is kept across its end.
struct SigpipeGuard {
  sigset_t saved;
  bool was_pending = false;
  SigpipeGuard();
  ~SigpipeGuard();
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;
};
