// libFuzzer harness of the FITS pre-reader: the input is a FITS file's bytes. Whatever they
// hold, the check must end without a crash, an overrun or undefined behaviour, and a file it
// passes must have a reason-free answer.
//   build-fuzz/bin/fuzz_fits_header CORPUS_DIR
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "catalogs/fits_header_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string reason;
    if (check_fits_bytes(data, size, &reason) && !reason.empty()) std::abort();
    return 0;
}
