#include "elevation.h"
#include "program.h"

int main(int argc, char** argv) {
    return run_brindlock(argc, argv, system_admin_query, system_launcher);
}
