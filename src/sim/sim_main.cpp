// corvane-sim: simulated meters on pseudo-terminals.
#include <cstring>
#include <iostream>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::cout << "corvane-sim " << CORVANE_VERSION << "\n";
            return 0;
        }
    }
    std::cerr << "corvane-sim: no simulated meters exist yet\n";
    return 1;
}
