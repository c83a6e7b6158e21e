// Run-time libraries on dlopen and dlsym, found by absolute path only.
#include "platform/dynlib.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>

void* dynlib_open(const char* absolute_path) {
    if (!absolute_path || absolute_path[0] != '/') return nullptr;
    // RTLD_NOW makes an unresolved function fail here instead of at a later call; RTLD_LOCAL keeps
    // the library's symbols out of the lookups of libraries loaded later.
    return dlopen(absolute_path, RTLD_NOW | RTLD_LOCAL);
}

void* dynlib_symbol(void* library, const DynlibExport* table, int count, int ordinal) {
    if (!library) return nullptr;
    // Ordinals are matched by value, so the table needs no order; of duplicates the first wins.
    for (int i = 0; i < count; ++i)
        if (table[i].ordinal == ordinal) return dlsym(library, table[i].name);
    return nullptr;
}

void dynlib_close(void* library) {
    if (library) dlclose(library);
}

std::string dynlib_installed_path(const char* file_name) {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    // An executable /opt/a/bin/prog gives /opt/a/lib/file_name.
    return (exe.parent_path().parent_path() / "lib" / file_name).string();
}
