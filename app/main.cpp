// porla8's entry point. Until the main window lands, it prepares the working folder and the
// data tree and says where they are.
#include "platform/paths.h"

#include <cstdio>

int main(int, char**) {
    std::printf("porla8: working folder %s\n", working_folder().c_str());
    std::printf("porla8: data tree %s\n", installed_data_folder().c_str());
    std::printf("porla8: the chart window is not part of this build yet.\n");
    return 0;
}
