// On POSIX a program starts in the folder its caller chose, one the caller can normally write.
#include "common/start/working_folder.h"

bool working_folder_is_a_system_folder() {
    return false;
}

std::filesystem::path user_data_folder() {
    return {};
}

void leave_system_folder_for_user_data() {}
