// String values under named keys, in place of the Windows registry. Everything lives in one
// INI file, registry.ini under $XDG_CONFIG_HOME/porla8 (default ~/.config/porla8): a key is a
// section "[Software\Vendor\Product]", a value a line "Name=text". Key and value names match
// without regard to ASCII case, as registry names do. Lines the reader does not understand are
// kept as they stand when the file is rewritten; every rewrite goes to a scratch file that is
// flushed and checked, then renamed over the old file.
//
// Value texts are stored as they are unless they hold control characters, leading or trailing
// blanks or a leading double quote; those are written in double quotes with the escapes \\ \"
// \n \r \t and \xHH, and read back unchanged.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

enum class RegistryStatus {
    ok,
    no_key,   // the file or the key is not there
    no_value, // the key is there, the value is not
    failed,   // the file cannot be read or written, or a name cannot be stored
};

// The INI file: $XDG_CONFIG_HOME/porla8/registry.ini when XDG_CONFIG_HOME is an absolute path,
// else $HOME/.config/porla8/registry.ini.
std::filesystem::path registry_file();

// True when the key (a section) is in the file.
bool registry_key_exists(std::string_view key);

// Reads one string value into `value` (left untouched unless the result is ok).
RegistryStatus registry_read_string(std::string_view key, std::string_view name,
                                    std::string& value);

// Stores one string value, creating the folder, the file and the key as needed. The old file
// stays as it was unless the result is ok. Names holding line ends, a key holding ']' and a
// value name holding '=' or starting with '[', ';' or '#' are refused (failed).
RegistryStatus registry_write_string(std::string_view key, std::string_view name,
                                     std::string_view value);

// The text form of the file, for the reader and the writer (exposed for tests).
std::string registry_encode_value(std::string_view value);
std::string registry_decode_value(std::string_view stored);
