// The raw I/O floor of an export: read the messages file once, then write
// COUNT files of SIZE bytes each, named 2.msg upwards, into DIRECTORY.
// Usage: tw_export_floor MESSAGES_FILE DIRECTORY COUNT SIZE
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    const int count = std::atoi(argv[3]);
    const std::size_t size = static_cast<std::size_t>(std::atol(argv[4]));
    std::vector<char> buffer(1 << 16);
    const int in = ::open(argv[1], O_RDONLY);
    if (in < 0) return 1;
    while (::read(in, buffer.data(), buffer.size()) > 0) {
    }
    ::close(in);
    std::vector<char> message(size, 'x');
    for (int i = 0; i < count; ++i) {
        const std::string name = std::string(argv[2]) + "/" + std::to_string(i + 2) + ".msg";
        const int out = ::open(name.c_str(), O_RDWR | O_CREAT, 0666);
        if (out < 0) return 1;
        if (::write(out, message.data(), message.size()) != static_cast<ssize_t>(message.size()))
            return 1;
        ::close(out);
    }
    return 0;
}
