#pragma once

// What Qt is given of the command line: the program's name alone. Qt takes options from its
// arguments (-platform, -platformpluginpath, -plugin, -qwindowtitle, -stylesheet, ...); the
// programs take none, and an elevated vault must take no orders from whoever started it. Lives
// as long as the QApplication made from it, which keeps references to both.
class QtArguments {
  public:
    explicit QtArguments(char* program_name, const char* fallback_name)
        : argv_{program_name ? program_name : const_cast<char*>(fallback_name), nullptr} {}
    QtArguments(const QtArguments&) = delete;
    QtArguments& operator=(const QtArguments&) = delete;

    int& argc() { return argc_; }
    char** argv() { return argv_; }

  private:
    int argc_ = 1;
    char* argv_[2];
};
