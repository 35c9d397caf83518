// morvishgen: draws passwords, rates them and keeps the run's history.

#include <QApplication>
#include <QWidget>
#include <iostream>

#include "common/cli/command_line.h"
#include "generator/ui/generator_program.h"
#include "generator/ui/morvishgen_about.h"

int main(int argc, char* argv[]) {
    if (const auto status =
            answer_command_line(morvishgen_about, argc, argv, std::cout, std::cerr)) {
        return *status;
    }
    QApplication app(argc, argv);
    const std::unique_ptr<GeneratorProgram> program =
        start_generator(app, configured_asset_sources());
    program->window->root.show();
    return app.exec();
}
