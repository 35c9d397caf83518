// morvishgen: draws passwords, rates them and keeps the run's history.

#include <QApplication>
#include <QWidget>

#include "common/process/private_memory.h"
#include "generator/ui/generator_program.h"

int main(int argc, char* argv[]) {
    // Before any password exists.
    keep_secrets_in_process();
    QApplication app(argc, argv);
    const std::unique_ptr<GeneratorProgram> program =
        start_generator(app, configured_asset_sources());
    program->window->root.show();
    return app.exec();
}
