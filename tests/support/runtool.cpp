/*
 * Starts helper programs by fork and exec and waits for them to end. RunPython only builds an
 * argument list and hands it to RunTool.
 */
#include "runtool.h"

#include <cstdio>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

int RunTool(const std::vector<std::string>& argv, const std::string& cwd) {
    pid_t child = fork();
    if (child == 0) {
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        // _exit leaves without running the exit handlers or flushing the buffers copied from the
        // test process.
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        execvp(args[0], args.data());
        // Reached only when the program could not be started; the caller sees 127 as an ordinary
        // exit status.
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunPython(const std::string& script, const std::vector<std::string>& args) {
    // The system's own interpreter starts fastest; any python3 on the path will do.
    std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    std::vector<std::string> argv{python, "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunTool(argv, std::filesystem::temp_directory_path().string());
}
