// Loads libscopebridge.so with dlopen and binds its entry points by ordinal, as porla8 does:
// each ordinal's name comes from the table of scopebridge_exports.h. Header-only, for the check
// program and the tests.
#pragma once

#include <dlfcn.h>
#include <string>

#include "scopebridge/scopebridge_exports.h"

struct BridgeLibrary {
    void* handle = nullptr;
    std::string error;

    bool load(const char* path) {
        handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!handle) error = dlerror();
        return handle != nullptr;
    }
    void unload() {
        if (handle) dlclose(handle);
        handle = nullptr;
    }
    // The entry point of an ordinal, or null when the ordinal or the symbol is missing.
    template <class Fn> Fn at(int ordinal) const {
        const char* name = scopebridge_export_name(ordinal);
        if (!handle || !name) return nullptr;
        return reinterpret_cast<Fn>(dlsym(handle, name));
    }
};
