// nandprog: runs jobs of the NAND algorithm on the simulated programmer.
#include <iostream>
#include <string>
#include <vector>

#include "app/Nandprog.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return nandprog::Main(args, std::cout, std::cerr);
}
