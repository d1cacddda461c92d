// SPDX-License-Identifier: GPL-3.0-or-later
// "The new version" in the end-to-end update test: writes the file it runs from and its arguments, one a
// line, to the file named by its last argument, then ends.
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

int main(int argc, char* argv[])
{
    if (argc < 2)
        return 64;
    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) < 0)
        return 1;
    const std::string marker = argv[argc - 1];
    {
        std::ofstream out(marker + ".part");
        out << self << '\n';
        for (int i = 1; i < argc; ++i)
            out << argv[i] << '\n';
        if (!out)
            return 1;
    }
    // Renamed into place so that the test never reads half a file.
    return std::rename((marker + ".part").c_str(), marker.c_str()) == 0 ? 0 : 1;
}
