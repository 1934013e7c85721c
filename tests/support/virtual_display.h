// A virtual X server (Xvfb) for the tests and benchmarks that show the screen through SDL: when
// no display is named, one is started on a free display number and stopped at the end.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

namespace ocutrax_test {

class VirtualDisplay {
  public:
    // True when a display is named (the one given, or one started here at the given size).
    bool start(const std::string& screen = "320x240x24") {
        const char* named = std::getenv("DISPLAY");
        if (named && *named) {
            return true;
        }
        if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) {
            return false;
        }
        for (int n = 90 + getpid() % 200; n < 400; ++n) {
            std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            struct stat st;
            if (stat(socket.c_str(), &st) == 0 || stat(lock.c_str(), &st) == 0) {
                continue;
            }
            std::string display = ":" + std::to_string(n);
            pid_ = fork();
            if (pid_ == 0) {
                execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
                       "tcp", static_cast<char*>(nullptr));
                _exit(127);
            }
            for (int i = 0; i < 100; ++i) {
                if (stat(socket.c_str(), &st) == 0) {
                    setenv("DISPLAY", display.c_str(), 1);
                    return true;
                }
                int status;
                if (waitpid(pid_, &status, WNOHANG) == pid_) {
                    pid_ = -1;
                    return false;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            return false;
        }
        return false;
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

  private:
    pid_t pid_ = -1;
};

}  // namespace ocutrax_test
