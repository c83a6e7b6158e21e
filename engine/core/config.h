// Configuration store: KEY=value lines of "text\porla.dat" (the main file) and
// "text\porla2.dat" (the supplementary one), both used from the working folder where the
// local-copy rule puts them. Lookups use the exact case of the key; updates match the key
// in any letter case.
#pragma once

// The value after "KEY=" of the first matching line of the main file, else of the
// supplementary file; an empty text when the key is unset or the main file is missing.
// The returned text stays valid until release_config_store (engine shutdown), also across
// later set_config calls. A null key drops the loaded files (the next lookup reloads them)
// and returns null.
const char* get_config(const char* key);

// Sets, replaces or (with an empty or null value) deletes the key in the main file.
// The file is rewritten through a scratch file that is flushed, checked and renamed over
// it; 0 on success, -1 when it could not be written (the old file then stays as it was).
int set_config(const char* key, const char* value);

// Frees every buffer of the store, including those kept alive for earlier lookups.
// Engine shutdown calls it; texts returned by get_config are invalid afterwards.
void release_config_store();
