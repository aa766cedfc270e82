// An X server for the tests that need one: an Xvfb on a display number it
// picks free itself, so that the tests run beside any other X server.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace host_test {

// An Xvfb that picks a free display number itself and writes it to a pipe
// once it takes connections. The display (":N"), empty when none started.
inline std::string start_xvfb(pid_t& xvfb) {
    int numbers[2] = {-1, -1};
    if (::pipe(numbers) != 0) return {};
    xvfb = ::fork();
    if (xvfb == 0) {
        ::close(numbers[0]);
        const std::string fd = std::to_string(numbers[1]);
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, STDOUT_FILENO);
        ::dup2(devnull, STDERR_FILENO);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1280x1024x24",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(numbers[1]);
    std::string number;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < limit) {
        pollfd ready{numbers[0], POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) continue;
        char c = 0;
        if (::read(numbers[0], &c, 1) != 1) break;  // ended without a number
        if (c == '\n') break;
        number += c;
    }
    ::close(numbers[0]);
    return number.empty() ? std::string{} : ":" + number;
}

}  // namespace host_test
