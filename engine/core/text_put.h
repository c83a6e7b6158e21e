// Whole texts put in place: a text made in memory replaces a file through the file rewrite
// (data_files.h: a scratch file renamed over the old one, which a failure leaves as it was),
// unless the file still holds exactly that text as the last put of it left it. Replacing a
// file costs far more than making its text: the old file's blocks are freed and the new ones
// allocated at the rename.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "engine/core/data_files.h"

struct TextPut {
    FILE* stream = nullptr; // the text goes here (a memory stream: it has no descriptor)
    char* text = nullptr;
    size_t size = 0;
    std::string path;       // the program path of the file
    bool quiet = false;
    FileRewrite rewrite;    // made at the start unless the file is as the last put left it
};

// The stream for the text of the file at program path `path`, or null when the file cannot be
// written (the write-permission box shown unless `quiet`, the old file kept). Unless the file
// is as the last put left it, the scratch file is made here, before any of the text, as with
// begin_rewrite. The file is taken as left when the name leads to the same file with the same
// size and modification time, the folder's change reports tell of no change to it, and its
// folder can still be written.
FILE* begin_text_put(TextPut& put, const char* path, bool quiet = false);
// Puts the text in place: 0 written, 1 the file held it already (left alone), -1 not written
// (the old file kept).
int finish_text_put(TextPut& put);
// Forgets the text put last into the file at `path`: its next put writes whatever it holds.
void forget_text_put(const char* path);
