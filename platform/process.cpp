// posix_spawnp without a shell, with the Windows command-line splitter.
#include "platform/process.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Turns a command line or a ready argument list into a child process, with no shell between. Text
// goes through the splitter into spawn_program, where the launches made here all end up. A child
// the caller does not wait for leaves its pid in a list guarded by a mutex, and each later spawn
// first sweeps that list without blocking, so ended children do not pile up as zombies.
extern char** environ;

namespace {

std::mutex children_mutex;
std::vector<pid_t> running_children;

}  // namespace

std::vector<std::string> split_command_line(std::string_view line) {
    std::vector<std::string> args;
    size_t i = 0;
    const size_t n = line.size();
    while (true) {
        while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= n) break;
        std::string arg;
        bool quoted = false;
        while (i < n) {
            char c = line[i];
            if (c == '\\') {
                size_t count = 0;
                // The whole run is counted first, because its meaning depends on whether a quote
                // follows. Three backslashes and a quote give one backslash and a literal quote;
                // two give one backslash and leave the quote for the next turn of the loop to
                // toggle.
                while (i < n && line[i] == '\\') {
                    ++count;
                    ++i;
                }
                if (i < n && line[i] == '"') {
                    arg.append(count / 2, '\\');
                    if (count % 2 == 1) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(count, '\\');
                }
                continue;
            }
            if (c == '"') {
                // Quoting stays on after a doubled quote, so "a""b" is the single argument a"b.
                if (quoted && i + 1 < n && line[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            if (!quoted && (c == ' ' || c == '\t')) break;
            arg += c;
            ++i;
        }
        // Pushed even when empty, so a bare "" still counts as an argument.
        args.push_back(std::move(arg));
    }
    return args;
}

int reap_children() {
    std::lock_guard<std::mutex> lock(children_mutex);
    int collected = 0;
    for (auto it = running_children.begin(); it != running_children.end();) {
        int status = 0;
        pid_t r = waitpid(*it, &status, WNOHANG);
        // Zero from waitpid means still running, so the pid stays. ECHILD means there is no such
        // child left to collect; the entry is dropped and counted too, or it would stay for good.
        if (r == *it || (r < 0 && errno == ECHILD)) {
            it = running_children.erase(it);
            ++collected;
        } else {
            ++it;
        }
    }
    return collected;
}

SpawnResult spawn_program(const std::vector<std::string>& argv, const SpawnOptions& options) {
    // Runs before the lock below is taken: reap_children locks the same non-recursive mutex.
    reap_children();
    SpawnResult result;
    if (argv.empty() || argv[0].empty()) {
        result.status = -1;
        result.error = ENOENT;
        return result;
    }
    std::vector<char*> args;
    // The pointers borrow the strings of argv, which must stay unchanged until the spawn call
    // returns.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!options.folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
    if (options.quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself, so errno is not read here.
    if (rc != 0) {
        result.status = -1;
        result.error = rc;
        return result;
    }
    if (!options.wait) {
        std::lock_guard<std::mutex> lock(children_mutex);
        // Only children not waited for are listed, so a sweep on another thread cannot collect a
        // status that the blocking wait below needs.
        running_children.push_back(pid);
        return result;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
        // glibc's posix_spawnp reports a program that is not found as exit code 127.
        if (result.exit_code == 127) {
            result.status = -1;
            result.error = ENOENT;
        }
    }
    return result;
}

SpawnResult spawn_command_line(std::string_view command_line, const SpawnOptions& options) {
    return spawn_program(split_command_line(command_line), options);
}

SpawnResult open_with_desktop(const std::string& path_or_url) {
    SpawnOptions options;
    options.quiet = true;
    return spawn_program({"xdg-open", path_or_url}, options);
}
