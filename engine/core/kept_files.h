// Text files that are read again and again while they stay as they are (the template files
// of the information texts, the variable-type tables): read once and served from a copy in
// memory until the file changes, which platform/paths tells without a system call.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/stat.h>

// open_local_copy(path, "rb"): the same search and the same file, read through a stream over
// a copy in memory that is kept while the local copy is unchanged. Null when there is none.
// The stream has no file descriptor (fileno is -1); close it with fclose.
FILE* open_kept_local_copy(const char* path);
// The kept copy itself, for a caller that keeps what it works out from the text: the same
// search and file as open_kept_local_copy. A file that is kept gives its text (the same object
// for as long as the copy is kept) and *stream null; any other gives no text and *stream the
// file as open_kept_local_copy opens it (null when there is none).
std::shared_ptr<const std::string> kept_local_text(const char* path, FILE** stream);

// Files of at most this size are kept whole by open_kept_data_file.
constexpr long kKeptDataLimit = 4L << 20;
// open_data_file(path, "rb"): the same search and the same file; one of at most
// kKeptDataLimit bytes is read through a copy in memory kept while the file and the search's
// answer stay unchanged, a larger one through a descriptor kept open as long, read by
// position. The stream has no file descriptor, as above; a file whose folders cannot be
// watched is opened as open_data_file opens it.
// `state`, when given, receives the file's status as it was when it was read (its size and
// modification time stand for the file in the indexes built over it).
FILE* open_kept_data_file(const char* path, struct stat* state = nullptr);

// The version (platform/paths) of the file that `stream` reads, opened by the program path
// `path`: through the data-file search when data_search is set, else by open_path's rule;
// folded with the stamp of the file the stream reads (device, inode, size, modification and
// change times), so that a file reached through a link and changed elsewhere has a new one.
// 0 when it cannot be told, or the stream is not the file the listings name (then nothing
// worked out from the stream may be kept). *real receives the file's Linux path.
std::uint64_t opened_file_version(FILE* stream, const char* path, bool data_search, std::string* real);
