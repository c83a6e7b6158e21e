// Whole texts put in place: a text made in memory replaces a file through the file rewrite
// (data_files.h: a scratch file renamed over the old one, which a failure leaves as it was),
// unless the file still holds exactly that text as the last put of it left it. Replacing a
// file costs far more than making its text: the old file's blocks are freed and the new ones
// allocated at the rename. A file that only ever holds the program's own scratch output (the
// remarks page) may instead be written in place through a descriptor kept open on it, while
// it is still as the last put left it: see TextPutWay.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "engine/core/data_files.h"

// How a new text replaces the file that the last put left.
enum class TextPutWay {
    kReplace, // a scratch file renamed over it, always
    // Written in place through the kept descriptor when the file is as the last put left it
    // (its old text is our own, which nothing else needs), else replaced. A failed write puts
    // the old text back, or empties the file when even that fails, and then tries the
    // replacement: the file never holds part of a text as if it were whole. A reader in
    // this process, which reads after the put has returned, always sees the whole new text;
    // only a program reading the file at the very moment of the write could see it half
    // written, so use this only for files that no other program is meant to read.
    kInPlaceOverOwnText,
};

struct TextPut {
    FILE* stream = nullptr; // the text goes here (a memory stream: it has no descriptor)
    char* text = nullptr;
    size_t size = 0;
    std::string path;       // the program path of the file
    bool quiet = false;
    TextPutWay way = TextPutWay::kReplace;
    FileRewrite rewrite;    // made at the start unless the file is as the last put left it
};

// The stream for the text of the file at program path `path`, or null when the file cannot be
// written (the write-permission box shown unless `quiet`, the old file kept). Unless the file
// is as the last put left it, the scratch file is made here, before any of the text, as with
// begin_rewrite. The file is taken as left when the name leads to the same file with the same
// size and modification time, the folder's change reports tell of no change to it, and its
// folder can still be written.
FILE* begin_text_put(TextPut& put, const char* path, bool quiet = false, TextPutWay way = TextPutWay::kReplace);
// Puts the text in place: 0 written, 1 the file held it already (left alone), -1 not written
// (the old file kept).
int finish_text_put(TextPut& put);
// Forgets the text put last into the file at `path` (closing a descriptor kept on it): its
// next put writes whatever it holds.
void forget_text_put(const char* path);
