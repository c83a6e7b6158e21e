// The working folder held by one porla8 at a time: an advisory lock (flock) on the file
// "porla8.lock" in it, taken at start and kept until the process ends. The file also says
// where the holder listens for notices (its socket name, see notify.h), so that a second
// start can hand its command line over instead of writing the same files.
#pragma once

#include <filesystem>
#include <string>

enum FolderLockResult : int {
    kFolderLocked = 0,    // this process holds the folder
    kFolderHeld = 1,      // another process holds it
    kFolderUnlockable = 2 // no lock file of ours can be had there (a read-only folder, or
                          // another user's lock file in a shared one)
};

// Takes the lock on `folder`; the descriptor stays open (close-on-exec) until the process
// ends or release_folder_lock is called.
FolderLockResult lock_working_folder(const std::filesystem::path& folder);
// Records in the lock file the name of the socket this process listens on.
void set_folder_lock_listener(const std::string& socket_name);
// The socket name recorded by the holder of `folder`'s lock; "" when none.
std::string folder_lock_listener(const std::filesystem::path& folder);
// Lets the lock go (tests; the end of the process does it otherwise).
void release_folder_lock();
