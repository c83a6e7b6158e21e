// Language-dependent text files: which variant of a list file the chart's language reads.
#pragma once

#include <cstdio>

// Opens a language text file for reading ("rb"). A name without '\' lies in "text\". For a
// language letter other than 'e', a name ending in ".nam" is first tried with its last letter
// replaced by the language letter ('m' reads the English 'e' variant), silently; then the name
// as it is, with the missing-file message unless report_missing is false (for files whose
// absence only removes something optional). Both by the local-copy rule. Null when neither opens.
FILE* open_language_text(const char* name, bool report_missing = true);
