// morvishgen: draws passwords, rates them and keeps the run's history.

#include <QApplication>
#include <QWidget>
#include <iostream>

#include "common/cli/command_line.h"
#include "common/process/private_memory.h"
#include "common/start/diagnostics_console.h"
#include "common/start/qt_arguments.h"
#include "common/start/trusted_loading.h"
#include "common/start/working_folder.h"
#include "common/ui/program_identity.h"
#include "generator/ui/generator_program.h"
#include "generator/ui/morvishgen_about.h"

int main(int argc, char* argv[]) {
    restrict_library_search();
    show_diagnostics_on_console();
    if (const auto status =
            answer_command_line(morvishgen_about, argc, argv, std::cout, std::cerr)) {
        return *status;
    }
    // Before any password exists.
    keep_secrets_in_process();
    load_code_only_from_trusted_places();
    // The click is written to the working folder: not to Program Files or System32.
    leave_system_folder_for_user_data();
    QtArguments qt_arguments(argc > 0 ? argv[0] : nullptr, "morvishgen");
    QApplication app(qt_arguments.argc(), qt_arguments.argv());
    identify_program("org.morvishware.Morvishgen", "morvishgen");
    const std::unique_ptr<GeneratorProgram> program =
        start_generator(app, configured_asset_sources());
    return app.exec();
}
